// VarnisRM without an instrument it can use: the start-up splash goes at once and the reason stays in the
// status pane; a port that the search finds but the system refuses (no
// permission, busy, gone) is told with the port, the system's reason and, for a refused permission, what to
// do, in the status pane and a message box.
#include "ReadoutWindowFixture.h"

#include "support/RefusedPort.h"

namespace varnis::test
{
namespace
{

// Expected in the message box only for a refused permission; busy and gone ports are told without
// it.
const QString Advice = QStringLiteral(
    "add the user to the group 'dialout' and log in again, or install the package's device rule");

class ReadoutPortAccess : public ReadoutWindowTest
{
protected:
    // The device path the program uses for COM1. Both the refusal and the expected summary use it,
    // so they agree.
    QString devLink() const { return ComPort::deviceForComNumber(1); }
};

struct NotFoundCase {
    bool portQuestion; // no automatic detection and no port configured: the operator is asked, and cancels
    const char *name;
};

class ReadoutNotFound : public ReadoutPortAccess, public ::testing::WithParamInterface<NotFoundCase>
{
};

// Both the plain search and the cancelled port question end the same way: no splash, "DEVICE NOT
// FOUND" in the status pane, Measure off and no message box.
TEST_P(ReadoutNotFound, TheSplashGoesAndTheStatusPaneKeepsTheReason)
{
    if (GetParam().portQuestion) {
        // AutoDetect=0 with no port set is what makes start() ask the operator for a port.
        ASSERT_TRUE(m_root.writeDataFile(QStringLiteral("VarnisRM.INI"), "[General]\r\nAutoDetect=0\r\n"));
    }
    readout::TForm1 &f = start();

    EXPECT_FALSE(splashExists());
    EXPECT_EQ(f.RzStatusPane->text(), QStringLiteral("DEVICE NOT FOUND"));
    EXPECT_FALSE(f.MButton->isEnabled());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadoutNotFound,
                         ::testing::Values(NotFoundCase{false, "NoInstrument"},
                                           NotFoundCase{true, "PortQuestionCancelled"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct RefusalCase {
    Refusal kind;
    const char *name;
};

class ReadoutPortRefused : public ReadoutPortAccess, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(ReadoutPortRefused, ReasonReachesTheStatusPaneAndAMessageBox)
{
    sim::Simulator &sim = attachInstrument(exampleCooler());
    // Built from the simulator's slave path and COM1's device path. isValid is checked first so a
    // failed setup stops the test before start().
    RefusedPort refusal(GetParam().kind, sim.slavePath(), devLink());
    ASSERT_TRUE(refusal.isValid());

    readout::TForm1 &f = start();

    // For example "Cannot open COM1 (<device path>): <system reason>". The status pane holds
    // exactly this, and the box text starts with it.
    const QString summary = QStringLiteral("Cannot open COM1 (%1): %2").arg(devLink(), refusal.reason());
    EXPECT_EQ(splashTexts,
              (QStringList{QStringLiteral("SEARCH KR7702"), QStringLiteral("DEVICE NOT FOUND")}));
    EXPECT_FALSE(splashExists());
    EXPECT_EQ(f.RzStatusPane->text(), summary);
    ASSERT_EQ(dialogs.shown.size(), 1);
    const ShownMessage &box = dialogs.shown.first();
    EXPECT_TRUE(box.text.startsWith(summary)) << box.text.toStdString();
    EXPECT_EQ(box.text.contains(Advice), GetParam().kind == Refusal::Permission) << box.text.toStdString();
    EXPECT_EQ(box.icon, MsgIcon::Stop);
    EXPECT_FALSE(f.MButton->isEnabled());
    // The port never opened, so no command reached the instrument.
    EXPECT_TRUE(sim.commands().empty());
    EXPECT_TRUE(errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadoutPortRefused,
                         ::testing::Values(RefusalCase{Refusal::Permission, "Permission"},
                                           RefusalCase{Refusal::Busy, "Busy"},
                                           RefusalCase{Refusal::Gone, "Gone"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReadoutPortAccess, ReconnectTellsTheReasonAgainAndClearsItOnceTheInstrumentAnswers)
{
    sim::Simulator &sim = attachInstrument(exampleCooler());
    RefusedPort refusal(Refusal::Permission, sim.slavePath(), devLink());
    ASSERT_TRUE(refusal.isValid());
    readout::TForm1 &f = start();
    // The start-up's refusal already showed one box; the reconnect must add a second.
    ASSERT_EQ(dialogs.shown.size(), 1);

    // Cleared so only the reconnect's splash texts are compared. That search ends with "KR7702 NOT
    // FOUND", not the start-up's "DEVICE NOT FOUND".
    splashTexts.clear();
    f.N6Click();
    EXPECT_EQ(splashTexts,
              (QStringList{QStringLiteral("SEARCH KR7702"), QStringLiteral("KR7702 NOT FOUND")}));
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown.last().text.contains(Advice));
    EXPECT_TRUE(f.RzStatusPane->text().startsWith(QStringLiteral("Cannot open COM1")));

    // Once the port is allowed, the reconnect enables Measure with no further box.
    refusal.allow();
    f.N6Click();
    EXPECT_TRUE(f.MButton->isEnabled());
    EXPECT_EQ(dialogs.shown.size(), 2);
    // Waited for, since the identification that sets this text arrives after N6Click returns.
    ASSERT_TRUE(waitUntil([&] { return f.RzStatusPane->text() == QLatin1String("KR7702-111 s/n VS000042"); }))
        << f.RzStatusPane->text().toStdString();
}

} // namespace
} // namespace varnis::test
