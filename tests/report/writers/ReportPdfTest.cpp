// The report's PDF read back with pdftotext, and the page drawn onto an image for its colours.
#include "PdfWords.h"
#include "ReportFixture.h"

#include "core/SafeFile.h"
#include "report/writers/ReportExports.h"
#include "report/writers/ReportLayout.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

namespace varnis
{
namespace
{

using test::fixtureReport;
using test::runTool;

class ReportPdfTest : public ::testing::Test
{
protected:
    // Writes the report as a PDF into the fixture's temporary directory and returns what pdftotext
    // prints for it on standard output ("-"); with -layout the words of a table row keep to one
    // line as drawn, without it the text follows the reading order, which is enough for counting
    // pages.
    QString pdfText(const HistoryReport &report, bool layout = true)
    {
        const QString path = m_dir.filePath(QStringLiteral("report.pdf"));
        WriteReportFile(ReportFormat::Pdf, report, path);
        QStringList args;
        if (layout)
            args << QStringLiteral("-layout");
        return runTool(QStringLiteral("pdftotext"), args << path << QStringLiteral("-"));
    }
    // Each test gets its own fixture and so its own directory, which QTemporaryDir removes with
    // its files when the fixture goes; the tests can therefore all reuse the same file names.
    QTemporaryDir m_dir;
};

TEST_F(ReportPdfTest, TitleColumnTitlesAndOnlyTheTickedRowsInTheDisplayFormats)
{
    // All checks are substring matches on the simplified text, so each one pins the cells of a row
    // in their order on one line, not their positions on the page.
    const QString text = test::simplifiedLines(pdfText(fixtureReport()));
    EXPECT_TRUE(text.contains(QStringLiteral("11/12/2026"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("KR7702-111 s/n A'1")));
    EXPECT_TRUE(text.contains(QStringLiteral("operator's batch 4")));
    // Degree sign with the Cyrillic Es, the ohm sign, T with hook, Greek delta.
    EXPECT_TRUE(text.contains(QStringLiteral("Name N \u00B0\u0421 amb \u2126 amb \u00B0\u0421 ref \u2126 ref "
                                             "\u01ACau \u0394T Z mA Correction Polarity")))
        << text.toStdString();
    // Two decimals for most values and five for the correction in the English display format.
    EXPECT_TRUE(text.contains(QStringLiteral("M12 7 27 2.05 27.00 2.07 9.87 68.20 0.81 50.00 1.00513 OK")));
    // T plain in the general form; R grouped; Corr with five decimals; "bad" as stored.
    EXPECT_TRUE(text.contains(
        QStringLiteral("Охладитель-1 9 25.5 1,234.50 27.00 1,246.85 9.87 68.20 0.81 50.00 0.98765 bad")));
    // A row with no values still shows its name and its polarity, with nothing between them once
    // the empty cells are simplified away.
    EXPECT_TRUE(text.contains(QStringLiteral("EMPTY no check")));
    // Only ticked rows reach the report, so a row by this name must be absent.
    EXPECT_FALSE(text.contains(QStringLiteral("UNTICKED")));
    EXPECT_FALSE(text.contains(QStringLiteral("02/01/2026"))) << "the rows' own date is not the report's";
}

TEST_F(ReportPdfTest, UsesTheSeparatorsAndShortDateOfTheGivenLocale)
{
    const QString text =
        test::simplifiedLines(pdfText(fixtureReport(QLocale(QLocale::German, QLocale::Germany))));
    // The German locale gives its short date form (day, month, two-digit year) and swaps the
    // separators: decimal comma and dot grouping, the same row as in the first test otherwise.
    EXPECT_TRUE(text.contains(QStringLiteral("11.12.26"))) << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("Охладитель-1 9 25,5 1.234,50 27,00 1.246,85 9,87 68,20 0,81 50,00 "
                                     "0,98765 bad")))
        << text.toStdString();
}

using test::PdfWord;
using test::pdfWords;

// A value wider than its cell is drawn smaller and whole, inside its cell: cut at the cell's edges it would
// read as another number.
TEST_F(ReportPdfTest, ValuesWiderThanTheirCellsAreWholeInsideTheirCells)
{
    HistoryReport report = test::wideValuesReport();
    // An ID with no spaces, so pdftotext gives it as one word, and long enough to overflow the 55
    // mm ID box checked below.
    report.ID = QStringLiteral("KR7702-111/A'1-bench-3-line-2-of-the-new-hall");
    const QString path = m_dir.filePath(QStringLiteral("wide.pdf"));
    WriteReportFile(ReportFormat::Pdf, report, path);
    const QList<PdfWord> words = pdfWords(path);
    // Finds the first word with exactly this text and checks that its box lies within the cell,
    // whose left edge is measured from the page margin; the 0.2 on either side absorbs rounding of
    // the extracted box edges. A missing word is reported by ADD_FAILURE and also fails the check.
    const auto inside = [&](const QString &text, double left, double width) {
        for (const PdfWord &w : words) {
            if (w.text == text)
                return w.left >= ReportGeometry::Margin + left - 0.2 &&
                       w.right <= ReportGeometry::Margin + left + width + 0.2;
        }
        ADD_FAILURE() << "not on the page: " << text.toStdString();
        return false;
    };
    EXPECT_TRUE(inside(report.ID, 0, 55));
    // These two checks make sure the cells really are the wide ones, an unrounded T and a grouped
    // five-decimal value, so that the placement loop below cannot pass merely because the
    // formatting changed.
    const QStringList cells = ReportCellTexts(report.Rows[0], '.', ',');
    EXPECT_EQ(cells[2], QStringLiteral("25.1234567890123"));
    EXPECT_EQ(cells[10], QStringLiteral("12,345.67890"));
    // Every column is checked, not only the wide cells, so a shrunken value that spills into its
    // neighbour is caught too.
    for (int i = 0; i < ReportColumnCount; ++i)
        EXPECT_TRUE(inside(cells[i], ReportColumns()[i].left, ReportColumns()[i].width))
            << cells[i].toStdString();
}

// Every column title stands on one baseline, the smaller "Correction" and "Polarity" too. A word's box
// reaches from the font's ascent above its baseline to its descent below, in proportion to its size.
TEST_F(ReportPdfTest, ColumnTitlesStandOnOneBaseline)
{
    const QString path = m_dir.filePath(QStringLiteral("titles.pdf"));
    WriteReportFile(ReportFormat::Pdf, fixtureReport(), path);
    const QList<PdfWord> words = pdfWords(path);
    // The share of the ascent in the whole height does not depend on the size; a large size keeps
    // rounding out of it. With ascent 90 and descent 20 the share is 0.818, and a box from 30 to
    // 40 has its baseline at 38.18.
    QFont bold(QStringLiteral("Carlito"));
    bold.setBold(true);
    bold.setPointSize(100);
    const QFontMetricsF metrics(bold);
    const double ascentShare = metrics.ascent() / (metrics.ascent() + metrics.descent());
    // The header band starts under the title band, at the top margin plus the title height.
    const double headerTop = ReportGeometry::Margin + ReportGeometry::TitleHeight;
    QMap<QString, double> baselines;
    for (const ReportColumn &c : ReportColumns()) {
        // Only the first word of a title is looked for, since pdftotext splits titles of several
        // words, and only a word whose whole box lies in the header band counts, so the same word
        // in the title or in a row is passed over.
        const QString first = c.title.section(QLatin1Char(' '), 0, 0);
        for (const PdfWord &w : words) {
            if (w.text == first && w.top >= headerTop &&
                w.bottom <= headerTop + ReportGeometry::HeaderHeight) {
                baselines[c.title] = w.top + ascentShare * (w.bottom - w.top);
                break;
            }
        }
        // Stops the test at a missing title, as the comparison below would otherwise read 0 for it
        // from QMap::value.
        ASSERT_TRUE(baselines.contains(c.title)) << c.title.toStdString();
    }
    for (auto it = baselines.cbegin(); it != baselines.cend(); ++it)
        EXPECT_NEAR(it.value(), baselines.value(QStringLiteral("Name")), 0.1) << it.key().toStdString();
}

TEST_F(ReportPdfTest, NoTickedRowGivesTheTitleAlone)
{
    QList<HistoryRecord> rows = test::fixtureRows();
    for (HistoryRecord &r : rows)
        r.Checked = false;
    // The arguments are the rows, the report date, the comment "c", the ID "KR" and the locale.
    const HistoryReport report = PrepareHistoryReport(rows, QDate(2026, 12, 11), QStringLiteral("c"),
                                                      QStringLiteral("KR"), test::englishLocale());
    const QString text = pdfText(report);
    EXPECT_TRUE(text.contains(QStringLiteral("11/12/2026")));
    EXPECT_FALSE(text.contains(QStringLiteral("Polarity")));
    EXPECT_FALSE(text.contains(QStringLiteral("M12")));
    // pdftotext ends every page with a form feed, so exactly one means a single page holding the
    // title alone, without header or rows.
    EXPECT_EQ(text.count(QChar('\f')), 1);
}

// 50 rows fit under the title and header of page 1 and 55 on each further page.
TEST_F(ReportPdfTest, RowsThatDoNotFitGoOnToFurtherPages)
{
    struct Case {
        int rows;
        int pages;
        QString lastOnFirstPage;
    };
    for (const Case &c :
         {Case{50, 1, "R050"}, Case{51, 2, "R050"}, Case{80, 2, "R050"}, Case{106, 3, "R050"}}) {
        SCOPED_TRACE(c.rows);
        // SkipEmptyParts drops the empty piece after the final form feed, so the list holds one
        // entry per page.
        const QStringList pages = pdfText(test::ticked(c.rows), false).split(QChar('\f'), Qt::SkipEmptyParts);
        ASSERT_EQ(pages.size(), c.pages);
        EXPECT_TRUE(pages[0].contains(c.lastOnFirstPage));
        EXPECT_FALSE(pages[0].contains(QStringLiteral("R051")));
        if (c.pages > 1) {
            EXPECT_TRUE(pages[1].contains(QStringLiteral("R051")));
            EXPECT_FALSE(pages[1].contains(QStringLiteral("Polarity"))) << "the header comes once";
        }
        // Row numbers are padded to three digits: 51 gives "R051" and 106 gives "R106".
        const QString last = QStringLiteral("R%1").arg(c.rows, 3, 10, QLatin1Char('0'));
        EXPECT_TRUE(pages.last().contains(last));
    }
}

// The page painted on an image: the polarity cell is red only for "BAD" in any case.
TEST(ReportPageTest, BadPolarityIsRedInAnyCase)
{
    QList<HistoryRecord> rows;
    // Of these only "bad", "BAD" and "Bad" are the word in some case; "BADX" merely starts with it
    // and must stay uncoloured.
    for (const char *p : {"OK", "bad", "BAD", "Bad", "no check", "BADX"})
        rows << test::reportRow(true, QStringLiteral("M"), 27, 2, QString::fromLatin1(p),
                                QStringLiteral("1"));
    const HistoryReport report =
        PrepareHistoryReport(rows, QDate(2026, 12, 11), QString(), QString(), test::englishLocale());
    constexpr double dpmm = 8;
    // The image covers 190 by 277 mm at 8 dots per millimetre, and all positions below are in
    // millimetres from its top-left corner.
    QImage page(int(190 * dpmm), int(277 * dpmm), QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The painter lives in its own scope so that it has finished with the image before the
        // pixels are read.
        QPainter p(&page);
        PaintReportPage(p, report, 0, dpmm, dpmm);
    }
    const auto redPixels = [&](int row) {
        // Row tops follow the plan: header at 19 mm, 5 mm high, then 5 mm per row; for row 2 that
        // is (19 + 5 + 10) * 8 = 272, plus 2. Two dots are left off each side of the polarity
        // cell, from 176 to 190 mm, so the frame lines stay out of the count.
        const int top = int((19 + 5 + row * 5) * dpmm) + 2;
        int n = 0;
        for (int y = top; y < top + int(5 * dpmm) - 4; ++y)
            for (int x = int(176 * dpmm) + 2; x < int(190 * dpmm) - 2; ++x) {
                const QColor c = page.pixelColor(x, y);
                // Counts clearly red pixels; black text and the pale blue frame both fail the red
                // and blue limits.
                n += c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
        return n;
    };
    const bool expected[] = {false, true, true, true, false, false};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(redPixels(i) > 0, expected[i]) << rows[i].Polarity.toStdString();
}

// Frame lines at the places of the boxes and bands, at 10 dots per millimetre.
TEST(ReportPageTest, BoxesAndBandsSitAtTheirPlaces)
{
    // At 10 dots per millimetre one dot is 0.1 mm, which the right-edge point relies on: 190 mm
    // itself is just off the image.
    constexpr double dpmm = 10;
    QImage page(int(190 * dpmm), int(277 * dpmm), QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        PaintReportPage(p, test::fixtureReport(), 0, dpmm, dpmm);
    }
    // The frame colour (149, 179, 215) within one dot of the point, blended or not.
    const auto frameAt = [&](double xMm, double yMm) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QColor c = page.pixelColor(int(xMm * dpmm) + dx, int(yMm * dpmm) + dy);
                // The frame blended with white keeps blue 66 times its coverage above red, so this
                // holds from about 38% coverage; black, silver and white have no such excess.
                if (c.blue() - c.red() > 25)
                    return true;
            }
        return false;
    };
    // Points in millimetres; frame says whether a frame line must be within one dot of it, so the
    // false ones check the gaps between boxes, bands and cells.
    const struct {
        const char *what;
        double x, y;
        bool frame;
    } points[] = {
        {"DT box top", 30, 2, true},
        {"DT box bottom", 30, 9, true},
        {"ID box top", 30, 10, true},
        {"ID box bottom", 30, 17, true},
        {"between DT and ID", 30, 9.5, false},
        {"comments left", 57, 12, true},
        {"comments right", 190 - 0.1, 12, true},
        {"comments bottom", 100, 17, true},
        {"gap left of comments", 56, 12, false},
        {"below the title", 30, 18.5, false},
        {"header top", 100, 19, true},
        {"header bottom", 100, 24, true},
        {"first row bottom", 100, 29, true},
        {"third row bottom", 100, 39, true},
        {"no fourth row", 100, 44, false},
        {"Name | N", 36, 26.5, true},
        {"mA | Correction", 160, 26.5, true},
        {"Correction | Polarity", 176, 31.5, true},
        {"inside the Z cell", 142, 26.5, false},
    };
    for (const auto &pt : points)
        EXPECT_EQ(frameAt(pt.x, pt.y), pt.frame) << pt.what;
    // The silver shadow below the ID box, offset to the right.
    const QColor shadow = page.pixelColor(int(30 * dpmm), int(17.6 * dpmm));
    EXPECT_EQ(shadow, QColor(192, 192, 192));
    // At the left edge the same height is white, since the shadow is shifted right and does not
    // reach there.
    EXPECT_EQ(page.pixelColor(int(0.5 * dpmm), int(17.6 * dpmm)), QColor(Qt::white));
}

