// The sweep of temporaries that interrupted saves left behind: only files of the temporaries' name form
// that carry the save's mark and whose lock no live writer holds (see SafeFileTemporary.h).
#include "core/SafeFile.h"

#include "core/Errors.h"
#include "core/SafeFileTemporary.h"

#include <QDir>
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
// found under the name, and the name is unlinked only while it still names that file. One without the mark
// is added to `unmarked` (when given) instead: it may be a user's file, so it is only told.
void removeIfDead(const QByteArray &temp, QList<UnmarkedTemporary> *unmarked)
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
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(temp.constData(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
        if (hasMark(fd))
            ::unlink(temp.constData());
        else if (unmarked)
            unmarked->append({QFile::decodeName(temp), qint64(held.st_size)});
    }
    ::close(fd); // also releases the lock
}

} // namespace

void removeDeadTemporaries(const QByteArray &folder, QList<UnmarkedTemporary> *unmarked)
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
        removeIfDead(temp, unmarked);
}

} // namespace safefile

using namespace safefile;

QList<UnmarkedTemporary> RemoveDeadTemporaries(const QStringList &folders,
                                               const QStringList &savedFiles) noexcept
{
    QList<UnmarkedTemporary> unmarked;
    try {
        QByteArrayList swept;
        const auto sweep = [&swept, &unmarked](const QByteArray &folder) {
            if (folder.isEmpty() || swept.contains(folder))
                return;
            swept.append(folder);
            removeDeadTemporaries(folder, &unmarked);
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
    return unmarked;
}

QString UnmarkedTemporariesMessage(const QList<UnmarkedTemporary> &files)
{
    if (files.isEmpty())
        return {};
    QString list;
    for (const UnmarkedTemporary &file : files)
        list += QStringLiteral("\n%1 (%2 bytes)").arg(QDir::toNativeSeparators(file.path)).arg(file.size);
    return QStringLiteral(
               "These files were left by saves that were cut short (a kill, a crash or a power cut). "
               "They carry no mark that they are temporaries (the file system keeps none, or an "
               "earlier version made them), so they are not removed:\n%1\n\nEach holds a part or all "
               "of a file being saved; the saved file itself is whole. Delete them once you have "
               "checked that nothing in them is needed.")
        .arg(list);
}

} // namespace varnis
