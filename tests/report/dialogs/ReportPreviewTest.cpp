// The preview of a big report opens at once: its pages are painted only as they come into view, and the
// page scrolled to is painted with its own rows.
#include "ReportFixture.h"

#include "report/dialogs/ReportPreview.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include <chrono>

namespace varnis
{
namespace
{

// Handles events until `done` holds, under a bound that is no speed figure.
bool ServeEventsUntil(const std::function<bool()> &done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Dark pixels (text, not the frames' light blue nor the grey ground) in a band of the view's image.
int darkPixels(const QImage &image, int top, int bottom)
{
    int n = 0;
    for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 60;
    return n;
}

TEST(ReportPreviewTest, PaintsOnlyThePagesInViewAndTheLastPageWithItsRows)
{
    const HistoryReport report = test::ticked(100000);
    const ReportPlan plan(report);
    ReportPreview preview(report, [] {});
    preview.resize(900, 1000);
    preview.show();
    ReportPageView &view = *preview.view();
    ASSERT_TRUE(ServeEventsUntil([&] { return view.pagesPainted() > 0; }));
    EXPECT_EQ(view.pageCount(), plan.pageCount());
    EXPECT_GT(view.pageCount(), 1800);
    EXPECT_DOUBLE_EQ(view.zoomFactor(), 1.0);
    // A thousand-row window shows one or two pages at a time; painting them all would be the freeze.
    EXPECT_LE(view.pagesPainted(), 4);

    const int painted = view.pagesPainted();
    view.showPage(view.pageCount() - 1);
    EXPECT_EQ(view.currentPage(), view.pageCount() - 1);
    ASSERT_TRUE(ServeEventsUntil([&] { return view.pagesPainted() > painted; }));
    EXPECT_LE(view.pagesPainted(), painted + 4);
    // The last page's rows are drawn: the view's image has text where the page's rows are.
    const QImage shown = view.viewport()->grab().toImage();
    const ReportPlan::Page &last = plan.page(plan.pageCount() - 1);
    ASSERT_GT(last.rows, 0);
    const double dpmm = view.viewport()->logicalDpiY() / 25.4;
    const int pageTop =
        int(std::lround(12 + (view.pageCount() - 1) * (297 * dpmm + 12))) - view.verticalScrollBar()->value();
    const int rowsTop = pageTop + int((10 + last.rowsTop) * dpmm);
    EXPECT_GT(darkPixels(shown, rowsTop, rowsTop + int(last.rows * 5 * dpmm)), 0);
    EXPECT_EQ(darkPixels(shown, rowsTop + int((last.rows * 5 + 2) * dpmm), pageTop + int(280 * dpmm)), 0)
        << "no row below the last";
}

} // namespace
} // namespace varnis
