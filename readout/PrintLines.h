// Printing the readout history: centimetres to printer pixels, and lines printed page after page.
#pragma once

#include <QFont>
#include <QPoint>
#include <QStringList>

class QPainter;
class QPagedPaintDevice;

namespace varnis::readout
{

// trunc(cm / 2.54 * resolution) on each axis with its own resolution (pixels per inch).
QPoint CmToDevicePixels(int horizontalDpi, int verticalDpi, double cmX, double cmY);

// A printer font: `height` is its character cell height in device pixels, internal leading included.
struct PrintFont {
    QFont font;
    int height = 0;
};

// Times New Roman, bold, with a cell height of `points` at the vertical resolution: round(points * dpi / 72).
PrintFont PrinterTextFont(int points, int verticalDpi, QPagedPaintDevice &device);

// Prints the lines from (x, y) on the painter's device: line k of a page has its top at y + H * k + gap,
// with H the font's height and gap = H div 3. A new page begins once y + H * (k + 1) + 1.5 * gap exceeds
// the page height, but only when another line follows, so that the job never ends with an empty page.
void PrintLines(QPainter &canvas, QPagedPaintDevice &device, int x, int y, const PrintFont &font,
                const QStringList &lines);

} // namespace varnis::readout
