// Time of loading and then saving a history file of 10 000 rows, through the files on disk, median of
// repeats.
#include "history/HistoryCsv.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int Rows = 10000;
    constexpr int Repeats = 11;
    const QChar sep = QLatin1Char(',');
    const auto codePage = varnis::AnsiCodePage::Windows1252;

    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/source.csv");
    const QString target = dir.path() + QStringLiteral("/target.csv");
    QList<varnis::HistoryRecord> rows;
    for (int i = 0; i < Rows; ++i) {
        varnis::HistoryRecord r;
        r.Checked = i % 3 != 0;
        r.Name = QStringLiteral("M%1").arg(i % 97);
        r.T = 24.8 + i * 1e-4;
        r.R = 2.0512 + i * 1e-5;
        r.RefT = 27;
        r.RefR = 2.0498 + i * 1e-5;
        r.Time = 9.87;
        r.dTmax = 68.2;
        r.Z = 0.812345678;
        r.Im = 50;
        r.Corr = 1.00513;
        r.Polarity = i % 5 ? QStringLiteral("OK") : QStringLiteral("no check");
        r.DT = QDate(2026, 12, 11);
        r.Comments = QStringLiteral("batch 4; shelf 2");
        r.DeviceID = QStringLiteral("KR7702-111 s/n A1B2");
        r.DeviceNum = QString::number(i);
        rows.append(r);
    }
    varnis::SaveHistoryCsv(source, rows, sep, codePage);

    std::vector<double> times;
    qsizetype sink = 0;
    for (int r = 0; r < Repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const QList<varnis::HistoryRecord> loaded = varnis::LoadHistoryCsv(source, sep, codePage);
        varnis::SaveHistoryCsv(target, loaded, sep, codePage);
        const auto end = std::chrono::steady_clock::now();
        sink += loaded.size();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("history_csv_10000 %.3f ms\n", times[times.size() / 2]);
    return sink == qsizetype(Rows) * Repeats ? 0 : 1;
}
