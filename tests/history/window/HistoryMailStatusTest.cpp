// The history window after "Send email...": a report the server took is confirmed in the status bar with
// its recipients and the moment; a send that fails leaves the status as it was.
#include "HistoryWindowFixture.h"
#include "report/SmtpServer.h"

#include <QAction>
#include <QLabel>
#include <QRegularExpression>

namespace varnis::test
{
namespace
{

// The e-mail dialog answered with a fixed request.
class MailingDevices : public FakeReportDevices
{
public:
    // What askMail returns, whatever request it is given; left unset, it is an empty optional.
    std::optional<MailRequest> answer;
    std::optional<MailRequest> askMail(QWidget *, const MailRequest &) override { return answer; }
};

// server is the security mode the local MailboxServer runs with; taken says whether that server is
// expected to accept the message, which picks the branch the test checks.
struct StatusCase {
    const char *name;
    SmtpSecurity server;
    bool taken;
};

// Lets gtest print a case by its name alone in failure messages.
void PrintTo(const StatusCase &c, std::ostream *os)
{
    *os << c.name;
}

class HistoryMailStatusTest : public HistoryWindowTest, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(HistoryMailStatusTest, SentReportIsConfirmedWithItsRecipientsAndTime)
{
    const StatusCase &c = GetParam();
    // ready() is asserted before anything is sent, so a server that failed to start is not read as
    // a refused report.
    MailboxServer server(c.server);
    ASSERT_TRUE(server.ready());
    // Declared before w, so the devices the window's context points at outlive the window.
    MailingDevices devices;
    MailRequest request;
    request.To = QStringLiteral("QA <qa@lab.example>; boss@lab.example");
    request.Subject = QStringLiteral("Report of batch 4");
    request.Account.Server = QStringLiteral("127.0.0.1");
    request.Account.Port = server.port();
    request.Account.From = QStringLiteral("station@lab.example");
    devices.answer = request;
    TfrmReportContext context = HistoryWindowTest::context();
    context.reportDevices = &devices;
    TfrmReport w(context);
    w.FormCreate();
    w.appendRow(historyRow(QStringLiteral("M12")));
    // A known status text, so the refused case can prove the send left it untouched.
    const QString before = QStringLiteral("autosave.csv (successfully saved)");
    w.Status->setText(before);

    // Pulled back a second because the status shows whole seconds: a send at 10:00:05.700 reads
    // 10:00:05, which is earlier than a start taken at 10:00:05.200.
    const QDateTime start = QDateTime::currentDateTime().addMSecs(-1000);
    w.Sendemail1->trigger();
    const QDateTime end = QDateTime::currentDateTime();

    // A refused send leaves the status as it was and shows exactly one Error message.
    if (!c.taken) {
        EXPECT_EQ(w.Status->text(), before);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Error."));
        return;
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(server.messages().size(), 1);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Report sent by e-mail to qa@lab\\.example, boss@lab\\.example at "
                                          "(\\d\\d\\.\\d\\d\\.\\d{4} \\d{1,2}:\\d\\d:\\d\\d)$"))
            .match(w.Status->text());
    ASSERT_TRUE(m.hasMatch()) << w.Status->text().toStdString();
    const QDateTime at = QDateTime::fromString(m.captured(1), QStringLiteral("dd.MM.yyyy H:mm:ss"));
    EXPECT_GE(at, start) << m.captured(1).toStdString();
    EXPECT_LE(at, end) << m.captured(1).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, HistoryMailStatusTest,
                         ::testing::Values(StatusCase{"Taken", SmtpSecurity::Plain, true},
                                           StatusCase{"Refused", SmtpSecurity::Policy, false}),
                         [](const ::testing::TestParamInfo<StatusCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace varnis::test
