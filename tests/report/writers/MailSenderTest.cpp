// E-mail through a real SMTP server on loopback; a refused connection, a server that never answers and a
// cancelled send all end with an error text while the event loop keeps running.
#include "SmtpServer.h"

#include "report/writers/MailSender.h"
#include "support/Files.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>

namespace varnis
{
namespace
{

using test::waitUntil;

// Builds an account that points at loopback on the given port with a fixed sender; every other
// field is left as SmtpAccount default-constructs it, and the security and login tests set User,
// Password, UseTlsWhenOffered and TestRoute on the copy they get.
SmtpAccount loopback(int port)
{
    SmtpAccount a;
    a.Server = QStringLiteral("127.0.0.1");
    a.Port = port;
    a.From = QStringLiteral("station@lab.example");
    return a;
}

// The standard message of these tests: a subject beyond ASCII and a binary attachment, so one
// successful send exercises header encoding and attachment encoding together.
MailMessage reportMessage()
{
    MailMessage m;
    m.To = QStringLiteral("qa@lab.example");
    m.Subject = QStringLiteral("Report 11.12.2026 — Охладитель");
    m.Text = QStringLiteral("Results of batch 4.\nSee the attachment.");
    m.AttachmentName = QStringLiteral("11-12-2026 14-05-09.pdf");
    // Because 7 is odd and so shares no factor with 256, i * 7 % 256 runs through all 256 byte
    // values in each block of 256 indices (e.g. i = 37 gives 259 % 256 = 3); 70000 bytes is about
    // 273 such blocks.
    for (int i = 0; i < 70000; ++i) // every byte value, and longer than one encoded line
        m.Attachment.append(char(i * 7 % 256));
    return m;
}

// Runs a job to its end, counting timer ticks meanwhile: the window that waits keeps handling events.
struct Outcome {
    // Set only by the slot on MailJob::finished; if the job never emits it, runJob's wait fails
    // and the other fields keep their defaults.
    bool finished = false;
    QString error;
    // The second argument of finished, kept apart from the error text so a test can tell a cancel
    // from a failure whose words merely resemble one.
    bool cancelled = false;
    // Counts timeouts of a timer living in the test's thread; a count above zero proves that
    // thread kept serving events while the job ran.
    int ticks = 0;
};

// The ticker is local, so its connection ends when runJob returns; the assertions after the wait
// are checked on every job, whatever the caller then tests.
Outcome runJob(MailJob &job, const std::function<void()> &whileRunning = {})
{
    Outcome out;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++out.ticks; });
    // A 10 ms interval: a wait of about one second, as in the time-out test, gives the timer many
    // chances to fire if events are served.
    ticker.start(10);
    // Connected before start, so a finished signal emitted as soon as the job starts cannot be
    // missed.
    QObject::connect(&job, &MailJob::finished, [&](const QString &error, bool cancelled) {
        out.finished = true;
        out.error = error;
        out.cancelled = cancelled;
    });
    job.start();
    // Runs after start and before the wait, so it can act on a send in progress, as the cancel
    // test does; an ASSERT failing inside it only returns from the lambda, and runJob still waits
    // for the end.
    if (whileRunning)
        whileRunning();
    // out.finished changes only in the slot, so the wait has to let that slot run; a job that
    // never finishes fails here rather than hanging the test.
    EXPECT_TRUE(waitUntil([&] { return out.finished; }, 120000));
    // Checks that finished comes only once the job has stopped running, so callers may destroy the
    // job right after.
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
    // readMail puts each attachment under parts.path() by its own name, which is how the
    // attachment's bytes are read back afterwards.
    const test::ReceivedMail mail = test::readMail(server.messages()[0], parts.path());
    EXPECT_EQ(mail.subject, message.Subject);
    EXPECT_EQ(mail.to, QStringLiteral("qa@lab.example"));
    // The expectation writes the text's line break as "|", the form in which readMail gives the
    // body's lines.
    EXPECT_EQ(mail.text, QStringLiteral("Results of batch 4.|See the attachment."));
    ASSERT_EQ(mail.attachments, QStringList{message.AttachmentName});
    EXPECT_EQ(test::readFileBytes(parts.filePath(message.AttachmentName)), message.Attachment);
}

