// The Excel 97, HTML and RTF exports read back with real readers: the same title, header and rows as the PDF.
#include "PdfWords.h"
#include "ReportFixture.h"

#include "core/Errors.h"
#include "report/writers/ReportExports.h"
#include "support/Files.h"
#include "support/PermissionsEnforced.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextDocument>
#include <QXmlStreamReader>
#include <freexl.h>

namespace varnis
{
namespace
{

using test::fixtureReport;

// Every row of the report as the page prints it: the header first, then the ticked rows.
QList<QStringList> expectedTable(const HistoryReport &report)
{
    QList<QStringList> table;
    QStringList titles;
    for (const ReportColumn &c : ReportColumns())
        titles << c.title;
    table << titles;
    for (const HistoryRecord &row : report.Rows)
        table << ReportCellTexts(row, report.DecimalSep, report.GroupSep);
    return table;
}

class ReportFilesTest : public ::testing::Test
{
protected:
    QString write(ReportFormat format, const HistoryReport &report)
    {
        const QString path = m_dir.filePath(QStringLiteral("report") + ReportExtension(format));
        WriteReportFile(format, report, path);
        return path;
    }
    QTemporaryDir m_dir;
};

// Cells of the first sheet through libfreexl, row by row: a QString for a text, a double for a number and
// a null QVariant for a blank.
QList<QVariantList> readXls(const QString &path)
{
    QList<QVariantList> rows;
    const void *handle = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK) {
        ADD_FAILURE() << "freexl cannot open " << path.toStdString();
        return rows;
    }
    unsigned int sheets = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
    EXPECT_EQ(sheets, 1u);
    EXPECT_EQ(freexl_select_active_worksheet(handle, 0), FREEXL_OK);
    unsigned int rowCount = 0;
    unsigned short colCount = 0;
    EXPECT_EQ(freexl_worksheet_dimensions(handle, &rowCount, &colCount), FREEXL_OK);
    for (unsigned int r = 0; r < rowCount; ++r) {
        QVariantList cells;
        for (unsigned short c = 0; c < colCount; ++c) {
            FreeXL_CellValue value;
            EXPECT_EQ(freexl_get_cell_value(handle, r, c, &value), FREEXL_OK);
            if (value.type == FREEXL_CELL_TEXT || value.type == FREEXL_CELL_SST_TEXT)
                cells << QString::fromUtf8(value.value.text_value);
            else if (value.type == FREEXL_CELL_DOUBLE)
                cells << value.value.double_value;
            else if (value.type == FREEXL_CELL_INT)
                cells << double(value.value.int_value);
            else
                cells << QVariant();
        }
        rows << cells;
    }
    freexl_close(handle);
    return rows;
}

QStringList texts(const QVariantList &cells)
{
    QStringList out;
    for (const QVariant &v : cells)
        out << (v.typeId() == QMetaType::QString ? v.toString() : QString());
    return out;
}

// The columns that hold numbers, with the stored value and the number format the page prints it with.
struct NumberColumn {
    int column;
    std::optional<double> HistoryRecord::*field;
    const char *format;
};
const NumberColumn NumberColumns[] = {
    {2, &HistoryRecord::T, "General"},         {3, &HistoryRecord::R, "#,##0.00"},
    {4, &HistoryRecord::RefT, "#,##0.00"},     {5, &HistoryRecord::RefR, "#,##0.00"},
    {6, &HistoryRecord::Time, "#,##0.00"},     {7, &HistoryRecord::dTmax, "#,##0.00"},
    {8, &HistoryRecord::Z, "#,##0.00"},        {9, &HistoryRecord::Im, "#,##0.00"},
    {10, &HistoryRecord::Corr, "#,##0.00000"},
};

TEST_F(ReportFilesTest, ExcelFileReadsBackWithTheTitleHeaderAndTickedRows)
{
    const HistoryReport report = fixtureReport();
    const QList<QVariantList> sheet = readXls(write(ReportFormat::Excel97, report));
    ASSERT_EQ(sheet.size(), 2 + 1 + 3);
    EXPECT_EQ(sheet[0][0], QStringLiteral("11/12/2026"));
    EXPECT_EQ(sheet[0][3], QStringLiteral("operator's batch 4"));
    EXPECT_EQ(sheet[1][0], QStringLiteral("KR7702-111 s/n A'1"));
    EXPECT_EQ(texts(sheet[2]), expectedTable(report)[0]);
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const HistoryRecord &row = report.Rows[r];
        const QVariantList &cells = sheet[3 + r];
        EXPECT_EQ(cells[0], row.Name);
        EXPECT_EQ(cells[PolarityColumn], row.Polarity);
        if (row.DeviceNum.isEmpty())
            EXPECT_FALSE(cells[1].isValid());
        else
            EXPECT_EQ(cells[1], row.DeviceNum);
        for (const NumberColumn &n : NumberColumns) {
            const std::optional<double> &value = row.*n.field;
            if (value)
                EXPECT_EQ(cells[n.column], QVariant(*value)) << n.column;
            else
                EXPECT_FALSE(cells[n.column].isValid()) << n.column;
        }
    }
}

