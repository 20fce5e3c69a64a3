// Printing the readout history to a PDF printer at 600 dpi, read back with poppler's pdftotext: line
// pitch, margins and where pages break.
#include "readout/HistoryUnit.h"
#include "readout/PrintTarget.h"
#include "readout/StringGrid.h"
#include "support/ChildProcess.h"
#include "support/FakeView.h"

#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace varnis::test
{
namespace
{

constexpr int Dpi = 600;

// A PDF printer with a page of the given size in points (whole points) and no unprintable margins.
class PdfPrintTarget : public readout::PrintTarget
{
public:
    PdfPrintTarget(const QString &file, const QPageSize &size) : printer(QPrinter::HighResolution)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setResolution(Dpi);
        printer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    }
    QPrinter *choosePrinter(QWidget *) override { return cancel ? nullptr : &printer; }

    QPrinter printer;
    bool cancel = false;
};

struct Word {
    double xMin, yMin;
    QString text;
};

// The words of each page, as pdftotext places them (points from the page's top left corner).
std::vector<std::vector<Word>> pdfPages(const QString &pdf)
{
    ChildProcess p(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.finish(60000) && p.status() == 0) << p.standardError().toStdString();
    const QString html = QString::fromUtf8(p.standardOutput());
    std::vector<std::vector<Word>> pages;
    static const QRegularExpression item(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>)re"));
    for (auto it = item.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            pages.emplace_back();
            continue;
        }
        pages.back().push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3)});
    }
    return pages;
}

// The top of each printed line of a page: the distinct yMin values of its words, top to bottom (pdftotext
// may give the words of a page column by column).
std::vector<double> lineTops(const std::vector<Word> &words)
{
    std::vector<double> all;
    for (const Word &w : words)
        all.push_back(w.yMin);
    std::sort(all.begin(), all.end());
    std::vector<double> tops;
    for (double y : all)
        if (tops.empty() || y - tops.back() > 1.0)
            tops.push_back(y);
    return tops;
}

std::string describe(const std::vector<Word> &words)
{
    std::string text;
    for (const Word &w : words)
        text += " " + w.text.toStdString() + "@" + std::to_string(w.yMin);
    return text;
}

// A page 4960 pixels wide and `heightPt` points high.
QPageSize customPage(int heightPt)
{
    return QPageSize(QSize(595, heightPt), QString(), QPageSize::ExactMatch);
}

class ReadoutPrintTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The history window with a comment, the header and data rows 1..rows.
    readout::THForm &historyWith(int rows)
    {
        form = std::make_unique<readout::THForm>(dialogs, nullptr, target.get());
        form->CommEdit->setText(QStringLiteral("C0"));
        form->writeHeader(readout::THForm::HistoryHeader);
        form->StringGrid->setRowCount(rows + 2);
        for (int r = 1; r <= rows; ++r) {
            form->StringGrid->setCell(0, r, QString::number(r));
            form->StringGrid->setCell(1, r, QStringLiteral("23.4"));
        }
        return *form;
    }

    QString pdf() const { return dir.path() + QStringLiteral("/history.pdf"); }

    QTemporaryDir dir;
    FakeDialogs dialogs;
    std::unique_ptr<PdfPrintTarget> target;
    std::unique_ptr<readout::THForm> form;
};

// A page ends after line k once 236 + 100 * (k + 1) + 49.5 exceeds the page height. The last line of a page
// may then run past its bottom edge (the test looks at where the next line starts, not at its height), so
// pages are told apart by the line each one starts with: line 0 is the comment, 1 the header, i the row i
// - 1.
struct PagingCase {
    const char *name;
    int pageHeightPt;            // 0: A4
    int pageHeightPx;            // what the printer reports at 600 dpi
    int lines;                   // comment + header + data rows
    std::vector<int> pageStarts; // the first line of each page
};

QString firstWordOfLine(int line)
{
    return line == 0   ? QStringLiteral("Comments:")
           : line == 1 ? QStringLiteral("No")
                       : QString::number(line - 1);
}

