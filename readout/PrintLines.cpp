// Paging of the printed history lines.
#include "readout/PrintLines.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <cmath>

namespace varnis::readout
{

QPoint CmToDevicePixels(int horizontalDpi, int verticalDpi, double cmX, double cmY)
{
    // Truncates toward zero: 1 cm at 600 dpi is 236.2, so 236.
    return QPoint(int(std::trunc(cmX / 2.54 * horizontalDpi)), int(std::trunc(cmY / 2.54 * verticalDpi)));
}

PrintFont PrinterTextFont(int points, int verticalDpi, QPagedPaintDevice &device)
{
    PrintFont pf;
    // 12 points at 600 dpi give 12 * 600 / 72 = 100 pixels.
    pf.height = int(std::lround(points * double(verticalDpi) / 72.0));
    pf.font = QFont(QStringLiteral("Times New Roman"));
    pf.font.setBold(true);
    // Qt sizes a font by its em; the cell (ascent + descent) is what is fixed here, so scale the em to it.
    pf.font.setPixelSize(pf.height);
    const int cell = QFontMetrics(pf.font, &device).height();
    if (cell > 0)
        pf.font.setPixelSize(std::max(1, int(std::lround(double(pf.height) * pf.height / cell))));
    return pf;
}

void PrintLines(QPainter &canvas, QPagedPaintDevice &device, int x, int y, const PrintFont &font,
                const QStringList &lines)
{
    const int H = font.height;
    const int gap = H / 3;
    const int pageHeight = device.height();
    canvas.setFont(font.font);
    canvas.setBackgroundMode(Qt::TransparentMode);
    const int ascent = canvas.fontMetrics().ascent();
    int k = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        canvas.drawText(QPoint(x, y + H * k + gap + ascent), lines.at(i));
        const bool pageFull = y + H * (k + 1) + 1.5 * gap > pageHeight;
        if (pageFull && i + 1 < lines.size()) {
            device.newPage();
            // Every page starts its lines at the same y.
            k = 0;
        } else {
            ++k;
        }
    }
}

} // namespace varnis::readout
