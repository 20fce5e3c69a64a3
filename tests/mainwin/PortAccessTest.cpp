// A port that the search finds but the system refuses (no permission, busy, gone): the operator reads the
// port, the system's reason and, for a refused permission, what to do, in the status pane and a message
// box, while the splash keeps its "DEVICE NOT FOUND".
#include "MainWindowFixture.h"
#include "support/RefusedPort.h"

#include <QLabel>
#include <QPushButton>

namespace varnis::test
{
namespace
{

// Expected only when the refusal is Permission: the parameterised test requires its presence to
// match kind == Permission, so the Busy and Gone boxes must not contain it.
const QString Advice = QStringLiteral(
    "add the user to the group 'dialout' and log in again, or install the package's device rule");

// The name becomes the suffix of each instantiated test through the lambda passed to
// INSTANTIATE_TEST_SUITE_P.
struct RefusalCase {
    Refusal kind;
    const char *name;
};

class PortRefused : public MainWindowTest, public ::testing::WithParamInterface<RefusalCase>
{
protected:
    // This is the device path that COM1 maps to. It is used both to set up the refusal and in the
    // expected "Cannot open COM1 (%1): %2" summary, so the two cannot drift apart.
    QString devLink() const { return ComPort::deviceForComNumber(1); }
};

TEST_P(PortRefused, ReasonReachesTheStatusPaneAndAMessageBox)
{
    sim::Simulator &sim = attachInstrument();
    // Set up before start(), so the search at start-up already meets the refused port.
    RefusedPort refusal(GetParam().kind, sim.slavePath(), devLink());
    ASSERT_TRUE(refusal.isValid());

    TForm1 &f = start();

    // For Busy, for example, this reads "Cannot open COM1 (<device path>): <reason>". The reason
    // is whatever RefusedPort reports, so the summary follows the system's own wording.
    const QString summary = QStringLiteral("Cannot open COM1 (%1): %2").arg(devLink(), refusal.reason());
    EXPECT_EQ(splashTexts,
              (QStringList{QStringLiteral("SEARCH DEVICE"), QStringLiteral("DEVICE NOT FOUND")}));
    EXPECT_FALSE(splashExists());
    EXPECT_EQ(f.RzStatusPane2->text(), summary);
    ASSERT_EQ(dialogs.shown.size(), 1);
    const ShownMessage &box = dialogs.shown.first();
    EXPECT_TRUE(box.text.startsWith(summary)) << box.text.toStdString();
    EXPECT_EQ(box.text.contains(Advice), GetParam().kind == Refusal::Permission) << box.text.toStdString();
    EXPECT_EQ(box.icon, MsgIcon::Stop);
    EXPECT_FALSE(f.MButton->isEnabled());
    // No command reached the simulator, because the refused port was never used for talking.
    EXPECT_TRUE(sim.commands().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PortRefused,
                         ::testing::Values(RefusalCase{Refusal::Permission, "Permission"},
                                           RefusalCase{Refusal::Busy, "Busy"},
                                           RefusalCase{Refusal::Gone, "Gone"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Uses the PortRefused fixture only for devLink(); it takes no parameter and always refuses for
// want of permission.
TEST_F(PortRefused, ReconnectTellsTheReasonAgainAfterItsSplashAndClearsItOnceTheInstrumentAnswers)
{
    sim::Simulator &sim = attachInstrument();
    RefusedPort refusal(Refusal::Permission, sim.slavePath(), devLink());
    ASSERT_TRUE(refusal.isValid());
    TForm1 &f = start();
    ASSERT_EQ(dialogs.shown.size(), 1);

    // Cleared so the comparison below sees only the splash texts of this Reconnect.
    splashTexts.clear();
    f.Reconnect1Click();
    EXPECT_EQ(splashTexts,
              (QStringList{QStringLiteral("SEARCH DEVICE"), QStringLiteral("DEVICE NOT FOUND")}));
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown.last().text.contains(Advice));
    EXPECT_FALSE(f.RzStatusPane2->text().isEmpty());

    // With the refusal lifted, the next Reconnect opens the port: Measure is enabled, the pane is
    // cleared and no third box appears.
    refusal.allow();
    f.Reconnect1Click();
    EXPECT_TRUE(f.MButton->isEnabled());
    EXPECT_EQ(f.RzStatusPane2->text(), QString());
    EXPECT_EQ(dialogs.shown.size(), 2);
    // The ID label fills only after the instrument answers, so it is waited for rather than read
    // at once.
    ASSERT_TRUE(waitUntil([&] { return !f.Status_ID_Label->text().isEmpty(); }));
}

} // namespace
} // namespace varnis::test
