// SMTP through libcurl: MIME body with the text and the attached report; a login only over TLS.
#include "report/writers/MailSender.h"

#include "report/writers/MailAddress.h"

#include <QDateTime>
#include <QMetaObject>
#include <QUuid>

#include <curl/curl.h>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

namespace varnis
{

namespace
{

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void ensureCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { static CurlGlobal global; });
}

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

// Header lines are kept within 78 characters (RFC 5322) and each encoded word within 75 (RFC 2047).
constexpr int HeaderLineLimit = 78;
constexpr int EncodedWordLimit = 75;

bool isPlainHeaderText(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    // A plain text that looks like an encoded word would be decoded by the reader.
    return !text.contains(QLatin1String("=?"));
}

// Printable ASCII folded before blanks; empty when some piece does not fit on a line of its own.
QByteArray foldedAtBlanks(const QByteArray &name, const QString &text)
{
    const QByteArray ascii = text.toLatin1();
    QByteArray out = name + ": ";
    qsizetype lineLength = out.size();
    qsizetype pos = 0;
    while (pos < ascii.size()) {
        // The next piece runs up to the blank before the next word (a piece after the first begins with
        // its blank, which stays when the reader unfolds the line).
        qsizetype end = pos;
        while (end < ascii.size() && ascii[end] == ' ')
            ++end;
        while (end < ascii.size() && ascii[end] != ' ')
            ++end;
        const QByteArray piece = ascii.mid(pos, end - pos);
        if (lineLength + piece.size() > HeaderLineLimit) {
            if (pos == 0 || piece.size() > HeaderLineLimit || !piece.startsWith(' '))
                return {};
            out += "\r\n";
            lineLength = 0;
        }
        out += piece;
        lineLength += piece.size();
        pos = end;
    }
    return out;
}

// "=?UTF-8?B?...?=" words of whole characters, one per line, each line within the limit.
QByteArray encodedWords(const QByteArray &name, const QString &text)
{
    static const QByteArray prefix = "=?UTF-8?B?";
    static const QByteArray suffix = "?=";
    const auto maxBytes = [](qsizetype room) {
        const qsizetype chars = std::min<qsizetype>(room, EncodedWordLimit) - prefix.size() - suffix.size();
        return chars / 4 * 3; // base64: 4 characters per 3 bytes
    };
    QByteArray out = name + ": ";
    qsizetype limit = maxBytes(HeaderLineLimit - out.size());
    QByteArray word;
    const auto flush = [&] {
        out += prefix + word.toBase64() + suffix;
        word.clear();
    };
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray character = text.mid(i, n).toUtf8();
        if (!word.isEmpty() && word.size() + character.size() > limit) {
            flush();
            out += "\r\n ";
            limit = maxBytes(HeaderLineLimit - 1);
        }
        word += character;
        i += n;
    }
    if (!word.isEmpty())
        flush();
    return out;
}

// Encoded words of whole characters, each within the limit on its own line.
QList<QByteArray> encodedWordList(const QString &text)
{
    constexpr qsizetype maxBytes = (EncodedWordLimit - 12) / 4 * 3; // "=?UTF-8?B?" and "?=" around base64
    QList<QByteArray> words;
    QByteArray word;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray character = text.mid(i, n).toUtf8();
        if (!word.isEmpty() && word.size() + character.size() > maxBytes) {
            words << "=?UTF-8?B?" + word.toBase64() + "?=";
            word.clear();
        }
        word += character;
        i += n;
    }
    if (!word.isEmpty())
        words << "=?UTF-8?B?" + word.toBase64() + "?=";
    return words;
}

// Pieces joined by blanks, folded before a piece that would pass the line's limit.
QByteArray foldedPieces(const QByteArray &name, const QList<QByteArray> &pieces)
{
    QByteArray out = name + ':';
    qsizetype lineLength = out.size();
    for (const QByteArray &piece : pieces) {
        if (lineLength + 1 + piece.size() > HeaderLineLimit && lineLength > name.size() + 1) {
            out += "\r\n";
            lineLength = 0;
        }
        out += ' ' + piece;
        lineLength += 1 + piece.size();
    }
    return out;
}

