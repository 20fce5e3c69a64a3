// A new file that never replaces one: the content is written to a temporary in the folder first, then
// given the first free numbered name without replacing whatever takes that name meanwhile.
#include "core/SafeFile.h"

#include "core/SafeFileTemporary.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace varnis
{

using namespace safefile;

namespace
{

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
    return RenameWithoutReplacing(temp.name(), to);
}

// The errors by which a file system tells that it lacks a call (FUSE file systems differ in which).
bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

} // namespace

bool RenameWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    const FileSystemCalls &calls = fileSystemCalls();
    if (calls.renameNoReplace(from.constData(), to.constData()) == 0)
        return true;
    if (!unsupported(errno))
        return false;
    // Without the no-replace rename: a second name, then the first one goes.
    if (calls.link(from.constData(), to.constData()) == 0) {
        if (::unlink(from.constData()) == 0)
            return true;
        const int error = errno;
        ::unlink(to.constData());
        errno = error;
        return false;
    }
    if (!unsupported(errno))
        return false;
    // Without hard links either: the name is reserved by an exclusive creation (EEXIST when taken), and
    // the rename over the reservation replaces only that empty file of ours.
    const int reserved = ::open(to.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (reserved < 0)
        return false;
    ::close(reserved);
    if (::rename(from.constData(), to.constData()) == 0)
        return true;
    const int error = errno;
    ::unlink(to.constData());
    errno = error;
    return false;
}

namespace
{

// Writes the content to a temporary, then gives it the first free name of the first `attempts` numbered
// names; an empty result when all of them were taken.
QString writeUnderFreeName(const QString &path, const ContentWriter &write, int attempts)
{
    const QString shown = QFileInfo(path).absoluteFilePath();
    const QByteArray folder = folderOf(QFile::encodeName(shown));
    removeDeadTemporaries(folder);
    Temporary temp(folder, nameOf(QFile::encodeName(shown)), canLinkUnnamedFiles());
    writeTemporary(temp, folder, nullptr, shown, write);
    for (int n = 1; n <= attempts; ++n) {
        const QString name = numberedName(shown, n);
        if (nameWithoutReplacing(temp, QFile::encodeName(name))) {
            temp.commit();
            syncFolder(folder);
            return name;
        }
        if (errno != EEXIST)
            fail(QStringLiteral("Cannot write %1").arg(name), errno);
    }
    return {};
}

} // namespace

QString WriteNewFileAtomically(const QString &path, const ContentWriter &write)
{
    const QString name = writeUnderFreeName(path, write, kNameAttempts);
    if (name.isEmpty())
        fail(QStringLiteral("Cannot write %1").arg(QFileInfo(path).absoluteFilePath()), EEXIST);
    return name;
}

bool WriteFileWithoutReplacing(const QString &path, const ContentWriter &write)
{
    return !writeUnderFreeName(path, write, 1).isEmpty();
}

} // namespace varnis
