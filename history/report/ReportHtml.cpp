// The report as an XHTML page: the title boxes, the column header and the rows, laid out in millimetres.
#include "history/report/ReportExports.h"

#include <QXmlStreamWriter>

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
                          "th,td{border:1px solid rgb(149,179,215);height:5mm;padding:0;text-align:center;"
                          "vertical-align:middle;overflow:hidden;white-space:nowrap;}"
                          "th{background:ButtonFace;font-weight:bold;font-size:9.75pt;}"
                          "th.small{font-size:9pt;vertical-align:bottom;}"
                          "td{font-size:9pt;border-top:none;}"
                          ".name{text-align:left;padding-left:4px;}"
                          "td.bad{color:red;font-weight:bold;}";

QString mmText(double mm)
{
    return QString::number(mm) + QStringLiteral("mm");
}

} // namespace

QByteArray ReportHtml(const HistoryReport &report)
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeDTD(QStringLiteral("<!DOCTYPE html>"));
    w.writeStartElement(QStringLiteral("html"));
    w.writeDefaultNamespace(QStringLiteral("http://www.w3.org/1999/xhtml"));
    w.writeStartElement(QStringLiteral("head"));
    w.writeEmptyElement(QStringLiteral("meta"));
    w.writeAttribute(QStringLiteral("charset"), QStringLiteral("UTF-8"));
    w.writeTextElement(QStringLiteral("title"), QStringLiteral("Report"));
    w.writeTextElement(QStringLiteral("style"), QString::fromLatin1(Style));
    w.writeEndElement(); // head

    w.writeStartElement(QStringLiteral("body"));
    w.writeStartElement(QStringLiteral("div"));
    w.writeAttribute(QStringLiteral("class"), QStringLiteral("title"));
    const auto box = [&](const char *id, const QString &text) {
        w.writeStartElement(QStringLiteral("div"));
        w.writeAttribute(QStringLiteral("class"), QStringLiteral("box"));
        w.writeAttribute(QStringLiteral("id"), QString::fromLatin1(id));
        w.writeCharacters(text);
        w.writeEndElement();
    };
    box("dt", report.DT);
    box("id", report.ID);
    box("comments", report.Comments);
    w.writeEndElement(); // div.title

    if (!report.Rows.isEmpty()) {
        w.writeStartElement(QStringLiteral("table"));
        w.writeStartElement(QStringLiteral("colgroup"));
        for (const ReportColumn &c : ReportColumns()) {
            w.writeEmptyElement(QStringLiteral("col"));
            w.writeAttribute(QStringLiteral("style"), QStringLiteral("width:") + mmText(c.width));
        }
        w.writeEndElement(); // colgroup
        w.writeStartElement(QStringLiteral("thead"));
        w.writeStartElement(QStringLiteral("tr"));
        for (const ReportColumn &c : ReportColumns()) {
            w.writeStartElement(QStringLiteral("th"));
            if (c.leftAligned)
                w.writeAttribute(QStringLiteral("class"), QStringLiteral("name"));
            else if (c.smallTitleFont)
                w.writeAttribute(QStringLiteral("class"), QStringLiteral("small"));
            w.writeCharacters(c.title);
            w.writeEndElement();
        }
        w.writeEndElement(); // tr
        w.writeEndElement(); // thead
        w.writeStartElement(QStringLiteral("tbody"));
        for (const HistoryRecord &row : report.Rows) {
            const QStringList texts = ReportCellTexts(row, report.DecimalSep, report.GroupSep);
            w.writeStartElement(QStringLiteral("tr"));
            for (int i = 0; i < ReportColumnCount; ++i) {
                w.writeStartElement(QStringLiteral("td"));
                if (ReportColumns()[i].leftAligned)
                    w.writeAttribute(QStringLiteral("class"), QStringLiteral("name"));
                else if (i == PolarityColumn && IsBadPolarity(texts[i]))
                    w.writeAttribute(QStringLiteral("class"), QStringLiteral("bad"));
                w.writeCharacters(texts[i]);
                w.writeEndElement();
            }
            w.writeEndElement(); // tr
        }
        w.writeEndElement(); // tbody
        w.writeEndElement(); // table
    }
    w.writeEndElement(); // body
    w.writeEndElement(); // html
    w.writeEndDocument();
    return bytes;
}

} // namespace varnis
