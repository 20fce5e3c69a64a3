// File names, the PDF and the common entry of the report exports.
#include "report/writers/ReportExports.h"

#include "core/SafeFile.h"
#include "report/writers/ReportErrors.h"
#include "report/writers/ReportLayout.h"

#include <QBuffer>
#include <QPdfWriter>

namespace varnis
{

QString ReportExtension(ReportFormat format)
{
    switch (format) {
    case ReportFormat::ExcelApp:
    case ReportFormat::Excel97:
        return QStringLiteral(".xls");
    case ReportFormat::Pdf:
        return QStringLiteral(".pdf");
    case ReportFormat::Html:
        return QStringLiteral(".html");
    case ReportFormat::Rtf:
        return QStringLiteral(".rtf");
    }
    return QString();
}

QString ReportFileName(const QString &historyFileName, ReportFormat format)
{
    QString name = historyFileName;
    if (name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        name.chop(4);
    return name + ReportExtension(format);
}

QByteArray ReportPdf(const HistoryReport &report)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("Varnis2"));
        writer.setTitle(QStringLiteral("Report"));
        RenderReport(writer, report);
    }
    return bytes;
}

QByteArray ReportBytes(ReportFormat format, const HistoryReport &report)
{
    switch (format) {
    case ReportFormat::ExcelApp:
    case ReportFormat::Excel97:
        return ReportXls(report);
    case ReportFormat::Pdf:
        return ReportPdf(report);
    case ReportFormat::Html:
        return ReportHtml(report);
    case ReportFormat::Rtf:
        return ReportRtf(report);
    }
    return QByteArray();
}

void WriteReportFile(ReportFormat format, const HistoryReport &report, const QString &path)
{
    WriteFileAtomically(path, ReportBytes(format, report));
}

} // namespace varnis