// "From" or "To": each address with its display name, quoted or as encoded words.
QByteArray addressHeader(const QByteArray &name, const QList<MailAddress> &addresses)
{
    QList<QByteArray> pieces;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const MailAddress &a = addresses[i];
        if (a.Name.isEmpty()) {
            pieces << a.Address;
        } else {
            if (isPlainHeaderText(a.Name)) {
                QByteArray quoted = a.Name.toLatin1();
                quoted.replace('\\', "\\\\").replace('"', "\\\"");
                pieces << '"' + quoted + '"';
            } else {
                pieces << encodedWordList(a.Name);
            }
            pieces << '<' + a.Address + '>';
        }
        if (i + 1 < addresses.size())
            pieces.last() += ',';
    }
    return foldedPieces(name, pieces);
}

// The attachment's name. Plain ASCII goes as it is; a name beyond ASCII goes in its RFC 2231 form (UTF-8,
// percent-encoded, continued over lines), with an ASCII stand-in as the content type's "name" for readers
// that know no RFC 2231 (as "filename" beside "filename*", strict readers take it for a duplicate).
QList<QByteArray> attachmentHeaders(const QString &fileName)
{
    QByteArray fallback;
    bool ascii = true;
    for (QChar c : fileName) {
        const char16_t u = c.unicode();
        if (u == '"' || u == '\\') {
            fallback += '\\';
            fallback += char(u);
        } else if (u >= 0x20 && u < 0x7F) {
            fallback += char(u);
        } else {
            fallback += '_';
            ascii = false;
        }
    }
    const QByteArray quoted = '"' + fallback + '"';
    if (ascii)
        return {"Content-Type: application/octet-stream",
                foldedPieces("Content-Disposition", {"attachment;", "filename=" + quoted})};
    static const QByteArray plain = "!#$&+-.^_`|~";
    // Pieces of whole characters: readers decode each piece on its own.
    QList<QByteArray> parts{QByteArray()};
    for (qsizetype i = 0; i < fileName.size();) {
        const qsizetype n = fileName[i].isHighSurrogate() && i + 1 < fileName.size() ? 2 : 1;
        QByteArray encoded;
        for (const char byte : fileName.mid(i, n).toUtf8()) {
            const uchar b = uchar(byte);
            const bool bare = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                              plain.contains(char(b));
            encoded += bare ? QByteArray(1, char(b)) : '%' + QByteArray(1, char(b)).toHex().toUpper();
        }
        if (parts.last().size() + encoded.size() > 48)
            parts << QByteArray();
        parts.last() += encoded;
        i += n;
    }
    QList<QByteArray> pieces{"attachment;"};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray key =
            parts.size() == 1 ? QByteArray("filename*=") : "filename*" + QByteArray::number(i) + "*=";
        pieces << key + (i == 0 ? "UTF-8''" : "") + parts[i] + (i + 1 < parts.size() ? ";" : "");
    }
    return {foldedPieces("Content-Type", {"application/octet-stream;", "name=" + quoted}),
            foldedPieces("Content-Disposition", pieces)};
}

// A whole header, folded into lines as mail servers and readers expect.
QByteArray headerLine(const QByteArray &name, const QString &text)
{
    if (isPlainHeaderText(text)) {
        const QByteArray folded = foldedAtBlanks(name, text);
        if (!folded.isEmpty())
            return folded;
    }
    return encodedWords(name, text);
}

// Every line break as CR LF: the quoted-printable encoder sends a bare LF as "=0A", not as a line break.
QByteArray bodyText(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t.toUtf8();
}

