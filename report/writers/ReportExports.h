// The report's file forms: PDF, HTML, RTF and Excel 97. Each is written a piece at a time, so that a large
// report is never held in memory whole, and saved atomically.
#pragma once

#include "core/SafeFile.h"
#include "report/writers/HistoryReport.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace varnis
{

// The five exports of the "Export" menu; the spreadsheet one writes the Excel 97 file and opens it.
enum class ReportFormat { ExcelApp, Excel97, Pdf, Html, Rtf };

// ".xls", ".pdf", ".html" or ".rtf".
QString ReportExtension(ReportFormat format);
// A name ending in ".csv" with that extension in its place; any other name gets the extension appended.
QString ReportFileName(const QString &historyFileName, ReportFormat format);

// Rows written between two tellings of a text export's progress.
inline constexpr int ReportRowsPerPiece = 1000;

// What a long export tells while it runs (the rows written so far of all) and hears (a request to stop).
struct ReportProgress {
    std::function<void(qint64 done, qint64 total)> rowsDone;
    std::function<bool()> cancelled;
    // Tells the rows done; throws ReportCancelled when the operator asked to stop.
    void tell(qint64 done, qint64 total) const;
};

// Writes the file into `sink` a piece at a time. Throws ReportError, ReportCancelled, or what the sink
// throws.
void WriteReport(ReportFormat format, const HistoryReport &report, const ContentSink &sink,
                 const ReportProgress &progress = {});

void WritePdf(const HistoryReport &report, const ContentSink &sink, const ReportProgress &progress);
void WriteHtml(const HistoryReport &report, const ContentSink &sink, const ReportProgress &progress);
void WriteRtf(const HistoryReport &report, const ContentSink &sink, const ReportProgress &progress);
// BIFF8 records in the "Workbook" stream of an OLE2 compound file.
void WriteXls(const HistoryReport &report, const ContentSink &sink, const ReportProgress &progress);

// The whole file in memory, for an e-mail's attachment and the tests.
QByteArray ReportBytes(ReportFormat format, const HistoryReport &report);
QByteArray ReportPdf(const HistoryReport &report);
QByteArray ReportHtml(const HistoryReport &report);
QByteArray ReportRtf(const HistoryReport &report);
QByteArray ReportXls(const HistoryReport &report);

// Makes the file and saves it through WriteFileAtomically: a failed or cancelled export leaves no file and
// the old one as it was. Throws FileError, ReportError or ReportCancelled.
void WriteReportFile(ReportFormat format, const HistoryReport &report, const QString &path,
                     const ReportProgress &progress = {});

} // namespace varnis
