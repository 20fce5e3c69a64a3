// SMTP servers on loopback for the e-mail tests: a real one (aiosmtpd keeping every message in a maildir)
// and a silent one that accepts connections and never answers.
#pragma once

#include "PrintQString.h"
#include "support/Wait.h"

#include <QDir>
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

class MailboxServer
{
public:
    MailboxServer() : m_port(freeLoopbackPort())
    {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-m"), QStringLiteral("aiosmtpd"), QStringLiteral("-n"),
                         QStringLiteral("-l"), QStringLiteral("127.0.0.1:%1").arg(m_port),
                         QStringLiteral("-c"), QStringLiteral("aiosmtpd.handlers.Mailbox"), maildir()});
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
    // Paths of the messages received so far.
    QStringList messages() const
    {
        QDir fresh(maildir() + QStringLiteral("/new"));
        QStringList paths;
        for (const QString &name : fresh.entryList(QDir::Files))
            paths << fresh.filePath(name);
        return paths;
    }

private:
    // Made by the server with its tmp, new and cur folders.
    QString maildir() const { return m_dir.filePath(QStringLiteral("mail")); }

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

} // namespace varnis::test
