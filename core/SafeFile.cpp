// Whole-file replacement through a temporary file in the target's folder (the rename is atomic only
// within one file system), with POSIX calls so that the data and the folder entry reach the disk.
//
// Several processes may save into one folder at once (two copies of Varnis2, or Varnis2 and VarnisRM, on
// one data folder). A temporary file is named "<name>~<pid>.XXXXXX" and its writer holds an flock on it
// from its creation until it has been renamed over the target; a temporary whose lock can be taken
// without waiting has no live writer and may be removed. The lock, not the process id, decides: ids are
// reused and mean nothing across pid namespaces; the id in the name only tells a reader who made it.
// Earlier versions named temporaries "<name>~XXXXXX"; those are removed under the same lock test.
#include "core/SafeFile.h"

#include "core/Errors.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnis
{

namespace
{

constexpr char kTempMark = '~';
constexpr int kTempRandom = 6;      // the characters mkostemp puts in
constexpr int kMaxLinkHops = 40;    // as the kernel's own limit for a path lookup
constexpr int kCreateAttempts = 16; // a cleaner can take a new temporary only before its lock is set

[[noreturn]] void fail(const QString &what, int error)
{
    throw FileError(
        QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error))).toStdString());
}

bool isRandomChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether `suffix` is what follows "<name>~" in a temporary of ours: "<pid>.XXXXXX", or the older
// "XXXXXX" when `olderForm` allows it.
bool isTemporarySuffix(const char *suffix, size_t length, bool olderForm)
{
    if (length < size_t(kTempRandom))
        return false;
    const char *random = suffix + length - kTempRandom;
    for (int i = 0; i < kTempRandom; ++i) {
        if (!isRandomChar(random[i]))
            return false;
    }
    if (length == size_t(kTempRandom))
        return olderForm;
    const size_t idLength = length - kTempRandom - 1;
    if (idLength == 0 || suffix[idLength] != '.')
        return false;
    for (size_t i = 0; i < idLength; ++i) {
        if (suffix[i] < '0' || suffix[i] > '9')
            return false;
    }
    return true;
}

QByteArray folderOf(const QByteArray &file)
{
    const qsizetype slash = file.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : file.left(slash);
}

// Removes the temporary file when no writer holds it. The lock is taken on the file found under the name,
// and the name is unlinked only while it still names that file.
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
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(temp.constData(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino)
        ::unlink(temp.constData());
    ::close(fd); // also releases the lock
}

// Removes the dead temporaries in `folder`: of the file `name`, or of any file when `name` is empty. The
// older form, without a process id, is ambiguous ("notes.txt~backup" is a user's file), so without a name
// it is taken only for the names in `olderFormNames`.
void removeDeadTemporaries(const QByteArray &folder, const QByteArray &name,
                           const QByteArrayList &olderFormNames = {})
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    QByteArrayList found;
    while (const dirent *entry = ::readdir(dir)) {
        const char *entryName = entry->d_name;
        const size_t length = std::strlen(entryName);
        size_t mark = 0;
        bool olderForm = true;
        if (!name.isEmpty()) {
            if (length <= size_t(name.size()) || std::memcmp(entryName, name.constData(), name.size()) != 0 ||
                entryName[name.size()] != kTempMark)
                continue;
            mark = size_t(name.size());
        } else {
            const char *last = std::strrchr(entryName, kTempMark);
            if (!last || last == entryName)
                continue;
            mark = size_t(last - entryName);
            olderForm = olderFormNames.contains(QByteArray(entryName, qsizetype(mark)));
        }
        if (isTemporarySuffix(entryName + mark + 1, length - mark - 1, olderForm))
            found.append(folder + '/' + entryName);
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

// A new temporary file beside `target`, locked by this process; its name is put into `temp`. Returns -1
// with errno set when none can be made.
int createTemporary(const QByteArray &target, QByteArray &temp)
{
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        temp =
            target + kTempMark + QByteArray::number(qint64(::getpid())) + '.' + QByteArray(kTempRandom, 'X');
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        // A file system without flock gives no lock to a cleaner either, so the save goes on without it.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        // A cleaner that came between the creation and the lock has removed the file: make another.
        struct stat held {
        };
        struct stat now {
        };
        if (::fstat(fd, &held) == 0 && ::lstat(temp.constData(), &now) == 0 && now.st_dev == held.st_dev &&
            now.st_ino == held.st_ino)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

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

} // namespace

void WriteFileAtomically(const QString &path, const QByteArray &content)
{
    WriteFileAtomically(path,
                        [&content](const ContentSink &sink) { sink(content.constData(), content.size()); });
}

void WriteFileAtomically(const QString &path, const std::function<void(const ContentSink &sink)> &write)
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

    removeDeadTemporaries(folder, target.mid(target.lastIndexOf('/') + 1));
    QByteArray temp;
    const int fd = createTemporary(target, temp);
    if (fd < 0)
        fail(QStringLiteral("Cannot save %1: no temporary file can be made in the folder %2")
                 .arg(shown, QFile::decodeName(folder)),
             errno);

    // The new file keeps the old one's permissions; a new one gets the usual ones for a data file.
    mode_t mode = 0666;
    if (exists) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    ::fchmod(fd, mode);

    // The lock on the temporary is held (the descriptor stays open) until it has been renamed, so that
    // no other save's cleaning takes it for a leftover.
    try {
        write([fd, &shown](const char *data, qsizetype size) {
            if (!writeAll(fd, data, size))
                fail(QStringLiteral("Cannot write %1").arg(shown), errno);
        });
    } catch (...) {
        ::unlink(temp.constData());
        ::close(fd);
        throw;
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        ::close(fd);
        fail(QStringLiteral("Cannot write %1").arg(shown), error);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        ::close(fd);
        fail(QStringLiteral("Cannot write %1").arg(shown), error);
    }
    ::close(fd); // the data is already on disk (fsync above)
    syncFolder(folder);
}

void RemoveDeadTemporaries(const QStringList &folders, const QStringList &olderFormNames) noexcept
{
    try {
        QByteArrayList names;
        for (const QString &name : olderFormNames)
            names.append(QFile::encodeName(name));
        for (const QString &folder : folders) {
            if (!folder.isEmpty())
                removeDeadTemporaries(QFile::encodeName(folder), QByteArray(), names);
        }
    } catch (...) {
        // out of memory while listing: the leftovers wait for the next start
    }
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
