// Permissions of new files and folders in a folder shared by a group.
#include "core/SharedFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace varnis
{

namespace
{

bool groupWritable(const QByteArray &folder)
{
    struct stat st {
    };
    return ::stat(folder.constData(), &st) == 0 && (st.st_mode & S_IWGRP) != 0;
}

QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

} // namespace

bool HasDefaultAcl(const QByteArray &folder)
{
    return ::getxattr(folder.constData(), "system.posix_acl_default", nullptr, 0) > 0;
}

mode_t SharedMode(const QByteArray &folder, mode_t created, mode_t umask)
{
    mode_t mode = created & ~umask;
    if (groupWritable(folder))
        mode |= (mode & S_IRWXU) >> 3;
    return mode;
}

mode_t CurrentUmask()
{
    // A file of /proc has no size: read to its end, not by its size.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
        }
    }
    return 022; // the usual mask, where the kernel does not tell it
}

void ShareNewFile(int fd, const QByteArray &folder, mode_t created)
{
    if (fd < 0 || HasDefaultAcl(folder))
        return;
    ::fchmod(fd, SharedMode(folder, created, CurrentUmask()));
}

int MakeSharedFolders(const QString &path)
{
    const QByteArray folder = QFile::encodeName(
        QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path)));
    struct stat st {
    };
    if (::stat(folder.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (folder == "/")
        return ENOENT;
    const QByteArray parent = parentOf(folder);
    if (const int error = MakeSharedFolders(QFile::decodeName(parent)))
        return error;
    if (::mkdir(folder.constData(), 0777) != 0)
        return errno == EEXIST ? (::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR)
                               : errno;
    if (!HasDefaultAcl(parent) && ::stat(folder.constData(), &st) == 0) {
        // Keeps the set-group-ID bit that the folder took from a shared parent.
        const mode_t wanted = SharedMode(parent, 0777, CurrentUmask()) | (st.st_mode & S_ISGID);
        if ((st.st_mode & 07777) != wanted)
            ::chmod(folder.constData(), wanted);
    }
    return 0;
}

} // namespace varnis
