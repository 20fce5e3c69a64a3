// SMTP servers on loopback for the e-mail tests: a real one (aiosmtpd keeping every message as received),
// a silent one that accepts connections and never answers, and one that drops every connection.
#pragma once

#include "PrintQString.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace varnis::test
{

// A loopback port that nothing listens on (the moment it is returned).
inline int freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A real SMTP server (aiosmtpd) that keeps each message as the bytes it received and logs the STARTTLS and
// AUTH commands that reach it.
enum class SmtpSecurity {
    Plain,      // no STARTTLS, and no AUTH offered (aiosmtpd's default without TLS)
    ClearLogin, // no STARTTLS, AUTH offered and accepted in clear, as a careless or hostile server does
    StartTls,   // STARTTLS with a self-signed certificate that no client trusts, AUTH after it
    NoSuchUser, // refuses every recipient
};

class MailboxServer
{
public:
    explicit MailboxServer(SmtpSecurity security = SmtpSecurity::Plain) : m_port(freeLoopbackPort())
    {
        QDir().mkpath(mailDir());
        writeText(m_dir.filePath(QStringLiteral("cert.pem")), Certificate);
        writeText(m_dir.filePath(QStringLiteral("key.pem")), PrivateKey);
        const char *mode = security == SmtpSecurity::ClearLogin   ? "clear-login"
                           : security == SmtpSecurity::StartTls   ? "starttls"
                           : security == SmtpSecurity::NoSuchUser ? "no-such-user"
                                                                  : "plain";
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-c"), QString::fromUtf8(Script), QString::number(m_port),
                         m_dir.path(), QString::fromLatin1(mode)});
        m_ready = m_process.waitForStarted() && waitUntil([this] {
                      QTcpSocket s;
                      s.connectToHost(QHostAddress::LocalHost, quint16(m_port));
                      return s.waitForConnected(200);
                  });
    }
    ~MailboxServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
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
    // "STARTTLS" and "AUTH <mechanism>" in the order they arrived.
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
import os, signal, ssl, sys
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult
port, folder, mode = int(sys.argv[1]), sys.argv[2], sys.argv[3]
log = open(os.path.join(folder, 'commands.log'), 'a', buffering=1)

class Recording(SMTP):
    async def smtp_STARTTLS(self, arg):
        log.write('STARTTLS\n')
        await super().smtp_STARTTLS(arg)
    async def smtp_AUTH(self, arg):
        log.write('AUTH ' + arg.split(' ')[0] + '\n')
        await super().smtp_AUTH(arg)

class Keep:
    count = 0
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if mode == 'no-such-user':
            return '550 5.1.1 No such user'
        envelope.rcpt_tos.append(address)
        return '250 OK'
    async def handle_DATA(self, server, session, envelope):
        Keep.count += 1
        path = os.path.join(folder, 'mail', '%04d.eml' % Keep.count)
        with open(path + '.part', 'wb') as f:
            f.write(envelope.original_content)
        os.rename(path + '.part', path)
        return '250 Message accepted'

def accept(server, session, envelope, mechanism, auth_data):
    return AuthResult(success=True)

options = {}
if mode == 'clear-login':
    options = dict(auth_require_tls=False, authenticator=accept)
elif mode == 'starttls':
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, 'cert.pem'), os.path.join(folder, 'key.pem'))
    options = dict(tls_context=context, authenticator=accept)

class Server(Controller):
    def factory(self):
        return Recording(self.handler, **self.SMTP_kwargs)

signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGTERM, signal.SIGINT])
server = Server(Keep(), hostname='127.0.0.1', port=port, **options)
server.start()
signal.sigwait([signal.SIGTERM, signal.SIGINT])
server.stop()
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

    QTemporaryDir m_dir;
    int m_port;
    QProcess m_process;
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
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromUtf8(script), path, outDir});
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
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
    out['subject'] = str(m['Subject'])
except Exception as e:
    out['error'] = '%s: %s' % (type(e).__name__, e)
sys.stdout.write(json.dumps(out))
)PY";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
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
    return mail;
}

} // namespace varnis::test