TEST(MailSenderTest, RefusedConnectionNamesTheServer)
{
    const test::RefusingPort refusing;
    const int port = refusing.port();
    MailJob job(loopback(port), reportMessage());
    const Outcome out = runJob(job);
    // Only the host:port and the word "connect", in any case, are required, so the rest of the
    // wording may change without breaking the test.
    EXPECT_TRUE(out.error.contains(QStringLiteral("127.0.0.1:%1").arg(port))) << out.error.toStdString();
    EXPECT_TRUE(out.error.contains(QStringLiteral("connect"), Qt::CaseInsensitive))
        << out.error.toStdString();
}

TEST(MailSenderTest, ServerThatNeverAnswersTimesOutWithoutBlockingTheEventLoop)
{
    test::SilentServer server;
    // The third argument is the time-out in seconds; one second keeps the test short and is the
    // figure the error text has to repeat.
    MailJob job(loopback(server.port()), reportMessage(), 1);
    const Outcome out = runJob(job);
    EXPECT_TRUE(out.error.contains(QStringLiteral("no answer within 1 s"))) << out.error.toStdString();
    // A single connection shows the client does not retry after its time-out.
    EXPECT_EQ(server.connections(), 1);
    EXPECT_GT(out.ticks, 0);
}

TEST(MailSenderTest, CancelEndsASendThatIsWaiting)
{
    test::SilentServer server;
    // No time-out is given, so the default one applies and only the cancel can end this send
    // within the test's wait.
    MailJob job(loopback(server.port()), reportMessage());
    const Outcome out = runJob(job, [&] {
        // Cancels only once the server has the connection, so the cancel meets a send that is
        // waiting on the server, not one still connecting.
        ASSERT_TRUE(waitUntil([&] { return server.connections() == 1; }));
        job.cancel();
    });
    EXPECT_TRUE(out.error.contains(QStringLiteral("cancelled"))) << out.error.toStdString();
    // The error text alone is not enough: the flag is what tells the caller the user ended the
    // send.
    EXPECT_TRUE(out.cancelled);
}

TEST(MailSenderTest, FailureIsNotTakenForACancel)
{
    const test::RefusingPort refusing;
    MailJob job(loopback(refusing.port()), reportMessage());
    const Outcome out = runJob(job);
    EXPECT_FALSE(out.error.isEmpty());
    // The counterpart of the cancel test: a refused connection yields an error with cancelled left
    // false.
    EXPECT_FALSE(out.cancelled);
}

TEST(MailSenderTest, DroppedConnectionIsToldInPlainWordsWithTheServer)
{
    test::DroppingServer server;
    MailJob job(loopback(server.port()), reportMessage());
    const Outcome out = runJob(job);
    EXPECT_EQ(server.connections(), 1);
    // The whole text is compared: it must name the server by host and port and say the connection
    // closed before the message went.
    EXPECT_EQ(out.error,
              QStringLiteral("The e-mail could not be sent through 127.0.0.1:%1: the server closed "
                             "the connection before the message was sent.")
                  .arg(server.port()));
    EXPECT_FALSE(out.cancelled);
}

// The second of three recipients is refused: the message names it with the server's reply, and nobody
// gets the message.
TEST(MailSenderTest, RefusedRecipientIsNamedAndNobodyGetsTheMessage)
{
    test::MailboxServer server(test::SmtpSecurity::NoSuchUser);
    ASSERT_TRUE(server.ready());
    MailMessage message = reportMessage();
    // Three recipients mixing "," and ";" and blanks; the refused one is the second, so a refusal
    // in the middle of the list is the case checked.
    message.To = QStringLiteral("qa@lab.example, nobody@lab.example; boss@lab.example");
    MailJob job(loopback(server.port()), message);
    const Outcome out = runJob(job);
    EXPECT_EQ(out.error,
              QStringLiteral("The e-mail could not be sent through 127.0.0.1:%1: the server refused the "
                             "recipient nobody@lab.example (550 5.1.1 No such user); the message went to "
                             "nobody.")
                  .arg(server.port()));
    // Nothing stored shows the refusal of one recipient stops the send for all of them, as the
    // error text says.
    EXPECT_TRUE(server.messages().isEmpty());
}

