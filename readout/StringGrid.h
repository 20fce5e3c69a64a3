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
    void setCell(int column, int row, const QString &text);
    int RowCount() const { return rowCount(); }
    // New rows come empty; rows cut off take their cells with them.
    void setRowCount(int rows);

    int FontSize = 8; // the font's size in points, which sizes column 0 to the row numbers

private:
    void styleFixedCell(int column, int row);
};

} // namespace varnis::readout
