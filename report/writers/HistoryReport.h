// The report of the history: its three variables, the ticked rows and the texts each cell prints.
#pragma once

#include "core/HistoryRecord.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>

namespace varnis
{

// Everything one preparation fixes: the report is drawn and exported from this alone, never from the table,
// so the table and its current row are left as they were.
struct HistoryReport {
    QDate ReportDate;
    QString ID;                // the instrument ID (DevID)
    QString Comments;          // the comment edit's text
    QString DT;                // ReportDate in the short date format of the main window's locale
    QList<HistoryRecord> Rows; // the ticked rows, in table order
    QChar DecimalSep{QLatin1Char('.')};
    QChar GroupSep{QLatin1Char(',')};
};

// The rows whose stored Checked is true, with the variables; numbers use the locale's separators.
HistoryReport PrepareHistoryReport(const QList<HistoryRecord> &rows, const QDate &reportDate,
                                   const QString &comments, const QString &devId, const QLocale &locale);

// One column of the report, in millimetres from the band's left edge.
struct ReportColumn {
    double left;
    double width;
    QString title;
    bool leftAligned;    // Name: title and cells at the left with a small inset
    bool smallTitleFont; // Correction, Polarity: a 9 pt title at the bottom of its cell
};

constexpr int ReportColumnCount = 12;
const std::array<ReportColumn, ReportColumnCount> &ReportColumns();
inline constexpr int PolarityColumn = 11;

// The texts of one data row, left to right: bound fields in the table's display formats, Name and T plain.
QStringList ReportCellTexts(const HistoryRecord &row, QChar decimalSep, QChar groupSep);

// "BAD" in any case of letters: drawn bold and red.
bool IsBadPolarity(const QString &polarity);

} // namespace varnis