TEST_F(ReportFilesTest, ExcelFileWithManyRowsAndNoRows)
{
    const QList<QVariantList> many = readXls(write(ReportFormat::Excel97, test::ticked(500)));
    ASSERT_EQ(many.size(), 2 + 1 + 500);
    EXPECT_EQ(many.last()[0], QStringLiteral("R500"));
    EXPECT_EQ(many.last()[3], QVariant(500.0));

    HistoryReport none = fixtureReport();
    none.Rows.clear();
    const QList<QVariantList> empty = readXls(write(ReportFormat::Excel97, none));
    ASSERT_EQ(empty.size(), 2);
    EXPECT_EQ(empty[1][0], QStringLiteral("KR7702-111 s/n A'1"));
}

// xlrd with the formats: for every cell its type, value, number format, font size and alignment flags, the
// merged ranges and the row heights in twips.
const char *const XlrdScript = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheet = book.sheet_by_index(0)
def cell(r, c):
    x = sheet.cell(r, c)
    xf = book.xf_list[x.xf_index]
    font = book.font_list[xf.font_index]
    return {"type": x.ctype, "value": x.value, "format": book.format_map[xf.format_key].format_str,
            "points": font.height / 20, "bold": bool(font.bold), "shrink": bool(xf.alignment.shrink_to_fit),
            "wrap": bool(xf.alignment.text_wrapped)}
print(json.dumps({
    "cells": [[cell(r, c) for c in range(sheet.ncols)] for r in range(sheet.nrows)],
    "merged": sorted(list(m) for m in sheet.merged_cells),
    "heights": [sheet.rowinfo_map[r].height if r in sheet.rowinfo_map else sheet.default_row_height
                for r in range(sheet.nrows)],
}))
)";

