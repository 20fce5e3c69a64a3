// The report by e-mail: one message with one attachment, sent by SMTP through libcurl's MIME API.
#pragma once

#include "report/writers/ReportErrors.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace varnis
{

// Where a test reaches its own server; never set by the programs, never stored, never shown.
struct SmtpTestRoute {
    QString CaFile; // certificates trusted in place of the system's
    int Port = 0;   // the loopback port connected to in place of the account's (whose rules still apply)
};

// Port 465 starts with an encrypted connection (implicit TLS, "smtps"); every other port speaks plain SMTP
// first and encrypts after STARTTLS.
inline constexpr int ImplicitTlsPort = 465;

struct SmtpAccount {
    QString Server;
    int Port = 25;
    QString User;     // empty: no login
    QString Password; // given per send, never stored by this layer
    QString From;     // the sender's address: "a@example.org" or "Name <a@example.org>"
    // Without a login: STARTTLS when the server offers it. A login always needs an encrypted connection,
    // whatever this says, so that the password never goes out in clear. Certificates are always verified.
    bool UseTlsWhenOffered = true;
    SmtpTestRoute TestRoute;
};

struct MailMessage {
    QString To; // one or more addresses separated by "," or ";" (see MailAddress.h)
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

// Why the addresses of the account and the message cannot be used, naming the one at fault ("the recipient
// is refused: ..."); empty when they can.
QString MailAddressProblem(const SmtpAccount &account, const MailMessage &message);

// Sends one message to every recipient (one RCPT each, all in To:); blocks until done. Addresses with a
// control character or that are no addresses are refused before connecting. Throws MailError naming the
// server and the reason in plain words (a recipient the server refuses by its address); nobody gets the
// message then. The send ends early with MailCancelled when `cancel` becomes true.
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
