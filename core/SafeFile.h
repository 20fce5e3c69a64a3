// Whole-file saves that never leave a file shorter than either its old or its new content.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace varnis
{

// Replaces the file at `path` with `content`: written to a temporary file beside it, flushed to disk,
// renamed over the target and the folder synced, so a crash, a kill or a full disk at any moment leaves
// either the old file or the new one whole. A symbolic link stays a link: the file at the end of its
// chain is replaced (or created, when the link dangles), beside that file. A file without write
// permission is not replaced. Temporary files of earlier saves into the same folder that this program
// made and no live save holds any more are removed; another program's save in progress is left alone,
// and so is every file this program did not make. Throws FileError naming the file, or the folder when
// no temporary file can be made there.
void WriteFileAtomically(const QString &path, const QByteArray &content);

// Receives the new content a piece at a time; throws FileError naming the file when a piece cannot be
// written (a full disk, an I/O error).
using ContentSink = std::function<void(const char *data, qsizetype size)>;
using ContentWriter = std::function<void(const ContentSink &sink)>;

// The same save with the content handed to `sink` a piece at a time by `write`, so that a large file need
// not be held in memory whole. An exception from `write` (or from the sink) abandons the save: the
// temporary is removed, the old file stays, and the exception goes on to the caller.
void WriteFileAtomically(const QString &path, const ContentWriter &write);

// The same save as it runs on a file system without unnamed files: the temporary has its name beside the
// target from the start. Kept callable so that this path can be tried where unnamed files exist.
void WriteFileAtomicallyWithNamedTemporary(const QString &path, const ContentWriter &write);

// Writes a new file at `path`, or at "<name> (2).<extension>", "<name> (3).<extension>", ... when that
// name is taken: an existing file (or link) is never replaced, also when another program takes the same
// name at the same moment. The file appears whole under its name or not at all. Returns the path
// written; throws FileError as WriteFileAtomically does.
QString WriteNewFileAtomically(const QString &path, const ContentWriter &write);

// Writes a new file at exactly `path`, whole or not at all. Returns false, leaving everything as it was,
// when the name is taken, also when another program takes it while the content is being written. Throws
// FileError as WriteFileAtomically does.
bool WriteFileWithoutReplacing(const QString &path, const ContentWriter &write);

// Renames `from` to `to` unless something has that name: false with errno EEXIST then, or with the
// system's error. On a file system with neither the no-replace rename nor hard links (FAT through FUSE, as
// a USB stick may be mounted) the name is first reserved by creating it exclusively, and `from` is renamed
// over the reservation, which no one else can have taken.
bool RenameWithoutReplacing(const QByteArray &from, const QByteArray &to);

// A file with the name form of a save's temporary that carries no mark (a file system without extended
// attributes, as FAT, or a save of an earlier version) and that no running save holds.
struct UnmarkedTemporary {
    QString path;
    qint64 size = 0;
};

// Removes from each folder, and from the folder that each of `savedFiles` is saved into through its
// symbolic links, the temporary files of interrupted saves that this program made and that no running
// save holds, so that kills do not leave them for good. A file is taken only when its name has the
// temporaries' form and it carries the mark that the save put on it; any other file stays, whatever its
// name. Not recursive; a folder that cannot be read or a file that cannot be removed is skipped silently.
// Returns the files of the temporaries' form left because they carry no mark, so that they can be told.
QList<UnmarkedTemporary> RemoveDeadTemporaries(const QStringList &folders,
                                               const QStringList &savedFiles = {}) noexcept;

// The message telling such files by name and size, for the start of a program; empty when there are none.
QString UnmarkedTemporariesMessage(const QList<UnmarkedTemporary> &files);

// Removes the file that a save of `path` writes: `path` itself or, through symbolic links, the file at
// the end of their chain; the links stay. A missing file is no error. Throws FileError naming the file
// and the reason.
void RemoveSavedFile(const QString &path);

// The whole content of a file; throws FileError naming the file when it cannot be read.
QByteArray ReadWholeFile(const QString &path);

} // namespace varnis
