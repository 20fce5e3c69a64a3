// Text file and printed lines of the readout history.
#include "readout/ReadoutHistoryText.h"

namespace varnis::readout
{

namespace
{

// "é" (U+00E9) becomes the byte 0xE9, and "€" (U+20AC) becomes "?".
void appendLatin1(QByteArray &out, const QString &text)
{
    // One "?" per character, also for a character outside the 16-bit range (a surrogate pair).
    for (const char32_t c : text.toUcs4())
        out.append(c <= 0xFF ? char(c) : '?');
}

} // namespace

QByteArray ReadoutHistoryText(const ReadoutGridText &grid)
{
    QByteArray out;
    if (!grid.comment.isEmpty()) {
        appendLatin1(out, QStringLiteral("Comments: ") + grid.comment);
        out.append("\r\n");
    }
    for (const QStringList &row : grid.rows) {
        for (const QString &cell : row) {
            appendLatin1(out, cell);
            // The last cell gets its TAB too: a row of "a" and "b" gives a, TAB, b, TAB, CR LF,
            // and an empty row gives CR LF alone.
            out.append('\t');
        }
        out.append("\r\n");
    }
    return out;
}

QStringList ReadoutPrintLines(const ReadoutGridText &grid)
{
    QStringList lines;
    if (!grid.comment.isEmpty())
        lines.append(QStringLiteral("Comments: ") + grid.comment);
    for (qsizetype r = 0; r < grid.rows.size(); ++r) {
        QString line;
        const QStringList &row = grid.rows.at(r);
        for (qsizetype c = 0; c < row.size(); ++c) {
            const QString &cell = row.at(c);
            line += cell;
            // The header gets one blank after each cell, whatever the cell's length.
            if (r == 0)
                line += QLatin1Char(' ');
            else if (c < 5 && cell.size() < PrintColumnWidths[c])
                line += QString(PrintColumnWidths[c] - cell.size(), QLatin1Char(' '));
        }
        lines.append(line);
    }
    return lines;
}

} // namespace varnis::readout
