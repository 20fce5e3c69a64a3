// Time to make the Excel 97 file of a report of 5 000 ticked rows, median of repeats.
#include "bench/report/ReportBench.h"
#include "report/writers/ReportExports.h"

#include <QGuiApplication>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const varnis::HistoryReport report = varnis::bench::SampleReport(
        5000, QStringLiteral("batch 4, coolers of shelf 2 measured after the new line"));
    return varnis::bench::PrintMedianMs("report_xls_5000", 11, [&] { return varnis::ReportXls(report); }) ? 0
                                                                                                          : 1;
}