QJsonObject readWithXlrd(const QString &path)
{
    const QString out =
        test::runTool(test::python(), {QStringLiteral("-c"), QString::fromUtf8(XlrdScript), path});
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

// xlrd's cell types.
constexpr int XlText = 1;
constexpr int XlNumber = 2;
constexpr int XlBlank = 6;

TEST_F(ReportFilesTest, ExcelNumbersAreNumberCellsInTheReportsFormatsAndTextsAreLabels)
{
    HistoryReport report = fixtureReport();
    report.Rows << test::wideValuesReport().Rows;
    const QJsonObject book = readWithXlrd(write(ReportFormat::Excel97, report));
    const QJsonArray cells = book[QStringLiteral("cells")].toArray();
    ASSERT_EQ(cells.size(), 2 + 1 + 4);
    for (int r = 0; r < report.Rows.size(); ++r) {
        SCOPED_TRACE(r);
        const HistoryRecord &row = report.Rows[r];
        const QJsonArray line = cells[3 + r].toArray();
        for (const NumberColumn &n : NumberColumns) {
            const QJsonObject cell = line[n.column].toObject();
            const std::optional<double> &value = row.*n.field;
            EXPECT_EQ(cell[QStringLiteral("type")].toInt(), value ? XlNumber : XlBlank) << n.column;
            if (value)
                EXPECT_EQ(cell[QStringLiteral("value")].toDouble(), *value) << n.column;
            EXPECT_EQ(cell[QStringLiteral("format")].toString(), QLatin1String(n.format)) << n.column;
        }
        for (int c : {0, 1, PolarityColumn}) {
            const QJsonObject cell = line[c].toObject();
            const QString text = ReportCellTexts(row, '.', ',')[c];
            EXPECT_EQ(cell[QStringLiteral("type")].toInt(), text.isEmpty() ? XlBlank : XlText) << c;
            EXPECT_EQ(cell[QStringLiteral("value")].toString(), text) << c;
        }
        // A value wider than its column is shown smaller, never cut.
        for (const QJsonValue &cell : line) {
            EXPECT_TRUE(cell.toObject()[QStringLiteral("shrink")].toBool());
            EXPECT_EQ(cell.toObject()[QStringLiteral("points")].toDouble(), 9);
        }
    }
}

// The title as on the page: date and ID at 12 pt, the comment wrapped at 11.25 pt in one block beside them,
// as tall as its text needs; the column titles at 9.75 pt, bold.
TEST_F(ReportFilesTest, ExcelTitleHasTheCommentBlockAndTheTitleSizes)
{
    HistoryReport report = fixtureReport();
    const QJsonObject book = readWithXlrd(write(ReportFormat::Excel97, report));
    const QJsonArray cells = book[QStringLiteral("cells")].toArray();
    ASSERT_EQ(cells.size(), 6);
    const auto at = [&](int r, int c) { return cells[r].toArray()[c].toObject(); };
    // xlrd's ranges: first row, row after the last, first column, column after the last.
    EXPECT_EQ(book[QStringLiteral("merged")].toArray(),
              QJsonDocument::fromJson("[[0,1,0,3],[0,2,3,12],[1,2,0,3]]").array());
    EXPECT_EQ(at(0, 3)[QStringLiteral("value")].toString(), report.Comments);
    EXPECT_TRUE(at(0, 3)[QStringLiteral("wrap")].toBool());
    const struct {
        int row, col;
        double points;
        bool bold;
    } sizes[] = {{0, 0, 12, false},  {1, 0, 12, false}, {0, 3, 11.25, false}, {2, 0, 9.75, true},
                 {2, 5, 9.75, true}, {2, 10, 9, true},  {3, 4, 9, false}};
    for (const auto &s : sizes) {
        EXPECT_EQ(at(s.row, s.col)[QStringLiteral("points")].toDouble(), s.points) << s.row << "," << s.col;
        EXPECT_EQ(at(s.row, s.col)[QStringLiteral("bold")].toBool(), s.bold) << s.row << "," << s.col;
    }
    // The two title rows make the 19 mm band; the data rows are the page's 5 mm.
    const QJsonArray heights = book[QStringLiteral("heights")].toArray();
    EXPECT_NEAR(heights[0].toInt() + heights[1].toInt(), 19 * 1440 / 25.4, 2);
    EXPECT_NEAR(heights[4].toInt(), 5 * 1440 / 25.4, 2);
}

// A comment longer than a label cell holds, and longer than one record, comes back whole in both readers.
TEST_F(ReportFilesTest, ExcelKeepsALongCommentWhole)
{
    HistoryReport report = fixtureReport();
    report.Comments.clear();
    for (int i = 0; report.Comments.size() < 6000; ++i)
        report.Comments += QStringLiteral("Охладитель %1 checked; ").arg(i);
    const QString path = write(ReportFormat::Excel97, report);
    EXPECT_EQ(readXls(path)[0][3], report.Comments);
    const QJsonArray cells = readWithXlrd(path)[QStringLiteral("cells")].toArray();
    ASSERT_FALSE(cells.isEmpty());
    EXPECT_EQ(cells[0].toArray()[3].toObject()[QStringLiteral("value")].toString(), report.Comments);
    EXPECT_EQ(cells[3].toArray()[0].toObject()[QStringLiteral("value")].toString(), QStringLiteral("M12"));
}

// Rows of a CSV file with ";" between fields and '"' around fields that need it.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            row << field;
            field.clear();
        } else if (c == '\n') {
            rows << (row << field);
            row.clear();
            field.clear();
        } else if (c != '\r') {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    return rows;
}

// Every sheet through xlrd: its name, the title's date, comment and ID, the header, and the names of its
// rows.
const char *const XlrdSheetsScript = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
print(json.dumps([{"name": s.name, "dt": s.cell_value(0, 0), "comments": s.cell_value(0, 3),
                   "id": s.cell_value(1, 0), "header": s.row_values(2),
                   "names": [s.cell_value(r, 0) for r in range(3, s.nrows)]} for s in book.sheets()]))
)";

// The ThreadSanitizer run checks the sheets with xlrd alone: LibreOffice is no code of ours, and the run that
// has it is the other one.
#ifdef VARNIS_UNDER_TSAN
constexpr bool UnderThreadSanitizer = true;
#else
constexpr bool UnderThreadSanitizer = false;
#endif

