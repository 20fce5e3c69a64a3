// History files: ";"-separated 8-bit text with a header line and one line per row, CR LF line ends.
//
// The writer gives the one standard form; the reader takes what other programs write as well (any case
// and order of the header names, missing columns, other line ends, a UTF-8 file with its BOM).
#pragma once

#include "core/AnsiText.h"
#include "core/Errors.h"
#include "core/HistoryRecord.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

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
inline constexpr qint64 HistoryCsvMaxFileSize = qint64(256) * 1024 * 1024;
inline constexpr qsizetype HistoryCsvMaxRows = 4000000;
// The size of the pieces a file is read in.
inline constexpr qint64 HistoryCsvChunkSize = 1 << 20;

// The whole file: the standard header, then every row in order. Numbers use `decimalSep`.
QByteArray WriteHistoryCsv(const QList<HistoryRecord> &rows, QChar decimalSep, AnsiCodePage codePage);

// The rows of a file's bytes; `decimalSep` is the user's separator for numbers. Texts come back cut to
// their column sizes. Throws HistoryFormatError for a header it cannot match or a line beyond the limits.
QList<HistoryRecord> ReadHistoryCsv(const QByteArray &bytes, QChar decimalSep, AnsiCodePage codePage);
// The same, read from an open device that can seek, in pieces of `chunkSize` bytes: once to count the rows,
// once to read them. Throws FileError when the device cannot be read.
QList<HistoryRecord> ReadHistoryCsv(QIODevice &device, QChar decimalSep, AnsiCodePage codePage,
                                    qint64 chunkSize = HistoryCsvChunkSize);

// The field readers of the lenient grammar, also for single values. A number field that would read as
// another number (a character between its digits that is not its own) throws HistoryFormatError.
std::optional<double> ReadHistoryDouble(const QString &field, QChar decimalSep);
QDate ReadHistoryDate(const QString &field);

// Writes the rows to the file (creating missing folders) in one atomic replace. Throws FileError.
void SaveHistoryCsv(const QString &path, const QList<HistoryRecord> &rows, QChar decimalSep,
                    AnsiCodePage codePage);
// Reads the file; a refused format, and a file larger than HistoryCsvMaxFileSize (refused before it is
// read), is a FileError naming the file and the reason.
QList<HistoryRecord> LoadHistoryCsv(const QString &path, QChar decimalSep, AnsiCodePage codePage);

// Renames the file to "<stem>.csv" in its own folder, or to "<stem> (2).csv", "<stem> (3).csv", ... when
// that name is taken: an existing file is never replaced. Returns the new path; throws FileError naming
// the file and the reason when it cannot be moved.
QString MoveHistoryFileAside(const QString &path, const QString &stem);

} // namespace varnis
