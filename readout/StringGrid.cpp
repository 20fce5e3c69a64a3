// The string grid over a table widget. Row 0 stays in the model as the grid's first row, so reading and
// writing cells is the same for every row; the view hides it and shows it in a header of its own instead,
// which stays in place while the rows scroll beneath.
#include "readout/StringGrid.h"

#include "ui/Fonts.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cmath>

namespace varnis::readout
{

namespace
{

constexpr int RowHeight = 21;
// Every text starts this far into its cell, and a column sized to its text leaves as much after it, so no
// text touches a grid line.
constexpr int TextInset = 2;

// Draws each cell's text as a string grid does: at the grid's font, clipped to its cell and never shortened
// with an ellipsis.
class GridCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QString text = cell.text;
        cell.text.clear();
        const QWidget *view = cell.widget;
        QStyle *style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view); // background and selection
        if (text.isEmpty())
            return;

        const bool selected = cell.state & QStyle::State_Selected;
        painter->save();
        painter->setClipRect(cell.rect);
        painter->setFont(cell.font);
        painter->setPen(
            cell.palette.color(cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                               selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(cell.rect.adjusted(TextInset, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }
};

// Row 0 of the grid as a header: each section draws the row's cell with the grid's own delegate and grid
// lines, so the fixed row looks as it would among the rows, but it does not scroll with them.
class FixedRowHeader : public QHeaderView
{
public:
    explicit FixedRowHeader(QTableView *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
    {
        setSectionsClickable(false);
        setHighlightSections(false);
        setSectionResizeMode(QHeaderView::Fixed);
        setMinimumSectionSize(1);
        setFixedHeight(RowHeight);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        const QModelIndex index = m_grid->model()->index(0, logicalIndex);
        if (!index.isValid())
            return;
        QStyleOptionViewItem cell;
        cell.initFrom(m_grid);
        cell.font = m_grid->font();
        cell.widget = m_grid;
        cell.state &= ~QStyle::State_HasFocus;
        cell.rect = rect.adjusted(0, 0, -1, -1); // the grid lines take the last column and row of pixels
        m_grid->itemDelegate()->paint(painter, cell, index);

        const int gridHint = m_grid->style()->styleHint(QStyle::SH_Table_GridLineColor, &cell, m_grid);
        painter->save();
        painter->setPen(QColor::fromRgba(static_cast<QRgb>(gridHint)));
        painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
        painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
        painter->restore();
    }

private:
    QTableView *m_grid;
};

} // namespace

TStringGrid::TStringGrid(int columns, int rows, QWidget *parent) : QTableWidget(0, columns, parent)
{
    setHorizontalHeader(new FixedRowHeader(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    verticalHeader()->setMinimumSectionSize(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    // The grid's 8-point font (11 pixels at 96 dpi) in an Arial-metric sans.
    setFont(pixelFont(QStringLiteral("Liberation Sans"), 11));
    setItemDelegate(new GridCellDelegate(this));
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
    if (column == 0 && columnWidth(0) < ColumnWidthFor(text))
        setColumnWidth(0, ColumnWidthFor(text));
    if (row == 0)
        horizontalHeader()->viewport()->update();
}

void TStringGrid::setRowCount(int rows)
{
    QTableWidget::setRowCount(rows);
    for (int c = 0; c < columnCount(); ++c)
        for (int r = 0; r < rows; ++r)
            if (!item(r, c))
                setCell(c, r, QString());
    if (rows > 0)
        setRowHidden(0, true); // shown by the header
}

int TStringGrid::ColumnWidthFor(const QString &text) const
{
    // The inset before the text and after it, and the grid line at the column's right edge.
    return int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text))) + 2 * TextInset + 1;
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
