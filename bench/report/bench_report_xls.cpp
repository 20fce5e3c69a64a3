// Time to make the Excel 97 file of a report of 5 000 ticked rows, median of repeats.
#include "history/report/ReportExports.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    constexpr int Rows = 5000;
    constexpr int Repeats = 11;

    QList<varnis::HistoryRecord> rows;
    for (int i = 0; i < Rows; ++i) {
        varnis::HistoryRecord r;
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
        rows << r;
    }
    const varnis::HistoryReport report = varnis::PrepareHistoryReport(
        rows, QDate(2026, 12, 11), QStringLiteral("batch 4, coolers of shelf 2 measured after the new line"),
        QStringLiteral("KR7702-111"), QLocale::c());

    std::vector<double> times;
    qsizetype bytes = 0;
    for (int r = 0; r < Repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        bytes += varnis::ReportXls(report).size();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("report_xls_5000 %.1f ms\n", times[times.size() / 2]);
    return bytes > 0 ? 0 : 1;
}
