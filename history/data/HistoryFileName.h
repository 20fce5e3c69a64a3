// Dated history file names: the local date and time as the default date-time text, its date and time
// separators replaced by "-", so that the text can be a file name.
#pragma once

#include "core/AnsiText.h"
#include "core/HistoryRecord.h"
#include "history/data/HistoryCsv.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

namespace varnis
{

// The default date-time text of the moment: the short date, a blank and the long time; only the date at
// exactly midnight. `dateFormat` and `timeFormat` are QLocale formats; `locale` names the AM/PM texts.
QString DefaultDateTimeText(const QDateTime &moment, const QString &dateFormat, const QString &timeFormat,
                            const QLocale &locale = QLocale::c());

// folder + "/" + the date-time text with every `dateSep` and `timeSep` made "-" + "." + extension.
QString HistoryFileName(const QString &folder, const QDateTime &moment, const QString &dateFormat,
                        const QString &timeFormat, QChar dateSep, QChar timeSep, const QString &extension,
                        const QLocale &locale = QLocale::c());

// Writes the rows to the dated file `path` as a new file: when the name is taken (another copy of the
// program closed in the same second), to "<name> (2).csv", "<name> (3).csv", ... A dated file is never
// replaced, also by a copy that takes the same name at the same moment. Returns the path written; throws
// FileError naming the file and the reason; HistoryTooLargeError for a history past the limits, which
// writes nothing.
QString SaveDatedHistoryCsv(const QString &path, const QList<HistoryRecord> &rows, QChar decimalSep,
                            AnsiCodePage codePage, const HistoryCsvLimits &limits = {},
                            const HistoryCsvProgress &progress = {});

// The system's short date and long time formats, without a time zone field (no file name needs one).
QString SystemShortDateFormat();
QString SystemLongTimeFormat();

} // namespace varnis
