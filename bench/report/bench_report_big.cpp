// The Excel 97 file of a report of 1 000 000 ticked rows, saved as "Export" saves it: its time and the peak
// growth of resident memory while it is written (the report's own rows excluded); and the time until the
// first page of the preview of 100 000 rows is painted.
#include "bench/report/ReportBench.h"
#include "report/dialogs/ReportPreview.h"
#include "report/writers/ReportExports.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include <fstream>
#include <string>

namespace
{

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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    {
        const varnis::HistoryReport report =
            varnis::bench::SampleReport(1000000, QStringLiteral("batch 4, coolers of shelf 2"));
        const QString path = dir.filePath(QStringLiteral("report.xls"));
        const bool reset = resetPeak();
        const long before = reset ? statusKb("VmRSS") : std::max(statusKb("VmRSS"), statusKb("VmHWM"));
        const auto start = std::chrono::steady_clock::now();
        varnis::WriteReportFile(varnis::ReportFormat::Excel97, report, path);
        const auto end = std::chrono::steady_clock::now();
        std::printf("report_xls_1m_ms %.0f ms\n",
                    std::chrono::duration<double, std::milli>(end - start).count());
        std::printf("report_xls_1m_peak_mb %.0f MB\n", double(statusKb("VmHWM") - before) / 1024);
    }
    {
        const varnis::HistoryReport report = varnis::bench::SampleReport(100000, QStringLiteral("batch 4"));
        std::vector<double> times;
        for (int r = 0; r < 5; ++r) {
            const auto start = std::chrono::steady_clock::now();
            varnis::ReportPreview preview(report, [] {});
            preview.show();
            while (preview.view()->pagesPainted() == 0 && preview.isVisible())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const bool painted = preview.view()->pagesPainted() > 0;
            const auto end = std::chrono::steady_clock::now();
            if (!painted)
                return 1;
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        std::sort(times.begin(), times.end());
        std::printf("report_preview_100k_first_page_ms %.1f ms\n", times[times.size() / 2]);
    }
    return 0;
}
