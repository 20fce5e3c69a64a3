// Page layout of the report: title band, column header band and one data band per ticked row.
#include "report/writers/ReportLayout.h"

#include "report/writers/ReportErrors.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>

#include <cmath>

namespace varnis
{

namespace
{

namespace G = ReportGeometry;

const QColor FrameColor(149, 179, 215);
const QColor ShadowColor(192, 192, 192); // silver
const QString FontFamily = QStringLiteral("Carlito");

constexpr double PixelMm = 25.4 / 96; // one pixel of the 96 per inch grid the page was drawn on
constexpr double FrameWidthMm = PixelMm;
constexpr double ShadowMm = 4 * PixelMm;
constexpr double TitleInsetMm = 8 * PixelMm; // 2.1 mm
constexpr double TitleTopInsetMm = 2 * PixelMm;
constexpr double NameInsetMm = 4 * PixelMm; // 1.06 mm

QColor buttonFace()
{
    if (QGuiApplication::instance())
        return QGuiApplication::palette().color(QPalette::Button);
    return QColor(240, 240, 240);
}

QFont reportFont(double points, bool bold = false)
{
    QFont f(FontFamily);
    f.setPointSizeF(points);
    f.setBold(bold);
    // Ligatures off: the "ti" of "Correction" would otherwise reach the PDF as one glyph that text readers
    // cannot map back to its letters.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// Converts millimetres of the band to device units.
struct Mm {
    double x;
    double y;
    QRectF rect(double left, double top, double width, double height) const
    {
        return QRectF(left * x, top * y, width * x, height * y);
    }
};

enum Sides { Left = 1, Top = 2, Right = 4, Bottom = 8, AllSides = 15 };

void drawFrame(QPainter &p, const QRectF &r, int sides)
{
    if (sides & Left)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (sides & Top)
        p.drawLine(r.topLeft(), r.topRight());
    if (sides & Right)
        p.drawLine(r.topRight(), r.bottomRight());
    if (sides & Bottom)
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

// Text in one line. A text wider than its cell is drawn in a smaller size that fits: cut at the cell's
// edges, a number would read as another number.
void drawCellText(QPainter &p, const QRectF &r, int flags, const QString &text)
{
    if (text.isEmpty())
        return;
    const QFont font = p.font();
    double width = QFontMetricsF(font, p.device()).horizontalAdvance(text);
    if (width <= r.width()) {
        p.drawText(r, flags | Qt::TextSingleLine, text);
        return;
    }
    // Hinting keeps the width from shrinking exactly with the size, so measure again until it fits.
    QFont smaller = font;
    double points = font.pointSizeF();
    for (int i = 0; i < 8 && width > r.width(); ++i) {
        points *= r.width() / width * 0.98;
        smaller.setPointSizeF(points);
        width = QFontMetricsF(smaller, p.device()).horizontalAdvance(text);
    }
    p.setFont(smaller);
    p.drawText(r, flags | Qt::TextSingleLine, text);
    p.setFont(font);
}

// A title of the column header: one line on the header's common baseline, so that a title drawn in a
// smaller size (its own, or shrunk to fit its cell) stands on the same line as the others.
void drawTitleText(QPainter &p, const QRectF &r, Qt::Alignment horizontal, double baseline,
                   const QString &text)
{
    const QFont font = p.font();
    QFont fitted = font;
    double width = QFontMetricsF(font, p.device()).horizontalAdvance(text);
    for (int i = 0; i < 8 && width > r.width(); ++i) {
        fitted.setPointSizeF(fitted.pointSizeF() * r.width() / width * 0.98);
        width = QFontMetricsF(fitted, p.device()).horizontalAdvance(text);
    }
    const double x = horizontal & Qt::AlignLeft ? r.left() : r.left() + (r.width() - width) / 2;
    p.setFont(fitted);
    p.drawText(QPointF(x, baseline), text);
    p.setFont(font);
}

// A framed white box with a silver shadow at its right and bottom.
void drawShadowedBox(QPainter &p, const QRectF &r, double shadowX, double shadowY)
{
    p.fillRect(QRectF(r.right(), r.top() + shadowY, shadowX, r.height()), ShadowColor);
    p.fillRect(QRectF(r.left() + shadowX, r.bottom(), r.width(), shadowY), ShadowColor);
    p.fillRect(r, Qt::white);
    drawFrame(p, r, AllSides);
}

// Height of the text's word-wrapped lines at the width, in device units.
double wrappedHeight(const QStringList &paragraphs, const QFont &font, QPaintDevice *device, double width)
{
    QTextOption option(Qt::AlignJustify);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    int lines = 0;
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, font, device);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
    }
    return lines * QFontMetricsF(font, device).lineSpacing();
}

// Word-wrapped, justified lines (the last line of a paragraph at the left). A text longer than the box is
// drawn smaller until all of it fits, as a wide value in a cell is; a line is drawn whole or not at all.
void drawJustified(QPainter &p, const QRectF &r, const QString &text)
{
    if (text.isEmpty())
        return;
    const QStringList paragraphs =
        QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split('\n');
    QFont font = p.font();
    for (int i = 0; i < 40; ++i) {
        const double height = wrappedHeight(paragraphs, font, p.device(), r.width());
        if (height <= r.height())
            break;
        font.setPointSizeF(font.pointSizeF() * std::max(0.5, std::sqrt(r.height() / height) * 0.98));
    }
    QTextOption option(Qt::AlignJustify);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QFontMetricsF metrics(font, p.device());
    double y = 0;
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, font, p.device());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(r.width());
            line.setPosition(QPointF(0, y));
            y += metrics.lineSpacing();
        }
        layout.endLayout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (line.y() + metrics.lineSpacing() <= r.height() + 0.01)
                line.draw(&p, r.topLeft());
        }
    }
}

