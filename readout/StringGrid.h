// A string grid: cells addressed by column and row, row 0 and column 0 fixed, fixed row height, no editing.
#pragma once

#include <QTableWidget>

namespace varnis::readout
{

class TStringGrid : public QTableWidget
{
    Q_OBJECT
public:
    TStringGrid(int columns, int rows, QWidget *parent = nullptr);

    QString Cells(int column, int row) const;
    // A text written into column 0 widens the column when it needs more room, so no fixed cell is cut.
    void setCell(int column, int row, const QString &text);
    int RowCount() const { return rowCount(); }
    // New rows come empty; rows cut off take their cells with them.
    void setRowCount(int rows);

    // The column width that shows the text whole in the grid's font, with room on either side of it.
    int ColumnWidthFor(const QString &text) const;

private:
    void styleFixedCell(int column, int row);
};

} // namespace varnis::readout
