// Whole-file replacement through a temporary file in the target's folder (the rename is atomic only
// within one file system), with POSIX calls so that the data and the folder entry reach the disk.
#include "core/SafeFile.h"

#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnis
{

namespace
{

// Our temporary files are "<name>~" followed by the six characters mkstemp puts in.
constexpr char kTempMark = '~';
constexpr int kTempRandom = 6;

[[noreturn]] void fail(const QString &what, int error)
{
    throw FileError(
        QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error))).toStdString());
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

void removeStaleTemporaries(const QDir &dir, const QString &name)
{
    const QString prefix = name + QLatin1Char(kTempMark);
    const QStringList candidates = dir.entryList(QStringList{prefix + QString(kTempRandom, QLatin1Char('?'))},
                                                 QDir::Files | QDir::Hidden);
    for (const QString &candidate : candidates)
        QFile::remove(dir.filePath(candidate));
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
    const QFileInfo info(path);
    const QString target = info.absoluteFilePath();
    const QDir dir = info.absoluteDir();
    const QByteArray targetName = QFile::encodeName(target);

    struct stat old {
    };
    const bool exists = ::stat(targetName.constData(), &old) == 0;
    if (exists) {
        // A read-only file stays as it is, also for a privileged user who could replace it.
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(targetName.constData(), W_OK) != 0)
            throw FileError(
                QStringLiteral("Cannot write %1: the file is read-only").arg(target).toStdString());
        if (!S_ISREG(old.st_mode))
            throw FileError(QStringLiteral("Cannot write %1: it is not a file").arg(target).toStdString());
    }

    removeStaleTemporaries(dir, info.fileName());
    QByteArray temp = QFile::encodeName(target) + kTempMark + QByteArray(kTempRandom, 'X');
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        fail(QStringLiteral("Cannot save %1: no temporary file can be made in the folder %2")
                 .arg(target, QDir::toNativeSeparators(dir.absolutePath())),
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

    const bool written = writeAll(fd, content.constData(), content.size()) && ::fsync(fd) == 0;
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temp.constData());
        fail(QStringLiteral("Cannot write %1").arg(target), written ? errno : writeError);
    }
    if (::rename(temp.constData(), targetName.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        fail(QStringLiteral("Cannot write %1").arg(target), error);
    }
    syncFolder(QFile::encodeName(dir.absolutePath()));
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
