// Time to make the PDF of a report of 500 ticked rows (ten pages), median of repeats.
#include "bench/report/ReportBench.h"
#include "report/writers/ReportExports.h"

#include <QGuiApplication>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const varnis::HistoryReport report = varnis::bench::SampleReport(500, QStringLiteral("batch 4"));
    return varnis::bench::PrintMedianMs("report_pdf_500", 11, [&] { return varnis::ReportPdf(report); }) ? 0
                                                                                                         : 1;
}
