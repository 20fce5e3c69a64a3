// The temporary file of one save and the helpers around it (see SafeFileTemporary.h).
#include "core/SafeFileTemporary.h"

#include "core/Errors.h"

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
        [](const char *folder) { return ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); },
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
    if (unnamed) {
        m_fd = fileSystemCalls().openUnnamed(folder.constData());
        m_error = errno;
        // A file system without unnamed files says so in one of these ways.
        if (m_fd >= 0 || (m_error != EOPNOTSUPP && m_error != EISDIR && m_error != EINVAL)) {
            lock();
            return;
        }
    }
    m_name = m_folder + '/' + m_stem + QByteArray(kTempRandom, 'X');
    m_fd = ::mkostemp(m_name.data(), O_CLOEXEC);
    m_error = errno;
    if (m_fd < 0) {
        m_name.clear();
        return;
    }
    lock();
    mark();
}

Temporary::~Temporary()
{
    if (m_fd < 0)
        return;
    if (!m_name.isEmpty())
        ::unlink(m_name.constData());
    ::close(m_fd);
}

bool Temporary::link()
{
    mark();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        QByteArray name = m_folder + '/' + m_stem;
        for (int i = 0; i < kTempRandom; ++i) {
            static const char chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
            name += chars[QRandomGenerator::global()->bounded(int(sizeof chars - 1))];
        }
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

// The process's umask, read without changing it: saves run on worker threads too, and setting the mask
// for a moment would give a file that another thread creates meanwhile the wrong permissions.
mode_t currentUmask()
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

} // namespace

void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // the rename stands; only its durability after a power cut is not forced
    ::fsync(fd);
    ::close(fd);
}

mode_t newFileMode()
{
    return 0666 & ~currentUmask();
}

void writeTemporary(Temporary &temp, const QByteArray &folder, mode_t mode, const QString &shown,
                    const ContentWriter &write)
{
    if (temp.fd() < 0)
        fail(QStringLiteral("Cannot save %1: no temporary file can be made in the folder %2")
                 .arg(shown, QFile::decodeName(folder)),
             temp.creationError());
    ::fchmod(temp.fd(), mode);
    write([fd = temp.fd(), &shown](const char *data, qsizetype size) {
        if (!writeAll(fd, data, size))
            fail(QStringLiteral("Cannot write %1").arg(shown), errno);
    });
    if (::fsync(temp.fd()) != 0)
        fail(QStringLiteral("Cannot write %1").arg(shown), errno);
}

} // namespace varnis::safefile
