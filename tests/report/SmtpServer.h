// SMTP servers on loopback for the e-mail tests: a real one (aiosmtpd keeping every message as received, or
// refusing or stalling as told), a silent one that accepts connections and never answers, and one that drops
// every connection.
#pragma once

#include "PrintQString.h"
#include "ReportFixture.h"
#include "support/ChildProcess.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace varnis::test
{

// A loopback port held bound and never listened on, for as long as this object lives: a connection to it is
// refused, and no other socket of this machine can take it meanwhile.
class RefusingPort
{
public:
    RefusingPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~RefusingPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;
    int port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
};

// A real SMTP server (aiosmtpd) that keeps each message as the bytes it received and logs the STARTTLS and
// AUTH commands that reach it.
enum class SmtpSecurity {
    Plain,      // no STARTTLS, and no AUTH offered (aiosmtpd's default without TLS)
    ClearLogin, // no STARTTLS, AUTH offered and accepted in clear, as a careless or hostile server does
    StartTls,   // STARTTLS with a self-signed certificate that no client trusts, AUTH after it
    NoSuchUser, // refuses every recipient whose address begins with "nobody"
    // A certificate of the test CA (caFile()), AUTH required and checked against "station" / "S3cret-Pa55":
    TrustedPlain, // STARTTLS, AUTH PLAIN only
    TrustedLogin, // STARTTLS, AUTH LOGIN only
    ImplicitTls,  // TLS from the first byte (as on port 465), AUTH PLAIN and LOGIN
    SizeLimit,    // takes messages of at most MailboxServer::SizeLimit bytes (announced as "SIZE" in EHLO)
    Policy,       // refuses every message once it has taken it whole (554, a policy on attachments)
    Stall,        // takes the whole message and then never answers (nor anything after it)
    HangUp,       // takes the whole message and then closes the connection without an answer
};

class MailboxServer
{
public:
    explicit MailboxServer(SmtpSecurity security = SmtpSecurity::Plain)
    {
        QDir().mkpath(mailDir());
        writeText(m_dir.filePath(QStringLiteral("cert.pem")), Certificate);
        writeText(m_dir.filePath(QStringLiteral("key.pem")), PrivateKey);
        writeText(caFile(), TestCa);
        writeText(m_dir.filePath(QStringLiteral("trusted-cert.pem")), TrustedCertificate);
        writeText(m_dir.filePath(QStringLiteral("trusted-key.pem")), TrustedKey);
        const char *mode = security == SmtpSecurity::ClearLogin     ? "clear-login"
                           : security == SmtpSecurity::StartTls     ? "starttls"
                           : security == SmtpSecurity::NoSuchUser   ? "no-such-user"
                           : security == SmtpSecurity::TrustedPlain ? "trusted-plain"
                           : security == SmtpSecurity::TrustedLogin ? "trusted-login"
                           : security == SmtpSecurity::ImplicitTls  ? "implicit-tls"
                           : security == SmtpSecurity::SizeLimit    ? "size-limit"
                           : security == SmtpSecurity::Policy       ? "policy"
                           : security == SmtpSecurity::Stall        ? "stall"
                           : security == SmtpSecurity::HangUp       ? "hang-up"
                                                                    : "plain";
        // The server listens on a port the system gives it and writes its number on its first line: no
        // other test can take that port between a choice and the bind.
        m_process = std::make_unique<ChildProcess>(
            QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral("-c"), QString::fromUtf8(Script), m_dir.path(),
                        QString::fromLatin1(mode), QString::number(SizeLimit)},
            QProcessEnvironment::systemEnvironment(), ChildProcess::Output::ReadOutputOnly);
        // Bounded only so that a server that cannot start fails the test instead of hanging it.
        QByteArray line;
        if (m_process->readLine(line, 600000))
            m_port = line.trimmed().toInt();
        m_ready = m_port > 0;
    }
    ~MailboxServer() { m_process->terminate(5000); }
    static constexpr int SizeLimit = 60000; // bytes, in the SizeLimit mode

    bool ready() const { return m_ready; }
    int port() const { return m_port; }
    // Paths of the messages received so far, each the exact bytes of its DATA.
    QStringList messages() const
    {
        QDir fresh(mailDir());
        QStringList paths;
        for (const QString &name : fresh.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name))
            paths << fresh.filePath(name);
        return paths;
    }
    // The test CA that signed the certificate of the Trusted* and ImplicitTls servers.
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    // "STARTTLS", "AUTH <mechanism>", "LOGIN <user> <password> ok|refused", "MAIL <its argument>",
    // "RCPT <address>", "COMMAND DATA" (the client asks to send the message), "DATA tls|plain" (the message
    // came whole, over an encrypted connection or not) and "QUIT", in the order they arrived. The Stall
    // server logs what comes after the message as "AFTER <line>", and "CLOSED" when the client closes.
    QStringList commands() const
    {
        QFile log(m_dir.filePath(QStringLiteral("commands.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    static void writeText(const QString &path, const char *text)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
    }
    QString mailDir() const { return m_dir.filePath(QStringLiteral("mail")); }

    static constexpr const char *Script = R"PY(
import asyncio, os, signal, ssl, sys
from aiosmtpd.smtp import SMTP, AuthResult
folder, mode = sys.argv[1], sys.argv[2]
log = open(os.path.join(folder, 'commands.log'), 'a', buffering=1)

class Recording(SMTP):
    async def smtp_STARTTLS(self, arg):
        log.write('STARTTLS\n')
        await super().smtp_STARTTLS(arg)
    async def smtp_AUTH(self, arg):
        log.write('AUTH ' + arg.split(' ')[0] + '\n')
        await super().smtp_AUTH(arg)
    async def smtp_MAIL(self, arg):
        log.write('MAIL ' + arg + '\n')
        await super().smtp_MAIL(arg)
    async def smtp_DATA(self, arg):
        log.write('COMMAND DATA\n')
        await super().smtp_DATA(arg)
    async def smtp_QUIT(self, arg):
        log.write('QUIT\n')
        await super().smtp_QUIT(arg)

class Keep:
    count = 0
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        log.write('RCPT ' + address + '\n')
        if mode == 'no-such-user' and address.startswith('nobody'):
            return '550 5.1.1 No such user'
        envelope.rcpt_tos.append(address)
        return '250 OK'
    async def handle_DATA(self, server, session, envelope):
        tls = server.transport.get_extra_info('ssl_object') is not None
        log.write('DATA ' + ('tls' if tls else 'plain') + '\n')
        Keep.count += 1
        path = os.path.join(folder, 'mail', '%04d.eml' % Keep.count)
        with open(path + '.part', 'wb') as f:
            f.write(envelope.original_content)
        os.rename(path + '.part', path)
        if mode == 'policy':
            return '554 5.7.1 attachments of type .xls are not allowed'
        if mode == 'hang-up':
            server.transport.close()
            return None
        if mode == 'stall':
            # No answer, ever; whatever the client sends after the message is logged, and so is its close.
            # (aiosmtpd cancels this handler when the connection ends.)
            try:
                while True:
                    line = await server._reader.readline()
                    if not line:
                        break
                    log.write('AFTER ' + line.decode('latin-1').strip() + '\n')
                await asyncio.Event().wait()
            finally:
                log.write('CLOSED\n')
        return '250 Message accepted'

def accept(server, session, envelope, mechanism, auth_data):
    return AuthResult(success=True)

def check(server, session, envelope, mechanism, auth_data):
    ok = auth_data.login == b'station' and auth_data.password == b'S3cret-Pa55'
    log.write('LOGIN %s %s %s\n' % (auth_data.login.decode(), auth_data.password.decode(),
                                    'ok' if ok else 'refused'))
    return AuthResult(success=ok, handled=False)

def context(name):
    c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    c.load_cert_chain(os.path.join(folder, name + 'cert.pem'), os.path.join(folder, name + 'key.pem'))
    return c

options, wrap = {}, None
if mode == 'clear-login':
    options = dict(auth_require_tls=False, authenticator=accept)
elif mode == 'starttls':
    options = dict(tls_context=context(''), authenticator=accept)
elif mode in ('trusted-plain', 'trusted-login'):
    options = dict(tls_context=context('trusted-'), authenticator=check, auth_required=True,
                   auth_exclude_mechanism=['LOGIN' if mode == 'trusted-plain' else 'PLAIN'])
elif mode == 'size-limit':
    options = dict(data_size_limit=int(sys.argv[3]))
elif mode == 'implicit-tls':
    # The connection is encrypted from its start, which aiosmtpd does not count as TLS for AUTH.
    options = dict(authenticator=check, auth_required=True, auth_require_tls=False)
    wrap = context('trusted-')

async def serve():
    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    for number in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(number, stop.set)
    handler = Keep()
    server = await loop.create_server(lambda: Recording(handler, enable_SMTPUTF8=True, **options),
                                      host='127.0.0.1', port=0, ssl=wrap)
    print(server.sockets[0].getsockname()[1], flush=True)
    await stop.wait()
    server.close()

asyncio.run(serve())
)PY";

    // Self-signed, for 127.0.0.1, valid for a century: a certificate the client must refuse.
    static constexpr const char *Certificate = R"PEM(
-----BEGIN CERTIFICATE-----
MIIBnDCCAUGgAwIBAgIUDg8yl4L9LHLaiXPf6nzFPlGX3CgwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxMjIwMTIyOFoYDzIxMjYxMTE4
MjAxMjI4WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAR42ZrzXQpLDOWCGym7fZmLPRY4wQNFvVRpIeernnCoWfs0PdaheSdC
Gr9XYKLm295iE6zS8FDpB2bFFsvNNy+Bo28wbTAdBgNVHQ4EFgQUUkWeFrslmgfJ
kDr3NGGJZfJ62sswHwYDVR0jBBgwFoAUUkWeFrslmgfJkDr3NGGJZfJ62sswDwYD
VR0TAQH/BAUwAwEB/zAaBgNVHREEEzARhwR/AAABgglsb2NhbGhvc3QwCgYIKoZI
zj0EAwIDSQAwRgIhAKmSWTboxB2fDWXOttOc8Zq7zzcOkzs/V3xoQOGvARAkAiEA
+TjXWORUHarCRmr0MtqmrJWTOJdOPACU1Bz4vGumi4I=
-----END CERTIFICATE-----
)PEM";
    static constexpr const char *PrivateKey = R"PEM(
-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgYTxEF5N1ax8A/ADl
Ams3lL4YjJeCdx5X5J6KgqDbEzShRANCAAR42ZrzXQpLDOWCGym7fZmLPRY4wQNF
vVRpIeernnCoWfs0PdaheSdCGr9XYKLm295iE6zS8FDpB2bFFsvNNy+B
-----END PRIVATE KEY-----
)PEM";

    // A CA for the tests, and a certificate it signed for 127.0.0.1, both valid for a century.
    static constexpr const char *TestCa = R"PEM(
