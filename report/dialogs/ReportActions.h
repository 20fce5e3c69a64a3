// The "&Report" menu's actions for the history window: preview, print, the five exports and e-mail.
// The window prepares the report (PrepareHistoryReport) from its table and passes it with HistoryFileName;
// nothing here touches the table, so its current row stays where it was.
#pragma once

#include "report/dialogs/ReportDevices.h"
#include "report/writers/HistoryReport.h"
#include "report/writers/ReportExports.h"

#include <QDateTime>
#include <QString>

#include <optional>

class QWidget;

namespace varnis
{

class Dialogs;

// A report that the mail server took: to whom (the addresses, separated by ", ") and when.
struct MailSent {
    QString To;
    QDateTime At;
};

class ReportActions
{
public:
    // `iniPath` is the program's INI, where the e-mail dialog's settings are kept; `window` owns the dialogs.
    ReportActions(Dialogs &dialogs, ReportDevices &devices, QString iniPath, QWidget *window = nullptr);

    void preview(const HistoryReport &report);
    // False when the print dialog was cancelled or printing failed (the failure is shown).
    bool print(const HistoryReport &report);
    // Proposes `historyFileName` with the format's extension, then writes the file on a worker thread behind
    // a progress window (rows done of all) whose Cancel leaves no file and the old one as it was; false when
    // cancelled or failed (shown).
    bool exportTo(ReportFormat format, const HistoryReport &report, const QString &historyFileName);
    // Asks for the message and the account, then sends on a worker thread behind a progress dialog
    // that can cancel; nothing when cancelled, also by the program's end (nothing shown), or failed (shown).
    // The text of a message that did not go is offered again at the next sending of the run.
    std::optional<MailSent> sendEmail(const HistoryReport &report, const QString &historyFileName);

    // How long work runs before its progress window appears (the history window's own delay for files).
    void setProgressDelayMs(int ms) { m_progressDelayMs = ms; }

private:
    void showError(const QString &text);

    Dialogs &m_dialogs;
    ReportDevices &m_devices;
    QString m_iniPath;
    QWidget *m_window;
    QString m_unsentText; // the e-mail text of a sending that did not go, offered again
    int m_progressDelayMs = 500;
};

} // namespace varnis