// A sheet holds 65 536 rows; under the title and the header that is 65 533 rows of the report. The rest go on
// to further sheets, each with the title and the header, so xlrd and LibreOffice read every row once, in
// order.
TEST_F(ReportFilesTest, RowsBeyondOneSheetGoOnToFurtherSheetsWithTheTitleAndHeader)
{
    struct Case {
        int rows;
        QList<int> sheetRows;
        bool throughLibreOffice; // one conversion of a file with two sheets is enough, and it is slow
    };
    for (const Case &c : {Case{65533, {65533}, false}, Case{65534, {65533, 1}, false},
                          Case{70000, {65533, 4467}, !UnderThreadSanitizer}}) {
        SCOPED_TRACE(c.rows);
        HistoryReport report = test::ticked(c.rows);
        report.Comments = QStringLiteral("batch 4");
        QStringList expectedNames;
        for (const HistoryRecord &row : report.Rows)
            expectedNames << row.Name;
        const QStringList titles = expectedTable(report)[0];
        const QString path = m_dir.filePath(QStringLiteral("rows%1.xls").arg(c.rows));
        WriteReportFile(ReportFormat::Excel97, report, path);

        const QJsonArray sheets =
            QJsonDocument::fromJson(test::runTool(test::python(), {QStringLiteral("-c"),
                                                                   QString::fromUtf8(XlrdSheetsScript), path})
                                        .toUtf8())
                .array();
        ASSERT_EQ(sheets.size(), c.sheetRows.size());
        QStringList names;
        for (int i = 0; i < sheets.size(); ++i) {
            const QJsonObject sheet = sheets[i].toObject();
            EXPECT_EQ(sheet[QStringLiteral("name")].toString(),
                      i == 0 ? QStringLiteral("Report") : QStringLiteral("Report %1").arg(i + 1));
            EXPECT_EQ(sheet[QStringLiteral("dt")].toString(), report.DT);
            EXPECT_EQ(sheet[QStringLiteral("comments")].toString(), report.Comments);
            EXPECT_EQ(sheet[QStringLiteral("id")].toString(), report.ID);
            EXPECT_EQ(sheet[QStringLiteral("header")].toVariant().toStringList(), titles);
            const QStringList sheetNames = sheet[QStringLiteral("names")].toVariant().toStringList();
            EXPECT_EQ(sheetNames.size(), c.sheetRows[i]);
            names << sheetNames;
        }
        EXPECT_EQ(names, expectedNames);
        if (!c.throughLibreOffice)
            continue;

        // LibreOffice writes one CSV file per sheet, "<name>-<sheet>.csv".
        const QString out = m_dir.filePath(QStringLiteral("lo%1").arg(c.rows));
        test::convertWithLibreOffice(
            path,
            QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,"
                           "true,false,false,-1"),
            QStringLiteral(".csv"), out);
        names.clear();
        for (int i = 0; i < c.sheetRows.size(); ++i) {
            const QString sheetName =
                i == 0 ? QStringLiteral("Report") : QStringLiteral("Report %1").arg(i + 1);
            QFile csv(QDir(out).filePath(QStringLiteral("rows%1-%2.csv").arg(c.rows).arg(sheetName)));
            ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << csv.fileName().toStdString();
            const QList<QStringList> rows = parseCsv(QString::fromUtf8(csv.readAll()));
            ASSERT_EQ(rows.size(), 3 + c.sheetRows[i]);
            EXPECT_EQ(rows[0][0], report.DT);
            EXPECT_EQ(rows[0][3], report.Comments);
            EXPECT_EQ(rows[1][0], report.ID);
            EXPECT_EQ(rows[2], titles);
            for (const QStringList &row : rows.mid(3))
                names << row[0];
        }
        EXPECT_EQ(QDir(out).entryList({QStringLiteral("*.csv")}).size(), c.sheetRows.size());
        EXPECT_EQ(names, expectedNames);
    }
}

// LibreOffice shows the cells with their formats: its CSV of the sheet holds the texts the PDF prints.
TEST_F(ReportFilesTest, LibreOfficeShowsTheSheetWithTheTextsOfThePdf)
{
    HistoryReport report = fixtureReport();
    report.Rows << test::wideValuesReport().Rows;
    const QString csvPath = test::convertWithLibreOffice(
        write(ReportFormat::Excel97, report), QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1"),
        QStringLiteral(".csv"), m_dir.filePath(QStringLiteral("lo")));
    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << csvPath.toStdString();
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(csv.readAll()));
    ASSERT_EQ(rows.size(), 2 + 1 + 4);
    EXPECT_EQ(rows[0][0], report.DT);
    EXPECT_EQ(rows[0][3], report.Comments);
    EXPECT_EQ(rows[1][0], report.ID);
    EXPECT_EQ(rows.mid(2), expectedTable(report));
}

