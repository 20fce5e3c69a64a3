// The report's file forms: PDF, HTML, RTF and Excel 97, each made whole in memory and then saved atomically.
#pragma once

#include "report/writers/HistoryReport.h"

#include <QByteArray>
#include <QString>

namespace varnis
{

// The five exports of the "Export" menu; the spreadsheet one writes the Excel 97 file and opens it.
enum class ReportFormat { ExcelApp, Excel97, Pdf, Html, Rtf };

// ".xls", ".pdf", ".html" or ".rtf".
QString ReportExtension(ReportFormat format);
// A name ending in ".csv" with that extension in its place; any other name gets the extension appended.
QString ReportFileName(const QString &historyFileName, ReportFormat format);

QByteArray ReportPdf(const HistoryReport &report);
QByteArray ReportHtml(const HistoryReport &report);
QByteArray ReportRtf(const HistoryReport &report);
// BIFF8 records in the "Workbook" stream of an OLE2 compound file. Throws ReportError.
QByteArray ReportXls(const HistoryReport &report);
QByteArray ReportBytes(ReportFormat format, const HistoryReport &report);

// Makes the file and saves it through WriteFileAtomically; throws FileError or ReportError.
void WriteReportFile(ReportFormat format, const HistoryReport &report, const QString &path);

} // namespace varnis
