// Whole-file replacement through a temporary file in the target's folder (the rename is atomic only
// within one file system), with POSIX calls so that the data and the folder entry reach the disk. How the
// temporary is made, named and marked is told in SafeFileTemporary.h.
#include "core/SafeFile.h"

#include "core/Errors.h"
#include "core/SafeFileTemporary.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace varnis
{

using namespace safefile;

namespace
{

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
    writeTemporary(temp, folder, exists ? &old : nullptr, shown, write);
    // The lock on the temporary is held (the descriptor stays open) until it has been renamed, so that
    // no other save's sweep takes it for a leftover.
    if (!temp.isNamed() && !temp.link())
        fail(QStringLiteral("Cannot write %1").arg(shown), errno);
    if (::rename(temp.name().constData(), target.constData()) != 0)
        fail(QStringLiteral("Cannot write %1").arg(shown), errno);
    temp.commit();
    syncFolder(folder);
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
