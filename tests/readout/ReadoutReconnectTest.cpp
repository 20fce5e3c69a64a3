// VarnisRM's "&ReConnect" while its search pauses between "st" and "id" and serves the window.
#include "ReadoutWindowFixture.h"

#include "readout/ReadoutLink.h"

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

} // namespace
} // namespace varnis::test
