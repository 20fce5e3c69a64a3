// Whole-file replacement through a temporary file in the target's folder (the rename is atomic only
// within one file system), with POSIX calls so that the data and the folder entry reach the disk.
//
// The temporary is an unnamed file (O_TMPFILE) while it is written: a kill then leaves nothing behind.
// It gets a name only for the instant between its link into the folder and its rename over the target,
// or for the whole save on a file system without unnamed files. That name is ".<name>.varnis-save-XXXXXX"
// and the file carries the extended attribute "user.varnis.save" = "temporary" from before it has a
// name; a sweep takes only files with both, so a user's file is never taken for a leftover whatever its
// name. Several processes may save into one folder at once (two copies of Varnis2, or Varnis2 and
// VarnisRM, on one data folder): a writer holds an flock on its temporary until it has been renamed, and
// a temporary whose lock can be taken without waiting has no live writer.
#include "core/SafeFile.h"

#include "core/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace varnis
{

namespace
{

constexpr char kTempTag[] = ".varnis-save-";
constexpr size_t kTempTagLength = sizeof kTempTag - 1;
constexpr int kTempRandom = 6;
// Room for the target's name in a temporary's name within NAME_MAX: less the dot, the tag and the random
// part; a longer name is cut (the name only tells a reader which file it was).
constexpr int kTempNameRoom = NAME_MAX - 1 - int(kTempTagLength) - kTempRandom;
constexpr char kMarkName[] = "user.varnis.save";
constexpr char kMarkValue[] = "temporary";
constexpr size_t kMarkLength = sizeof kMarkValue - 1;
constexpr int kMaxLinkHops = 40;   // as the kernel's own limit for a path lookup
constexpr int kNameAttempts = 100; // free names tried for a temporary, and numbered names of a new file

[[noreturn]] void fail(const QString &what, int error)
{
    throw FileError(
        QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error))).toStdString());
}

bool isRandomChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether a folder entry has the form of a temporary: ".<name>.varnis-save-XXXXXX".
bool isTemporaryName(const char *entry)
{
    const size_t length = std::strlen(entry);
    if (entry[0] != '.' || length < 2 + kTempTagLength + kTempRandom)
        return false;
    const char *random = entry + length - kTempRandom;
    for (int i = 0; i < kTempRandom; ++i) {
        if (!isRandomChar(random[i]))
            return false;
    }
    return std::memcmp(random - kTempTagLength, kTempTag, kTempTagLength) == 0;
}

bool hasMark(int fd)
{
    char value[kMarkLength + 1];
    const ssize_t n = ::fgetxattr(fd, kMarkName, value, sizeof value);
    return n == ssize_t(kMarkLength) && std::memcmp(value, kMarkValue, kMarkLength) == 0;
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

// Removes the temporary file when it is one of ours and no writer holds it. The lock is taken on the file
// found under the name, and the name is unlinked only while it still names that file.
void removeIfDead(const QByteArray &temp)
{
    // Opened for writing where it may be: flock over NFS locks only a descriptor open for writing.
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(temp.constData(), O_RDWR | flags);
    if (fd < 0)
        fd = ::open(temp.constData(), O_RDONLY | flags);
    if (fd < 0)
        return;
    struct stat held {
    };
    struct stat now {
    };
    // The mark is set after the lock is taken, so a marked file whose lock is free has no writer.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && hasMark(fd) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(temp.constData(), &now) == 0 &&
        now.st_dev == held.st_dev && now.st_ino == held.st_ino)
        ::unlink(temp.constData());
    ::close(fd); // also releases the lock
}

void removeDeadTemporaries(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    QByteArrayList found;
    while (const dirent *entry = ::readdir(dir)) {
        if (isTemporaryName(entry->d_name))
            found.append(folder + '/' + entry->d_name);
    }
    ::closedir(dir);
    for (const QByteArray &temp : found)
        removeIfDead(temp);
}

