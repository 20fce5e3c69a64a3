// The A4 page of the report, painted with QPainter in millimetres on any paint device: the preview, the
// printer and the PDF all go through this one routine.
#pragma once

#include "report/writers/HistoryReport.h"

#include <cmath>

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

// Rows that do not fit on a page go on to the next; the title and the column header come once, on page 1.
struct ReportPaging {
    static int rowsOnFirstPage();
    static int rowsOnFollowingPages();
    static int pageCount(int rowCount);
    static int firstRowOfPage(int page);
    static int rowsOfPage(int page, int rowCount);
};

// The size in points, at most `points`, at which `text` in the report's font fits `widthMm` on one line, as
// the page shrinks a value wider than its cell (the HTML and RTF exports do the same).
double FittedPointSize(const QString &text, double points, bool bold, double widthMm);

// Paints one page with the painter's origin at the top-left corner inside the margins. dotsPerMmX/Y are
// the device's resolution; fonts are set in points and follow the device's own resolution.
void PaintReportPage(QPainter &painter, const HistoryReport &report, int page, double dotsPerMmX,
                     double dotsPerMmY);

// Sets the device to A4 portrait with 10 mm margins and paints every page of the report on it.
// Throws ReportError when the device cannot be painted on.
void RenderReport(QPagedPaintDevice &device, const HistoryReport &report);

} // namespace varnis
