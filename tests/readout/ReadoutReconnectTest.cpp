// VarnisRM's "&ReConnect" while its search pauses between "st" and "id" and serves the window.
#include "ReadoutWindowFixture.h"

#include "readout/ReadoutLink.h"
#include "support/WindowClose.h"

#include <QTimer>
#include <algorithm>

namespace varnis::test
{
namespace
{

TEST_F(ReadoutWindowTest, ReconnectInsideTheSearchPauseDoesNothingAndMeasureWaitsForTheOutcome)
{
    sim::Simulator &sim = attachInstrument(exampleCooler());
    readout::TForm1 &f = start();
    ASSERT_TRUE(f.MButton->isEnabled());
    readout::ReadoutLink &link = f.link();

    // At the first tick inside the pause the operator chooses "&ReConnect" again.
    bool sawPause = false, measureOffInPause = false;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (sawPause || !link.searching() || link.channel.busy())
            return;
        sawPause = true;
        measureOffInPause = !f.MButton->isEnabled();
        f.N6Click();
    });
    tick.start();
    f.N6Click();
    tick.stop();

    EXPECT_TRUE(sawPause);
    EXPECT_TRUE(measureOffInPause);
    EXPECT_TRUE(f.MButton->isEnabled());
    EXPECT_EQ(splashTexts.last(), QStringLiteral("KR7702 FOUND"));
    const std::vector<std::string> commands = sim.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "st"), 2); // the start-up's and this one
}

TEST_F(ReadoutWindowTest, CloseBoxInTheSearchPauseStopsTheSearchAndThenCloses)
{
    sim::Simulator &sim = attachInstrument(exampleCooler());
    readout::TForm1 &f = start();
    f.show();
    readout::ReadoutLink &link = f.link();
    const auto seen = [&sim](const std::string &command) {
        const std::vector<std::string> c = sim.commands();
        return std::count(c.begin(), c.end(), command);
    };

    // At the first tick between "st" and "id" the operator presses the close box.
    bool pressed = false, accepted = true, visibleAfter = false;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (pressed || !link.searching() || link.channel.busy() || seen("st") < 2)
            return;
        pressed = true;
        accepted = pressCloseBox(f);
        visibleAfter = f.isVisible();
    });
    tick.start();
    f.N6Click();
    tick.stop();

    ASSERT_TRUE(pressed);
    EXPECT_FALSE(accepted); // held until the search has ended
    EXPECT_TRUE(visibleAfter);
    EXPECT_EQ(seen("id"), 1); // the start-up's: the stopped search did not open the port again for one
    EXPECT_FALSE(link.comPort->isOpen());
    EXPECT_FALSE(splashExists());
    EXPECT_TRUE(dialogs.shown.isEmpty()); // nothing asked or reported on the way out
    EXPECT_TRUE(waitUntil([&] { return !f.isVisible(); })) << "the close did not follow";
    EXPECT_FALSE(link.comPort->isOpen());
}

} // namespace
} // namespace varnis::test
