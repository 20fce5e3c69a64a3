// The temporary file of one save and the helpers around it (see SafeFileTemporary.h).
#include "core/SafeFileTemporary.h"

#include "core/Errors.h"
#include "core/SharedFolder.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace varnis::safefile
{

[[noreturn]] void fail(const QString &what, int error)
{
    throw FileError(
        QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error))).toStdString());
}

QByteArray folderOf(const QByteArray &file)
{
    const qsizetype slash = file.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : file.left(slash);
}

QByteArray nameOf(const QByteArray &file)
{
    return file.mid(file.lastIndexOf('/') + 1);
}

QByteArray resolveLinks(const QByteArray &path, const QString &shownPath)
{
    QByteArray current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {
        };
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current; // a missing file is created; any other failure shows in the save itself
        QByteArray link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.constData(), link.data(), size_t(link.size()));
        if (n < 0)
            fail(QStringLiteral("Cannot write %1").arg(shownPath), errno);
        if (n >= link.size())
            fail(QStringLiteral("Cannot write %1").arg(shownPath), ENAMETOOLONG);
        link.truncate(n);
        current = link.startsWith('/') ? link : folderOf(current) + '/' + link;
    }
    fail(QStringLiteral("Cannot write %1").arg(shownPath), ELOOP);
}

FileSystemCalls &fileSystemCalls()
{
    static FileSystemCalls calls{
        [](const char *folder) { return ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0666); },
        [](const char *from, const char *to) {
            return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
        },
        [](const char *from, const char *to) { return ::link(from, to); }};
    return calls;
}

bool canLinkUnnamedFiles()
{
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    return procFds;
}

namespace
{

QByteArray procPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

} // namespace

Temporary::Temporary(const QByteArray &folder, const QByteArray &targetName, bool unnamed)
    : m_folder(folder), m_stem('.' + targetName.left(kTempNameRoom) + kTempTag)
{
    // Made with the mode of a new data file, so that a default ACL of the folder gives it the permissions
    // it means (a mode of 0600 would mask the group's entries out).
    if (unnamed) {
        m_fd = fileSystemCalls().openUnnamed(folder.constData());
        m_error = errno;
        // A file system without unnamed files says so in one of these ways.
        if (m_fd >= 0 || (m_error != EOPNOTSUPP && m_error != EISDIR && m_error != EINVAL)) {
            lock();
            return;
        }
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        m_name = randomName();
        m_fd = ::open(m_name.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
        m_error = errno;
        if (m_fd >= 0 || m_error != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_name.clear();
        return;
    }
    lock();
    mark();
}

// From the system's source, not a generator's state, which the children of one fork would share.
QByteArray Temporary::randomName() const
{
    static const char chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QByteArray name = m_folder + '/' + m_stem;
    for (int i = 0; i < kTempRandom; ++i)
        name += chars[QRandomGenerator::system()->bounded(int(sizeof chars - 1))];
    return name;
}

Temporary::~Temporary()
{
    if (m_fd < 0)
        return;
    if (!m_name.isEmpty())
        ::unlink(m_name.constData());
    ::close(m_fd);
}

gid_t Temporary::ownerGroup() const
{
    struct stat st {
    };
    return ::fstat(m_fd, &st) == 0 ? st.st_gid : gid_t(-1);
}

bool Temporary::link()
{
    mark();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QByteArray name = randomName();
        if (linkTo(name)) {
            m_name = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool Temporary::linkTo(const QByteArray &name) const
{
    return ::linkat(AT_FDCWD, procPath(m_fd).constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
}

void Temporary::commit()
{
    ::fremovexattr(m_fd, kMarkName);
    m_name.clear();
    ::close(m_fd); // the data is already on disk (fsync before the rename)
    m_fd = -1;
}

void Temporary::lock()
{
    // A file system without flock gives no lock to a cleaner either, so the save goes on without it.
    while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// After the lock: a sweep that sees the mark finds the lock taken. A file system without extended
// attributes keeps no mark, and its leftovers are not swept.
void Temporary::mark()
{
    ::fsetxattr(m_fd, kMarkName, kMarkValue, kMarkLength, 0);
}

namespace
{

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // the rename stands; only its durability after a power cut is not forced
    ::fsync(fd);
    ::close(fd);
}

void writeTemporary(Temporary &temp, const QByteArray &folder, const struct stat *replaced,
                    const QString &shown, const ContentWriter &write)
{
    if (temp.fd() < 0)
        fail(QStringLiteral("Cannot save %1: no temporary file can be made in the folder %2")
                 .arg(shown, QFile::decodeName(folder)),
             temp.creationError());
    if (replaced) {
        // The new file keeps the old one's group where the saver may set it (a user of a shared folder
        // outside the old file's group may not: EPERM leaves the folder's group), and its permissions.
        if (temp.ownerGroup() != replaced->st_gid)
            (void)::fchown(temp.fd(), uid_t(-1), replaced->st_gid);
        ::fchmod(temp.fd(), replaced->st_mode & 07777);
    } else {
        ShareNewFile(temp.fd(), folder, 0666);
    }
    write([fd = temp.fd(), &shown](const char *data, qsizetype size) {
        if (!writeAll(fd, data, size))
            fail(QStringLiteral("Cannot write %1").arg(shown), errno);
    });
    if (::fsync(temp.fd()) != 0)
        fail(QStringLiteral("Cannot write %1").arg(shown), errno);
}

} // namespace varnis::safefile