// The file a save of `path` replaces: `path` itself, or the end of its chain of symbolic links, which
// need not exist yet (a dangling link is saved to the file it names). A relative link is taken from the
// link's own folder.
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

// Unnamed files can be linked into their folder through /proc (linkat with AT_EMPTY_PATH needs a
// privilege that a user lacks); without /proc every temporary is named from the start.
bool canLinkUnnamedFiles()
{
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    return procFds;
}

QByteArray procPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// A temporary file of one save, locked by this process. Abandoned (its name unlinked, its descriptor
// closed) when it goes out of scope before `commit`.
class Temporary
{
public:
    Temporary(const QByteArray &folder, const QByteArray &targetName, bool unnamed)
        : m_folder(folder), m_stem('.' + targetName.left(kTempNameRoom) + kTempTag)
    {
        if (unnamed) {
            m_fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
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
    ~Temporary()
    {
        if (m_fd < 0)
            return;
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
        ::close(m_fd);
    }
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;

    int fd() const { return m_fd; }
    int creationError() const { return m_error; } // when fd() is -1
    bool isNamed() const { return !m_name.isEmpty(); }
    const QByteArray &name() const { return m_name; }

    // Gives an unnamed temporary a free name of the temporaries' form; false with errno set when it fails.
    bool link()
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

    // Links an unnamed temporary under `name`; fails with EEXIST when the name is taken.
    bool linkTo(const QByteArray &name) const
    {
        return ::linkat(AT_FDCWD, procPath(m_fd).constData(), AT_FDCWD, name.constData(),
                        AT_SYMLINK_FOLLOW) == 0;
    }

    // The temporary has become the saved file: its mark goes, and its name is no longer removed.
    void commit()
    {
        ::fremovexattr(m_fd, kMarkName);
        m_name.clear();
        ::close(m_fd); // the data is already on disk (fsync before the rename)
        m_fd = -1;
    }

private:
    void lock()
    {
        // A file system without flock gives no lock to a cleaner either, so the save goes on without it.
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    // After the lock: a sweep that sees the mark finds the lock taken. A file system without extended
    // attributes keeps no mark, and its leftovers are not swept.
    void mark() { ::fsetxattr(m_fd, kMarkName, kMarkValue, kMarkLength, 0); }

    QByteArray m_folder;
    QByteArray m_stem;
    QByteArray m_name;
    int m_fd = -1;
    int m_error = 0;
};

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

void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // the rename stands; only its durability after a power cut is not forced
    ::fsync(fd);
    ::close(fd);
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

mode_t newFileMode()
{
    return 0666 & ~currentUmask();
}

// Writes the content into a new temporary beside `target` and flushes it to disk. The temporary is
// abandoned when anything fails, and the error or the writer's exception goes on.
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

void replaceFile(const QString &path, const ContentWriter &write, bool unnamed)
{
    const QString shown = QFileInfo(path).absoluteFilePath();
    const QByteArray target = resolveLinks(QFile::encodeName(shown), shown);
    const QByteArray folder = folderOf(target);

    struct stat old {
    };
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists) {
        // A read-only file stays as it is, also for a privileged user who could replace it.
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            throw FileError(
                QStringLiteral("Cannot write %1: the file is read-only").arg(shown).toStdString());
        // Otherwise the system says why it may not be written (a read-only file system, no permission).
        if (::access(target.constData(), W_OK) != 0)
            fail(QStringLiteral("Cannot write %1").arg(shown), errno);
        if (!S_ISREG(old.st_mode))
            throw FileError(QStringLiteral("Cannot write %1: it is not a file").arg(shown).toStdString());
    }

    removeDeadTemporaries(folder);
    Temporary temp(folder, nameOf(target), unnamed && canLinkUnnamedFiles());
    // The new file keeps the old one's permissions; a new one gets the usual ones for a data file.
    writeTemporary(temp, folder, exists ? old.st_mode & 07777 : newFileMode(), shown, write);
    // The lock on the temporary is held (the descriptor stays open) until it has been renamed, so that
    // no other save's sweep takes it for a leftover.
    if (!temp.isNamed() && !temp.link())
        fail(QStringLiteral("Cannot write %1").arg(shown), errno);
    if (::rename(temp.name().constData(), target.constData()) != 0)
        fail(QStringLiteral("Cannot write %1").arg(shown), errno);
    temp.commit();
    syncFolder(folder);
}

// "<folder>/<name> (n).<extension>" for n > 1.
QString numberedName(const QString &path, int n)
{
    if (n == 1)
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    return info.path() + QLatin1Char('/') + base + QStringLiteral(" (%1)").arg(n) +
           (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

// Gives the finished temporary the name `to` unless something has that name; errno EEXIST when it has.
bool nameWithoutReplacing(Temporary &temp, const QByteArray &to)
{
    if (!temp.isNamed())
        return temp.linkTo(to);
    if (::renameat2(AT_FDCWD, temp.name().constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: a second name, then the first one goes.
    if (::link(temp.name().constData(), to.constData()) != 0)
        return false;
    ::unlink(temp.name().constData());
    return true;
}

} // namespace

void WriteFileAtomically(const QString &path, const QByteArray &content)
{
    WriteFileAtomically(path,
                        [&content](const ContentSink &sink) { sink(content.constData(), content.size()); });
}

void WriteFileAtomically(const QString &path, const ContentWriter &write)
{
    replaceFile(path, write, true);
}

void WriteFileAtomicallyWithNamedTemporary(const QString &path, const ContentWriter &write)
{
    replaceFile(path, write, false);
}

QString WriteNewFileAtomically(const QString &path, const ContentWriter &write)
{
    const QString shown = QFileInfo(path).absoluteFilePath();
    const QByteArray folder = folderOf(QFile::encodeName(shown));
    removeDeadTemporaries(folder);
    Temporary temp(folder, nameOf(QFile::encodeName(shown)), canLinkUnnamedFiles());
    writeTemporary(temp, folder, newFileMode(), shown, write);
    for (int n = 1; n <= kNameAttempts; ++n) {
        const QString name = numberedName(shown, n);
        if (nameWithoutReplacing(temp, QFile::encodeName(name))) {
            temp.commit();
            syncFolder(folder);
            return name;
        }
        if (errno != EEXIST)
            fail(QStringLiteral("Cannot write %1").arg(name), errno);
    }
    fail(QStringLiteral("Cannot write %1").arg(shown), EEXIST);
}

void RemoveDeadTemporaries(const QStringList &folders, const QStringList &savedFiles) noexcept
{
    try {
        QByteArrayList swept;
        const auto sweep = [&swept](const QByteArray &folder) {
            if (folder.isEmpty() || swept.contains(folder))
                return;
            swept.append(folder);
            removeDeadTemporaries(folder);
        };
        for (const QString &folder : folders) {
            if (!folder.isEmpty())
                sweep(QFile::encodeName(QFileInfo(folder).absoluteFilePath()));
        }
        for (const QString &file : savedFiles) {
            if (file.isEmpty())
                continue;
            const QString shown = QFileInfo(file).absoluteFilePath();
            try {
                sweep(folderOf(resolveLinks(QFile::encodeName(shown), shown)));
            } catch (const FileError &) {
                // a link that cannot be followed: its saves fail and say why
            }
        }
    } catch (...) {
        // out of memory while listing: the leftovers wait for the next start
    }
}

void RemoveSavedFile(const QString &path)
{
    const QString shown = QFileInfo(path).absoluteFilePath();
    const QByteArray target = resolveLinks(QFile::encodeName(shown), shown);
    if (::unlink(target.constData()) != 0 && errno != ENOENT)
        fail(QStringLiteral("Cannot delete %1").arg(QFile::decodeName(target)), errno);
}

QByteArray ReadWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    return content;
}

} // namespace varnis
