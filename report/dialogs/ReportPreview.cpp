// The preview: a scroll area whose height is that of all the pages, painting only those in view.
#include "report/dialogs/ReportPreview.h"

#include <QAction>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace varnis
{

namespace
{

// In screen pixels, not scaled by the zoom, so the grey border stays the same width at every zoom.
constexpr int GapPx = 12; // around and between the pages
// The limits setZoomFactor clamps to, so repeated presses of Zoom in or Zoom out stop here.
constexpr double MinZoom = 0.1;
constexpr double MaxZoom = 5;

} // namespace

ReportPageView::ReportPageView(const HistoryReport &report, QWidget *parent)
    : QAbstractScrollArea(parent), m_report(report), m_plan(report)
{
    setObjectName(QStringLiteral("ReportPageView"));
    // paintEvent fills the whole exposed area itself, grey first and then the sheets, so the
    // viewport's own background fill would only be painted over.
    viewport()->setAutoFillBackground(false);
    // m_plan is already built in the initializer list, so pageCount() is valid here for the scroll
    // range.
    updateScrollBars();
}

double ReportPageView::dotsPerMm() const
{
    // Logical dots per inch divided by 25.4 millimetres per inch: at 96 dpi that is about 3.78
    // pixels per millimetre.
    return viewport()->logicalDpiX() / 25.4;
}

QSizeF ReportPageView::pageSize() const
{
    return QSizeF(ReportGeometry::PageWidth, ReportGeometry::PageHeight) * dotsPerMm() * m_zoom;
}

double ReportPageView::pageStep() const
{
    return pageSize().height() + GapPx;
}

void ReportPageView::setZoomFactor(double zoom)
{
    // The scroll value means a different page once pageStep changes, so the top page is taken
    // first and shown again after the rescale.
    const int page = currentPage();
    m_zoom = std::clamp(zoom, MinZoom, MaxZoom);
    updateScrollBars();
    showPage(page);
    viewport()->update();
}

void ReportPageView::fitWidth()
{
    const double width = ReportGeometry::PageWidth * dotsPerMm();
    // The zoom at which the page plus one gap on each side just fills the viewport's width; the
    // result is still clamped by setZoomFactor.
    setZoomFactor((viewport()->width() - 2 * GapPx) / width);
}

int ReportPageView::currentPage() const
{
    // Adding half a step rounds to the nearest page top: with a step of 1000, a value of 1499
    // gives page 1 and 1500 gives page 2.
    return std::clamp(int((verticalScrollBar()->value() + pageStep() / 2) / pageStep()), 0, pageCount() - 1);
}

void ReportPageView::showPage(int page)
{
    page = std::clamp(page, 0, pageCount() - 1);
    // The scroll bar keeps the value within its range, so the last pages may not reach the top of
    // the view.
    verticalScrollBar()->setValue(int(std::lround(page * pageStep())));
}

void ReportPageView::updateScrollBars()
{
    const QSizeF page = pageSize();
    // Each step already holds the gap below its page, so one more gap is added above the first: 3
    // pages 1000 px high give 3 × 1012 + 12 = 3048.
    const double height = pageCount() * pageStep() + GapPx;
    const QSize view = viewport()->size();
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(std::max(1, int(page.height() / 20)));
    // The max with 0 gives an empty range, not a negative one, when the view is taller than all
    // the pages.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(height)) - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(page.width())) + 2 * GapPx - view.width()));
}

void ReportPageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new viewport size changes both the page steps and the ranges of the scroll bars.
    updateScrollBars();
}

void ReportPageView::scrollContentsBy(int, int)
{
    // Painting works from the scroll bars' values alone, so nothing is scrolled pixel by pixel;
    // the whole viewport is repainted and the spin box is told the new page.
    viewport()->update();
    emit currentPageChanged(currentPage());
}

