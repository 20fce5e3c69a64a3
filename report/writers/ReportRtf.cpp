// The report as an RTF document: the title lines, then one table with the column header and the rows.
#include "report/writers/ReportExports.h"
#include "report/writers/ReportLayout.h"

#include <cmath>

namespace varnis
{

namespace
{

// Seven-bit RTF text: control characters escaped, everything beyond ASCII as \uN followed by its one-byte
// stand-in written as a hex escape (a bare "?" there trips some readers into dropping the text after it).
QByteArray rtfText(const QString &text)
{
    QByteArray out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u == '\r') {
            continue;
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u >= 0x20) {
            out += "\\u" + QByteArray::number(int(int16_t(u))) + "\\'3f"; // "?" for readers without Unicode
        }
    }
    return out;
}

QByteArray rowDefinition(bool header)
{
    // Colour 3 is the frame colour; the data rows have no top line, as on the page.
    QByteArray d = "\\trowd\\trgaph30\\trrh" + QByteArray::number(MmToTwips(5));
    for (const ReportColumn &c : ReportColumns()) {
        if (header)
            d += "\\clbrdrt\\brdrs\\brdrw10\\brdrcf3";
        d += "\\clbrdrl\\brdrs\\brdrw10\\brdrcf3\\clbrdrb\\brdrs\\brdrw10\\brdrcf3"
             "\\clbrdrr\\brdrs\\brdrw10\\brdrcf3\\clvertalc";
        if (header)
            d += "\\clcbpat4";
        d += "\\cellx" + QByteArray::number(MmToTwips(c.left + c.width));
    }
    return d + '\n';
}

// "\\fsN" (half points) at which the text stays on one line of its cell, between the cell's gaps: a value
// wider than its cell is written smaller, never broken.
QByteArray halfPoints(const QString &text, double points, bool bold, const ReportColumn &c)
{
    const double fitted = FittedPointSize(text, points, bold, c.width - 2 * 30 * 25.4 / 1440 - 0.4);
    return "\\fs" + QByteArray::number(std::max(1, int(std::floor(fitted * 2))));
}

} // namespace

void WriteRtf(const HistoryReport &report, const ContentSink &sink, const ReportProgress &progress)
{
    QByteArray r = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n"
                   "{\\fonttbl{\\f0\\fswiss\\fcharset0 Calibri;}}\n"
                   "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red149\\green179\\blue215;"
                   "\\red240\\green240\\blue240;}\n"
                   "{\\info{\\title Report}}\n"
                   "\\paperw11906\\paperh16838\\margl567\\margr567\\margt567\\margb567\n";
    // The document goes to the sink a piece of rows at a time.
    const auto flush = [&](qint64 done, qint64 total) {
        sink(r.constData(), r.size());
        r.clear();
        progress.tell(done, total);
    };
    r += "\\pard\\plain\\f0\\fs24 " + rtfText(report.DT) + "\\par\n";
    r += "\\pard\\plain\\f0\\fs24 " + rtfText(report.ID) + "\\par\n";
    // Each line of the comment a paragraph of its own: a line break within a justified paragraph would
    // stretch the line before it across the page.
    for (const QString &line : QString(report.Comments)
                                   .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                   .split(QLatin1Char('\n')))
        r += "\\pard\\plain\\qj\\f0\\fs22 " + rtfText(line) + "\\par\n";
    if (!report.Rows.isEmpty()) {
        r += rowDefinition(true);
        for (const ReportColumn &c : ReportColumns()) {
            const QByteArray size = halfPoints(c.title, c.smallTitleFont ? 9 : 10, true, c);
            r += QByteArray("\\pard\\plain\\intbl") + (c.leftAligned ? "\\ql" : "\\qc") + "\\f0\\b" + size +
                 ' ' + rtfText(c.title) + "\\cell\n";
        }
        r += "\\row\n";
        const qint64 total = report.Rows.size();
        qint64 done = 0;
        for (const HistoryRecord &row : report.Rows) {
            const QStringList texts = ReportCellTexts(row, report.DecimalSep, report.GroupSep);
            r += rowDefinition(false);
            for (int i = 0; i < ReportColumnCount; ++i) {
                const bool bad = i == PolarityColumn && IsBadPolarity(texts[i]);
                r += QByteArray("\\pard\\plain\\intbl") + (ReportColumns()[i].leftAligned ? "\\ql" : "\\qc") +
                     "\\f0" + halfPoints(texts[i], 9, bad, ReportColumns()[i]) +
                     (bad ? "\\b\\cf2" : "\\cf1") + ' ' + rtfText(texts[i]) + "\\cell\n";
            }
            r += "\\row\n";
            if (++done % ReportRowsPerPiece == 0 || done == total)
                flush(done, total);
        }
    }
    r += "\\pard\\par\n}\n";
    flush(report.Rows.size(), report.Rows.size());
}

} // namespace varnis