// The reason of a failed send in the operator's words; libcurl's own text only where it says more.
// `tlsPending`: on port 465, the encrypted connection was not made.
QString plainReason(CURLcode result, const QString &curlText, bool login, bool tlsPending, int timeoutSeconds)
{
    if (tlsPending && result == CURLE_OPERATION_TIMEDOUT)
        return QStringLiteral("no answer within %1 s to the encrypted connection (TLS) that port %2 starts "
                              "with.")
            .arg(timeoutSeconds)
            .arg(ImplicitTlsPort);
    if (tlsPending && result == CURLE_SSL_CONNECT_ERROR)
        return QStringLiteral("the encrypted connection (TLS) that port %1 starts with could not be set up "
                              "(%2).")
            .arg(ImplicitTlsPort)
            .arg(curlText);
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("the server name could not be found.");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("no connection could be made (nothing answers at that address and port).");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("no answer within %1 s.").arg(timeoutSeconds);
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return QStringLiteral("the server closed the connection before the message was sent.");
    case CURLE_SEND_ERROR:
        // libcurl reports the server's refusal of the sender, a recipient or the message this way too.
        if (curlText.contains(QLatin1String(" failed: ")))
            return QStringLiteral("the server refused the message (%1).").arg(curlText);
        return QStringLiteral("the server closed the connection before the message was sent.");
    case CURLE_USE_SSL_FAILED:
        return login ? QStringLiteral("the server offers no encrypted connection (STARTTLS), and the user "
                                      "name and password are sent only over an encrypted one.")
                     : QStringLiteral("the server refused the encrypted connection (STARTTLS).");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("the server's certificate could not be verified (%1).").arg(curlText);
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("the encrypted connection could not be set up (%1).").arg(curlText);
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("the server refused the user name or password.");
    default:
        return curlText + QLatin1Char('.');
    }
}

// What the server answered, read from libcurl's record of the exchange: the recipient it refused and its
// reply, its refusal of the sender or of the message in its own words, and whether the message's end was
// answered at all.
struct Exchange {
    enum class Stage { Other, Mail, Rcpt, Data, Message };
    Stage stage = Stage::Other; // what the reply being read answers
    QByteArray pending;         // the address of the last RCPT sent, until its reply
    QByteArray reply;           // the reply being read, its lines joined
    QByteArray refused;         // the first recipient refused, and the server's reply
    QByteArray refusedReply;
    QByteArray messageRefusal; // the server's reply refusing the sender or the message
    bool answered = false;     // the server said anything at all (on port 465: the TLS connection was made)
    bool messageAnswered = false; // the server answered the end of the message
};

void replyRead(Exchange &e)
{
    const char code = e.reply.isEmpty() ? '0' : e.reply[0];
    const bool refusal = code == '4' || code == '5';
    switch (e.stage) {
    case Exchange::Stage::Rcpt:
        if (refusal && e.refused.isEmpty()) {
            e.refused = e.pending;
            e.refusedReply = e.reply;
        }
        break;
    case Exchange::Stage::Mail:
    case Exchange::Stage::Data:
        if (refusal && e.messageRefusal.isEmpty())
            e.messageRefusal = e.reply;
        if (e.stage == Exchange::Stage::Data && code == '3') {
            e.stage = Exchange::Stage::Message; // the next reply answers the message's end
            return;
        }
        break;
    case Exchange::Stage::Message:
        e.messageAnswered = true;
        if (refusal && e.messageRefusal.isEmpty())
            e.messageRefusal = e.reply;
        break;
    case Exchange::Stage::Other:
        break;
    }
    e.stage = Exchange::Stage::Other;
}

int watchExchange(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN)
        return 0; // the message itself and the library's notes
    auto *e = static_cast<Exchange *>(user);
    const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
    if (type == CURLINFO_HEADER_OUT) {
        e->pending.clear();
        e->reply.clear();
        e->stage = Exchange::Stage::Other;
        if (line.startsWith("MAIL FROM:")) {
            e->stage = Exchange::Stage::Mail;
        } else if (line.startsWith("RCPT TO:<")) {
            e->stage = Exchange::Stage::Rcpt;
            e->pending = line.mid(9, line.indexOf('>') - 9);
        } else if (line == "DATA") {
            e->stage = Exchange::Stage::Data;
        }
        return 0;
    }
    e->answered = true;
    if (line.size() < 3)
        return 0;
    // A reply of several lines ("552-..." up to "552 ...") is told as one: its code, then every line's text.
    e->reply += e->reply.isEmpty() ? line : ' ' + line.mid(4).trimmed();
    if (line.size() == 3 || line[3] == ' ') {
        replyRead(*e);
        e->reply.clear();
    }
    return 0;
}

