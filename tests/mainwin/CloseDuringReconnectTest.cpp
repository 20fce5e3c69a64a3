// The window's close box during Reconnect, and the operator's other commands while its splash shows what
// it found: the search stops and the close follows its end; nothing runs inside the splash's wait.
#include "MainWindowFixture.h"

#include "support/WindowClose.h"

#include <QPushButton>
#include <QTimer>

namespace varnis::test
{
namespace
{

class CloseDuringReconnect : public MainWindowTest
{
protected:
    int seen(const sim::Simulator &sim, const std::string &command)
    {
        const std::vector<std::string> c = sim.commands();
        return int(std::count(c.begin(), c.end(), command));
    }

    // What the operator saw and the instrument received, for a search that did not end as expected.
    std::string story(const sim::Simulator &sim) const
    {
        std::string s = "splash: " + splashTexts.join(QLatin1String(" | ")).toStdString() + "; received:";
        for (const std::string &command : sim.commands())
            s += ' ' + command;
        for (const ShownMessage &m : dialogs.shown)
            s += "; message: " + m.text.toStdString();
        return s;
    }
};

TEST_F(CloseDuringReconnect, CloseBoxInTheSearchPauseStopsTheSearchAndThenCloses)
{
    sim::Simulator &sim = attachInstrument();
    TForm1 &f = start();
    f.show();
    settle();
    DeviceLink &link = station().link();

    // At the first tick between "st" and "id" the operator presses the close box.
    bool pressed = false, accepted = true, visibleAfter = false;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (pressed || !link.searching() || station().channel.busy() || seen(sim, "st") < 2)
            return;
        pressed = true;
        accepted = pressCloseBox(f);
        visibleAfter = f.isVisible();
    });
    tick.start();
    f.Reconnect1Click();
    tick.stop();

    ASSERT_TRUE(pressed);
    EXPECT_FALSE(accepted); // held until the search has ended
    EXPECT_TRUE(visibleAfter);
    EXPECT_EQ(seen(sim, "id"), 1); // the start-up's: the stopped search sent none
    EXPECT_FALSE(station().comPort->isOpen());
    EXPECT_FALSE(splashExists());
    EXPECT_TRUE(waitUntil([&] { return !f.isVisible(); })) << "the close did not follow";
}

TEST_F(CloseDuringReconnect, CloseBoxWhileFoundIsShownEndsTheSplashAndThenCloses)
{
    attachInstrument();
    TForm1 &f = start();
    f.show();
    settle();
    station().link().setReconnectWaitMs(WaitLimitMs); // far longer than the test may take
    bool pressed = false, accepted = true;
    QObject::connect(&f, &TForm1::splashTextShown, [&](const QString &text) {
        if (text.endsWith(QLatin1String(" FOUND")) && !text.contains(QLatin1String("NOT")))
            QTimer::singleShot(0, &f, [&] {
                pressed = true;
                accepted = pressCloseBox(f);
            });
    });
    f.Reconnect1Click();

    ASSERT_TRUE(pressed);
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(splashExists());
    EXPECT_TRUE(f.MButton->isEnabled()); // the instrument was found
    EXPECT_TRUE(waitUntil([&] { return !f.isVisible(); })) << "the close did not follow";
}

TEST_F(CloseDuringReconnect, ReconnectAndMeasureWhileFoundIsShownDoNothing)
{
    sim::Simulator &sim = attachInstrument();
    TForm1 &f = start();
    f.show();
    settle();
    station().link().setReconnectWaitMs(300);
    bool chosen = false, measureOn = true;
    QObject::connect(&f, &TForm1::splashTextShown, [&](const QString &text) {
        if (text.endsWith(QLatin1String(" FOUND")) && !text.contains(QLatin1String("NOT")))
            QTimer::singleShot(0, &f, [&] {
                chosen = true;
                measureOn = f.MButton->isEnabled();
                f.MButton->click();
                f.Reconnect1->trigger();
            });
    });
    splashTexts.clear();
    f.Reconnect1Click();

    ASSERT_TRUE(chosen) << story(sim);
    EXPECT_FALSE(measureOn);
    EXPECT_EQ(splashTexts.count(QStringLiteral("SEARCH DEVICE")), 1);
    EXPECT_EQ(seen(sim, "st"), 2); // the start-up's and this Reconnect's
    EXPECT_TRUE(f.MButton->isEnabled());
    EXPECT_EQ(f.MButton->text(), QStringLiteral("Measure"));
}

} // namespace
} // namespace varnis::test