-----BEGIN CERTIFICATE-----
MIIBmDCCAT+gAwIBAgIUGTQC3wiv3Qxo/Ts49lPX51BiTD8wCgYIKoZIzj0EAwIw
GTEXMBUGA1UEAwwOVmFybmlzIHRlc3QgQ0EwIBcNMjYxMjEzMDAwOTU0WhgPMjEy
NjExMTkwMDA5NTRaMBkxFzAVBgNVBAMMDlZhcm5pcyB0ZXN0IENBMFkwEwYHKoZI
zj0CAQYIKoZIzj0DAQcDQgAEbCz6ncVK4pUbmrX5Alz5bSHhJPx/7S5s2RhIH3CF
yjNzQAi+vOcmlVVw8JrHpX2b/1D5r1uvdN4teBwh1HnutqNjMGEwHQYDVR0OBBYE
FEeMJSMt5ulDZ5uwPEAJ5LtM+Ye6MB8GA1UdIwQYMBaAFEeMJSMt5ulDZ5uwPEAJ
5LtM+Ye6MA8GA1UdEwEB/wQFMAMBAf8wDgYDVR0PAQH/BAQDAgEGMAoGCCqGSM49
BAMCA0cAMEQCIHAsO/IRDLNQN/411brSqT+MkeSJs0vg8Ikwq8OGe4KvAiBqJuLn
S8A5xOUBKkbhAnFEw5aGhU8rfaPTwuH2QJhC4Q==
-----END CERTIFICATE-----
)PEM";
    static constexpr const char *TrustedCertificate = R"PEM(