// The sheet printed by LibreOffice: a long comment is whole in its taller block (a wrapped paragraph, and ten
// short lines down to the last), and the values wider than their cells are whole, drawn smaller.
TEST_F(ReportFilesTest, LibreOfficePrintsTheWholeCommentAndWholeValues)
{
    // Ten lines each as wide as the comment's block holds at 11.25 pt (130 mm less its margins), the width
    // at which a reader's own wrapping adds a line that the block's height must leave room for.
    QFont font(QStringLiteral("Carlito"));
    font.setPointSizeF(11.25);
    QImage device(1, 1, QImage::Format_Mono);
    device.setDotsPerMeterX(int(std::lround(1200 / 0.0254)));
    device.setDotsPerMeterY(device.dotsPerMeterX());
    const QFontMetricsF metrics(font, &device);
    QStringList tenLines;
    for (int i = 1; i <= 10; ++i) {
        QString line = QStringLiteral("Line %1:").arg(i);
        for (int w = 0; metrics.horizontalAdvance(line + QStringLiteral(" w%1").arg(w)) * 25.4 / 1200 < 127;
             ++w)
            line += QStringLiteral(" w%1").arg(w);
        tenLines << line;
    }
    const QString comments[] = {
        QStringLiteral(
            "Operator's check of batch 4 after the new soldering line: coolers of shelf 2, measured at the "
            "reference temperature of 27 °C. Rows 3 to 7 were measured again after a second mounting; the "
            "cooler marked BAD had its leads swapped. Next check of this batch after one week of cycling.\n"
            "Shelf 3 follows tomorrow with the same current and times; its coolers wait in the dry cabinet "
            "until then. Ambient was steady within half a degree during the whole series, the fan of the "
            "bench "
            "off."),
        tenLines.join('\n'),
    };
    for (const QString &comment : comments) {
        SCOPED_TRACE(comment.left(20).toStdString());
        HistoryReport report = test::wideValuesReport();
        report.Comments = comment;
        const QString pdf =
            test::convertWithLibreOffice(write(ReportFormat::Excel97, report), QStringLiteral("pdf"),
                                         QStringLiteral(".pdf"), m_dir.filePath(QStringLiteral("lo")));
        const QString text = test::runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        const QString words = text.simplified();
        EXPECT_TRUE(words.contains(report.Comments.simplified())) << text.toStdString();
        for (const QString &cell : ReportCellTexts(report.Rows[0], '.', ','))
            EXPECT_TRUE(words.contains(cell)) << cell.toStdString() << "\n" << text.toStdString();

        // Every line inside its block: a row too short for the comment lets its last lines run under the
        // column header, or drops them, though a PDF keeps clipped text for text extraction.
        const QList<test::PdfWord> placed = test::pdfWords(pdf);
        const auto header = std::find_if(placed.begin(), placed.end(), [](const test::PdfWord &w) {
            return w.text == QStringLiteral("Name");
        });
        const QString firstWord = report.Comments.section(QLatin1Char(' '), 0, 0);
        const auto first = std::find_if(placed.begin(), placed.end(),
                                        [&](const test::PdfWord &w) { return w.text == firstWord; });
        ASSERT_TRUE(header != placed.end() && first != placed.end()) << text.toStdString();
        QList<test::PdfWord> inBlock;
        for (const test::PdfWord &w : placed)
            if (w.left >= first->left - 0.5 && w.bottom <= header->top + 0.2)
                inBlock << w;
        std::sort(inBlock.begin(), inBlock.end(), [](const test::PdfWord &a, const test::PdfWord &b) {
            return std::abs(a.top - b.top) > 0.5 ? a.top < b.top : a.left < b.left;
        });
        QStringList blockText;
        for (const test::PdfWord &w : inBlock)
            blockText << w.text;
        EXPECT_TRUE(blockText.join(QLatin1Char(' ')).contains(report.Comments.simplified()))
            << blockText.join(QLatin1Char(' ')).toStdString();
    }
}

// The page parsed as XML: the title boxes by id, the header cells, the rows' cells and the "bad" class.
TEST_F(ReportFilesTest, HtmlParsesWithTheSameTitleHeaderAndRows)
{
    const HistoryReport report = fixtureReport();
    QFile file(write(ReportFormat::Html, report));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QMap<QString, QString> boxes;
    QList<QStringList> table;
    QStringList badCells;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QString name = xml.name().toString();
        if (name == QLatin1String("div") && xml.attributes().hasAttribute(QStringLiteral("id"))) {
            const QString id = xml.attributes().value(QStringLiteral("id")).toString();
            boxes[id] = xml.readElementText();
        } else if (name == QLatin1String("tr")) {
            table << QStringList();
        } else if (name == QLatin1String("th") || name == QLatin1String("td")) {
            const bool bad = xml.attributes().value(QStringLiteral("class")) == QLatin1String("bad");
            table.last() << xml.readElementText();
            if (bad)
                badCells << table.last().last();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(boxes.value(QStringLiteral("dt")), QStringLiteral("11/12/2026"));
    EXPECT_EQ(boxes.value(QStringLiteral("id")), QStringLiteral("KR7702-111 s/n A'1"));
    EXPECT_EQ(boxes.value(QStringLiteral("comments")), QStringLiteral("operator's batch 4"));
    EXPECT_EQ(table, expectedTable(report));
    EXPECT_EQ(badCells, QStringList{QStringLiteral("bad")});
}

// html5lib in strict mode, which stops at the first parse error: the title boxes, the table's rows and the
// "bad" cells.
const char *const Html5libScript = R"(
import json, sys, html5lib
parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
with open(sys.argv[1], 'rb') as f:
    doc = parser.parse(f)
text = lambda e: ''.join(e.itertext())
print(json.dumps({
    "boxes": {d.get('id'): text(d) for d in doc.iter('div') if d.get('id')},
    "rows": [[text(c) for c in tr if c.tag in ('th', 'td')] for tr in doc.iter('tr')],
    "bad": [text(td) for td in doc.iter('td') if td.get('class') == 'bad'],
}))
)";

