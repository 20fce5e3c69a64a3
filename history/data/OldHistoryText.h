// The old history text format: an optional comment line, a header of eleven tab-separated titles and
// one line per row, 8-bit text with CR LF line ends. Written only, never read.
#pragma once

#include "core/AnsiText.h"
#include "core/HistoryRecord.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>

namespace varnis
{

QByteArray WriteOldHistoryText(const QList<HistoryRecord> &rows, const QString &comment, QChar decimalSep,
                               AnsiCodePage codePage);

// Writes the file in one atomic replace; throws FileError.
void SaveOldHistoryText(const QString &path, const QList<HistoryRecord> &rows, const QString &comment,
                        QChar decimalSep, AnsiCodePage codePage);

} // namespace varnis
