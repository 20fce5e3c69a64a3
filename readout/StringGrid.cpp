// The string grid over a table widget without headers: the fixed row and column are its own cells.
#include "readout/StringGrid.h"

#include <QHeaderView>

namespace varnis::readout
{

namespace
{
constexpr int RowHeight = 21;
}

TStringGrid::TStringGrid(int columns, int rows, QWidget *parent) : QTableWidget(0, columns, parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setRowCount(rows);
}

QString TStringGrid::Cells(int column, int row) const
{
    const QTableWidgetItem *cell = item(row, column);
    return cell ? cell->text() : QString();
}

void TStringGrid::setCell(int column, int row, const QString &text)
{
    QTableWidgetItem *cell = item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, column, cell);
        styleFixedCell(column, row);
    }
    cell->setText(text);
}

void TStringGrid::setRowCount(int rows)
{
    QTableWidget::setRowCount(rows);
    for (int c = 0; c < columnCount(); ++c)
        for (int r = 0; r < rows; ++r)
            if (!item(r, c))
                setCell(c, r, QString());
}

void TStringGrid::styleFixedCell(int column, int row)
{
    QTableWidgetItem *cell = item(row, column);
    if (row == 0 || column == 0) {
        cell->setBackground(palette().button());
        cell->setFlags(Qt::ItemIsEnabled);
    } else {
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
}

} // namespace varnis::readout
