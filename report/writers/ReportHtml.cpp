// The report as an HTML page: the title boxes, the column header and the rows, laid out in millimetres.
#include "report/writers/ReportExports.h"
#include "report/writers/ReportLayout.h"

namespace varnis
{

namespace
{

// The comment box grows with its text (and the title with it), a word longer than a line broken at the
// box's edge instead of running off the page; every cell holds one line, a value wider
// than its cell drawn smaller (an inline font size), as on the page.
const char *const Style = "body{font-family:Calibri,Carlito,sans-serif;margin:10mm;}"
                          "div.title{position:relative;width:190mm;min-height:19mm;padding:2mm 0;"
                          "box-sizing:border-box;}"
                          "div.box{border:1px solid rgb(149,179,215);"
                          "box-shadow:4px 4px 0 silver;background:white;padding:0 8px;"
                          "box-sizing:border-box;}"
                          "#dt,#id{position:absolute;left:0;width:55mm;height:7mm;font-size:12pt;"
                          "overflow:hidden;white-space:nowrap;}"
                          "#dt{top:2mm;}#id{top:10mm;}"
                          "#comments{margin-left:57mm;width:133mm;min-height:15mm;font-size:11.25pt;"
                          "text-align:justify;white-space:pre-wrap;overflow-wrap:anywhere;"
                          "word-wrap:break-word;}"
                          "table{border-collapse:collapse;table-layout:fixed;width:190mm;}"
                          "th,td{border:1px solid rgb(149,179,215);height:5mm;padding:0;text-align:center;"
                          "vertical-align:middle;white-space:nowrap;}"
                          "th{background:ButtonFace;font-weight:bold;font-size:9.75pt;}"
                          "th.small{font-size:9pt;vertical-align:bottom;}"
                          "td{font-size:9pt;border-top:none;}"
                          ".name{text-align:left;padding-left:4px;}"
                          "td.bad{color:red;font-weight:bold;}";

QString mmText(double mm)
{
    return QString::number(mm) + QStringLiteral("mm");
}

// Text for an element or a quoted attribute. Control characters other than tab and line feed are left
// out: an HTML parser reports them as errors.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\t':
        case '\n':
            out += c;
            break;
        default:
            if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
                out += c;
        }
    }
    return out;
}

// A cell; `points` below its class's size when the text must be drawn smaller to fit.
QString element(const QString &tag, const QString &classes, const QString &text, double points = 0)
{
    QString e = QLatin1Char('<') + tag;
    if (!classes.isEmpty())
        e += QStringLiteral(" class=\"") + classes + QLatin1Char('"');
    if (points > 0)
        e += QStringLiteral(" style=\"font-size:") + QString::number(points, 'f', 2) + QStringLiteral("pt\"");
    return e + QLatin1Char('>') + escaped(text) + QStringLiteral("</") + tag + QLatin1Char('>');
}

// The width a cell's text has: the column less its borders and the name's inset, and a margin for the
// browser's own rounding.
double cellRoom(const ReportColumn &c)
{
    return c.width - 0.6 - (c.leftAligned ? 4 * 25.4 / 96 : 0);
}

} // namespace

// An HTML5 document without an XML declaration, every element closed explicitly and the empty ones written
// as start and end tags, so that HTML parsers read it without an error; it is also well-formed XML.
void WriteHtml(const HistoryReport &report, const ContentSink &sink, const ReportProgress &progress)
{
    QString h = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\"/>\n"
                               "<title>Report</title>\n<style>") +
                QString::fromLatin1(Style) +
                QStringLiteral("</style>\n</head>\n<body>\n<div class=\"title\">\n");
    // The page goes to the sink a piece of rows at a time.
    const auto flush = [&](qint64 done, qint64 total) {
        const QByteArray piece = h.toUtf8();
        sink(piece.constData(), piece.size());
        h.clear();
        progress.tell(done, total);
    };
    const auto box = [&](const char *id, const QString &text, double points) {
        h += QStringLiteral("<div class=\"box\" id=\"") + QLatin1String(id) + QLatin1Char('"');
        if (points > 0)
            h += QStringLiteral(" style=\"font-size:") + QString::number(points, 'f', 2) +
                 QStringLiteral("pt\"");
        h += QLatin1Char('>') + escaped(text) + QStringLiteral("</div>\n");
    };
    // The date and the ID hold one line of the box, less its 8 px insets, as on the page.
    const auto lineSize = [](const QString &text) {
        const double fitted = FittedPointSize(text, 12, false, 55 - 16 * 25.4 / 96 - 0.6);
        return fitted < 12 ? fitted : 0;
    };
    box("dt", report.DT, lineSize(report.DT));
    box("id", report.ID, lineSize(report.ID));
    box("comments", report.Comments, 0);
    h += QStringLiteral("</div>\n");

    if (!report.Rows.isEmpty()) {
        h += QStringLiteral("<table>\n<colgroup>");
        for (const ReportColumn &c : ReportColumns())
            h += QStringLiteral("<col style=\"width:") + mmText(c.width) + QStringLiteral("\"/>");
        h += QStringLiteral("</colgroup>\n<thead>\n<tr>");
        for (const ReportColumn &c : ReportColumns()) {
            const QString classes = c.leftAligned      ? QStringLiteral("name")
                                    : c.smallTitleFont ? QStringLiteral("small")
                                                       : QString();
            const double size = c.smallTitleFont ? 9 : 9.75;
            const double fitted = FittedPointSize(c.title, size, true, cellRoom(c));
            h += element(QStringLiteral("th"), classes, c.title, fitted < size ? fitted : 0);
        }
        h += QStringLiteral("</tr>\n</thead>\n<tbody>\n");
        const qint64 total = report.Rows.size();
        qint64 done = 0;
        for (const HistoryRecord &row : report.Rows) {
            const QStringList texts = ReportCellTexts(row, report.DecimalSep, report.GroupSep);
            h += QStringLiteral("<tr>");
            for (int i = 0; i < ReportColumnCount; ++i) {
                QString classes;
                if (ReportColumns()[i].leftAligned)
                    classes = QStringLiteral("name");
                else if (i == PolarityColumn && IsBadPolarity(texts[i]))
                    classes = QStringLiteral("bad");
                const double fitted = FittedPointSize(texts[i], 9, classes == QLatin1String("bad"),
                                                      cellRoom(ReportColumns()[i]));
                h += element(QStringLiteral("td"), classes, texts[i], fitted < 9 ? fitted : 0);
            }
            h += QStringLiteral("</tr>\n");
            if (++done % ReportRowsPerPiece == 0 || done == total)
                flush(done, total);
        }
        h += QStringLiteral("</tbody>\n</table>\n");
    }
    h += QStringLiteral("</body>\n</html>\n");
    flush(report.Rows.size(), report.Rows.size());
}

} // namespace varnis
