// History files: ";"-separated 8-bit text with a header line and one line per row, CR LF line ends.
//
// The writer gives the one standard form; the reader takes what other programs write as well (any case
// and order of the header names, missing columns, other line ends, a UTF-8 file with its BOM).
#pragma once

#include "core/AnsiText.h"
#include "core/Errors.h"
#include "core/HistoryRecord.h"
#include "core/SafeFile.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

namespace varnis
{

// A history file whose header or lines the reader refuses; the text says why.
struct HistoryFormatError : VarnisError {
    using VarnisError::VarnisError;
};

// The 16 column names in stored order, as the header holds them.
const QStringList &HistoryCsvColumns();
inline constexpr int HistoryCsvMaxFields = 120;
inline constexpr int HistoryCsvMaxLine = 16383;
// The largest history the program loads. A row takes two to three times its line's bytes in memory, and
// every save writes the whole file again: 256 MB is some two million measurements, far more than a station
// makes, and still fits in memory and saves in seconds. A larger file is refused before it is read, and one
// of more than HistoryCsvMaxRows rows before its rows are built (tiny lines take far more memory than bytes).
// The writer keeps to the same limits, so that every file it writes can be loaded again.
inline constexpr qint64 HistoryCsvMaxFileSize = qint64(256) * 1024 * 1024;
inline constexpr qsizetype HistoryCsvMaxRows = 4000000;
struct HistoryCsvLimits {
    qint64 maxFileSize = HistoryCsvMaxFileSize;
    qsizetype maxRows = HistoryCsvMaxRows;
};
// A history written this close to a limit (in tenths of it) is near its end: the operator is told in time.
inline constexpr int HistoryCsvNearLimitTenths = 9;
// How far a load or a save has come, `done` of `total`; called now and then by the thread doing the work.
using HistoryCsvProgress = std::function<void(qint64 done, qint64 total)>;

// A save refused because its file would pass a limit of the files, so that it could not be loaded again.
// The target file is left as it was.
struct HistoryTooLargeError : FileError {
    HistoryTooLargeError(const HistoryCsvLimits &limits, qsizetype rows, qint64 bytes,
                         const QString &path = {});
    qsizetype rows; // of the history
    qint64 bytes;   // written when the size limit was passed (0 when the rows were refused)
};

// The size of the pieces a file is read in.
inline constexpr qint64 HistoryCsvChunkSize = 1 << 20;

// The whole file: the standard header, then every row in order. Numbers use `decimalSep`.
QByteArray WriteHistoryCsv(const QList<HistoryRecord> &rows, QChar decimalSep, AnsiCodePage codePage);
struct HistoryCsvWritten {
    qint64 bytes = 0;
    qsizetype rows = 0;
};
// The same file handed to `sink` in pieces of some thousand rows. Throws HistoryTooLargeError
// when there are more rows than the limit (before any byte) or before the bytes would pass its size.
HistoryCsvWritten WriteHistoryCsv(const ContentSink &sink, const QList<HistoryRecord> &rows, QChar decimalSep,
                                  AnsiCodePage codePage, const HistoryCsvLimits &limits = {},
                                  const HistoryCsvProgress &progress = {});
// True when a history of this size would be near a limit, or past it.
bool HistoryCsvNearLimit(qint64 bytes, qsizetype rows, const HistoryCsvLimits &limits = {});

// The rows of a file's bytes; `decimalSep` is the user's separator for numbers. Texts come back cut to
// their column sizes. Throws HistoryFormatError for a header it cannot match or a line beyond the limits.
QList<HistoryRecord> ReadHistoryCsv(const QByteArray &bytes, QChar decimalSep, AnsiCodePage codePage);
// The same, read from an open device that can seek, in pieces of `chunkSize` bytes: once to count the rows,
// once to read them. Throws FileError when the device cannot be read.
QList<HistoryRecord> ReadHistoryCsv(QIODevice &device, QChar decimalSep, AnsiCodePage codePage,
                                    qint64 chunkSize = HistoryCsvChunkSize,
                                    const HistoryCsvLimits &limits = {},
                                    const HistoryCsvProgress &progress = {});

// The field readers of the lenient grammar, also for single values. A number field that would read as
// another number (a character between its digits that is not its own) throws HistoryFormatError.
std::optional<double> ReadHistoryDouble(const QString &field, QChar decimalSep);
QDate ReadHistoryDate(const QString &field);

// Writes the rows to the file (creating missing folders) in one atomic replace, a piece at a time. Throws
// FileError; HistoryTooLargeError, naming the file, for a history past the limits, which leaves the file
// as it was.
HistoryCsvWritten SaveHistoryCsv(const QString &path, const QList<HistoryRecord> &rows, QChar decimalSep,
                                 AnsiCodePage codePage, const HistoryCsvLimits &limits = {},
                                 const HistoryCsvProgress &progress = {});
// The same save, in parts when one file would pass a limit: the rows in order, as many as each file may hold,
// in `path` and then "<name> part 2.csv", "<name> part 3.csv", ... beside it (a name that is taken gets
// " (2)" and so on: no other file is replaced). Returns the files written, `path` first. Throws FileError;
// the parts written before a failure stay. Without `replace`, `path` is written only as a new file: when
// the name is taken (also by another program while the rows are written), nothing is written and the list
// is empty.
QStringList SaveHistoryCsvParts(const QString &path, const QList<HistoryRecord> &rows, QChar decimalSep,
                                AnsiCodePage codePage, const HistoryCsvLimits &limits = {},
                                const HistoryCsvProgress &progress = {}, bool replace = true);
// Reads the file; a refused format, and a file larger than the limit (refused before it is read), is a
// FileError naming the file and the reason.
QList<HistoryRecord> LoadHistoryCsv(const QString &path, QChar decimalSep, AnsiCodePage codePage,
                                    const HistoryCsvLimits &limits = {},
                                    const HistoryCsvProgress &progress = {});

// Renames the file to "<stem>.csv" in its own folder, or to "<stem> (2).csv", "<stem> (3).csv", ... when
// that name is taken: an existing file is never replaced. Returns the new path; throws FileError naming
// the file and the reason when it cannot be moved.
QString MoveHistoryFileAside(const QString &path, const QString &stem);

} // namespace varnis