void paintTitle(QPainter &p, const HistoryReport &report, const Mm &mm)
{
    p.fillRect(mm.rect(0, 0, G::BandWidth, G::TitleHeight), Qt::white);
    const double sx = ShadowMm * mm.x;
    const double sy = ShadowMm * mm.y;
    const auto inset = [&](const QRectF &r) {
        return r.adjusted(TitleInsetMm * mm.x, TitleTopInsetMm * mm.y, -TitleInsetMm * mm.x, 0);
    };

    const QRectF dt = mm.rect(0, 2, 55, 7);
    const QRectF id = mm.rect(0, 10, 55, 7);
    const QRectF comments = mm.rect(57, 2, 133, 15);
    p.setPen(QPen(FrameColor, FrameWidthMm * mm.x));
    for (const QRectF &r : {dt, id, comments})
        drawShadowedBox(p, r, sx, sy);

    p.setPen(Qt::black);
    p.setFont(reportFont(12));
    drawCellText(p, inset(dt), Qt::AlignLeft | Qt::AlignTop, report.DT);
    drawCellText(p, inset(id), Qt::AlignLeft | Qt::AlignTop, report.ID);
    p.setFont(reportFont(11.25));
    drawJustified(p, inset(comments), report.Comments);
}

void paintHeader(QPainter &p, double top, const Mm &mm)
{
    const QFont titleFont = reportFont(9.75, true);
    const QFont smallFont = reportFont(9, true);
    const QColor face = buttonFace();
    const QPen framePen(FrameColor, FrameWidthMm * mm.x);
    // The baseline of the full-size titles centred in the band; every title stands on it.
    const QFontMetricsF titleMetrics(titleFont, p.device());
    const double baseline =
        top * mm.y + (G::HeaderHeight * mm.y - titleMetrics.height()) / 2 + titleMetrics.ascent();
    for (const ReportColumn &c : ReportColumns()) {
        const QRectF r = mm.rect(c.left, top, c.width, G::HeaderHeight);
        p.fillRect(r, face);
        p.setPen(framePen);
        drawFrame(p, r, AllSides);
        p.setPen(Qt::black);
        p.setFont(c.smallTitleFont ? smallFont : titleFont);
        if (c.leftAligned)
            drawTitleText(p, r.adjusted(NameInsetMm * mm.x, 0, 0, 0), Qt::AlignLeft, baseline, c.title);
        else
            drawTitleText(p, r, Qt::AlignHCenter, baseline, c.title);
    }
}

