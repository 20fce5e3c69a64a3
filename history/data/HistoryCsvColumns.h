// The column tables and the helpers that the history file's reader and writer share; private to them.
#pragma once

#include "core/HistoryRecord.h"

#include <QChar>
#include <QString>

#include <optional>

namespace varnis::detail
{

enum Column {
    ColChecked,
    ColName,
    ColT,
    ColR,
    ColRefT,
    ColRefR,
    ColTime,
    ColDTmax,
    ColZ,
    ColIm,
    ColCorr,
    ColPolarity,
    ColDT,
    ColComments,
    ColDeviceID,
    ColDeviceNum,
    ColumnCount
};

const QChar Quote = QLatin1Char('"');
const QChar Semicolon = QLatin1Char(';');
const QChar CR = QLatin1Char('\r');
const QChar LF = QLatin1Char('\n');

// The row's member for a number or a text column; null for every other column.
std::optional<double> HistoryRecord::*numberColumn(int column);
QString HistoryRecord::*textColumn(int column);
// A size limit as the messages name it: "256 MB", or bytes when it is not whole megabytes.
QString sizeText(qint64 bytes);

} // namespace varnis::detail