-----BEGIN CERTIFICATE-----
MIIBwDCCAWegAwIBAgIUbpXDEmQnBak0AYA1YcyqT6vTUjMwCgYIKoZIzj0EAwIw
GTEXMBUGA1UEAwwOVmFybmlzIHRlc3QgQ0EwIBcNMjYxMjEzMDAwOTU0WhgPMjEy
NjExMTkwMDA5NTRaMBQxEjAQBgNVBAMMCTEyNy4wLjAuMTBZMBMGByqGSM49AgEG
CCqGSM49AwEHA0IABFFFjSqRe+Ld/pU2ARDTyAmri08i6AFHMCOsifg22CR5apLl
XLMrTgeK0LeLl3OnhhpWPXEMyFXShj2vWMEL/m6jgY8wgYwwGgYDVR0RBBMwEYcE
fwAAAYIJbG9jYWxob3N0MAkGA1UdEwQCMAAwEwYDVR0lBAwwCgYIKwYBBQUHAwEw
DgYDVR0PAQH/BAQDAgeAMB0GA1UdDgQWBBRqi90/hqLupVQuMgf7DSpy4gXPjzAf
BgNVHSMEGDAWgBRHjCUjLebpQ2ebsDxACeS7TPmHujAKBggqhkjOPQQDAgNHADBE
AiAIyamqFs5PaYGUUj8E2F9duVLME552VsLrE/K9bcJZ6QIga3mmnIiQiq7QPTmm
TTkHKO7rdP28sTvkrefFMSK5MfI=
-----END CERTIFICATE-----
)PEM";
    static constexpr const char *TrustedKey = R"PEM(
