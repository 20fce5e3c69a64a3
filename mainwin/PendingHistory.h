// Finished measurements kept in memory until the history window takes them over.
#pragma once

#include "core/HistoryRecord.h"

#include <QList>

namespace varnis {

class PendingHistory : public HistorySink {
public:
    QDate reportDate() const override { return QDate::currentDate(); }
    void setDeviceId(const QString &id) override { m_deviceId = id; }
    void appendRow(const HistoryRecord &row) override { m_rows.append(row); }
    bool autoSaveOn() const override { return false; }
    void save() override {}

    const QList<HistoryRecord> &rows() const { return m_rows; }
    QString deviceId() const { return m_deviceId; }

private:
    QList<HistoryRecord> m_rows;
    QString m_deviceId;
};

} // namespace varnis