// Several recipients, separated by "," or ";", with and without names: one RCPT each, all of them in To:.
TEST(MailSenderTest, EveryRecipientGetsOneRcptAndStandsInTo)
{
    test::MailboxServer server;
    ASSERT_TRUE(server.ready());
    MailMessage message = reportMessage();
    // The quoted display name holds a comma, which must not split it into two recipients, and the
    // last address follows a comma with no blank.
    message.To = QStringLiteral("qa@lab.example, Иванова Анна <anna@lab.example>; \"Doe, John\" "
                                "<john@lab.example>,boss@lab.example");
    SmtpAccount account = loopback(server.port());
    account.From = QStringLiteral("Station 2 <station@lab.example>");
    MailJob job(account, message);
    const Outcome out = runJob(job);
    ASSERT_TRUE(out.error.isEmpty()) << out.error.toStdString();
    // Each RCPT carries the bare address only, in the order written: names, quotes and angle
    // brackets are removed and each recipient appears exactly once.
    EXPECT_EQ(server.commands().filter(QStringLiteral("RCPT")),
              (QStringList{"RCPT qa@lab.example", "RCPT anna@lab.example", "RCPT john@lab.example",
                           "RCPT boss@lab.example"}));
    ASSERT_EQ(server.messages().size(), 1);
    const test::StrictMail mail = test::readStrictMail(server.messages()[0]);
    EXPECT_TRUE(mail.error.isEmpty()) << mail.error.toStdString();
    // readStrictMail gives each To entry as "name|address", with an empty name before "|" for a
    // bare address; the quoted name comes back without its quotes.
    EXPECT_EQ(mail.to, (QStringList{"|qa@lab.example", "Иванова Анна|anna@lab.example",
                                    "Doe, John|john@lab.example", "|boss@lab.example"}));
    EXPECT_EQ(mail.from, QStringList{"Station 2|station@lab.example"});
    EXPECT_TRUE(mail.longLines.isEmpty()) << mail.longLines.join('\n').toStdString();
}

// What the remembered settings or the dialog may carry: line breaks that would add SMTP commands or headers,
// and texts that are no addresses. Each is refused, naming it, before any connection.
TEST(MailSenderTest, ControlCharactersAndMalformedAddressesAreRefusedBeforeConnecting)
{
    // Each case is a sender, a recipient list and a part of the error text expected for it; only a
    // substring is compared, so one case can check the start of a text and another its end.
    struct Case {
        const char *name;
        QString from, to;
        const char *expected;
    };
    const Case cases[] = {
        {"command in the recipient", "station@lab.example", "qa@lab.example>\r\nRCPT TO:<victim@evil.example",
         "the recipient is refused: the address \"qa@lab.example>\\r\\nRCPT TO:<victim@evil.example\" holds "
         "a "
         "line break or another control character."},
        {"header in the sender", "station@lab.example\r\nBcc: victim@evil.example", "qa@lab.example",
         "the sender is refused: the address \"station@lab.example\\r\\nBcc: victim@evil.example\" holds a "
         "line break"},
        {"bare line feed at the end", "station@lab.example", "qa@lab.example\n", "\"qa@lab.example\\n\""},
        {"line break in a name", "station@lab.example", "Q\nA <qa@lab.example>", "control character"},
        {"no domain", "station@lab.example", "qa@",
         "the recipient is refused: \"qa@\" is not an e-mail address."},
        {"blank inside", "station@lab.example", "qa lab.example",
         "\"qa lab.example\" is not an e-mail address."},
        {"two at signs", "station@lab.example", "a@b@lab.example", "\"a@b@lab.example\" is not"},
        {"open bracket", "station@lab.example", "QA <qa@lab.example", "\"QA <qa@lab.example\" is not"},
        {"second of a list", "station@lab.example", "qa@lab.example; boss@", "\"boss@\" is not"},
        {"two senders", "a@lab.example, b@lab.example", "qa@lab.example", "give one sender address, not 2."},
    };
    // The server only provides a port to point at; it counts connections, and none is allowed.
    test::DroppingServer server;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SmtpAccount account = loopback(server.port());
        account.From = c.from;
        MailMessage message = reportMessage();
        message.To = c.to;
        // Never set: these sends must end by refusing their input, not by being cancelled.
        std::atomic_bool cancel{false};
        try {
            // SendMail runs in the test's thread and reports a refusal by throwing MailError;
            // returning normally is itself a failure.
            SendMail(account, message, cancel);
            ADD_FAILURE() << "no error";
        } catch (const MailError &e) {
            // The expected texts show control characters written out as \r and \n, so the refused
            // address can be read in the message.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.expected))) << e.what();
        }
    }
    // Lets the server accept any connection already waiting before it is counted, so a connect
    // made just before the end would still be seen.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.connections(), 0);
}

