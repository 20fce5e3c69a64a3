// SMTP through libcurl: MIME body with the text and the attached report, TLS when the server offers it.
#include "history/report/MailSender.h"

#include <QDateTime>
#include <QMetaObject>

#include <curl/curl.h>

#include <mutex>

namespace varnis
{

namespace
{

// Runs curl_global_init once, from its constructor; curl_global_cleanup is never called, so the
// set-up lasts for the whole process.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// Both MailJob::start and SendMail call this. std::call_once lets only the first call run the
// lambda, and the function-local static inside it builds CurlGlobal exactly once.
void ensureCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { static CurlGlobal global; });
}

// Frees the handle with Free when the scope ends, both on return and on every throw from fail; a
// null pointer is left alone.
template <typename T, void (*Free)(T *)> struct Owned {
    T *ptr;
    ~Owned()
    {
        if (ptr)
            Free(ptr);
    }
};

void freeSlist(curl_slist *l)
{
    curl_slist_free_all(l);
}

// A header value in RFC 2047 form when it holds anything beyond printable ASCII.
QByteArray headerText(const QString &text)
{
    // Any character below space or above tilde, such as an accented letter or a tab, turns the
    // whole subject into one Base64 encoded-word of its UTF-8 bytes; plain ASCII goes out
    // unchanged as Latin-1.
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
    }
    return text.toLatin1();
}

// Trims and wraps in angle brackets, so " name@host " becomes "<name@host>"; the same bytes serve
// the SMTP envelope and the From and To headers.
QByteArray angleAddress(const QString &address)
{
    return "<" + address.trimmed().toUtf8() + ">";
}

// The libcurl transfer-info callback. The four byte counters are ignored; a non-zero return makes
// curl_easy_perform stop with CURLE_ABORTED_BY_CALLBACK.
int progress(void *cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic_bool *>(cancel)->load() ? 1 : 0;
}

} // namespace

void SendMail(const SmtpAccount &account, const MailMessage &message, const std::atomic_bool &cancel,
              int timeoutSeconds)
{
    ensureCurl();
    // Used only in error texts, for example "host:587".
    const QString server = account.Server.trimmed() + QLatin1Char(':') + QString::number(account.Port);
    const auto fail = [&](const QString &reason) {
        throw MailError(
            QStringLiteral("The e-mail could not be sent through %1: %2").arg(server, reason).toStdString());
    };
    // Checked before fail can be used, because fail names the server; hence its own wording.
    if (account.Server.trimmed().isEmpty())
        throw MailError("The e-mail could not be sent: no SMTP server is given.");
    if (message.To.trimmed().isEmpty())
        fail(QStringLiteral("no recipient address is given."));
    if (account.From.trimmed().isEmpty())
        fail(QStringLiteral("no sender address is given."));

    // Declared before the MIME, header and recipient holders, so it is destroyed after all of
    // them.
    Owned<CURL, curl_easy_cleanup> curl{curl_easy_init()};
    if (!curl.ptr)
        fail(QStringLiteral("the mail library could not be started."));
    CURL *c = curl.ptr;
    const QByteArray url =
        "smtp://" + account.Server.trimmed().toUtf8() + ':' + QByteArray::number(account.Port);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // CURLUSESSL_TRY upgrades with STARTTLS when the server offers it and otherwise goes on in
    // plain text; CURLUSESSL_NONE never asks.
    curl_easy_setopt(c, CURLOPT_USE_SSL,
                     account.UseTlsWhenOffered ? long(CURLUSESSL_TRY) : long(CURLUSESSL_NONE));
    const QByteArray user = account.User.toUtf8();
    const QByteArray password = account.Password.toUtf8();
    // Without a user name no login is attempted and the password is not passed to curl.
    if (!account.User.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    const QByteArray from = angleAddress(account.From);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    const QByteArray to = angleAddress(message.To);
    Owned<curl_slist, freeSlist> recipients{curl_slist_append(nullptr, to.constData())};
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.ptr);
    // The time-out bounds each wait (connecting, every server reply, a stalled upload), not the whole
    // send, so a large attachment on a slow line is not cut off while it is moving.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(timeoutSeconds));
    // Keeps libcurl from using signals for its time-outs, which is needed when it runs on a worker
    // thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Turns the progress callback on; without it the cancel flag would never be read.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic_bool *>(&cancel));
    // Zeroed so that an empty first byte shows curl wrote no detail, and curl_easy_strerror is
    // used instead.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

    Owned<curl_slist, freeSlist> headers{nullptr};
    const auto addHeader = [&](const QByteArray &h) {
        headers.ptr = curl_slist_append(headers.ptr, h.constData());
    };
    // With MIME data on an SMTP handle, CURLOPT_HTTPHEADER supplies the message's top-level
    // headers.
    addHeader("From: " + from);
    addHeader("To: " + to);
    addHeader("Subject: " + headerText(message.Subject));
    addHeader("Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.ptr);

    Owned<curl_mime, curl_mime_free> mime{curl_mime_init(c)};
    const QByteArray text = message.Text.toUtf8();
    curl_mimepart *part = curl_mime_addpart(mime.ptr);
    curl_mime_data(part, text.constData(), size_t(text.size()));
    curl_mime_type(part, "text/plain; charset=UTF-8");
    curl_mime_encoder(part, "quoted-printable");
    // Tested with isNull, not isEmpty: an attachment that is empty but set still goes out as a
    // zero-byte part.
    if (!message.Attachment.isNull()) {
        const QByteArray name = message.AttachmentName.toUtf8();
        part = curl_mime_addpart(mime.ptr);
        curl_mime_data(part, message.Attachment.constData(), size_t(message.Attachment.size()));
        curl_mime_filename(part, name.constData());
        curl_mime_type(part, "application/octet-stream");
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.ptr);

    const CURLcode result = curl_easy_perform(c);
    // Checked first, since otherwise a cancel would be reported as an ordinary failure below.
    if (result == CURLE_ABORTED_BY_CALLBACK)
        fail(QStringLiteral("sending was cancelled."));
    if (result != CURLE_OK) {
        QString reason = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result));
        if (result == CURLE_OPERATION_TIMEDOUT)
            reason = QStringLiteral("no answer within %1 s (%2)").arg(timeoutSeconds).arg(reason);
        fail(reason + QLatin1Char('.'));
    }
}

MailJob::MailJob(SmtpAccount account, MailMessage message, int timeoutSeconds, QObject *parent)
    : QObject(parent), m_account(std::move(account)), m_message(std::move(message)),
      m_timeoutSeconds(timeoutSeconds)
{
}

// Raising the flag makes the next progress callback abort the transfer, so join does not have to
// wait out a whole time-out.
MailJob::~MailJob()
{
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

void MailJob::start()
{
    // A finished worker stays joinable until joined, so each job sends at most once.
    if (m_running || m_worker.joinable())
        return;
    m_running = true;
    ensureCurl(); // libcurl's global set-up is not thread-safe: do it here, before the worker exists
    // The worker uses only the job's own copies of account and message plus the atomic flag; the
    // result comes back only as text.
    m_worker = std::thread([this] {
        QString error;
        try {
            SendMail(m_account, m_message, m_cancel, m_timeoutSeconds);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // Queued to the owner's thread; dropped when the job is gone (its destructor waits for us first).
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                // m_running is reset on the owner's thread, just before listeners receive
                // finished.
                m_running = false;
                emit finished(error);
            },
            Qt::QueuedConnection);
    });
}

} // namespace varnis
