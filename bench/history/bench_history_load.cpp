// Loading a history file of 100 MB into the history table, as the window does at start or on Open, and
// saving the table again, as "Save" does: the time of each (median of repeats) and the peak growth of the
// resident memory over it, as a multiple of the file's size.
#include "history/data/HistoryCsv.h"
#include "history/data/HistoryTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

namespace
{

constexpr qint64 FileSize = qint64(100) * 1024 * 1024;
const QChar Sep = QLatin1Char(',');
constexpr auto CodePage = varnis::AnsiCodePage::Windows1252;

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    long value = -1;
    while (status >> name) {
        if (name == std::string(key) + ":") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return value;
}

// Resets the peak resident size to the present one (Linux 4.0 on); false where it cannot.
bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

// Rows as a station writes them: series of coolers of one type, numbered samples, one comment and
// instrument for the whole file (every save stamps them), varied readings.
QList<varnis::HistoryRecord> batch(int first, int count)
{
    static const char *types[] = {"M12", "M12-2", "TB-127-1.4-1.5", "K2-63", "S-31", "TEC1-12706", "M71"};
    QList<varnis::HistoryRecord> rows;
    for (int i = first; i < first + count; ++i) {
        varnis::HistoryRecord r;
        r.Checked = i % 9 != 0;
        r.Name = QString::fromLatin1(types[(i / 40) % 7]);
        r.T = 24.8 + (i % 37) * 0.01;
        r.R = 2.0512 + (i % 1013) * 1e-4;
        r.RefT = 27;
        r.RefR = 2.0498 + (i % 997) * 1e-4;
        r.Time = 9.87 + (i % 53) * 0.01;
        r.dTmax = 68.2 + (i % 29) * 0.1;
        r.Z = 0.812 + (i % 211) * 1e-3;
        r.Im = 50;
        r.Corr = 1.00513 + (i % 17) * 1e-5;
        r.Polarity = i % 50 == 0  ? QStringLiteral("BAD")
                     : i % 7 == 0 ? QStringLiteral("no check")
                                  : QStringLiteral("OK");
        r.DT = QDate(2026, 12, 11);
        r.Comments = QStringLiteral("batch 4; shelf 2");
        r.DeviceID = QStringLiteral("KR7702-111 s/n A1B2");
        r.DeviceNum = QString::number(i % 40 + 1);
        rows.append(r);
    }
    return rows;
}

// Writes the file a batch at a time, so that making it raises no peak of its own; returns its rows.
qsizetype writeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    constexpr int Batch = 10000;
    qsizetype rows = 0;
    while (file.size() < FileSize) {
        QByteArray bytes = varnis::WriteHistoryCsv(batch(int(rows), Batch), Sep, CodePage);
        if (rows > 0)
            bytes.remove(0, bytes.indexOf('\n') + 1); // the header once
        file.write(bytes);
        rows += Batch;
    }
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int Repeats = 3;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/autosave.csv");
    const qsizetype rows = writeFile(path);
    const qint64 size = QFile(path).size();

    std::vector<double> times;
    double peakX = 0;
    bool ok = rows > 0;
    for (int r = 0; r < Repeats && ok; ++r) {
        malloc_trim(0);
        const bool reset = resetPeak();
        const long before = reset ? statusKb("VmRSS") : std::max(statusKb("VmRSS"), statusKb("VmHWM"));
        const auto start = std::chrono::steady_clock::now();
        {
            varnis::HistoryTable table(CodePage);
            table.replaceStoredRows(varnis::LoadHistoryCsv(path, Sep, CodePage));
            const auto end = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            const long peak = statusKb("VmHWM");
            peakX = std::max(peakX, double(peak - before) * 1024 / double(size));
            ok = table.rowCount() == rows;
        }
    }
    if (!ok) {
        std::fprintf(stderr, "history_load_100mb: the rows read are not the rows written\n");
        return 1;
    }
    std::sort(times.begin(), times.end());
    std::printf("history_load_100mb_ms %.1f ms\n", times[times.size() / 2]);
    std::printf("history_load_100mb_peak_x %.2f x\n", peakX);

    // The save of the loaded table, over the file it came from.
    varnis::HistoryTable table(CodePage);
    table.replaceStoredRows(varnis::LoadHistoryCsv(path, Sep, CodePage));
    std::vector<double> saveTimes;
    double savePeakX = 0;
    for (int r = 0; r < Repeats && ok; ++r) {
        malloc_trim(0);
        const bool reset = resetPeak();
        const long before = reset ? statusKb("VmRSS") : std::max(statusKb("VmRSS"), statusKb("VmHWM"));
        const auto start = std::chrono::steady_clock::now();
        const varnis::HistoryCsvWritten written = varnis::SaveHistoryCsv(path, table.rows(), Sep, CodePage);
        const auto end = std::chrono::steady_clock::now();
        saveTimes.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        savePeakX = std::max(savePeakX, double(statusKb("VmHWM") - before) * 1024 / double(written.bytes));
        ok = written.rows == rows && QFile(path).size() == written.bytes;
    }
    if (!ok) {
        std::fprintf(stderr, "history_save_100mb: the file written does not hold the table\n");
        return 1;
    }
    std::sort(saveTimes.begin(), saveTimes.end());
    std::printf("history_save_100mb_ms %.1f ms\n", saveTimes[saveTimes.size() / 2]);
    std::printf("history_save_100mb_peak_x %.2f x\n", savePeakX);
    return 0;
}
