// Who holds a serial device: the program that another program's open of the port meets.
//
// Read from /proc, so it is a hint for the operator, not a guarantee: a process of another user may hide
// its open files, and the holder may end the moment after it was read.
#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

namespace varnis
{

struct PortHolder {
    QString name; // the process's command name, as ps shows it
    pid_t pid = 0;
};

// The process other than this one that holds `devicePath` (a link is followed): first the one holding its
// lock (/proc/locks), else one that has it open (/proc/<pid>/fd). Nothing when none can be read.
std::optional<PortHolder> FindPortHolder(const QString &devicePath);

} // namespace varnis
