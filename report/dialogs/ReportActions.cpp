// Each action ends in a message box (caption "Error.", Stop icon) when a file, the printer or the mail
// server fails; nothing of the history changes, and the instrument link is not touched.
#include "report/dialogs/ReportActions.h"

#include "core/Dialogs.h"
#include "core/IniFile.h"
#include "report/writers/MailAddress.h"
#include "report/writers/ReportErrors.h"
#include "report/writers/ReportLayout.h"
#include "ui/BackgroundWork.h"
#include "ui/WorkHold.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPrinter>
#include <QProgressDialog>

namespace varnis
{

namespace
{

// The starred flags of each export: progress is shown for all of them.
struct ExportTraits {
    QString caption;
    QString filter;
    bool promptOverwrite;
};

ExportTraits traitsOf(ReportFormat format)
{
    switch (format) {
    case ReportFormat::ExcelApp:
        return {QStringLiteral("Export to Excel"), QStringLiteral("Excel file (*.xls)"), false};
    case ReportFormat::Excel97:
        return {QStringLiteral("Export to Excel 97/2000/XP file"),
                QStringLiteral("Excel 97/2000/XP file (*.xls)"), true};
    case ReportFormat::Pdf:
        return {QStringLiteral("Export to PDF"), QStringLiteral("PDF file (*.pdf)"), false};
    case ReportFormat::Html:
        return {QStringLiteral("Export to HTML"), QStringLiteral("HTML file (*.html)"), true};
    case ReportFormat::Rtf:
        return {QStringLiteral("Export to RTF"), QStringLiteral("RTF file (*.rtf)"), true};
    }
    return {};
}

std::unique_ptr<QProgressDialog> progress(QWidget *window, const QString &text, bool cancellable)
{
    auto dialog = std::make_unique<QProgressDialog>(text, cancellable ? QStringLiteral("Cancel") : QString(),
                                                    0, 0, window);
    dialog->setWindowTitle(QStringLiteral("Report"));
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->show();
    return dialog;
}

} // namespace

ReportActions::ReportActions(Dialogs &dialogs, ReportDevices &devices, QString iniPath, QWidget *window)
    : m_dialogs(dialogs), m_devices(devices), m_iniPath(std::move(iniPath)), m_window(window)
{
}

void ReportActions::showError(const QString &text)
{
    m_dialogs.messageBox(text, QStringLiteral("Error."), MsgButtons::Ok, MsgIcon::Stop);
}

void ReportActions::preview(const HistoryReport &report)
{
    // Pages are painted as they come into view; the preview's print button prints as "Print" does.
    m_devices.showPreview(m_window, report, [this, &report] { print(report); });
}

bool ReportActions::print(const HistoryReport &report)
{
    const std::unique_ptr<QPrinter> printer = m_devices.choosePrinter(m_window);
    if (!printer)
        return false;
    try {
        RenderReport(*printer, report);
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

bool ReportActions::exportTo(ReportFormat format, const HistoryReport &report, const QString &historyFileName)
{
    const ExportTraits traits = traitsOf(format);
    const std::optional<QString> path =
        m_dialogs.saveFileName(traits.caption, ReportFileName(historyFileName, format), traits.filter,
                               ReportExtension(format).mid(1), traits.promptOverwrite);
    if (!path)
        return false;
    BackgroundWorkOptions options;
    options.title = QStringLiteral("Report");
    options.text = QStringLiteral("Exporting %1").arg(QFileInfo(*path).fileName());
    options.unit = QStringLiteral("rows");
    options.delayMs = m_progressDelayMs;
    options.cancellable = true;
    options.objectName = QStringLiteral("ReportProgress");
    bool cancelled = false;
    try {
        RunBackgroundWork(m_window, options, [&](WorkProgress &progress) {
            ReportProgress told;
            told.rowsDone = [&progress](qint64 done, qint64 total) { progress.report(done, total); };
            told.cancelled = [&progress] { return progress.cancelRequested(); };
            try {
                WriteReportFile(format, report, *path, told);
            } catch (const ReportCancelled &) {
                cancelled = true; // the save was abandoned: no file, the old one as it was
            }
        });
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(e.what()));
        return false;
    }
    // A Cancel that came after the last row leaves the whole file, which is then opened as any other.
    if (cancelled)
        return false;
    // Every export here opens its file afterwards; the spreadsheet export exists for just that.
    if (!m_devices.openFile(*path))
        showError(QStringLiteral("%1 was written, but no program could be started to open it.").arg(*path));
    return true;
}

std::optional<MailSent> ReportActions::sendEmail(const HistoryReport &report, const QString &historyFileName)
{
    IniFile ini(m_iniPath);
    MailRequest initial = LoadMailSettings(ini);
    initial.Text = m_unsentText;
    const std::optional<MailRequest> request = m_devices.askMail(m_window, initial);
    if (!request)
        return std::nullopt;
    // The text is not kept in the settings; a message that does not go keeps it for the next try.
    m_unsentText = request->Text;
    try {
        SaveMailSettings(ini, *request);
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(e.what())); // the settings are lost, the message can still go
    }

    MailMessage message;
    message.To = request->To;
    message.Subject = request->Subject;
    message.Text = request->Text;
    message.AttachmentName = QFileInfo(ReportFileName(historyFileName, request->Format)).fileName();
    try {
        message.Attachment = ReportBytes(request->Format, report);
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(e.what()));
        return std::nullopt;
    }

    MailJob job(request->Account, message);
    QString error;
    bool cancelled = false;
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &MailJob::finished, &loop, [&](const QString &e, bool byCancel) {
        error = e;
        cancelled = byCancel;
        finished = true;
        loop.quit();
    });
    // Addresses that would carry a command or a header of their own never reach the progress text or the
    // server; the recipients are named as they go to the server.
    const QString problem = MailAddressProblem(request->Account, message);
    if (!problem.isEmpty()) {
        showError(QStringLiteral("The e-mail could not be sent: ") + problem);
        return std::nullopt;
    }
    const QString recipients = AddressesText(ParseMailAddresses(request->To).Addresses);
    auto shown = progress(m_window, QStringLiteral("Sending the report to %1").arg(recipients), true);
    QObject::connect(shown.get(), &QProgressDialog::canceled, &job, &MailJob::cancel);
    // The windows wait for the sending; a close request meanwhile follows its end, after what it has to
    // tell, and the progress window's close box is its Cancel.
    const WorkHold hold(shown.get());
    job.start();
    loop.exec();
    shown.reset(); // gone before any message box, which would otherwise open behind or under it
    // The program quitting ends every event loop, this one too, before the send has ended: the job is
    // cancelled as it goes, and a message that may not have gone is never counted as sent.
    if (!finished)
        return std::nullopt;
    if (cancelled)
        return std::nullopt; // the operator's own choice: nothing to tell
    if (!error.isEmpty()) {
        showError(error);
        return std::nullopt;
    }
    m_unsentText.clear();
    return MailSent{recipients, QDateTime::currentDateTime()};
}

} // namespace varnis
