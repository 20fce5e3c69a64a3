// The package's files outside the programs' folder.
#include "core/Installation.h"

#include <QFileInfo>

namespace varnis
{

QString SystemPath(const QString &absolutePath)
{
    const QString root = qEnvironmentVariable("VARNIS_ROOT_DIR");
    return root.isEmpty() ? absolutePath : root + absolutePath;
}

QString SystemInstallLogPath()
{
    return SystemPath(QStringLiteral("/etc/varnis/install.log"));
}

bool DeviceRuleInstalled()
{
    for (const char *folder : {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d",
                               "/usr/lib/udev/rules.d", "/lib/udev/rules.d"}) {
        const QFileInfo rule(SystemPath(QLatin1String(folder) + QLatin1Char('/') + DeviceRuleName));
        if (rule.exists()) // through links: a mask links to /dev/null, which is no file
            return rule.isFile() && rule.size() > 0;
    }
    return false;
}

} // namespace varnis
