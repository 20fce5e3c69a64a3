// Whole-file saves that never leave a file shorter than either its old or its new content.
#pragma once

#include <QByteArray>
#include <QString>

namespace varnis
{

// Replaces the file at `path` with `content`: written to a temporary file beside it, flushed to disk,
// renamed over the target and the folder synced, so a crash, a kill or a full disk at any moment leaves
// either the old file or the new one whole. A file without write permission is not replaced. Temporary
// files that an earlier, interrupted save of the same file left behind are removed. Throws FileError
// naming the file, or the folder when no temporary file can be made there.
void WriteFileAtomically(const QString &path, const QByteArray &content);

// The whole content of a file; throws FileError naming the file when it cannot be read.
QByteArray ReadWholeFile(const QString &path);

} // namespace varnis