-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg76PMFySu2t/VG/KO
p/Qm/swWa6XoFm8wg7k/1L0kJA2hRANCAARRRY0qkXvi3f6VNgEQ08gJq4tPIugB
RzAjrIn4NtgkeWqS5VyzK04HitC3i5dzp4YaVj1xDMhV0oY9r1jBC/5u
-----END PRIVATE KEY-----
)PEM";

    QTemporaryDir m_dir;
    int m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
    bool m_ready = false;
};

// Accepts connections and keeps them open without a word, as a server that has hung does.
class SilentServer
{
public:
    SilentServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                m_held.emplace_back(s);
        });
    }
    int port() const { return m_server.serverPort(); }
    int connections() const { return int(m_held.size()); }

private:
    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpSocket>> m_held;
};

// Accepts each connection and closes it at once, as a server or a line that drops the connection does.
class DroppingServer
{
public:
    DroppingServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                ++m_connections;
                s->close();
                s->deleteLater();
            }
        });
    }
    int port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    int m_connections = 0;
};

// The parts of a received message, decoded by Python's e-mail parser: subject, recipients, the text, and
// each attachment saved as a file in `outDir` under its own name.
struct ReceivedMail {
    QString subject;
    QString to;
    QString text;
    QStringList attachments;
};

inline ReceivedMail readMail(const QString &path, const QString &outDir)
{
    const char *script = R"PY(
import email, email.policy, os, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
print(m['Subject'])
print(m['To'])
for part in m.walk():
    name = part.get_filename()
    if name:
        open(os.path.join(sys.argv[2], name), 'wb').write(part.get_payload(decode=True))
        print('ATTACHMENT ' + name)
    elif part.get_content_type() == 'text/plain':
        print('TEXT ' + part.get_content().replace('\r', '').replace('\n', '|'))
)PY";
    const QStringList lines = runTool(QStringLiteral("/usr/bin/python3"),
                                      {QStringLiteral("-c"), QString::fromUtf8(script), path, outDir})
                                  .split('\n', Qt::SkipEmptyParts);
    ReceivedMail mail;
    if (lines.size() < 2)
        return mail;
    mail.subject = lines[0];
    mail.to = lines[1];
    for (const QString &l : lines.mid(2)) {
        if (l.startsWith(QLatin1String("ATTACHMENT ")))
            mail.attachments << l.mid(11);
        else if (l.startsWith(QLatin1String("TEXT ")))
            mail.text = l.mid(5);
    }
    return mail;
}