// Pages of a comment of `lines` lines 5 mm apart and of `rows` rows: the comment box grows (2 px insets
// above and below its lines), the table starts below the title band, a comment longer than a page goes on at
// the top of the next, and the header stays with the first row.
TEST(ReportPlanTest, CommentLinesAndRowsGoOnToFurtherPages)
{
    // Two pixels at 96 per inch in millimetres, about 0.53 mm.
    constexpr double Inset = 2 * 25.4 / 96;
    struct Case {
        const char *what;
        int lines, rows;
        QList<int> commentLines, rowsOfPages;
        double headerTop;
        int headerPage;
    };
    // headerTop 19 is the header under the plain title band; ten lines grow the comment box to 2 +
    // 2 * Inset + 50 mm, plus a 2 mm gap, and leave room for 43 rows. A comment of 60 lines puts
    // 54 on page 1 and the other 6 at the top of page 2, where header and row follow. The
    // "nothing" case has no rows, so no page may have a header.
    const Case cases[] = {
        {"nothing", 0, 0, {0}, {0}, -1, 0},
        {"one page of rows", 0, 50, {0}, {50}, 19, 0},
        {"one row more", 0, 51, {0, 0}, {50, 1}, 19, 0},
        {"three pages", 0, 106, {0, 0, 0}, {50, 55, 1}, 19, 0},
        {"a short comment keeps the band", 2, 1, {2}, {1}, 19, 0},
        {"ten lines grow the band", 10, 60, {10, 0}, {43, 17}, 2 + 2 * Inset + 50 + 2, 0},
        {"a comment over a page", 60, 1, {54, 6}, {0, 1}, 2 + 2 * Inset + 30 + 2, 1},
        {"a full page of comment", 54, 2, {54, 0}, {0, 2}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ReportComment comment;
        for (int i = 0; i < c.lines; ++i)
            comment.lines << QStringLiteral("line %1").arg(i);
        comment.lineMm = 5;
        comment.ascentMm = 4;
        // lineMm sets the 5 mm step between comment lines that the expected heights above are
        // built from.
        const ReportPlan plan(comment, c.rows);
        ASSERT_EQ(plan.pageCount(), c.rowsOfPages.size());
        int row = 0;
        int line = 0;
        for (int i = 0; i < plan.pageCount(); ++i) {
            const ReportPlan::Page &page = plan.page(i);
            EXPECT_EQ(page.title, i == 0);
            // QList::value gives 0 past the end of the list, so pages not listed expect no comment
            // lines.
            EXPECT_EQ(page.commentLines, c.commentLines.value(i));
            if (page.commentLines > 0) {
                EXPECT_EQ(page.firstCommentLine, line);
            }
            EXPECT_EQ(page.rows, c.rowsOfPages[i]) << "page " << i;
            // The running counters require each page to start where the previous one stopped, for
            // rows and comment lines alike.
            EXPECT_EQ(page.firstRow, row);
            line += page.commentLines;
            row += page.rows;
            if (i == c.headerPage && c.rows > 0) {
                EXPECT_NEAR(page.headerTop, c.headerTop, 1e-9) << "page " << i;
                // The first row starts right under the 5 mm header.
                EXPECT_NEAR(page.rowsTop, c.headerTop + 5, 1e-9) << "page " << i;
            } else {
                EXPECT_EQ(page.headerTop, -1) << "page " << i;
            }
        }
        // Together with the running counter this checks that no comment line is lost or repeated.
        EXPECT_EQ(line, c.lines);
    }
}

TEST(PrepareHistoryReportTest, KeepsTheVariablesAsGivenAndTheTickedRowsInOrder)
{
    const HistoryReport r = fixtureReport();
    // The ID and comments are kept as given, apostrophe and all.
    EXPECT_EQ(r.ID, QStringLiteral("KR7702-111 s/n A'1"));
    EXPECT_EQ(r.Comments, QStringLiteral("operator's batch 4"));
    EXPECT_EQ(r.ReportDate, QDate(2026, 12, 11));
    ASSERT_EQ(r.Rows.size(), 3);
    EXPECT_EQ(r.Rows[0].Name, QStringLiteral("M12"));
    EXPECT_EQ(r.Rows[1].Name, QStringLiteral("Охладитель-1"));
    EXPECT_EQ(r.Rows[2].Name, QStringLiteral("EMPTY"));
}

TEST(ReportFileNameTest, ReplacesTheCsvExtension)
{
    // Only the extension changes; the directory and a name with spaces and dashes stay as they
    // are.
    EXPECT_EQ(ReportFileName(QStringLiteral("/h/11-12-2026 14-05-09.csv"), ReportFormat::Pdf),
              QStringLiteral("/h/11-12-2026 14-05-09.pdf"));
    // The ExcelApp format gives the .xls extension.
    EXPECT_EQ(ReportFileName(QStringLiteral("/h/a.csv"), ReportFormat::ExcelApp), QStringLiteral("/h/a.xls"));
    EXPECT_EQ(ReportFileName(QStringLiteral("/h/a.csv"), ReportFormat::Html), QStringLiteral("/h/a.html"));
    EXPECT_EQ(ReportFileName(QStringLiteral("/h/a.csv"), ReportFormat::Rtf), QStringLiteral("/h/a.rtf"));
}

} // namespace
} // namespace varnis
