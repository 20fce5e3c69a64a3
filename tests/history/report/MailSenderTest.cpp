// E-mail through a real SMTP server on loopback; a refused connection, a server that never answers and a
// cancelled send all end with an error text while the event loop keeps running.
#include "SmtpServer.h"

#include "history/report/MailSender.h"
#include "support/Files.h"

#include <QTimer>

namespace varnis
{
namespace
{

using test::waitUntil;

SmtpAccount loopback(int port)
{
    SmtpAccount a;
    a.Server = QStringLiteral("127.0.0.1");
    a.Port = port;
    a.From = QStringLiteral("station@lab.example");
    return a;
}

MailMessage reportMessage()
{
    MailMessage m;
    m.To = QStringLiteral("qa@lab.example");
    m.Subject = QStringLiteral("Report 11.12.2026 — Охладитель");
    m.Text = QStringLiteral("Results of batch 4.\nSee the attachment.");
    m.AttachmentName = QStringLiteral("11-12-2026 14-05-09.pdf");
    for (int i = 0; i < 70000; ++i) // every byte value, and longer than one encoded line
        m.Attachment.append(char(i * 7 % 256));
    return m;
}

// Runs a job to its end, counting timer ticks meanwhile: the window that waits keeps handling events.
struct Outcome {
    bool finished = false;
    QString error;
    int ticks = 0;
};

Outcome runJob(MailJob &job, const std::function<void()> &whileRunning = {})
{
    Outcome out;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++out.ticks; });
    ticker.start(10);
    QObject::connect(&job, &MailJob::finished, [&](const QString &error) {
        out.finished = true;
        out.error = error;
    });
    job.start();
    if (whileRunning)
        whileRunning();
    EXPECT_TRUE(waitUntil([&] { return out.finished; }, 120000));
    EXPECT_FALSE(job.isRunning());
    return out;
}

TEST(MailSenderTest, MessageArrivesWithItsAttachmentUnchanged)
{
    test::MailboxServer server;
    ASSERT_TRUE(server.ready());
    const MailMessage message = reportMessage();
    MailJob job(loopback(server.port()), message);
    const Outcome out = runJob(job);
    EXPECT_TRUE(out.error.isEmpty()) << out.error.toStdString();

    ASSERT_EQ(server.messages().size(), 1);
    QTemporaryDir parts;
    const test::ReceivedMail mail = test::readMail(server.messages()[0], parts.path());
    EXPECT_EQ(mail.subject, message.Subject);
    EXPECT_EQ(mail.to, QStringLiteral("qa@lab.example"));
    EXPECT_EQ(mail.text, QStringLiteral("Results of batch 4.|See the attachment."));
    ASSERT_EQ(mail.attachments, QStringList{message.AttachmentName});
    EXPECT_EQ(test::readFileBytes(parts.filePath(message.AttachmentName)), message.Attachment);
}

TEST(MailSenderTest, RefusedConnectionNamesTheServer)
{
    const int port = test::freeLoopbackPort();
    MailJob job(loopback(port), reportMessage());
    const Outcome out = runJob(job);
    EXPECT_TRUE(out.error.contains(QStringLiteral("127.0.0.1:%1").arg(port))) << out.error.toStdString();
    EXPECT_TRUE(out.error.contains(QStringLiteral("connect"), Qt::CaseInsensitive))
        << out.error.toStdString();
}

TEST(MailSenderTest, ServerThatNeverAnswersTimesOutWithoutBlockingTheEventLoop)
{
    test::SilentServer server;
    MailJob job(loopback(server.port()), reportMessage(), 1);
    const Outcome out = runJob(job);
    EXPECT_TRUE(out.error.contains(QStringLiteral("no answer within 1 s"))) << out.error.toStdString();
    EXPECT_EQ(server.connections(), 1);
    EXPECT_GT(out.ticks, 0);
}

TEST(MailSenderTest, CancelEndsASendThatIsWaiting)
{
    test::SilentServer server;
    MailJob job(loopback(server.port()), reportMessage());
    const Outcome out = runJob(job, [&] {
        ASSERT_TRUE(waitUntil([&] { return server.connections() == 1; }));
        job.cancel();
    });
    EXPECT_TRUE(out.error.contains(QStringLiteral("cancelled"))) << out.error.toStdString();
}

TEST(MailSenderTest, MissingAddressesAreReportedBeforeConnecting)
{
    struct Case {
        const char *name;
        QString server, from, to;
        const char *expected;
    };
    const Case cases[] = {
        {"no server", "", "a@b", "c@d", "no SMTP server"},
        {"no recipient", "127.0.0.1", "a@b", " ", "no recipient"},
        {"no sender", "127.0.0.1", "", "c@d", "no sender"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SmtpAccount account = loopback(1);
        account.Server = c.server;
        account.From = c.from;
        MailMessage message = reportMessage();
        message.To = c.to;
        std::atomic_bool cancel{false};
        try {
            SendMail(account, message, cancel);
            ADD_FAILURE() << "no error";
        } catch (const MailError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.expected))) << e.what();
        }
    }
}

} // namespace
} // namespace varnis