void ReportPageView::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    p.fillRect(event->rect(), QColor(128, 128, 128));
    const QSizeF page = pageSize();
    const double step = pageStep();
    const int top = verticalScrollBar()->value();
    // The page is centred when the view is wider than the page plus two gaps; otherwise it sits
    // one gap from the left edge and moves with the horizontal scroll bar.
    const double left =
        std::max(double(GapPx), (viewport()->width() - page.width()) / 2) - horizontalScrollBar()->value();
    const double dpmm = dotsPerMm();
    // Starts at the first page whose lower part can still be in view: with a step of 1012 and a
    // top of 2500, (2500 − 12) / 1012 gives page 2, whose top lies at −464.
    for (int i = std::max(0, int((top - GapPx) / step)); i < pageCount(); ++i) {
        const double y = GapPx + i * step - top;
        // Page tops only grow with i, so the first page below the viewport ends the loop.
        if (y >= viewport()->height())
            break;
        const QRectF sheet(left, y, page.width(), page.height());
        if (!sheet.intersects(event->rect()))
            continue;
        p.fillRect(sheet, Qt::white);
        p.save();
        p.setClipRect(sheet);
        p.translate(sheet.topLeft());
        p.scale(m_zoom, m_zoom);
        // The margin is added after the zoom scale, in pixels at zoom 1, so PaintReportPage draws
        // every page at its real size and the painter scales it.
        p.translate(ReportGeometry::Margin * dpmm, ReportGeometry::Margin * dpmm);
        PaintReportPage(p, m_report, m_plan, i, dpmm, dpmm);
        p.restore();
        // Pages painted again, after a scroll or a zoom, are counted again.
        ++m_painted;
    }
}

ReportPreview::ReportPreview(const HistoryReport &report, std::function<void()> print, QWidget *parent)
    : QDialog(parent), m_view(new ReportPageView(report, this)), m_page(new QSpinBox(this))
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("Preview"));
    auto *bar = new QToolBar(this);
    // The action keeps its own copy of `print`, so it stays callable for as long as the dialog
    // lives.
    bar->addAction(QStringLiteral("Print"), this, [print] { print(); });
    bar->addSeparator();
    // Each press divides the zoom by 1.25, so 1 becomes 0.8 and then 0.64, down to MinZoom.
    bar->addAction(QStringLiteral("Zoom out"), this,
                   [this] { m_view->setZoomFactor(m_view->zoomFactor() / 1.25); });
    bar->addAction(QStringLiteral("100%"), this, [this] { m_view->setZoomFactor(1); });
    bar->addAction(QStringLiteral("Zoom in"), this,
                   [this] { m_view->setZoomFactor(m_view->zoomFactor() * 1.25); });
    bar->addAction(QStringLiteral("Page width"), this, [this] { m_view->fitWidth(); });
    bar->addSeparator();
    bar->addAction(QStringLiteral("First page"), this, [this] { m_view->showPage(0); });
    bar->addAction(QStringLiteral("Previous page"), this,
                   [this] { m_view->showPage(m_view->currentPage() - 1); });
    // The spin box counts from 1 and the view from 0, hence the ±1 in the connections below.
    m_page->setRange(1, m_view->pageCount());
    bar->addWidget(m_page);
    bar->addWidget(new QLabel(QStringLiteral(" of %1 ").arg(m_view->pageCount()), this));
    bar->addAction(QStringLiteral("Next page"), this,
                   [this] { m_view->showPage(m_view->currentPage() + 1); });
    bar->addAction(QStringLiteral("Last page"), this, [this] { m_view->showPage(m_view->pageCount() - 1); });
    connect(m_page, &QSpinBox::editingFinished, this, [this] { m_view->showPage(m_page->value() - 1); });
    connect(m_view, &ReportPageView::currentPageChanged, this, [this](int page) {
        // While the spin box has focus the operator may be typing a number, so scrolling does not
        // overwrite it.
        if (!m_page->hasFocus())
            m_page->setValue(page + 1);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_view, 1);
    // The page at its real size in width, within the screen.
    const double pageWidth = ReportGeometry::PageWidth * m_view->logicalDpiX() / 25.4 + 2 * GapPx + 40;
    // The page's width at zoom 1 with both gaps and 40 pixels more, and a height of 1.2 times that
    // width.
    QSize size(int(pageWidth), int(pageWidth * 1.2));
    if (const QScreen *screen = parent ? parent->screen() : this->screen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    resize(size);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
}

} // namespace varnis