// A received message as a strict reader sees it: Python's e-mail parser with its strict policy (any defect
// is an error), the subject and the text decoded, the text part's transfer-encoded form, and every line of
// the message (headers and bodies alike) that breaks a length limit or lacks its CR.
struct StrictMail {
    QString error; // the parser's complaint, empty when it had none
    QString subject;
    QString text;
    QString encodedText;
    QStringList longLines; // longer than 78 characters
    QStringList longWords; // encoded words longer than 75 characters
    int bareLineFeeds = 0;
    QString messageId; // without its angle brackets
    QString date;      // as the parser understood it, ISO 8601
    QString mimeVersion;
    QStringList from, to;    // "name|address" per address
    QString attachmentName;  // the name a reader gives the attachment
    QString fallbackName;    // the content type's "name", for readers without RFC 2231
    QStringList headerNames; // of the message itself, in their order
};

inline StrictMail readStrictMail(const QString &path)
{
    const char *script = R"PY(
import email, email.policy, json, re, sys
raw = open(sys.argv[1], 'rb').read()
out = {'error': '', 'subject': '', 'text': '', 'encodedText': ''}
out['longLines'] = [l.decode('latin-1') for l in raw.split(b'\r\n') if len(l) > 78]
out['longWords'] = [w.decode('latin-1') for w in re.findall(rb'=\?[^?\s]*\?[BbQq]\?[^?\s]*\?=', raw) if len(w) > 75]
out['bareLineFeeds'] = raw.replace(b'\r\n', b'').count(b'\n')
try:
    m = email.message_from_bytes(raw, policy=email.policy.strict)
    for part in m.walk():
        for name, value in part.items():
            if value.defects:
                raise ValueError('%s: %r' % (name, value.defects))
        if part.defects:
            raise ValueError(repr(part.defects))
        if part.get_content_type() == 'text/plain' and not part.get_filename():
            out['text'] = part.get_content()
            out['encodedText'] = part.get_payload()
        elif part.get_filename():
            out['attachmentName'] = part.get_filename()
            out['fallbackName'] = part['Content-Type'].params.get('name', '')
    out['subject'] = str(m['Subject'])
    out['messageId'] = str(m['Message-ID']).strip('<>') if m['Message-ID'] else ''
    out['date'] = m['Date'].datetime.isoformat() if m['Date'] else ''
    out['mimeVersion'] = str(m['MIME-Version'].version) if m['MIME-Version'] else ''
    for h in ('from', 'to'):
        out[h] = [a.display_name + '|' + a.addr_spec for a in m[h].addresses] if m[h] else []
    out['headerNames'] = list(m.keys())
except Exception as e:
    out['error'] = '%s: %s' % (type(e).__name__, e)
sys.stdout.write(json.dumps(out))
)PY";
    const QJsonObject o =
        QJsonDocument::fromJson(runTool(QStringLiteral("/usr/bin/python3"),
                                        {QStringLiteral("-c"), QString::fromUtf8(script), path})
                                    .toUtf8())
            .object();
    StrictMail mail;
    mail.error = o.value(QStringLiteral("error")).toString();
    mail.subject = o.value(QStringLiteral("subject")).toString();
    mail.text = o.value(QStringLiteral("text")).toString();
    mail.encodedText = o.value(QStringLiteral("encodedText")).toString();
    for (const QJsonValue &v : o.value(QStringLiteral("longLines")).toArray())
        mail.longLines << v.toString();
    for (const QJsonValue &v : o.value(QStringLiteral("longWords")).toArray())
        mail.longWords << v.toString();
    mail.bareLineFeeds = o.value(QStringLiteral("bareLineFeeds")).toInt();
    mail.messageId = o.value(QStringLiteral("messageId")).toString();
    mail.date = o.value(QStringLiteral("date")).toString();
    mail.mimeVersion = o.value(QStringLiteral("mimeVersion")).toString();
    const auto list = [&](const char *key) {
        QStringList out;
        for (const QJsonValue &v : o.value(QLatin1String(key)).toArray())
            out << v.toString();
        return out;
    };
    mail.from = list("from");
    mail.to = list("to");
    mail.headerNames = list("headerNames");
    mail.attachmentName = o.value(QStringLiteral("attachmentName")).toString();
    mail.fallbackName = o.value(QStringLiteral("fallbackName")).toString();
    return mail;
}

} // namespace varnis::test