// The headers a strict reader checks: a Message-ID at the sender's domain beside Date and MIME-Version, and
// an attachment name beyond ASCII in its RFC 2231 form with an ASCII stand-in.
TEST(MailSenderTest, HeadersReadByAStrictReader)
{
    test::MailboxServer server;
    ASSERT_TRUE(server.ready());
    MailMessage message = reportMessage();
    message.AttachmentName = QStringLiteral("Отчёт партии 4, станция 2 — 11-12-2026 14-05-09.pdf");
    SmtpAccount account = loopback(server.port());
    account.From = QStringLiteral("Станция 2 <station@lab.example>");
    std::atomic_bool cancel{false};
    // Two sends of the same message and account, so their Message-IDs can be compared: the
    // identifier must differ for each message sent.
    SendMail(account, message, cancel);
    SendMail(account, message, cancel);
    ASSERT_EQ(server.messages().size(), 2);
    QStringList ids;
    for (const QString &path : server.messages()) {
        const test::StrictMail mail = test::readStrictMail(path);
        EXPECT_TRUE(mail.error.isEmpty()) << mail.error.toStdString();
        EXPECT_TRUE(mail.longLines.isEmpty()) << mail.longLines.join('\n').toStdString();
        EXPECT_TRUE(mail.messageId.endsWith(QStringLiteral("@lab.example"))) << mail.messageId.toStdString();
        // A length above 20 rules out a trivially short identifier before the domain.
        EXPECT_GT(mail.messageId.size(), 20) << mail.messageId.toStdString();
        ids << mail.messageId;
        EXPECT_FALSE(mail.date.isEmpty());
        EXPECT_EQ(mail.mimeVersion, QStringLiteral("1.0"));
        // Each of these headers must appear exactly once.
        for (const char *h : {"From", "To", "Subject", "Date", "Message-ID"})
            EXPECT_EQ(mail.headerNames.count(QLatin1String(h)), 1) << h;
        EXPECT_EQ(mail.attachmentName, message.AttachmentName);
        EXPECT_EQ(mail.fallbackName, QStringLiteral("_____ ______ 4, _______ 2 _ 11-12-2026 14-05-09.pdf"));
        EXPECT_EQ(mail.from, QStringList{"Станция 2|station@lab.example"});
    }
    EXPECT_NE(ids[0], ids[1]);
}

// How the login and the "Use TLS" box meet: a user name or password goes only over a verified encrypted
// connection; without one, TLS when offered (and verified), or none with the box off.
struct SecurityCase {
    const char *name;
    test::SmtpSecurity server;
    const char *user;
    const char *password;
    bool useTls;
    const char *error; // part of the error text; null when the message is delivered
    bool startTls;     // whether the client asked for STARTTLS
};

void PrintTo(const SecurityCase &c, std::ostream *os)
{
    *os << c.name;
}

class MailSecurityTest : public ::testing::TestWithParam<SecurityCase>
{
};

// The account sets no CaFile, so the test server's certificate can never be verified here; every
// case checks that no AUTH command reached the server, whatever the outcome.
TEST_P(MailSecurityTest, NoLoginEverGoesOutInClear)
{
    const SecurityCase &c = GetParam();
    test::MailboxServer server(c.server);
    ASSERT_TRUE(server.ready());
    SmtpAccount account = loopback(server.port());
    account.User = QString::fromUtf8(c.user);
    account.Password = QString::fromUtf8(c.password);
    account.UseTlsWhenOffered = c.useTls;
    MailJob job(account, reportMessage());
    const Outcome out = runJob(job);

    const QStringList commands = server.commands();
    EXPECT_TRUE(commands.filter(QStringLiteral("AUTH")).isEmpty()) << commands.join(' ').toStdString();
    // Whether STARTTLS was asked depends on the case: with a user name or password the client asks
    // even with the TLS box off, as "LoginToUntrustedCertificate" shows.
    EXPECT_EQ(commands.contains(QStringLiteral("STARTTLS")), c.startTls) << commands.join(' ').toStdString();
    if (c.error) {
        EXPECT_TRUE(out.error.startsWith(
            QStringLiteral("The e-mail could not be sent through 127.0.0.1:%1: ").arg(server.port())))
            << out.error.toStdString();
        EXPECT_TRUE(out.error.contains(QString::fromUtf8(c.error))) << out.error.toStdString();
        // On refusal nothing may be stored: the error has to come before DATA.
        EXPECT_TRUE(server.messages().isEmpty());
    } else {
        EXPECT_TRUE(out.error.isEmpty()) << out.error.toStdString();
        EXPECT_EQ(server.messages().size(), 1);
    }
}

