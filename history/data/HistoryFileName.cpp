// Dated history file names.
#include "history/data/HistoryFileName.h"

#include "core/SafeFile.h"
#include "core/SharedFolder.h"
#include "history/data/HistoryCsv.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace varnis
{

// Shows only the date when the moment falls exactly at midnight; at any other time it adds a blank
// and the time in `timeFormat`.
QString DefaultDateTimeText(const QDateTime &moment, const QString &dateFormat, const QString &timeFormat,
                            const QLocale &locale)
{
    QString text = locale.toString(moment.date(), dateFormat);
    if (moment.time() != QTime(0, 0))
        text += QLatin1Char(' ') + locale.toString(moment.time(), timeFormat);
    return text;
}

QString HistoryFileName(const QString &folder, const QDateTime &moment, const QString &dateFormat,
                        const QString &timeFormat, QChar dateSep, QChar timeSep, const QString &extension,
                        const QLocale &locale)
{
    // The separators are replaced across the whole text, so the blank between date and time stays.
    // For example, with '.' and ':' as `dateSep` and `timeSep`, every '.' and ':' becomes '-'.
    QString stamp = DefaultDateTimeText(moment, dateFormat, timeFormat, locale);
    stamp.replace(dateSep, QLatin1Char('-'));
    stamp.replace(timeSep, QLatin1Char('-'));
    return folder + QLatin1Char('/') + stamp + QLatin1Char('.') + extension;
}

QString SaveDatedHistoryCsv(const QString &path, const QList<HistoryRecord> &rows, QChar decimalSep,
                            AnsiCodePage codePage, const HistoryCsvLimits &limits,
                            const HistoryCsvProgress &progress)
{
    // The history is refused here, before any folder is made or any file is opened.
    if (rows.size() > limits.maxRows)
        throw HistoryTooLargeError(limits, rows.size(), 0, path);
    MakeSharedFolders(QFileInfo(path).absolutePath()); // a folder that cannot be made fails the write below
    try {
        // Returns the path that the new-file write reports, which may not be `path` itself.
        return WriteNewFileAtomically(path, [&](const ContentSink &sink) {
            WriteHistoryCsv(sink, rows, decimalSep, codePage, limits, progress);
        });
    } catch (const HistoryTooLargeError &e) {
        // Thrown again with the path so that the error names the file; the row and byte counts are
        // kept.
        throw HistoryTooLargeError(limits, e.rows, e.bytes, path);
    }
}

QString SystemShortDateFormat()
{
    return QLocale::system().dateFormat(QLocale::ShortFormat);
}

QString SystemLongTimeFormat()
{
    // Qt's "t" (time zone) fields, with the blanks before them.
    static const QRegularExpression zone(QStringLiteral("\\s*t+"));
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    return format.remove(zone).trimmed();
}

} // namespace varnis