TEST_F(ReportFilesTest, HtmlReadsWithoutErrorInAStrictHtml5Parser)
{
    HistoryReport report = fixtureReport();
    report.Comments = QStringLiteral("<b>a & b</b> \"x\"\nline 2");
    const QString out =
        test::runTool(test::python(), {QStringLiteral("-c"), QString::fromUtf8(Html5libScript),
                                       write(ReportFormat::Html, report)});
    const QJsonObject page = QJsonDocument::fromJson(out.toUtf8()).object();
    ASSERT_FALSE(page.isEmpty()) << out.toStdString();
    const QJsonObject boxes = page[QStringLiteral("boxes")].toObject();
    EXPECT_EQ(boxes[QStringLiteral("dt")].toString(), QStringLiteral("11/12/2026"));
    EXPECT_EQ(boxes[QStringLiteral("id")].toString(), report.ID);
    EXPECT_EQ(boxes[QStringLiteral("comments")].toString(), report.Comments);
    QList<QStringList> rows;
    for (const QJsonValue &row : page[QStringLiteral("rows")].toArray()) {
        rows << QStringList();
        for (const QJsonValue &cell : row.toArray())
            rows.last() << cell.toString();
    }
    EXPECT_EQ(rows, expectedTable(report));
    EXPECT_EQ(page[QStringLiteral("bad")].toArray(), QJsonArray{QStringLiteral("bad")});
}

// html5lib with the page's own style sheet applied to the comment box, the title and every cell (the
// cascade of its simple selectors: type, #id, .class, by specificity and order, then the inline style).
const char *const Html5libStyleScript = R"(
import json, re, sys, html5lib
doc = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(open(sys.argv[1], 'rb'))
css = ''.join(e.text or '' for e in doc.iter('style'))
decls = lambda t: dict((k.strip(), v.strip()) for k, v in (d.split(':', 1) for d in t.split(';') if ':' in d))
simple = re.compile(r'([a-z0-9]*)(?:#([\w-]+))?(?:\.([\w-]+))?')
rules = []
for order, m in enumerate(re.finditer(r'([^{}]+)\{([^}]*)\}', css)):
    for sel in m.group(1).split(','):
        s = simple.fullmatch(sel.strip())
        if s:
            rules.append(((bool(s.group(2)), bool(s.group(3)), bool(s.group(1))), order, s.groups(), decls(m.group(2))))
def style(e):
    out = {}
    for _, _, (tag, id_, cls), d in sorted(rules, key=lambda r: (r[0], r[1])):
        if (not tag or e.tag == tag) and (not id_ or e.get('id') == id_) and \
           (not cls or cls in (e.get('class') or '').split()):
            out.update(d)
    out.update(decls(e.get('style') or ''))
    return out
text = lambda e: ''.join(e.itertext())
box = [d for d in doc.iter('div') if d.get('id') == 'comments'][0]
title = [d for d in doc.iter('div') if d.get('class') == 'title'][0]
cells = [{"text": text(c), "tag": c.tag, "style": style(c), "column": i}
         for tr in doc.iter('tr') for i, c in enumerate(x for x in tr if x.tag in ('th', 'td'))]
ids = [d for d in doc.iter('div') if d.get('id') == 'id']
print(json.dumps({"comments": text(box), "box": style(box), "title": style(title), "cells": cells,
                  "id": text(ids[0]), "idBox": style(ids[0])}))
)";