// Used for three cases: a user with the box on, a user with the box off, and a password without a
// user, which counts as a login all the same.
const char *const NoEncryption =
    "the server offers no encrypted connection (STARTTLS), and the user name and "
    "password are sent only over an encrypted one.";
// Expected wherever STARTTLS was asked, with or without a login, because no CA is given for the
// server's certificate.
const char *const Unverified = "the server's certificate could not be verified";

// With no login and the box off the client asks no STARTTLS even when the server offers it, and
// the message is delivered; with the box on, an unverifiable certificate ends the send.
INSTANTIATE_TEST_SUITE_P(
    Accounts, MailSecurityTest,
    ::testing::Values(SecurityCase{"LoginToServerWithoutTls", test::SmtpSecurity::ClearLogin, "station",
                                   "S3cret", true, NoEncryption, false},
                      SecurityCase{"LoginWithTlsBoxOff", test::SmtpSecurity::ClearLogin, "station", "S3cret",
                                   false, NoEncryption, false},
                      SecurityCase{"PasswordWithoutUser", test::SmtpSecurity::ClearLogin, "", "S3cret", true,
                                   NoEncryption, false},
                      SecurityCase{"NoLoginToServerWithoutTls", test::SmtpSecurity::ClearLogin, "", "", true,
                                   nullptr, false},
                      SecurityCase{"LoginToUntrustedCertificate", test::SmtpSecurity::StartTls, "station",
                                   "S3cret", false, Unverified, true},
                      SecurityCase{"NoLoginToUntrustedCertificate", test::SmtpSecurity::StartTls, "", "",
                                   true, Unverified, true},
                      SecurityCase{"NoLoginWithTlsBoxOff", test::SmtpSecurity::StartTls, "", "", false,
                                   nullptr, false}),
    [](const ::testing::TestParamInfo<SecurityCase> &info) { return std::string(info.param.name); });

// A login that the server accepts over an encrypted connection it proves with a certificate of the test's
// CA: the user name and password reach it (PLAIN or LOGIN, whichever it offers) only after TLS, and the
// message comes over the encrypted connection. On port 465 the connection is encrypted from its start.
struct LoginCase {
    const char *name;
    test::SmtpSecurity server;
    int port; // the account's port; the test's server listens on its own
    const char *password;
    QStringList commands; // the AUTH, LOGIN and DATA lines the server logs, in order
    const char *error;    // part of the error text; null when the message is delivered
};

void PrintTo(const LoginCase &c, std::ostream *os)
{
    *os << c.name;
}

class MailLoginTest : public ::testing::TestWithParam<LoginCase>
{
};

TEST_P(MailLoginTest, LoginOverTrustedTls)
{
    const LoginCase &c = GetParam();
    test::MailboxServer server(c.server);
    ASSERT_TRUE(server.ready());
    // The account's port decides how the connection starts (TLS from the start on 465, STARTTLS
    // otherwise), while TestRoute sends the connection to the server's real port and trusts its
    // CA.
    SmtpAccount account = loopback(c.port);
    account.User = QStringLiteral("station");
    account.Password = QString::fromUtf8(c.password);
    account.TestRoute.CaFile = server.caFile();
    account.TestRoute.Port = server.port();
    MailJob job(account, reportMessage());
    const Outcome out = runJob(job);
    QStringList commands = server.commands();
    // Keeps only the TLS, login and DATA lines, so the case's list can state their order; "DATA
    // tls" shows the message came after encryption.
    commands = commands.filter(QRegularExpression(QStringLiteral("^(STARTTLS|AUTH|LOGIN|DATA)")));
    EXPECT_EQ(commands, c.commands);
    if (c.error) {
        EXPECT_TRUE(out.error.contains(QString::fromUtf8(c.error))) << out.error.toStdString();
        EXPECT_TRUE(out.error.contains(QStringLiteral("127.0.0.1:%1").arg(c.port)))
            << out.error.toStdString();
        EXPECT_TRUE(server.messages().isEmpty());
    } else {
        EXPECT_TRUE(out.error.isEmpty()) << out.error.toStdString();
        EXPECT_EQ(server.messages().size(), 1);
    }
}

