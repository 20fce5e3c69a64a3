// The history grid's view of the table: thirteen columns, display formats with the user's separators,
// the check box and the sample number as the only editable cells, "BAD" polarity bold and red.
//
// Every value is formatted when the view asks for it, so only the visible cells cost anything.
#pragma once

#include "history/data/HistoryTable.h"

#include <QAbstractTableModel>

namespace varnis
{

class HistoryGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum GridColumn {
        Checked,
        Name,
        DeviceNum,
        T,
        R,
        RefT,
        RefR,
        Time,
        dTmax,
        Z,
        Im,
        Corr,
        Polarity,
        ColumnCount
    };

    HistoryGridModel(HistoryTable &table, QChar decimalSep, QChar groupSep, QObject *parent = nullptr);

    // The field name behind a column ("Checked", "Name", "DeviceNum", ...), as the handlers test it.
    static QString fieldName(int column);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The text a cell shows.
    QString cellText(int row, int column) const;

private:
    HistoryTable &m_table;
    QChar m_decimalSep;
    QChar m_groupSep;
};

} // namespace varnis
