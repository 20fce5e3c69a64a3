// The A4 page of the report, painted with QPainter in millimetres on any paint device: the preview, the
// printer and the PDF all go through this one routine.
#pragma once

#include "report/writers/HistoryReport.h"

#include <cmath>
#include <functional>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace varnis
{

// Bands and page, in whole millimetres.
namespace ReportGeometry
{
inline constexpr int PageWidth = 210;
inline constexpr int PageHeight = 297;
inline constexpr int Margin = 10;
inline constexpr int BandWidth = PageWidth - 2 * Margin;   // 190
inline constexpr int BodyHeight = PageHeight - 2 * Margin; // 277
inline constexpr int TitleHeight = 19;
inline constexpr int HeaderHeight = 5;
inline constexpr int RowHeight = 5;
} // namespace ReportGeometry

// A length in millimetres as twentieths of a point, the unit of the RTF and Excel files.
inline int MmToTwips(double mm)
{
    return int(std::lround(mm * 1440 / 25.4));
}

// The comment in the title band: its lines at the comment's size (11.25 pt), wrapped at the width of its
// box (at word boundaries, a word longer than a line anywhere), in millimetres of the page.
struct ReportComment {
    QStringList lines;
    double lineMm = 0;   // from one line's top to the next
    double ascentMm = 0; // from a line's top to its baseline
};
ReportComment LayOutReportComment(const QString &comments);

// Where everything goes on each page. The comment box grows with its text and the table starts below the
// title band; a comment longer than a page goes on at the top of the next one. The column header comes
// once, before the first row; rows that do not fit on a page go on to the next.
class ReportPlan
{
public:
    struct Page {
        bool title = false;       // the date and ID boxes (page 1 only)
        int firstCommentLine = 0; // the comment lines in this page's box; no box when commentLines is 0
        int commentLines = 0;
        double commentBoxHeight = 0;
        double headerTop = -1; // millimetres from the top of the body; -1: no header on this page
        int firstRow = 0;
        int rows = 0;
        double rowsTop = 0;
    };
    ReportPlan(ReportComment comment, int rowCount);
    explicit ReportPlan(const HistoryReport &report);

    int pageCount() const { return int(m_pages.size()); }
    const Page &page(int index) const { return m_pages[size_t(index)]; }
    const ReportComment &comment() const { return m_comment; }

private:
    ReportComment m_comment;
    std::vector<Page> m_pages;
};

// The size in points, at most `points`, at which `text` in the report's font fits `widthMm` on one line, as
// the page shrinks a value wider than its cell (the HTML and RTF exports do the same).
double FittedPointSize(const QString &text, double points, bool bold, double widthMm);

// Paints one page with the painter's origin at the top-left corner inside the margins. dotsPerMmX/Y are
// the device's resolution; fonts are set in points and follow the device's own resolution.
void PaintReportPage(QPainter &painter, const HistoryReport &report, const ReportPlan &plan, int page,
                     double dotsPerMmX, double dotsPerMmY);
void PaintReportPage(QPainter &painter, const HistoryReport &report, int page, double dotsPerMmX,
                     double dotsPerMmY);

// Told after each page with the rows painted so far; may throw to stop the painting.
using ReportPagesDone = std::function<void(qint64 rowsDone)>;

// Sets the device to A4 portrait with 10 mm margins and paints every page of the report on it.
// Throws ReportError when the device cannot be painted on.
void RenderReport(QPagedPaintDevice &device, const HistoryReport &report,
                  const ReportPagesDone &pagesDone = {});

} // namespace varnis
