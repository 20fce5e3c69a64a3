// Dated history file names: the local date and time as the default date-time text, its date and time
// separators replaced by "-", so that the text can be a file name.
#pragma once

#include <QDateTime>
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

// The system's short date and long time formats, without a time zone field (no file name needs one).
QString SystemShortDateFormat();
QString SystemLongTimeFormat();

} // namespace varnis
