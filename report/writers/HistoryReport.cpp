// Preparation of the report and the texts of its cells.
#include "report/writers/HistoryReport.h"

#include "core/Numbers.h"

namespace varnis
{

namespace
{

QChar firstOr(const QString &s, QChar fallback)
{
    // A separator of several characters is reduced to its first; an empty one takes the fallback.
    return s.isEmpty() ? fallback : s.at(0);
}

QString formatted(const std::optional<double> &value, const QString &pattern, QChar dec, QChar group)
{
    // A missing value gives an empty cell, not a zero.
    return value ? FormatFloatPattern(pattern, *value, dec, group) : QString();
}

} // namespace

HistoryReport PrepareHistoryReport(const QList<HistoryRecord> &rows, const QDate &reportDate,
                                   const QString &comments, const QString &devId, const QLocale &locale)
{
    HistoryReport report;
    report.ReportDate = reportDate;
    report.ID = devId;
    report.Comments = comments;
    report.DT = locale.toString(reportDate, QLocale::ShortFormat);
    report.DecimalSep = firstOr(locale.decimalPoint(), QLatin1Char('.'));
    report.GroupSep = firstOr(locale.groupSeparator(), QLatin1Char(','));
    // Only ticked rows are kept, in their order; with no ticked rows the report has no rows but
    // keeps its date, ID and comments.
    for (const HistoryRecord &row : rows) {
        if (row.Checked)
            report.Rows.append(row);
    }
    return report;
}

const std::array<ReportColumn, ReportColumnCount> &ReportColumns()
{
    // Built once, on the first call. Each left edge is the one before plus its width, 0 + 36 = 36,
    // 36 + 12 = 48 and so on, up to 176 + 14 = 190 mm for the whole band.
    static const std::array<ReportColumn, ReportColumnCount> columns{{
        {0, 36, QStringLiteral("Name"), true, false},
        {36, 12, QStringLiteral("N"), false, false},
        {48, 12, QStringLiteral("\u00B0\u0421 amb"), false, false},
        {60, 15, QStringLiteral("\u2126 amb"), false, false},
        {75, 15, QStringLiteral("\u00B0\u0421 ref"), false, false},
        {90, 15, QStringLiteral("\u2126 ref"), false, false},
        {105, 15, QStringLiteral("\u01ACau"), false, false},
        {120, 15, QStringLiteral("\u0394T"), false, false},
        {135, 15, QStringLiteral("Z"), false, false},
        {150, 10, QStringLiteral("mA"), false, false},
        {160, 16, QStringLiteral("Correction"), false, true},
        {176, 14, QStringLiteral("Polarity"), false, true},
    }};
    return columns;
}

QStringList ReportCellTexts(const HistoryRecord &row, QChar dec, QChar group)
{
    const QString twoDecimals = QStringLiteral("#,##0.00");
    // The entries follow ReportColumns() one for one, so index 11 is the Polarity text that
    // PolarityColumn names.
    return {
        row.Name,
        row.DeviceNum,
        row.T ? GeneralFloatText(*row.T, dec) : QString(),
        formatted(row.R, twoDecimals, dec, group),
        formatted(row.RefT, twoDecimals, dec, group),
        formatted(row.RefR, twoDecimals, dec, group),
        formatted(row.Time, twoDecimals, dec, group),
        formatted(row.dTmax, twoDecimals, dec, group),
        formatted(row.Z, twoDecimals, dec, group),
        formatted(row.Im, twoDecimals, dec, group),
        formatted(row.Corr, QStringLiteral("#,#####0.00000"), dec, group),
        row.Polarity,
    };
}

bool IsBadPolarity(const QString &polarity)
{
    // An exact comparison that ignores case: "bad" and "Bad" match, but " bad" and "bad!" do not.
    return polarity.compare(QLatin1String("BAD"), Qt::CaseInsensitive) == 0;
}

} // namespace varnis