QString topWord(const std::vector<Word> &words)
{
    const Word *top = nullptr;
    for (const Word &w : words)
        if (!top || w.yMin < top->yMin - 1.0 || (std::abs(w.yMin - top->yMin) <= 1.0 && w.xMin < top->xMin))
            top = &w;
    return top ? top->text : QString();
}

class ReadoutPaging : public ReadoutPrintTest, public ::testing::WithParamInterface<PagingCase>
{
};

TEST_P(ReadoutPaging, PagesBreakWhereTheNextLineWouldNotFit)
{
    const PagingCase &c = GetParam();
    target = std::make_unique<PdfPrintTarget>(pdf(), c.pageHeightPt ? customPage(c.pageHeightPt)
                                                                    : QPageSize(QPageSize::A4));
    ASSERT_EQ(target->printer.height(), c.pageHeightPx);
    historyWith(c.lines - 2).Print1Click();
    const auto pages = pdfPages(pdf());
    ASSERT_EQ(pages.size(), c.pageStarts.size());
    for (std::size_t p = 0; p < pages.size(); ++p)
        EXPECT_EQ(topWord(pages[p]), firstWordOfLine(c.pageStarts[p]))
            << "page " << p + 1 << describe(pages[p]);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// 1283 pixels (154 pt): 236 + 100 * 10 + 49.5 = 1285.5 exceeds it after line 9, so page 2 starts with line
// 10 (with the gap in place of 1.5 gaps, or H * k in place of H * (k + 1), it would start with line 11).
// 1292 pixels (155 pt): page 2 starts with line 11 (two gaps would start it with line 10). A job whose
// last line ends a page ends there, with no empty page after it.
INSTANTIATE_TEST_SUITE_P(Pages, ReadoutPaging,
                         ::testing::Values(PagingCase{"TenFitExactly", 154, 1283, 10, {0}},
                                           PagingCase{"TenThenOne", 154, 1283, 11, {0, 10}},
                                           PagingCase{"ElevenFit", 155, 1292, 11, {0}},
                                           PagingCase{"ElevenThenOne", 155, 1292, 12, {0, 11}},
                                           PagingCase{"ThreePages", 154, 1283, 25, {0, 10, 20}},
                                           PagingCase{"A4Full", 0, 7017, 68, {0}},
                                           PagingCase{"A4ThenOne", 0, 7017, 69, {0, 68}}),
                         [](const ::testing::TestParamInfo<PagingCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(ReadoutPrintTest, LinesAreTwelvePointsApartFromOneCentimetreMargins)
{
    target = std::make_unique<PdfPrintTarget>(pdf(), customPage(154));
    historyWith(12).Print1Click(); // 14 lines: 10 and 4
    const auto pages = pdfPages(pdf());
    ASSERT_EQ(pages.size(), 2u);
    for (const auto &page : pages) {
        const std::vector<double> tops = lineTops(page);
        ASSERT_GE(tops.size(), 2u);
        // First line's cell top at y + gap = 236 + 33 pixels = 32.28 pt; lines H = 100 pixels = 12 pt apart.
        EXPECT_NEAR(tops[0], 269 * 72.0 / Dpi, 1.0);
        for (std::size_t i = 1; i < tops.size(); ++i)
            EXPECT_NEAR(tops[i] - tops[i - 1], 12.0, 0.05);
        // Left margin trunc(1 / 2.54 * 600) = 236 pixels = 28.32 pt.
        EXPECT_NEAR(page.front().xMin, 236 * 72.0 / Dpi, 0.3);
    }
    EXPECT_EQ(pages[0][0].text, QStringLiteral("Comments:"));
    EXPECT_EQ(pages[0][2].text, QStringLiteral("No"));
    EXPECT_EQ(pages[1][0].text, QStringLiteral("9")); // lines 0-9 on page 1: comment, header, rows 1-8
}

TEST_F(ReadoutPrintTest, CancelledPrintDialogPrintsNothing)
{
    target = std::make_unique<PdfPrintTarget>(pdf(), customPage(154));
    target->cancel = true;
    historyWith(1).Print1Click();
    EXPECT_FALSE(QFile::exists(pdf()));
}

} // namespace
} // namespace varnis::test
