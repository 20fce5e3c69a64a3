// The Excel 97, HTML and RTF exports read back with real readers: the same title, header and rows as the PDF.
#include "ReportFixture.h"

#include "core/Errors.h"
#include "history/report/ReportExports.h"
#include "support/Files.h"
#include "support/PermissionsEnforced.h"

#include <QFile>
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

// Cell texts of the first sheet through libfreexl, row by row.
QList<QStringList> readXls(const QString &path)
{
    QList<QStringList> rows;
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
        QStringList cells;
        for (unsigned short c = 0; c < colCount; ++c) {
            FreeXL_CellValue value;
            EXPECT_EQ(freexl_get_cell_value(handle, r, c, &value), FREEXL_OK);
            if (value.type == FREEXL_CELL_TEXT || value.type == FREEXL_CELL_SST_TEXT)
                cells << QString::fromUtf8(value.value.text_value);
            else
                cells << QString();
        }
        rows << cells;
    }
    freexl_close(handle);
    return rows;
}

TEST_F(ReportFilesTest, ExcelFileReadsBackWithTheTitleHeaderAndTickedRows)
{
    const HistoryReport report = fixtureReport();
    const QList<QStringList> sheet = readXls(write(ReportFormat::Excel97, report));
    ASSERT_EQ(sheet.size(), 2 + 1 + 3);
    EXPECT_EQ(sheet[0][0], QStringLiteral("11/12/2026"));
    EXPECT_EQ(sheet[0][2], QStringLiteral("operator's batch 4"));
    EXPECT_EQ(sheet[1][0], QStringLiteral("KR7702-111 s/n A'1"));
    EXPECT_EQ(sheet.mid(2), expectedTable(report));
    EXPECT_EQ(sheet[5][0], QStringLiteral("EMPTY"));
    EXPECT_EQ(sheet[4][3], QStringLiteral("1,234.50"));
}

TEST_F(ReportFilesTest, ExcelFileWithManyRowsAndNoRows)
{
    const QList<QStringList> many = readXls(write(ReportFormat::Excel97, test::ticked(500)));
    ASSERT_EQ(many.size(), 2 + 1 + 500);
    EXPECT_EQ(many.last()[0], QStringLiteral("R500"));

    HistoryReport none = fixtureReport();
    none.Rows.clear();
    const QList<QStringList> empty = readXls(write(ReportFormat::Excel97, none));
    ASSERT_EQ(empty.size(), 2);
    EXPECT_EQ(empty[1][0], QStringLiteral("KR7702-111 s/n A'1"));
}

// The XHTML page parsed: the title boxes by id, the header cells, the rows' cells and the "bad" class.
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
