// The desktop's preview, print and e-mail dialogs, and its program for each file type.
#include "report/dialogs/MailDialog.h"
#include "report/dialogs/ReportDevices.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QUrl>

namespace varnis
{

void QtReportDevices::showPreview(QWidget *parent, const std::function<void(QPrinter &)> &paint)
{
    QPrintPreviewDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Preview"));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter *printer) { paint(*printer); });
    // The page opens at its real size (100 %), not fitted into the window: chosen in the dialog's zoom box
    // where it has one, so that its fit buttons are released too.
    if (auto *zoom = dialog.findChild<QComboBox *>()) {
        const int full = zoom->findText(QStringLiteral("100%"));
        if (full >= 0) {
            zoom->setCurrentIndex(-1);
            zoom->setCurrentIndex(full);
        }
    }
    if (auto *view = dialog.findChild<QPrintPreviewWidget *>())
        view->setZoomFactor(1.0);
    dialog.exec();
}

std::unique_ptr<QPrinter> QtReportDevices::choosePrinter(QWidget *parent)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

std::optional<MailRequest> QtReportDevices::askMail(QWidget *parent, const MailRequest &initial)
{
    MailDialog dialog(initial, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.request();
}

bool QtReportDevices::openFile(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace varnis
