// The readings as the history grid holds them, and the text file and printout made from them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace varnis::readout
{

// The comment and the grid rows from the header (row 0) to the last data row; the grid's empty last row
// is not among them. Each row holds the five cells in column order.
struct ReadoutGridText {
    QString comment;
    QList<QStringList> rows;
};

// The saved file: "Comments: " and the comment when there is one, then one line per row, each cell
// followed by a TAB; every line ends with CR LF. One byte per character: U+0000..U+00FF as themselves
// (ISO 8859-1), any other character as "?".
QByteArray ReadoutHistoryText(const ReadoutGridText &grid);

// Printed widths of the five columns, in characters.
inline constexpr int PrintColumnWidths[5] = {6, 9, 9, 9, 10};

// The printed lines: the comment line when there is one; the header's cells each followed by one blank;
// each data row's cells padded with blanks to their column's width (a longer cell is kept whole).
QStringList ReadoutPrintLines(const ReadoutGridText &grid);

} // namespace varnis::readout