// A long comment is whole in a box that grows with it; every cell holds its value on one line, a wide value
// in a size at which it fits its column.
TEST_F(ReportFilesTest, HtmlShowsTheWholeCommentAndEveryValueOnOneLine)
{
    HistoryReport report = test::wideValuesReport();
    report.Rows << fixtureReport().Rows;
    report.ID = QStringLiteral("KR7702-111/A'1-bench-3-line-2-of-the-new-hall");
    report.Comments =
        QString(QStringLiteral("Operator's check of batch 4, shelf 2, after the new soldering line. "))
            .repeated(8) +
        QStringLiteral("x").repeated(300) + QStringLiteral("\nLast line.");
    const QString out =
        test::runTool(test::python(), {QStringLiteral("-c"), QString::fromUtf8(Html5libStyleScript),
                                       write(ReportFormat::Html, report)});
    const QJsonObject page = QJsonDocument::fromJson(out.toUtf8()).object();
    ASSERT_FALSE(page.isEmpty()) << out.toStdString();
    EXPECT_EQ(page[QStringLiteral("comments")].toString(), report.Comments);
    for (const char *box : {"box", "title"}) {
        const QJsonObject style = page[QLatin1String(box)].toObject();
        EXPECT_FALSE(style.contains(QStringLiteral("height"))) << box << ": " << out.toStdString();
        EXPECT_NE(style[QStringLiteral("overflow")].toString(), QStringLiteral("hidden")) << box;
    }
    EXPECT_EQ(page[QStringLiteral("box")].toObject()[QStringLiteral("min-height")].toString(),
              QStringLiteral("15mm"));
    // A word longer than the box's line is broken at its edge (overflow-wrap) rather than running off it.
    EXPECT_EQ(page[QStringLiteral("box")].toObject()[QStringLiteral("overflow-wrap")].toString(),
              QStringLiteral("anywhere"));

    // Widths measured at 1200 dpi.
    QImage device(1, 1, QImage::Format_Mono);
    device.setDotsPerMeterX(int(std::lround(1200 / 0.0254)));
    device.setDotsPerMeterY(device.dotsPerMeterX());
    int shrunk = 0;
    const QJsonArray cells = page[QStringLiteral("cells")].toArray();
    ASSERT_EQ(cells.size(), ReportColumnCount * (1 + report.Rows.size()));
    for (const QJsonValue &v : cells) {
        const QJsonObject cell = v.toObject();
        const QJsonObject style = cell[QStringLiteral("style")].toObject();
        const QString text = cell[QStringLiteral("text")].toString();
        EXPECT_EQ(style[QStringLiteral("white-space")].toString(), QStringLiteral("nowrap"))
            << text.toStdString();
        QFont font(QStringLiteral("Carlito"));
        font.setBold(cell[QStringLiteral("tag")].toString() == QLatin1String("th") ||
                     style[QStringLiteral("font-weight")].toString() == QLatin1String("bold"));
        font.setPointSizeF(style[QStringLiteral("font-size")].toString().chopped(2).toDouble());
        shrunk += font.pointSizeF() < 9;
        const double widthMm = QFontMetricsF(font, &device).horizontalAdvance(text) * 25.4 / 1200;
        EXPECT_LE(widthMm, ReportColumns()[cell[QStringLiteral("column")].toInt()].width)
            << text.toStdString();
    }
    EXPECT_GE(shrunk, 4); // the wide values of the first row

    // The instrument ID holds one line of its box, less the box's 8 px insets, as on the page.
    EXPECT_EQ(page[QStringLiteral("id")].toString(), report.ID);
    QFont idFont(QStringLiteral("Carlito"));
    idFont.setPointSizeF(page[QStringLiteral("idBox")]
                             .toObject()[QStringLiteral("font-size")]
                             .toString()
                             .chopped(2)
                             .toDouble());
    EXPECT_LE(QFontMetricsF(idFont, &device).horizontalAdvance(report.ID) * 25.4 / 1200, 55 - 16 * 25.4 / 96);
}

TEST_F(ReportFilesTest, HtmlEscapesMarkupInTheTexts)
{
    HistoryReport report = fixtureReport();
    report.Comments = QStringLiteral("<b>a & b</b>");
    QFile file(write(ReportFormat::Html, report));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString comments;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.attributes().value(QStringLiteral("id")) == QLatin1String("comments"))
            comments = xml.readElementText();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(comments, QStringLiteral("<b>a & b</b>"));
}

