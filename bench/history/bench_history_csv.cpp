// Time of loading and then saving a history file of 10 000 rows, through the files on disk, median of
// repeats.
#include "bench/history/HistoryBenchRows.h"
#include "history/data/HistoryCsv.h"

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

    // The folder and both files are removed when dir goes out of scope at the end of main.
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/source.csv");
    const QString target = dir.path() + QStringLiteral("/target.csv");
    const QList<varnis::HistoryRecord> rows = varnis::bench::SampleHistoryRows(Rows);
    // The source file is written once, outside the timing, so each repeat times one load and one
    // save only.
    varnis::SaveHistoryCsv(source, rows, sep, codePage);

    std::vector<double> times;
    qsizetype sink = 0;
    for (int r = 0; r < Repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const QList<varnis::HistoryRecord> loaded = varnis::LoadHistoryCsv(source, sep, codePage);
        // Saving to a different file leaves the source the same for every repeat's load.
        varnis::SaveHistoryCsv(target, loaded, sep, codePage);
        const auto end = std::chrono::steady_clock::now();
        sink += loaded.size();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    // With 11 sorted times, index 5 is the median.
    std::printf("history_csv_10000 %.3f ms\n", times[times.size() / 2]);
    // Exit 0 only if every repeat loaded all rows: 10000 * 11 = 110000 in all.
    return sink == qsizetype(Rows) * Repeats ? 0 : 1;
}
