// What the report actions need of the desktop: the preview window, the print dialog, the e-mail dialog and
// opening a file in its program. Behind one interface so that tests print to a PDF file without a screen.
#pragma once

#include "report/writers/HistoryReport.h"
#include "report/writers/MailSettings.h"

#include <functional>
#include <memory>
#include <optional>

class QPrinter;
class QWidget;

namespace varnis
{

class ReportDevices
{
public:
    virtual ~ReportDevices() = default;
    // Shows the report's preview modally; its print button calls `print`.
    virtual void showPreview(QWidget *parent, const HistoryReport &report,
                             const std::function<void()> &print) = 0;
    // The printer chosen in the print dialog; null when the operator cancels.
    virtual std::unique_ptr<QPrinter> choosePrinter(QWidget *parent) = 0;
    // The e-mail dialog filled with `initial`; nullopt when cancelled.
    virtual std::optional<MailRequest> askMail(QWidget *parent, const MailRequest &initial) = 0;
    // Opens the file with the desktop's program for its type; false when none could be started.
    virtual bool openFile(const QString &path) = 0;
};

// The desktop's own: ReportPreview, QPrintDialog, MailDialog, QDesktopServices.
class QtReportDevices : public ReportDevices
{
public:
    void showPreview(QWidget *parent, const HistoryReport &report,
                     const std::function<void()> &print) override;
    std::unique_ptr<QPrinter> choosePrinter(QWidget *parent) override;
    std::optional<MailRequest> askMail(QWidget *parent, const MailRequest &initial) override;
    bool openFile(const QString &path) override;
};

} // namespace varnis
