// The history the benchmarks work on: rows as a day of measurements leaves them.
#pragma once

#include "core/HistoryRecord.h"

#include <QList>

namespace varnis::bench
{

inline QList<HistoryRecord> SampleHistoryRows(int count)
{
    QList<HistoryRecord> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        HistoryRecord r;
        // Two rows in three are checked: rows 0, 3, 6 and so on are not.
        r.Checked = i % 3 != 0;
        // Names repeat every 97 rows, M0 to M96.
        r.Name = QStringLiteral("M%1").arg(i % 97);
        // T, R and RefR grow a little with each row so no two rows read alike; row 1000 has T
        // 24.9.
        r.T = 24.8 + i * 1e-4;
        r.R = 2.0512 + i * 1e-5;
        r.RefT = 27;
        r.RefR = 2.0498 + i * 1e-5;
        r.Time = 9.87;
        r.dTmax = 68.2;
        r.Z = 0.812345678;
        r.Im = 50;
        r.Corr = 1.00513;
        // Rows 0, 5, 10 and so on say "no check", the rest "OK".
        r.Polarity = i % 5 ? QStringLiteral("OK") : QStringLiteral("no check");
        r.DT = QDate(2026, 12, 11);
        r.Comments = QStringLiteral("batch 4; shelf 2");
        r.DeviceID = QStringLiteral("KR7702-111 s/n A1B2");
        r.DeviceNum = QString::number(i);
        rows.append(r);
    }
    return rows;
}

} // namespace varnis::bench