// In "StartTlsServerOn465" the server expects STARTTLS while the client on 465 opens with a TLS
// handshake, so the server logs none of the kept lines and the error names port 465.
INSTANTIATE_TEST_SUITE_P(
    Logins, MailLoginTest,
    ::testing::Values(LoginCase{"StartTlsAuthPlain",
                                test::SmtpSecurity::TrustedPlain,
                                587,
                                "S3cret-Pa55",
                                {"STARTTLS", "AUTH PLAIN", "LOGIN station S3cret-Pa55 ok", "DATA tls"},
                                nullptr},
                      LoginCase{"StartTlsAuthLogin",
                                test::SmtpSecurity::TrustedLogin,
                                25,
                                "S3cret-Pa55",
                                {"STARTTLS", "AUTH LOGIN", "LOGIN station S3cret-Pa55 ok", "DATA tls"},
                                nullptr},
                      LoginCase{"ImplicitTlsOn465",
                                test::SmtpSecurity::ImplicitTls,
                                465,
                                "S3cret-Pa55",
                                {"AUTH PLAIN", "LOGIN station S3cret-Pa55 ok", "DATA tls"},
                                nullptr},
                      LoginCase{"WrongPassword",
                                test::SmtpSecurity::TrustedPlain,
                                587,
                                "wrong",
                                {"STARTTLS", "AUTH PLAIN", "LOGIN station wrong refused"},
                                "the server refused the user name or password."},
                      LoginCase{
                          "StartTlsServerOn465",
                          test::SmtpSecurity::TrustedPlain,
                          465,
                          "S3cret-Pa55",
                          {},
                          "the encrypted connection (TLS) that port 465 starts with could not be set up"}),
    [](const ::testing::TestParamInfo<LoginCase> &info) { return std::string(info.param.name); });

// Port 465 without a login: the message goes over implicit TLS all the same.
TEST(MailSenderTest, Port465EncryptsFromTheStartWithoutALogin)
{
    test::MailboxServer server(test::SmtpSecurity::ImplicitTls);
    ASSERT_TRUE(server.ready());
    SmtpAccount account = loopback(465);
    // The box is off, yet port 465 is encrypted from its start: the box does not decide TLS on
    // this port.
    account.UseTlsWhenOffered = false;
    // Aggregate order is CA file, then port, as the other tests set them one by one.
    account.TestRoute = {server.caFile(), server.port()};
    MailJob job(account, reportMessage());
    const Outcome out = runJob(job);
    // aiosmtpd asks for a login before MAIL: the refusal shows that the greeting came over TLS.
    EXPECT_TRUE(out.error.contains(QStringLiteral("530"))) << out.error.toStdString();
    // No STARTTLS was asked, since the connection was already encrypted.
    EXPECT_TRUE(server.commands().filter(QStringLiteral("STARTTLS")).isEmpty());
}

// A server on port 465 that answers neither the TLS handshake nor otherwise is told as such, naming TLS.
TEST(MailSenderTest, SilentServerOn465IsToldNamingTls)
{
    test::SilentServer server;
    SmtpAccount account = loopback(465);
    // Only the route's port is redirected; the error text names 465, the account's port, not the
    // port actually reached.
    account.TestRoute.Port = server.port();
    MailJob job(account, reportMessage(), 1);
    const Outcome out = runJob(job);
    EXPECT_EQ(out.error,
              QStringLiteral("The e-mail could not be sent through 127.0.0.1:465: no answer within 1 s "
                             "to the encrypted connection (TLS) that port 465 starts with."));
    EXPECT_EQ(server.connections(), 1);
}

