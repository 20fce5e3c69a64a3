// The desktop's preview, print and e-mail dialogs, and its program for each file type.
#include "report/dialogs/MailDialog.h"
#include "report/dialogs/ReportDevices.h"
#include "report/dialogs/ReportPreview.h"

#include <QDesktopServices>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>

namespace varnis
{

void QtReportDevices::showPreview(QWidget *parent, const HistoryReport &report,
                                  const std::function<void()> &print)
{
    // The dialog lives on the stack and exec() blocks until it closes, so `report` and `print`
    // only have to outlive this call.
    ReportPreview dialog(report, print, parent);
    dialog.exec();
}

std::unique_ptr<QPrinter> QtReportDevices::choosePrinter(QWidget *parent)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), parent);
    // The dialog writes its choices into `printer`; on anything but Accepted the printer is
    // destroyed and null comes back, which print() takes as a cancel.
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

std::optional<MailRequest> QtReportDevices::askMail(QWidget *parent, const MailRequest &initial)
{
    MailDialog dialog(initial, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The request is read before the dialog is destroyed at the end of this scope.
    return dialog.request();
}

bool QtReportDevices::openFile(const QString &path)
{
    // False comes straight from openUrl when no program could be started.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace varnis
