// File names, the PDF and the common entry of the report exports.
#include "report/writers/ReportExports.h"

#include "report/writers/ReportErrors.h"
#include "report/writers/ReportLayout.h"

#include <QIODevice>
#include <QPdfWriter>

namespace varnis
{

namespace
{

// Hands what the PDF writer writes on to the sink as it comes.
class SinkDevice : public QIODevice
{
public:
    // Opened for writing as soon as it is made, so the PDF writer's first bytes already reach
    // writeData.
    explicit SinkDevice(const ContentSink &sink) : m_sink(sink) { open(QIODevice::WriteOnly); }
    // Sequential: the bytes only go forward to the sink, with no seeking back.
    bool isSequential() const override { return true; }

protected:
    // Reading is refused with -1, QIODevice's error value; this device only passes data on.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // Each chunk goes to the sink at once and is reported as fully written; an exception from
        // the sink leaves through the PDF writer.
        m_sink(data, size);
        return size;
    }

private:
    // Held by reference: the sink must outlive the device, as in WritePdf, where both live for one
    // call.
    const ContentSink &m_sink;
};

} // namespace

QString ReportExtension(ReportFormat format)
{
    // Both Excel formats share ".xls"; a value outside the enum gets an empty string.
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
    // Only a trailing ".csv", in any case, is cut: "Day.CSV" gives "Day.pdf", "Day.txt" gives
    // "Day.txt.pdf".
    if (name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        name.chop(4);
    return name + ReportExtension(format);
}

void ReportProgress::tell(qint64 done, qint64 total) const
{
    // The count is told before the check, so the last count still arrives when the operator stops;
    // either callback may be empty.
    if (rowsDone)
        rowsDone(done, total);
    if (cancelled && cancelled())
        throw ReportCancelled();
}

void WritePdf(const HistoryReport &report, const ContentSink &sink, const ReportProgress &progress)
{
    SinkDevice device(sink);
    QPdfWriter writer(&device);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("Varnis2"));
    writer.setTitle(QStringLiteral("Report"));
    const qint64 total = report.Rows.size();
    // Telling 0 first lets a cancel stop the export before any page is drawn; after that, each
    // finished page tells its last row.
    progress.tell(0, total);
    RenderReport(writer, report, [&](qint64 rows) { progress.tell(rows, total); });
}

void WriteReport(ReportFormat format, const HistoryReport &report, const ContentSink &sink,
                 const ReportProgress &progress)
{
    // A format outside the five writes nothing and throws nothing.
    switch (format) {
    case ReportFormat::ExcelApp:
    case ReportFormat::Excel97:
        WriteXls(report, sink, progress);
        return;
    case ReportFormat::Pdf:
        WritePdf(report, sink, progress);
        return;
    case ReportFormat::Html:
        WriteHtml(report, sink, progress);
        return;
    case ReportFormat::Rtf:
        WriteRtf(report, sink, progress);
        return;
    }
}

QByteArray ReportBytes(ReportFormat format, const HistoryReport &report)
{
    QByteArray bytes;
    // No ReportProgress is passed, so nothing is told and nothing cancels; every piece is appended
    // in memory.
    WriteReport(format, report, [&bytes](const char *data, qsizetype size) { bytes.append(data, size); });
    return bytes;
}

QByteArray ReportPdf(const HistoryReport &report)
{
    return ReportBytes(ReportFormat::Pdf, report);
}

QByteArray ReportHtml(const HistoryReport &report)
{
    return ReportBytes(ReportFormat::Html, report);
}

QByteArray ReportRtf(const HistoryReport &report)
{
    return ReportBytes(ReportFormat::Rtf, report);
}

QByteArray ReportXls(const HistoryReport &report)
{
    return ReportBytes(ReportFormat::Excel97, report);
}

void WriteReportFile(ReportFormat format, const HistoryReport &report, const QString &path,
                     const ReportProgress &progress)
{
    // The sink WriteFileAtomically hands in is passed straight through, so each format streams
    // into the file.
    WriteFileAtomically(path, [&](const ContentSink &sink) { WriteReport(format, report, sink, progress); });
}

} // namespace varnis
