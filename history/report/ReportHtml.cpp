// The report as an HTML page: the title boxes, the column header and the rows, laid out in millimetres.
#include "history/report/ReportExports.h"

namespace varnis
{

namespace
{

const char *const Style = "body{font-family:Calibri,Carlito,sans-serif;margin:10mm;}"
                          "div.title{position:relative;width:190mm;height:19mm;}"
                          "div.box{position:absolute;border:1px solid rgb(149,179,215);"
                          "box-shadow:4px 4px 0 silver;background:white;padding:0 8px;overflow:hidden;"
                          "box-sizing:border-box;}"
                          "#dt,#id{left:0;width:55mm;height:7mm;font-size:12pt;}"
                          "#dt{top:2mm;}#id{top:10mm;}"
                          "#comments{left:57mm;top:2mm;width:133mm;height:15mm;font-size:11.25pt;"
                          "text-align:justify;white-space:pre-wrap;}"
                          "table{border-collapse:collapse;table-layout:fixed;width:190mm;}"
                          // A value wider than its cell wraps inside it rather than being cut.
                          "th,td{border:1px solid rgb(149,179,215);height:5mm;padding:0;text-align:center;"
                          "vertical-align:middle;overflow-wrap:anywhere;}"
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

QString element(const QString &tag, const QString &classes, const QString &text)
{
    QString e = QLatin1Char('<') + tag;
    if (!classes.isEmpty())
        e += QStringLiteral(" class=\"") + classes + QLatin1Char('"');
    return e + QLatin1Char('>') + escaped(text) + QStringLiteral("</") + tag + QLatin1Char('>');
}

} // namespace

// An HTML5 document without an XML declaration, every element closed explicitly and the empty ones written
// as start and end tags, so that HTML parsers read it without an error; it is also well-formed XML.
QByteArray ReportHtml(const HistoryReport &report)
{
    QString h = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\"/>\n"
                               "<title>Report</title>\n<style>") +
                QString::fromLatin1(Style) +
                QStringLiteral("</style>\n</head>\n<body>\n<div class=\"title\">\n");
    const auto box = [&](const char *id, const QString &text) {
        h += QStringLiteral("<div class=\"box\" id=\"") + QLatin1String(id) + QStringLiteral("\">") +
             escaped(text) + QStringLiteral("</div>\n");
    };
    box("dt", report.DT);
    box("id", report.ID);
    box("comments", report.Comments);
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
            h += element(QStringLiteral("th"), classes, c.title);
        }
        h += QStringLiteral("</tr>\n</thead>\n<tbody>\n");
        for (const HistoryRecord &row : report.Rows) {
            const QStringList texts = ReportCellTexts(row, report.DecimalSep, report.GroupSep);
            h += QStringLiteral("<tr>");
            for (int i = 0; i < ReportColumnCount; ++i) {
                QString classes;
                if (ReportColumns()[i].leftAligned)
                    classes = QStringLiteral("name");
                else if (i == PolarityColumn && IsBadPolarity(texts[i]))
                    classes = QStringLiteral("bad");
                h += element(QStringLiteral("td"), classes, texts[i]);
            }
            h += QStringLiteral("</tr>\n");
        }
        h += QStringLiteral("</tbody>\n</table>\n");
    }
    h += QStringLiteral("</body>\n</html>\n");
    return h.toUtf8();
}

} // namespace varnis