void paintRow(QPainter &p, const HistoryReport &report, const HistoryRecord &row, double top, const Mm &mm,
              const QFont &plain, const QFont &bad, const QPen &framePen)
{
    const QStringList texts = ReportCellTexts(row, report.DecimalSep, report.GroupSep);
    const auto &columns = ReportColumns();
    p.setPen(framePen);
    for (const ReportColumn &c : columns)
        drawFrame(p, mm.rect(c.left, top, c.width, G::RowHeight), Left | Right | Bottom);
    for (int i = 0; i < ReportColumnCount; ++i) {
        const ReportColumn &c = columns[i];
        const QRectF r = mm.rect(c.left, top, c.width, G::RowHeight);
        const bool isBad = i == PolarityColumn && IsBadPolarity(texts[i]);
        p.setFont(isBad ? bad : plain);
        p.setPen(isBad ? QColor(Qt::red) : QColor(Qt::black));
        if (c.leftAligned)
            drawCellText(p, r.adjusted(NameInsetMm * mm.x, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         texts[i]);
        else
            drawCellText(p, r, Qt::AlignCenter, texts[i]);
    }
}

} // namespace

double FittedPointSize(const QString &text, double points, bool bold, double widthMm)
{
    if (!QGuiApplication::instance() || text.isEmpty())
        return points; // fonts need the application
    // Measured at 1200 dpi, where even the smallest sizes keep their proportions.
    constexpr double Dpi = 1200;
    QImage device(1, 1, QImage::Format_Mono);
    device.setDotsPerMeterX(int(std::lround(Dpi / 0.0254)));
    device.setDotsPerMeterY(device.dotsPerMeterX());
    const double width = widthMm * Dpi / 25.4;
    QFont font = reportFont(points, bold);
    double advance = QFontMetricsF(font, &device).horizontalAdvance(text);
    for (int i = 0; i < 8 && advance > width; ++i) {
        font.setPointSizeF(font.pointSizeF() * width / advance * 0.98);
        advance = QFontMetricsF(font, &device).horizontalAdvance(text);
    }
    return font.pointSizeF();
}

int ReportPaging::rowsOnFirstPage()
{
    return (G::BodyHeight - G::TitleHeight - G::HeaderHeight) / G::RowHeight;
}

int ReportPaging::rowsOnFollowingPages()
{
    return G::BodyHeight / G::RowHeight;
}

int ReportPaging::pageCount(int rowCount)
{
    const int rest = rowCount - rowsOnFirstPage();
    if (rest <= 0)
        return 1;
    return 1 + (rest + rowsOnFollowingPages() - 1) / rowsOnFollowingPages();
}

int ReportPaging::firstRowOfPage(int page)
{
    return page == 0 ? 0 : rowsOnFirstPage() + (page - 1) * rowsOnFollowingPages();
}

int ReportPaging::rowsOfPage(int page, int rowCount)
{
    const int capacity = page == 0 ? rowsOnFirstPage() : rowsOnFollowingPages();
    return std::clamp(rowCount - firstRowOfPage(page), 0, capacity);
}

void PaintReportPage(QPainter &p, const HistoryReport &report, int page, double dotsPerMmX, double dotsPerMmY)
{
    const Mm mm{dotsPerMmX, dotsPerMmY};
    p.save();
    double top = 0;
    if (page == 0) {
        paintTitle(p, report, mm);
        top = G::TitleHeight;
        if (!report.Rows.isEmpty()) {
            paintHeader(p, top, mm);
            top += G::HeaderHeight;
        }
    }
    const QFont plain = reportFont(9);
    const QFont bad = reportFont(9, true);
    const QPen framePen(FrameColor, FrameWidthMm * mm.x);
    const int first = ReportPaging::firstRowOfPage(page);
    const int count = ReportPaging::rowsOfPage(page, int(report.Rows.size()));
    for (int i = 0; i < count; ++i) {
        paintRow(p, report, report.Rows[first + i], top, mm, plain, bad, framePen);
        top += G::RowHeight;
    }
    p.restore();
}

void RenderReport(QPagedPaintDevice &device, const HistoryReport &report)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(G::Margin, G::Margin, G::Margin, G::Margin),
                                     QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportError("The report cannot be drawn: the page device could not be opened.");
    const double dpmmX = device.logicalDpiX() / 25.4;
    const double dpmmY = device.logicalDpiY() / 25.4;
    const int pages = ReportPaging::pageCount(int(report.Rows.size()));
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !device.newPage())
            throw ReportError("The report cannot be drawn: a new page could not be started.");
        PaintReportPage(painter, report, page, dpmmX, dpmmY);
    }
    painter.end();
}

} // namespace varnis