bool isHostName(const QString &server)
{
    for (QChar c : server) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || QStringLiteral("/?#@\\").contains(c))
            return false;
    }
    return !server.isEmpty();
}

// Cancel, and the one wait for the answer to the message's end. libcurl would wait once for that answer
// and once more for the answer to its QUIT on the same silent connection; instead, once the time-out has
// passed since the whole message went, the connection is shut, so nothing more is sent or awaited.
struct Watch {
    const std::atomic_bool *cancel = nullptr;
    const Exchange *exchange = nullptr;
    std::chrono::seconds timeout{MailTimeoutSeconds};
    curl_socket_t socket = CURL_SOCKET_BAD;
    std::optional<std::chrono::steady_clock::time_point> messageSent;
    bool stalled = false; // the message went whole and no answer came within the time-out
};

int progress(void *user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *w = static_cast<Watch *>(user);
    if (w->cancel->load() || w->stalled)
        return 1;
    const auto now = std::chrono::steady_clock::now();
    if (!w->messageSent && w->exchange->stage == Exchange::Stage::Message && ultotal > 0 && ulnow >= ultotal)
        w->messageSent = now;
    // Also in a wait that follows libcurl's own time-out of the same answer (its QUIT).
    if (w->messageSent && !w->exchange->messageAnswered && now - *w->messageSent >= w->timeout) {
        w->stalled = true;
        if (w->socket != CURL_SOCKET_BAD)
            ::shutdown(w->socket, SHUT_RDWR);
        return 1;
    }
    return 0;
}

int keepSocket(void *user, curl_socket_t socket, curlsocktype)
{
    static_cast<Watch *>(user)->socket = socket;
    return CURL_SOCKOPT_OK;
}

// The text part in quoted-printable, encoded here: with libcurl's own encoder the message's size is unknown
// until it is sent, and without a size MAIL FROM cannot announce it (SIZE=), so a server's size limit would
// only be met after the whole upload. `text` has CR LF line breaks.
QByteArray quotedPrintable(const QByteArray &text)
{
    constexpr qsizetype MaxLine = 76; // with the "=" of a soft line break
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf("\r\n", start);
        const bool lastLine = end < 0;
        if (lastLine)
            end = text.size();
        qsizetype column = 0;
        for (qsizetype i = start; i < end; ++i) {
            const uchar b = uchar(text[i]);
            // A blank at a line's end is encoded, since transports may strip it.
            const bool literal =
                (b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && i + 1 < end);
            const qsizetype width = literal ? 1 : 3;
            if (column + width > MaxLine - 1) {
                out += "=\r\n";
                column = 0;
            }
            if (literal) {
                out += char(b);
            } else {
                out += '=';
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            column += width;
        }
        if (lastLine)
            break;
        out += "\r\n";
        start = end + 2;
    }
    return out;
}

} // namespace

QString MailAddressProblem(const SmtpAccount &account, const MailMessage &message)
{
    const MailAddressList recipients = ParseMailAddresses(message.To);
    if (!recipients.Error.isEmpty())
        return QStringLiteral("the recipient is refused: ") + recipients.Error;
    if (recipients.Addresses.isEmpty())
        return QStringLiteral("no recipient address is given.");
    const MailAddressList senders = ParseMailAddresses(account.From);
    if (!senders.Error.isEmpty())
        return QStringLiteral("the sender is refused: ") + senders.Error;
    if (senders.Addresses.isEmpty())
        return QStringLiteral("no sender address is given.");
    if (senders.Addresses.size() > 1)
        return QStringLiteral("the sender is refused: give one sender address, not %1.")
            .arg(senders.Addresses.size());
    return QString();
}

