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

// The whole file: the standard header, then every row in order. Numbers use `decimalSep`.
QByteArray WriteHistoryCsv(const QList<HistoryRecord> &rows, QChar decimalSep, AnsiCodePage codePage);

// The rows of a file's bytes; `decimalSep` is the user's separator for numbers. Texts come back cut to
// their column sizes. Throws HistoryFormatError for a header it cannot match or a line beyond the limits.
QList<HistoryRecord> ReadHistoryCsv(const QByteArray &bytes, QChar decimalSep, AnsiCodePage codePage);

// The field readers of the lenient grammar, also for single values.
std::optional<double> ReadHistoryDouble(const QString &field, QChar decimalSep);
QDate ReadHistoryDate(const QString &field);

// Writes the rows to the file (creating missing folders) in one atomic replace. Throws FileError.
void SaveHistoryCsv(const QString &path, const QList<HistoryRecord> &rows, QChar decimalSep,
                    AnsiCodePage codePage);
// Reads the file; a refused format is a FileError naming the file and the reason.
QList<HistoryRecord> LoadHistoryCsv(const QString &path, QChar decimalSep, AnsiCodePage codePage);

} // namespace varnis
