// The report's preview window. Pages are laid out and painted only when they come into view, so that a
// report of thousands of pages opens at once and takes no memory for the pages not looked at.
#pragma once

#include "report/writers/HistoryReport.h"
#include "report/writers/ReportLayout.h"

#include <QAbstractScrollArea>
#include <QDialog>

#include <functional>

class QSpinBox;
class QLabel;

namespace varnis
{

// The pages one below the other on a grey ground, at a zoom (1: the page's real size on the screen).
class ReportPageView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    ReportPageView(const HistoryReport &report, QWidget *parent = nullptr);

    int pageCount() const { return m_plan.pageCount(); }
    double zoomFactor() const { return m_zoom; }
    void setZoomFactor(double zoom);
    // The zoom at which a page fills the view's width.
    void fitWidth();
    // The page at the top of the view, from 0.
    int currentPage() const;
    void showPage(int page);
    // Pages painted so far, counting each painting.
    int pagesPainted() const { return m_painted; }

signals:
    void currentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    double dotsPerMm() const;
    QSizeF pageSize() const; // in pixels of the view
    double pageStep() const; // from one page's top to the next
    void updateScrollBars();

    const HistoryReport &m_report;
    ReportPlan m_plan;
    double m_zoom = 1;
    int m_painted = 0;
};

class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    // `print` prints the whole report (the window's print action, with its dialog).
    ReportPreview(const HistoryReport &report, std::function<void()> print, QWidget *parent = nullptr);

    ReportPageView *view() const { return m_view; }

private:
    ReportPageView *m_view;
    QSpinBox *m_page;
};

} // namespace varnis
