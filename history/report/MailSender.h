// The report by e-mail: one message with one attachment, sent by SMTP through libcurl's MIME API.
#pragma once

#include "history/report/ReportErrors.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace varnis
{

struct SmtpAccount {
    QString Server;
    int Port = 25;
    QString User;     // empty: no login
    QString Password; // given per send, never stored by this layer
    QString From;     // the sender's address
    // Without a login: STARTTLS when the server offers it. A login always needs an encrypted connection,
    // whatever this says, so that the password never goes out in clear. Certificates are always verified.
    bool UseTlsWhenOffered = true;
};

struct MailMessage {
    QString To;
    QString Subject;
    QString Text;
    QString AttachmentName; // file name only
    QByteArray Attachment;
};

inline constexpr int MailTimeoutSeconds = 60;

// The send was ended by the operator, not by a fault.
struct MailCancelled : MailError {
    using MailError::MailError;
};

// Sends one message; blocks until done. Throws MailError naming the server and the reason in plain words.
// The send ends early with MailCancelled when `cancel` becomes true.
void SendMail(const SmtpAccount &account, const MailMessage &message, const std::atomic_bool &cancel,
              int timeoutSeconds = MailTimeoutSeconds);

// One send on a worker thread, so the window that started it keeps handling events. `finished` arrives on
// the thread that owns this object, with an empty text on success, else the error's text; `cancelled`
// tells a send ended by cancel() from a failure.
class MailJob : public QObject
{
    Q_OBJECT
public:
    MailJob(SmtpAccount account, MailMessage message, int timeoutSeconds = MailTimeoutSeconds,
            QObject *parent = nullptr);
    ~MailJob() override; // cancels and waits for the worker

    void start();
    void cancel() { m_cancel = true; }
    bool isRunning() const { return m_running; }

signals:
    void finished(const QString &error, bool cancelled);

private:
    SmtpAccount m_account;
    MailMessage m_message;
    int m_timeoutSeconds;
    std::atomic_bool m_cancel{false};
    bool m_running = false;
    std::thread m_worker;
};

} // namespace varnis