// Every cell of the header and the ticked rows, in order, and the title lines.
TEST_F(ReportFilesTest, RtfReadsBackThroughUnrtf)
{
    HistoryReport report = fixtureReport();
    report.Comments = QStringLiteral("operator's {batch} 4 \\ end");
    // unrtf's HTML output keeps the characters beyond ASCII (its plain text output turns them into "?").
    QTextDocument html;
    html.setHtml(
        test::runTool(QStringLiteral("unrtf"), {QStringLiteral("--html"), write(ReportFormat::Rtf, report)}));
    const QString text = html.toPlainText();
    // unrtf breaks the line around a character it writes as an entity, so cells are matched without blanks.
    const auto squeezed = [](QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s"))); };
    const QString cells = squeezed(text);
    EXPECT_TRUE(text.contains(QStringLiteral("11/12/2026"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("KR7702-111 s/n A'1")));
    EXPECT_TRUE(text.contains(QStringLiteral("operator's {batch} 4 \\ end")));
    qsizetype at = 0;
    for (const QStringList &row : expectedTable(report)) {
        for (const QString &cell : row) {
            if (cell.isEmpty())
                continue;
            const qsizetype found = cells.indexOf(squeezed(cell), at);
            ASSERT_GE(found, 0) << cell.toStdString() << "\n" << text.toStdString();
            at = found + squeezed(cell).size();
        }
    }
    EXPECT_FALSE(text.contains(QStringLiteral("UNTICKED")));
}

// unrtf's HTML of the RTF through html5lib: the justified paragraphs.
const char *const UnrtfScript = R"(
import json, sys, html5lib
doc = html5lib.parse(open(sys.argv[1], 'rb'), namespaceHTMLElements=False)
text = lambda e: ' '.join(''.join(e.itertext()).split())
print(json.dumps([text(d) for d in doc.iter('div') if d.get('align') == 'justify']))
)";

// The table's cells as the RTF holds them, row by row: the text and the size (unrtf's HTML leaves sizes out).
struct RtfCell {
    QString text;
    double points;
    bool bold;
};

QList<QList<RtfCell>> rtfCells(const QByteArray &rtf)
{
    static const QRegularExpression cell(
        QStringLiteral("^\\\\pard\\\\plain\\\\intbl((?:\\\\[a-z]+-?[0-9]*)*) (.*)\\\\cell$"));
    static const QRegularExpression size(QStringLiteral("\\\\fs([0-9]+)"));
    QList<QList<RtfCell>> rows;
    for (const QString &line : QString::fromLatin1(rtf).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("\\trowd")))
            rows << QList<RtfCell>();
        const QRegularExpressionMatch m = cell.match(line);
        if (!m.hasMatch() || rows.isEmpty())
            continue;
        static const QRegularExpression unicode(QStringLiteral("\\\\u(-?[0-9]+)\\\\'3f"));
        QString text = m.captured(2);
        for (QRegularExpressionMatch u = unicode.match(text); u.hasMatch(); u = unicode.match(text))
            text.replace(u.capturedStart(), u.capturedLength(), QChar(char16_t(u.captured(1).toInt())));
        text.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        rows.last() << RtfCell{text, size.match(m.captured(1)).captured(1).toDouble() / 2,
                               m.captured(1).contains(QLatin1String("\\b"))};
    }
    return rows;
}

// Each line of the comment is a paragraph of its own (a line break inside a justified paragraph stretches
// the line before it), and a value wider than its cell is written smaller, so that it stays on one line.
TEST_F(ReportFilesTest, RtfCommentLinesAreParagraphsAndWideValuesFitTheirCells)
{
    HistoryReport report = test::wideValuesReport();
    report.Comments = QStringLiteral("First line of the comment, short\nSecond line.");
    const QString path = write(ReportFormat::Rtf, report);
    const QString html = m_dir.filePath(QStringLiteral("unrtf.html"));
    test::writeFileBytes(html,
                         test::runTool(QStringLiteral("unrtf"), {QStringLiteral("--html"), path}).toUtf8());
    QStringList paragraphs;
    for (const QJsonValue &v :
         QJsonDocument::fromJson(
             test::runTool(test::python(), {QStringLiteral("-c"), QString::fromUtf8(UnrtfScript), html})
                 .toUtf8())
             .array())
        paragraphs << v.toString();
    EXPECT_TRUE(paragraphs.contains(QStringLiteral("First line of the comment, short")))
        << paragraphs.join('|').toStdString();
    EXPECT_TRUE(paragraphs.contains(QStringLiteral("Second line."))) << paragraphs.join('|').toStdString();

    // Widths measured at 1200 dpi, against the cell less its gaps (30 twips each side).
    QImage device(1, 1, QImage::Format_Mono);
    device.setDotsPerMeterX(int(std::lround(1200 / 0.0254)));
    device.setDotsPerMeterY(device.dotsPerMeterX());
    const QList<QList<RtfCell>> rows = rtfCells(test::readFileBytes(path));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1][3].text, QStringLiteral("123,456,789.13"));
    for (const QList<RtfCell> &row : rows) {
        ASSERT_EQ(row.size(), ReportColumnCount);
        for (int c = 0; c < ReportColumnCount; ++c) {
            QFont font(QStringLiteral("Carlito"));
            font.setBold(row[c].bold);
            font.setPointSizeF(row[c].points);
            const double widthMm = QFontMetricsF(font, &device).horizontalAdvance(row[c].text) * 25.4 / 1200;
            EXPECT_LE(widthMm, ReportColumns()[c].width - 2 * 30 * 25.4 / 1440) << row[c].text.toStdString();
        }
    }
}

TEST_F(ReportFilesTest, AnExportIntoAReadOnlyFolderFailsNamingTheFileAndKeepsTheOldOne)
{
    const QString path = m_dir.filePath(QStringLiteral("report.html"));
    test::writeFileBytes(path, "old");
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    test::PermissionsEnforced enforced;
    try {
        WriteReportFile(ReportFormat::Html, fixtureReport(), path);
        ADD_FAILURE() << "no error";
    } catch (const FileError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(m_dir.path())) << e.what();
    }
    EXPECT_EQ(test::readFileBytes(path), QByteArray("old"));
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
} // namespace varnis
