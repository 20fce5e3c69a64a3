// The files that the package installs outside the programs' own folder, where the programs read them:
// the lab-wide install.log in /etc/varnis and the device rule in udev's rule folders. The environment
// variable VARNIS_ROOT_DIR stands for "/" when it is set, so that tests read a fixture tree instead.
#pragma once

#include <QLatin1String>
#include <QString>

namespace varnis
{

// `absolutePath` below VARNIS_ROOT_DIR when it is set, else as it is.
QString SystemPath(const QString &absolutePath);

// /etc/varnis/install.log, the lab-wide install.log of an installed package.
QString SystemInstallLogPath();

inline constexpr QLatin1String DeviceRuleName{"60-varnis.rules"};

// Whether udev applies the package's device rule: the first file of its name in udev's rule folders, in
// udev's order (/etc, /run, /usr/local/lib, /usr/lib, /lib), is a rule file with content; an empty one
// or a link to /dev/null there is the administrator's mask.
bool DeviceRuleInstalled();

} // namespace varnis
