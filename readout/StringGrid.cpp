// The string grid over a table widget without headers: the fixed row and column are its own cells.
#include "readout/StringGrid.h"

#include "ui/Fonts.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace varnis::readout
{

namespace
{

constexpr int RowHeight = 21;
// Text of the data columns starts this far into its cell; column 0 has no inset, since the row-number
// widths leave room for the digits only.
constexpr int TextInset = 2;

// Draws each cell's text as a string grid does: clipped to its cell and never shortened with an ellipsis.
// A text of column 0 that is wider than its column (the header "No" beside one-digit row numbers) is drawn
// smaller so that it stays whole.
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

        const QRect area = cell.rect.adjusted(index.column() == 0 ? 0 : TextInset, 0, 0, 0);
        QFont font = cell.font;
        if (index.column() == 0)
            fitWidth(font, text, area.width());
        const bool selected = cell.state & QStyle::State_Selected;
        painter->save();
        painter->setClipRect(cell.rect);
        painter->setFont(font);
        painter->setPen(
            cell.palette.color(cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                               selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }

private:
    static void fitWidth(QFont &font, const QString &text, int width)
    {
        const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
        for (int size = pixels; size > 1; --size) {
            font.setPixelSize(size);
            if (QFontMetricsF(font).horizontalAdvance(text) <= width)
                return;
        }
    }
};

} // namespace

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
    // The grid's 8-point font (11 pixels at 96 dpi) in an Arial-metric sans, the nearest to the narrow
    // digits that the row-number widths were made for.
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
