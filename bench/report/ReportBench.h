// What the report benchmarks share: a report of n ticked rows, and the median time of making its file.
#pragma once

#include "report/writers/HistoryReport.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace varnis::bench
{

inline HistoryReport SampleReport(int rows, const QString &comment)
{
    QList<HistoryRecord> records;
    for (int i = 0; i < rows; ++i) {
        HistoryRecord r;
        r.Name = QStringLiteral("M%1").arg(i);
        r.T = 20 + i * 0.01;
        r.R = 2 + i * 0.001;
        r.RefT = 27;
        r.RefR = 2.05;
        r.Time = 9.87;
        r.dTmax = 68.2;
        r.Z = 0.812;
        r.Im = 50;
        r.Corr = 1.00513;
        r.Polarity = i % 7 ? QStringLiteral("OK") : QStringLiteral("BAD");
        r.DeviceNum = QString::number(i);
        records << r;
    }
    return PrepareHistoryReport(records, QDate(2026, 12, 11), comment, QStringLiteral("KR7702-111"),
                                QLocale::c());
}

// Prints "name median ms" over `repeats` makings of the file; false when a making gave no bytes.
inline bool PrintMedianMs(const char *name, int repeats, const std::function<QByteArray()> &make)
{
    std::vector<double> times;
    bool made = true;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        made = !make().isEmpty() && made;
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%s %.1f ms\n", name, times[times.size() / 2]);
    return made;
}

} // namespace varnis::bench
