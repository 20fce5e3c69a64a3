// What a server says when it will not take the message, the size announced before it, and a server that goes
// silent or hangs up once it has the whole message.
#include "SmtpServer.h"

#include "report/writers/MailSender.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace varnis
{
namespace
{

SmtpAccount loopback(int port)
{
    SmtpAccount a;
    a.Server = QStringLiteral("127.0.0.1");
    a.Port = port;
    a.From = QStringLiteral("station@lab.example");
    return a;
}

MailMessage messageOf(int attachmentBytes)
{
    MailMessage m;
    m.To = QStringLiteral("qa@lab.example");
    m.Subject = QStringLiteral("Report 11.12.2026");
    m.Text = QStringLiteral("Results of batch 4, Охладитель.\nSee the attachment.");
    m.AttachmentName = QStringLiteral("11-12-2026 14-05-09.xls");
    for (int i = 0; i < attachmentBytes; ++i)
        m.Attachment.append(char(i * 7 % 256));
    return m;
}

// The error text of one send on a worker (empty when the message was taken).
QString send(const SmtpAccount &account, const MailMessage &message, int timeoutSeconds = MailTimeoutSeconds)
{
    MailJob job(account, message, timeoutSeconds);
    bool finished = false;
    QString error;
    QObject::connect(&job, &MailJob::finished, [&](const QString &e, bool) {
        finished = true;
        error = e;
    });
    job.start();
    EXPECT_TRUE(test::waitUntil([&] { return finished; }, 180000));
    return error;
}

// The SIZE= that MAIL FROM carried, or -1 without one.
qint64 declaredSize(const QStringList &commands)
{
    const QRegularExpression size(QStringLiteral("^MAIL FROM:<[^>]*> SIZE=(\\d+)$"));
    for (const QString &c : commands) {
        if (const QRegularExpressionMatch m = size.match(c); m.hasMatch())
            return m.captured(1).toLongLong();
    }
    return -1;
}

// A server's refusal is shown in its own words. With the size announced in MAIL FROM, a server whose
// limit the message passes refuses it before a byte of it is sent.
struct RefusalCase {
    const char *name;
    test::SmtpSecurity server;
    int attachmentBytes;
    const char *reply;
    bool uploaded; // the client got as far as DATA
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

class MailRefusalTest : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(MailRefusalTest, ServersOwnReplyIsShown)
{
    const RefusalCase &c = GetParam();
    test::MailboxServer server(c.server);
    ASSERT_TRUE(server.ready());
    const QString error = send(loopback(server.port()), messageOf(c.attachmentBytes));
    EXPECT_EQ(error,
              QStringLiteral("The e-mail could not be sent through 127.0.0.1:%1: the server refused the "
                             "message (%2).")
                  .arg(server.port())
                  .arg(QString::fromUtf8(c.reply)));
    const QStringList commands = server.commands();
    EXPECT_GT(declaredSize(commands), c.attachmentBytes) << commands.join(' ').toStdString();
    EXPECT_EQ(commands.contains(QStringLiteral("COMMAND DATA")), c.uploaded)
        << commands.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, MailRefusalTest,
    ::testing::Values(RefusalCase{"SizeLimitBeforeTheUpload", test::SmtpSecurity::SizeLimit,
                                  test::MailboxServer::SizeLimit,
                                  "552 Error: message size exceeds fixed maximum message size", false},
                      RefusalCase{"PolicyAfterTheMessage", test::SmtpSecurity::Policy, 1000,
                                  "554 5.7.1 attachments of type .xls are not allowed", true}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

// The size announced is the size of the message that follows: a smaller one would let a server take a
// message past its limit, a larger one would make it refuse a message it could take.
TEST(MailSizeTest, AnnouncedSizeIsTheMessagesSize)
{
    test::MailboxServer server(test::SmtpSecurity::SizeLimit);
    ASSERT_TRUE(server.ready());
    const QString error = send(loopback(server.port()), messageOf(30000));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(server.messages().size(), 1);
    EXPECT_EQ(declaredSize(server.commands()), QFileInfo(server.messages()[0]).size());
}

// The text goes quoted-printable: every character, blank and line comes back, and no line of the message
// is longer than a reader takes.
TEST(MailSizeTest, TextComesBackWhole)
{
    test::MailboxServer server;
    ASSERT_TRUE(server.ready());
    MailMessage message = messageOf(100);
    const QStringList lines{QStringLiteral("Z = 0.81; dTmax=69.5 K"),
                            QStringLiteral("Blanks at the end   "),
                            QStringLiteral("\tTabbed\t"),
                            QStringLiteral(".a line that begins with a dot"),
                            QStringLiteral("Охладитель ") + QString(40, QChar(0x0416)) +
                                QStringLiteral(" конец = ") + QString(90, QLatin1Char('x')),
                            QString(),
                            QStringLiteral("=3D is no escape here, nor =")};
    message.Text = lines.join(QLatin1Char('\n'));
    const QString error = send(loopback(server.port()), message);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(server.messages().size(), 1);
    const test::StrictMail mail = test::readStrictMail(server.messages()[0]);
    EXPECT_TRUE(mail.error.isEmpty()) << mail.error.toStdString();
    EXPECT_TRUE(mail.longLines.isEmpty()) << mail.longLines.join('\n').toStdString();
    EXPECT_EQ(mail.bareLineFeeds, 0);
    EXPECT_EQ(QString(mail.text).remove('\r').split('\n'), lines);
}

// A server that takes the whole message and then says nothing: one time-out, after which the client sends
// nothing more to wait on (a QUIT would wait a second time-out), and words that do not call the message
// lost, since the server may have stored it.
TEST(MailStallTest, SilenceAfterTheMessageEndsAfterOneTimeoutWithoutCallingItLost)
{
    test::MailboxServer server(test::SmtpSecurity::Stall);
    ASSERT_TRUE(server.ready());
    const QString error = send(loopback(server.port()), messageOf(1000), 1);
    EXPECT_EQ(error,
              QStringLiteral("The e-mail may have been delivered through 127.0.0.1:%1: the whole message "
                             "went to the server, but no answer came within 1 s. Check with the "
                             "recipients that it arrived before sending it again.")
                  .arg(server.port()));
    EXPECT_EQ(server.messages().size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return server.commands().contains(QStringLiteral("CLOSED")); }));
    EXPECT_TRUE(server.commands().filter(QRegularExpression(QStringLiteral("^AFTER"))).isEmpty())
        << server.commands().join(' ').toStdString();
}

// A server that closes the connection once it has the whole message may have stored it: not called lost.
TEST(MailStallTest, HangUpAfterTheMessageIsNotCalledLost)
{
    test::MailboxServer server(test::SmtpSecurity::HangUp);
    ASSERT_TRUE(server.ready());
    const QString error = send(loopback(server.port()), messageOf(1000));
    EXPECT_EQ(error,
              QStringLiteral("The e-mail may have been delivered through 127.0.0.1:%1: the whole message "
                             "went to the server, but the connection ended before its answer. Check "
                             "with the recipients that it arrived before sending it again.")
                  .arg(server.port()));
    EXPECT_EQ(server.messages().size(), 1);
}

} // namespace
} // namespace varnis
