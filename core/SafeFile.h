// Whole-file saves that never leave a file shorter than either its old or its new content.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace varnis
{

// Replaces the file at `path` with `content`: written to a temporary file beside it, flushed to disk,
// renamed over the target and the folder synced, so a crash, a kill or a full disk at any moment leaves
// either the old file or the new one whole. A symbolic link stays a link: the file at the end of its
// chain is replaced (or created, when the link dangles), beside that file. A file without write
// permission is not replaced. Temporary files of the same file that no live save holds any more are
// removed; another program's save of the same file in progress is left alone. Throws FileError naming
// the file, or the folder when no temporary file can be made there.
void WriteFileAtomically(const QString &path, const QByteArray &content);

// Receives the new content a piece at a time; throws FileError naming the file when a piece cannot be
// written (a full disk, an I/O error).
using ContentSink = std::function<void(const char *data, qsizetype size)>;

// The same save with the content handed to `sink` a piece at a time by `write`, so that a large file need
// not be held in memory whole. An exception from `write` (or from the sink) abandons the save: the
// temporary is removed, the old file stays, and the exception goes on to the caller.
void WriteFileAtomically(const QString &path, const std::function<void(const ContentSink &sink)> &write);

// Removes from each folder the temporary files of interrupted saves (of any file in it) whose writer is
// gone, so that kills do not leave them for good; never one that a running save holds. The form of
// earlier versions, without the writer's process id, is removed only for the file names in
// `olderFormNames`, since a user's own file can look like it. Not recursive; a folder that cannot be
// read or a file that cannot be removed is skipped silently.
void RemoveDeadTemporaries(const QStringList &folders, const QStringList &olderFormNames = {}) noexcept;

// The whole content of a file; throws FileError naming the file when it cannot be read.
QByteArray ReadWholeFile(const QString &path);

} // namespace varnis