void SendMail(const SmtpAccount &account, const MailMessage &message, const std::atomic_bool &cancel,
              int timeoutSeconds)
{
    ensureCurl();
    const QString server = account.Server.trimmed() + QLatin1Char(':') + QString::number(account.Port);
    const auto fail = [&](const QString &reason) {
        throw MailError(
            QStringLiteral("The e-mail could not be sent through %1: %2").arg(server, reason).toStdString());
    };
    if (account.Server.trimmed().isEmpty())
        throw MailError("The e-mail could not be sent: no SMTP server is given.");
    if (!isHostName(account.Server.trimmed()))
        throw MailError("The e-mail could not be sent: the SMTP server's name holds a blank, a line break or "
                        "another control character, or one of / ? # @ \\.");
    const QString problem = MailAddressProblem(account, message);
    if (!problem.isEmpty())
        fail(problem);
    const MailAddressList recipients = ParseMailAddresses(message.To);
    const MailAddressList senders = ParseMailAddresses(account.From);
    const MailAddress &sender = senders.Addresses.front();

    // Outlive the handle: its clean-up may still report on the connection.
    Exchange exchange;
    Watch watch;
    Owned<CURL, curl_easy_cleanup> curl{curl_easy_init()};
    if (!curl.ptr)
        fail(QStringLiteral("the mail library could not be started."));
    CURL *c = curl.ptr;
    const bool implicitTls = account.Port == ImplicitTlsPort;
    const QByteArray host = account.Server.trimmed().toUtf8();
    const QByteArray url =
        (implicitTls ? "smtps://" : "smtp://") + host + ':' + QByteArray::number(account.Port);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // A login goes only over an encrypted connection: a server that offers no STARTTLS, or a connection
    // where the offer was stripped, ends the send before the user name or password is sent.
    const bool login = !account.User.isEmpty() || !account.Password.isEmpty();
    const long useSsl = login || implicitTls        ? long(CURLUSESSL_ALL)
                        : account.UseTlsWhenOffered ? long(CURLUSESSL_TRY)
                                                    : long(CURLUSESSL_NONE);
    curl_easy_setopt(c, CURLOPT_USE_SSL, useSsl);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = account.TestRoute.CaFile.toUtf8();
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    Owned<curl_slist, freeSlist> route{nullptr};
    if (account.TestRoute.Port > 0) {
        const QByteArray to = host + ':' + QByteArray::number(account.Port) + ':' + host + ':' +
                              QByteArray::number(account.TestRoute.Port);
        route.ptr = curl_slist_append(nullptr, to.constData());
        curl_easy_setopt(c, CURLOPT_CONNECT_TO, route.ptr);
    }
    const QByteArray user = account.User.toUtf8();
    const QByteArray password = account.Password.toUtf8();
    if (login) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    const QByteArray from = '<' + sender.Address + '>';
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    Owned<curl_slist, freeSlist> rcpt{nullptr};
    for (const MailAddress &a : recipients.Addresses)
        rcpt.ptr = curl_slist_append(rcpt.ptr, ('<' + a.Address + '>').constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.ptr);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, watchExchange);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &exchange);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    // The time-out bounds each wait (connecting, every server reply, a stalled upload), not the whole
    // send, so a large attachment on a slow line is not cut off while it is moving.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    watch.cancel = &cancel;
    watch.exchange = &exchange;
    watch.timeout = std::chrono::seconds(timeoutSeconds);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &watch);
    curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, keepSocket);
    curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, &watch);
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

    Owned<curl_slist, freeSlist> headers{nullptr};
    const auto addHeader = [&](const QByteArray &h) {
        headers.ptr = curl_slist_append(headers.ptr, h.constData());
    };
    addHeader(addressHeader("From", senders.Addresses));
    addHeader(addressHeader("To", recipients.Addresses));
    addHeader(headerLine("Subject", message.Subject));
    addHeader("Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    const QByteArray senderDomain = sender.Address.mid(sender.Address.lastIndexOf('@') + 1);
    addHeader("Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' +
              senderDomain + '>');
    // libcurl writes its own content type with the boundary appended ("; boundary=" and 40 characters),
    // 80 characters on one line; given here, the type ends with a fold, so the boundary goes on a line of
    // its own.
    addHeader("Content-Type: multipart/mixed\r\n ");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.ptr);

    Owned<curl_mime, curl_mime_free> mime{curl_mime_init(c)};
    const QByteArray text = bodyText(message.Text);
    curl_mimepart *part = curl_mime_addpart(mime.ptr);
    const QByteArray encodedText = quotedPrintable(text);
    curl_mime_data(part, encodedText.constData(), size_t(encodedText.size()));
    curl_mime_type(part, "text/plain; charset=UTF-8");
    curl_mime_headers(part, curl_slist_append(nullptr, "Content-Transfer-Encoding: quoted-printable"), 1);
    if (!message.Attachment.isNull()) {
        part = curl_mime_addpart(mime.ptr);
        curl_mime_data(part, message.Attachment.constData(), size_t(message.Attachment.size()));
        // The name goes in headers of our own: libcurl would write it as raw UTF-8.
        curl_slist *partHeaders = nullptr;
        for (const QByteArray &h : attachmentHeaders(message.AttachmentName))
            partHeaders = curl_slist_append(partHeaders, h.constData());
        curl_mime_headers(part, partHeaders, 1);
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.ptr);

    const CURLcode result = curl_easy_perform(c);
    // The whole message went and its answer never came: the server may have stored it, so a second send
    // could deliver it twice.
    const auto mayHaveGone = [&](const QString &what) {
        throw MailError(
            QStringLiteral("The e-mail may have been delivered through %1: the whole message went "
                           "to the server, but %2. Check with the recipients that it arrived "
                           "before sending it again.")
                .arg(server, what)
                .toStdString());
    };
    if (watch.stalled)
        mayHaveGone(QStringLiteral("no answer came within %1 s").arg(timeoutSeconds));
    if (result != CURLE_OK && !cancel && watch.messageSent && !exchange.messageAnswered &&
        (result == CURLE_RECV_ERROR || result == CURLE_GOT_NOTHING || result == CURLE_SEND_ERROR))
        mayHaveGone(QStringLiteral("the connection ended before its answer"));
    if (result == CURLE_ABORTED_BY_CALLBACK || (result != CURLE_OK && cancel))
        throw MailCancelled(
            QStringLiteral("Sending the e-mail through %1 was cancelled.").arg(server).toStdString());
    if (result != CURLE_OK) {
        if (!exchange.refused.isEmpty())
            fail(QStringLiteral("the server refused the recipient %1 (%2); the message went to nobody.")
                     .arg(QString::fromLatin1(exchange.refused), QString::fromUtf8(exchange.refusedReply)));
        if (!exchange.messageRefusal.isEmpty())
            fail(QStringLiteral("the server refused the message (%1).")
                     .arg(QString::fromUtf8(exchange.messageRefusal)));
        const QString curlText = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result));
        fail(plainReason(result, curlText, login, implicitTls && !exchange.answered, timeoutSeconds));
    }
}

MailJob::MailJob(SmtpAccount account, MailMessage message, int timeoutSeconds, QObject *parent)
    : QObject(parent), m_account(std::move(account)), m_message(std::move(message)),
      m_timeoutSeconds(timeoutSeconds)
{
}

MailJob::~MailJob()
{
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

void MailJob::start()
{
    if (m_running || m_worker.joinable())
        return;
    m_running = true;
    ensureCurl(); // libcurl's global set-up is not thread-safe: do it here, before the worker exists
    m_worker = std::thread([this] {
        QString error;
        bool cancelled = false;
        try {
            SendMail(m_account, m_message, m_cancel, m_timeoutSeconds);
        } catch (const MailCancelled &e) {
            error = QString::fromUtf8(e.what());
            cancelled = true;
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // Queued to the owner's thread; dropped when the job is gone (its destructor waits for us first).
        QMetaObject::invokeMethod(
            this,
            [this, error, cancelled] {
                m_running = false;
                emit finished(error, cancelled);
            },
            Qt::QueuedConnection);
    });
}

} // namespace varnis
