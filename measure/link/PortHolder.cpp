// Who holds a serial device, read from /proc.
#include "measure/link/PortHolder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace varnis
{

namespace
{

// Reads the command name from the process's comm file, trimmed of its line end; it is empty when
// the file cannot be opened, for instance because the process has already ended.
QString commandName(pid_t pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

// A line of /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 00:19:5 0 EOF"; a waiting lock has "->" after
// its number and holds nothing.
std::optional<pid_t> lockHolder(const struct stat &device)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Builds the lock line's device field: the filesystem device's major and minor numbers in
    // two-digit hex, then the inode in decimal. For example, major 0, minor 0x19 and inode 5 give
    // "00:19:5".
    const QString inode = QStringLiteral("%1:%2:%3")
                              .arg(major(device.st_dev), 2, 16, QLatin1Char('0'))
                              .arg(minor(device.st_dev), 2, 16, QLatin1Char('0'))
                              .arg(device.st_ino);
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Lines too short to reach field 5 are skipped, and so are waiting locks, whose "->"
        // shifts every later field.
        if (fields.size() < 6 || fields.at(1) == "->" || QString::fromLatin1(fields.at(5)) != inode)
            continue;
        bool ok = false;
        const pid_t pid = fields.at(4).toInt(&ok);
        // This process's own lock is passed over, so only another process is reported.
        if (ok && pid > 0 && pid != ::getpid())
            return pid;
    }
    return std::nullopt;
}

// stat follows each fd link, so a descriptor matches when it is a character device with the same
// device number, whatever path it was opened under.
std::optional<pid_t> openedBy(const struct stat &device)
{
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : processes) {
        bool ok = false;
        const pid_t pid = entry.toInt(&ok);
        if (!ok || pid == ::getpid())
            continue;
        const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
        // Of other users' processes nothing is listed without the rights to see it.
        for (const QString &fd : QDir(fdDir).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            struct stat st;
            if (::stat(QFile::encodeName(fdDir + QLatin1Char('/') + fd).constData(), &st) == 0 &&
                S_ISCHR(st.st_mode) && st.st_rdev == device.st_rdev)
                return pid;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<PortHolder> FindPortHolder(const QString &devicePath)
{
    struct stat device;
    // stat follows a symbolic link; a path that is missing or is not a character device yields
    // nothing.
    if (::stat(QFile::encodeName(devicePath).constData(), &device) != 0 || !S_ISCHR(device.st_mode))
        return std::nullopt;
    // The fd scan visits every process, so it runs only when /proc/locks names no holder.
    std::optional<pid_t> pid = lockHolder(device);
    if (!pid)
        pid = openedBy(device);
    if (!pid)
        return std::nullopt;
    return PortHolder{commandName(*pid), *pid};
}

} // namespace varnis
