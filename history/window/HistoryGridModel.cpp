// The history grid's model over the table.
#include "history/window/HistoryGridModel.h"

#include "core/Numbers.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace varnis
{

namespace
{

// Indexed by the column enum, so its order must match that enum; fieldName and isBadPolarity read
// it.
const char *const fieldNames[HistoryGridModel::ColumnCount] = {
    "Checked", "Name", "DeviceNum", "T", "R", "RefT", "RefR", "Time", "dTmax", "Z", "Im", "Corr", "Polarity"};
// The tick column's title is a single space, which leaves its header blank.
const char *const titles[HistoryGridModel::ColumnCount] = {
    " ", "Name", "Num", "T", "R", "RefT", "RefR", "Time", "dTmax", "Z", "Im", "Corr", "Polarity"};

// Points into the record for the nine numeric columns and gives null for the text columns and the
// tick. Callers can therefore tell "no number column" (null pointer) from "no value" (empty
// optional).
const std::optional<double> *number(const HistoryRecord &r, int column)
{
    switch (column) {
    case HistoryGridModel::T:
        return &r.T;
    case HistoryGridModel::R:
        return &r.R;
    case HistoryGridModel::RefT:
        return &r.RefT;
    case HistoryGridModel::RefR:
        return &r.RefR;
    case HistoryGridModel::Time:
        return &r.Time;
    case HistoryGridModel::dTmax:
        return &r.dTmax;
    case HistoryGridModel::Z:
        return &r.Z;
    case HistoryGridModel::Im:
        return &r.Im;
    case HistoryGridModel::Corr:
        return &r.Corr;
    default:
        return nullptr;
    }
}

// Matches the column by its field name, so only the Polarity cell turns bold and red, and only for
// the exact, case-sensitive text "BAD".
bool isBadPolarity(const HistoryRecord &r, int column)
{
    return QLatin1String(fieldNames[column]) == QLatin1String("Polarity") &&
           r.Polarity == QLatin1String("BAD");
}

} // namespace

// Keeps a reference to the table, which must outlive the model, and turns the table's three
// signals into the matching model notifications.
HistoryGridModel::HistoryGridModel(HistoryTable &table, QChar decimalSep, QChar groupSep, QObject *parent)
    : QAbstractTableModel(parent), m_table(table), m_decimalSep(decimalSep), m_groupSep(groupSep)
{
    connect(&m_table, &HistoryTable::reset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    // first and last are inclusive, as beginInsertRows expects.
    connect(&m_table, &HistoryTable::rowsAppended, this, [this](int first, int last) {
        beginInsertRows({}, first, last);
        endInsertRows();
    });
    // A change refreshes every column of the rows from first to last.
    connect(&m_table, &HistoryTable::rowsChanged, this,
            [this](int first, int last) { emit dataChanged(index(first, 0), index(last, ColumnCount - 1)); });
}

// A column out of range gives an empty name.
QString HistoryGridModel::fieldName(int column)
{
    return column >= 0 && column < ColumnCount ? QLatin1String(fieldNames[column]) : QString();
}

int HistoryGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.rowCount();
}

int HistoryGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Reads through displayedRow, the same accessor that data uses for the tick and the polarity
// styling.
QString HistoryGridModel::cellText(int row, int column) const
{
    const HistoryRecord &r = m_table.displayedRow(row);
    switch (column) {
    case Name:
        return r.Name;
    case DeviceNum:
        return r.DeviceNum;
    case Polarity:
        return r.Polarity;
    case Checked:
        return QString();
    default:
        break;
    }
    const std::optional<double> *value = number(r, column);
    // A text column that falls through and an empty optional both give an empty cell.
    if (!value || !*value)
        return QString();
    // Corr asks for five decimals and every other number for two, using the separators given at
    // construction.
    const QString pattern = column == Corr ? QStringLiteral("#,#####0.00000") : QStringLiteral("#,##0.00");
    return FormatFloatPattern(pattern, **value, m_decimalSep, m_groupSep);
}

QVariant HistoryGridModel::data(const QModelIndex &index, int role) const
{
    // Guards against a view asking for a row past the table's current end.
    if (!index.isValid() || index.row() >= m_table.rowCount())
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // The tick column shows no text, only its check box; EditRole below still returns an empty
        // string for it.
        return column == Checked ? QVariant() : QVariant(cellText(index.row(), column));
    case Qt::EditRole:
        return cellText(index.row(), column);
    case Qt::CheckStateRole:
        if (column == Checked)
            return m_table.displayedRow(index.row()).Checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        // Only DeviceNum is left-aligned; every other column, Name included, is centred.
        return QVariant::fromValue(column == DeviceNum ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    case Qt::FontRole:
        // FontRole and ForegroundRole use the same test, so a BAD polarity is both bold and red.
        if (isBadPolarity(m_table.displayedRow(index.row()), column)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::ForegroundRole:
        if (isBadPolarity(m_table.displayedRow(index.row()), column))
            return QBrush(QColor(255, 0, 0));
        return {};
    default:
        return {};
    }
}

bool HistoryGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_table.rowCount())
        return false;
    if (index.column() == Checked && role == Qt::CheckStateRole) {
        // The tick stays a pending edit until the posted WM_HISTORYPOST commits it.
        m_table.edit(index.row()).Checked = value.value<Qt::CheckState>() == Qt::Checked;
        emit dataChanged(index, index);
        return true;
    }
    // A changed number is committed at once with post, unlike the tick above.
    if (index.column() == DeviceNum && role == Qt::EditRole) {
        m_table.edit(index.row()).DeviceNum = value.toString();
        m_table.post();
        return true;
    }
    return false;
}

// Only the tick column is checkable and only DeviceNum is editable; all other columns keep the
// base flags.
Qt::ItemFlags HistoryGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == Checked)
        f |= Qt::ItemIsUserCheckable;
    else if (index.column() == DeviceNum)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant HistoryGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and unknown sections fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QLatin1String(titles[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignCenter);
    return {};
}

} // namespace varnis
