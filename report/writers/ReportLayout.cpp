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

// The comment box: 57 mm from the band's left, 2 mm from its top, 133 mm wide, at least 15 mm high; its
// text inset as the date's.
constexpr double CommentLeft = 57;
constexpr double CommentTop = 2;
constexpr double CommentWidth = 133;
constexpr double CommentMinHeight = 15;
constexpr double CommentPoints = 11.25;
// Room kept free at the right of each line: a device that rounds the glyphs' advances (the preview's screen
// resolution) draws a line a little wider than it was measured.
constexpr double CommentSlackMm = 0.8;

double commentBoxHeight(int lines, double lineMm)
{
    return std::max(CommentMinHeight, 2 * TitleTopInsetMm + lines * lineMm);
}

// A 1200 dpi device, on which even small sizes keep their proportions; fonts are measured on it.
QImage measuringDevice()
{
    constexpr double Dpi = 1200;
    QImage device(1, 1, QImage::Format_Mono);
    device.setDotsPerMeterX(int(std::lround(Dpi / 0.0254)));
    device.setDotsPerMeterY(device.dotsPerMeterX());
    return device;
}

void paintTitle(QPainter &p, const HistoryReport &report, const ReportPlan &plan,
                const ReportPlan::Page &page, const Mm &mm)
{
    const double boxHeight = page.commentBoxHeight;
    const double bandHeight = std::max(page.title ? double(G::TitleHeight) : 0, CommentTop + boxHeight + 2);
    p.fillRect(mm.rect(0, 0, G::BandWidth, bandHeight), Qt::white);
    const double sx = ShadowMm * mm.x;
    const double sy = ShadowMm * mm.y;
    const auto inset = [&](const QRectF &r) {
        return r.adjusted(TitleInsetMm * mm.x, TitleTopInsetMm * mm.y, -TitleInsetMm * mm.x, 0);
    };

    const QRectF dt = mm.rect(0, 2, 55, 7);
    const QRectF id = mm.rect(0, 10, 55, 7);
    const QRectF comments = mm.rect(CommentLeft, CommentTop, CommentWidth, boxHeight);
    p.setPen(QPen(FrameColor, FrameWidthMm * mm.x));
    if (page.title) {
        drawShadowedBox(p, dt, sx, sy);
        drawShadowedBox(p, id, sx, sy);
    }
    drawShadowedBox(p, comments, sx, sy);

    p.setPen(Qt::black);
    if (page.title) {
        p.setFont(reportFont(12));
        drawCellText(p, inset(dt), Qt::AlignLeft | Qt::AlignTop, report.DT);
        drawCellText(p, inset(id), Qt::AlignLeft | Qt::AlignTop, report.ID);
    }
    // Every line at the comment's size and at the left: stretched to the box's width, a line of one short
    // word would be letter-spaced into single letters.
    p.setFont(reportFont(CommentPoints));
    const ReportComment &comment = plan.comment();
    const double x = (CommentLeft + TitleInsetMm) * mm.x;
    for (int i = 0; i < page.commentLines; ++i) {
        const double top = CommentTop + TitleTopInsetMm + i * comment.lineMm;
        p.drawText(QPointF(x, (top + comment.ascentMm) * mm.y), comment.lines[page.firstCommentLine + i]);
    }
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
    QImage device = measuringDevice();
    const double width = widthMm * device.logicalDpiX() / 25.4;
    QFont font = reportFont(points, bold);
    double advance = QFontMetricsF(font, &device).horizontalAdvance(text);
    for (int i = 0; i < 8 && advance > width; ++i) {
        font.setPointSizeF(font.pointSizeF() * width / advance * 0.98);
        advance = QFontMetricsF(font, &device).horizontalAdvance(text);
    }
    return font.pointSizeF();
}

ReportComment LayOutReportComment(const QString &comments)
{
    ReportComment comment;
    const QStringList paragraphs =
        QString(comments).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    const double widthMm = CommentWidth - 2 * TitleInsetMm - CommentSlackMm;
    if (!QGuiApplication::instance()) { // fonts need the application; without it, an estimate
        comment.lineMm = CommentPoints * 1.22 * 25.4 / 72;
        comment.ascentMm = CommentPoints * 0.95 * 25.4 / 72;
        const int perLine = std::max(1, int(widthMm / 2.2)); // an average letter at 11.25 pt
        for (const QString &paragraph : paragraphs) {
            for (qsizetype at = 0; at < paragraph.size() || at == 0; at += perLine)
                comment.lines << paragraph.mid(at, perLine);
        }
        if (comments.isEmpty())
            comment.lines.clear();
        return comment;
    }
    QImage device = measuringDevice();
    const double dotsPerMm = device.logicalDpiY() / 25.4;
    const QFont font = reportFont(CommentPoints);
    const QFontMetricsF metrics(font, &device);
    comment.lineMm = metrics.lineSpacing() / dotsPerMm;
    comment.ascentMm = metrics.ascent() / dotsPerMm;
    if (comments.isEmpty())
        return comment;
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, font, &device);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(widthMm * device.logicalDpiX() / 25.4);
            comment.lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
            ++lines;
        }
        layout.endLayout();
        if (lines == 0)
            comment.lines << QString(); // an empty line of the comment keeps its place
    }
    return comment;
}

