// The sweep of temporaries that interrupted saves left behind: only files of the temporaries' name form
// that carry the save's mark and whose lock no live writer holds (see SafeFileTemporary.h).
#include "core/SafeFile.h"

#include "core/Errors.h"
#include "core/SafeFileTemporary.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace varnis
{

namespace safefile
{

namespace
{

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

} // namespace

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

} // namespace safefile

using namespace safefile;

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

} // namespace varnis