// What a strict reader gets: the subject folded into short lines and encoded words, the text's line breaks
// as line breaks of the message.
struct StandardsCase {
    const char *name;
    QString subject;
};

void PrintTo(const StandardsCase &c, std::ostream *os)
{
    *os << c.name;
}

class MailStandardsTest : public ::testing::TestWithParam<StandardsCase>
{
};

TEST_P(MailStandardsTest, StrictReaderFindsNoFaultAndGetsTheTextBack)
{
    test::MailboxServer server;
    ASSERT_TRUE(server.ready());
    MailMessage message = reportMessage();
    message.Subject = GetParam().subject;
    // The text mixes "\n", "\r\n" and a lone "\r"; each must become a line break of the message,
    // giving four lines back.
    message.Text =
        QStringLiteral("Results of batch 4.\nZ in 1000/K.\r\nOld line end.\rLast line, Охладитель.");
    MailJob job(loopback(server.port()), message);
    const Outcome out = runJob(job);
    ASSERT_TRUE(out.error.isEmpty()) << out.error.toStdString();
    ASSERT_EQ(server.messages().size(), 1);

    const test::StrictMail mail = test::readStrictMail(server.messages()[0]);
    EXPECT_TRUE(mail.error.isEmpty()) << mail.error.toStdString();
    EXPECT_EQ(mail.subject, message.Subject);
    EXPECT_TRUE(mail.longLines.isEmpty()) << mail.longLines.join('\n').toStdString();
    EXPECT_TRUE(mail.longWords.isEmpty()) << mail.longWords.join('\n').toStdString();
    // No line may end in a bare line feed: every line break the client writes has to be CRLF.
    EXPECT_EQ(mail.bareLineFeeds, 0);
    // "=0A" would mean a line feed carried as an escaped character inside the encoded text instead
    // of as a line break of the message.
    EXPECT_FALSE(mail.encodedText.contains(QStringLiteral("=0A"), Qt::CaseInsensitive))
        << mail.encodedText.toStdString();
    EXPECT_EQ(
        QString(mail.text).remove('\r').split('\n'),
        (QStringList{"Results of batch 4.", "Z in 1000/K.", "Old line end.", "Last line, Охладитель."}));
}

// "LooksEncoded" must come back as typed, not decoded; "AsciiWithoutBlanks" is 100 characters with
// no blank at which to fold, and "Short" needs no folding at all.
INSTANTIATE_TEST_SUITE_P(
    Subjects, MailStandardsTest,
    ::testing::Values(
        StandardsCase{"LongCyrillic",
                      QStringLiteral("Отчёт об измерениях охладителей партии 4 от 11.12.2026, "
                                     "станция 2, оператор Иванова — все образцы в норме")},
        StandardsCase{
            "EmojiAndCjk",
            QStringLiteral(
                "Report 🌡️ 冷却器の測定結果 batch 4 ✅ 🧊🧊🧊🧊🧊🧊🧊🧊 "
                "Z=0.81 — 熱電冷却モジュール")},
        StandardsCase{"LongAscii",
                      QStringLiteral("Report of the thermoelectric cooler measurements of batch 4, "
                                     "station 2, all samples within the limits of the order")},
        StandardsCase{"AsciiWithoutBlanks", QString(100, QLatin1Char('x'))},
        StandardsCase{"LooksEncoded", QStringLiteral("=?UTF-8?B?SGk=?= is not a word")},
        StandardsCase{"Short", QStringLiteral("Report")}),
    [](const ::testing::TestParamInfo<StandardsCase> &info) { return std::string(info.param.name); });

TEST(MailSenderTest, MissingAddressesAreReportedBeforeConnecting)
{
    struct Case {
        const char *name;
        QString server, from, to;
        const char *expected;
    };
    // A recipient of one blank counts as no recipient, so the address list is trimmed before it is
    // checked.
    const Case cases[] = {
        {"no server", "", "a@b", "c@d", "no SMTP server"},
        {"no recipient", "127.0.0.1", "a@b", " ", "no recipient"},
        {"no sender", "127.0.0.1", "", "c@d", "no sender"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Port 1 is never reached: each case must be refused before any connection is tried.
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