ReportPlan::ReportPlan(const HistoryReport &report)
    : ReportPlan(LayOutReportComment(report.Comments), int(report.Rows.size()))
{
}

ReportPlan::ReportPlan(ReportComment comment, int rowCount) : m_comment(std::move(comment))
{
    constexpr double Eps = 1e-6;
    const double body = G::BodyHeight;
    const int lineCount = int(m_comment.lines.size());
    // Lines that a box filling a whole page holds; at least one, so that the comment always goes on.
    const int perPage =
        std::max(1, int(std::floor((body - CommentTop - 2 - 2 * TitleTopInsetMm + Eps) / m_comment.lineMm)));
    Page page;
    page.title = true;
    int line = 0;
    double top = 0;
    for (;;) {
        page.firstCommentLine = line;
        page.commentLines = std::min(perPage, lineCount - line);
        page.commentBoxHeight = commentBoxHeight(page.commentLines, m_comment.lineMm);
        line += page.commentLines;
        top = std::max(page.title ? double(G::TitleHeight) : 0, CommentTop + page.commentBoxHeight + 2);
        if (line >= lineCount)
            break;
        m_pages.push_back(page);
        page = Page();
    }
    if (rowCount > 0) {
        // The header stays with the first row.
        if (top + G::HeaderHeight + G::RowHeight > body + Eps) {
            m_pages.push_back(page);
            page = Page();
            top = 0;
        }
        page.headerTop = top;
        top += G::HeaderHeight;
    }
    int row = 0;
    for (;;) {
        page.firstRow = row;
        page.rows = std::min(rowCount - row, int(std::floor((body - top + Eps) / G::RowHeight)));
        page.rowsTop = top;
        row += page.rows;
        m_pages.push_back(page);
        if (row >= rowCount)
            break;
        page = Page();
        top = 0;
    }
}

void PaintReportPage(QPainter &p, const HistoryReport &report, const ReportPlan &plan, int pageIndex,
                     double dotsPerMmX, double dotsPerMmY)
{
    const Mm mm{dotsPerMmX, dotsPerMmY};
    const ReportPlan::Page &page = plan.page(pageIndex);
    p.save();
    if (page.title || page.commentLines > 0)
        paintTitle(p, report, plan, page, mm);
    if (page.headerTop >= 0)
        paintHeader(p, page.headerTop, mm);
    const QFont plain = reportFont(9);
    const QFont bad = reportFont(9, true);
    const QPen framePen(FrameColor, FrameWidthMm * mm.x);
    double top = page.rowsTop;
    for (int i = 0; i < page.rows; ++i) {
        paintRow(p, report, report.Rows[page.firstRow + i], top, mm, plain, bad, framePen);
        top += G::RowHeight;
    }
    p.restore();
}

void PaintReportPage(QPainter &p, const HistoryReport &report, int page, double dotsPerMmX, double dotsPerMmY)
{
    PaintReportPage(p, report, ReportPlan(report), page, dotsPerMmX, dotsPerMmY);
}

void RenderReport(QPagedPaintDevice &device, const HistoryReport &report, const ReportPagesDone &pagesDone)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(G::Margin, G::Margin, G::Margin, G::Margin),
                                     QPageLayout::Millimeter));
    const ReportPlan plan(report);
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportError("The report cannot be drawn: the page device could not be opened.");
    const double dpmmX = device.logicalDpiX() / 25.4;
    const double dpmmY = device.logicalDpiY() / 25.4;
    for (int page = 0; page < plan.pageCount(); ++page) {
        if (page > 0 && !device.newPage())
            throw ReportError("The report cannot be drawn: a new page could not be started.");
        PaintReportPage(painter, report, plan, page, dpmmX, dpmmY);
        if (pagesDone) {
            const ReportPlan::Page &done = plan.page(page);
            pagesDone(done.firstRow + done.rows);
        }
    }
    painter.end();
}

} // namespace varnis
