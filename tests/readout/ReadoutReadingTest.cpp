// Readings of the readout program against the simulated instrument: labels, history rows, the reference
// temperature, "*R", a resistance of 0, a decimal comma, row numbers and History.
#include "ReadoutWindowFixture.h"

#include "ui/SpinEdit.h"

#include <QAction>
#include <QTimer>
#include <algorithm>

namespace varnis::test
{
namespace
{

QStringList labels(readout::TForm1 &f)
{
    return {f.LabelT1->text(), f.LabelR1->text(), f.LabelT2->text(), f.LabelR2->text()};
}

TEST_F(ReadoutWindowTest, ReadingShowsReducedResistanceAndAddsARow)
{
    attachInstrument(exampleCooler());
    start();
    waitForIdentity();
    measure();
    // 1.234 / ((23.4 - 20) * 0.005 + 1) = 1.2134
    EXPECT_EQ(labels(form()), (QStringList{"23.4", "1.23", "20.0", "1.21"}));
    EXPECT_EQ(row(1), (QStringList{"1", "23.4", "1.23", "20.0", "1.21"}));
    EXPECT_EQ(grid().RowCount(), 3);
    EXPECT_EQ(row(2), QStringList(5, QString()));
    EXPECT_FALSE(history().isSaved());
    EXPECT_TRUE(form().MButton->isEnabled());
    // "20°C" on a shown 20.0 changes no text, so the labels keep the reading's patterns.
    form().T20C1Click();
    EXPECT_EQ(labels(form()), (QStringList{"23.4", "1.23", "20.0", "1.21"}));

    // 1.234 / ((23.4 - 25) * 0.005 + 1) = 1.2440; the short patterns now, and the row stays.
    form().RefTEdit->setValue(25.0);
    EXPECT_EQ(labels(form()), (QStringList{"23.4", "1.23", "25", "1.24"}));
    EXPECT_EQ(row(1), (QStringList{"1", "23.4", "1.23", "20.0", "1.21"}));

    // "Ambient T" takes the ambient temperature as the spin edit shows it.
    form().AmbientT1Click();
    EXPECT_EQ(form().RefTEdit->text(), QStringLiteral("23.4"));
    EXPECT_EQ(form().LabelR2->text(), QStringLiteral("1.23"));
    form().T301Click();
    EXPECT_EQ(labels(form()), (QStringList{"23.4", "1.23", "30", "1.28"})); // 1.234 / 0.967 = 1.2761
    form().T20C1Click();
    EXPECT_EQ(form().LabelR2->text(), QStringLiteral("1.21"));
    EXPECT_TRUE(errors.isEmpty());
}

// A press of Measure while a command's handshake runs could not be sent: the button is off meanwhile, so
// the press is visibly refused, and on again once the handshake has ended.
enum class Handshake { Measure, Reconnect };

struct HandshakeCase {
    const char *name;
    Handshake during;
};

class ReadoutPressDuringHandshake : public ReadoutWindowTest,
                                    public ::testing::WithParamInterface<HandshakeCase>
{
};

TEST_P(ReadoutPressDuringHandshake, MeasureIsOffUntilTheHandshakeEnds)
{
    sim::Simulator &sim = attachInstrument(exampleCooler());
    start();
    waitForIdentity();
    sim::SimConfig slow = exampleCooler();
    slow.promptDelayMs = 800; // each handshake waits that long for its prompt
    sim.setConfig(slow);
    measure();    // the instrument takes the new settings with this command
    WaitMs(1000); // and its late prompt has gone by

    std::optional<bool> enabledMeanwhile;
    QTimer press;
    press.setSingleShot(true);
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (!form().link().channel.busy())
            return;
        enabledMeanwhile = form().MButton->isEnabled();
        form().MButton->click(); // the operator's second press
        // A reply that was already on its way when the handshake began is handled inside it.
        form().DataTRStringPacket("23.4 1.234");
        EXPECT_FALSE(form().MButton->isEnabled());
    });
    press.start(100);
    if (GetParam().during == Handshake::Measure)
        form().MButtonClick();
    else
        form().N6Click();
    press.stop();

    ASSERT_TRUE(enabledMeanwhile.has_value()) << "the press came outside the handshake";
    EXPECT_FALSE(*enabledMeanwhile);
    EXPECT_TRUE(form().MButton->isEnabled());
    // One reading before, the one handled inside the handshake, and the answer to this Measure.
    const int measured = GetParam().during == Handshake::Measure ? 1 : 0;
    EXPECT_TRUE(waitUntil([&] { return grid().RowCount() == 4 + measured; }));
    const std::vector<std::string> commands = sim.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "ga"), 1 + measured);
    EXPECT_TRUE(errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Handshakes, ReadoutPressDuringHandshake,
                         ::testing::Values(HandshakeCase{"Measure", Handshake::Measure},
                                           HandshakeCase{"Reconnect", Handshake::Reconnect}),
                         [](const ::testing::TestParamInfo<HandshakeCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(ReadoutWindowTest, MeasureOnAPortThatCannotOpenKeepsTheButtonOn)
{
    attachInstrument(exampleCooler());
    start();
    waitForIdentity();
    form().link().comPort->close();
    form().link().comPort->setComNumber(9); // no such device
    form().MButton->click();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(form().MButton->isEnabled());
}

TEST_F(ReadoutWindowTest, ClosedPortOpensItselfAgainForMeasure)
{
    attachInstrument(exampleCooler());
    start();
    waitForIdentity();
    form().link().comPort->close();
    measure();
    EXPECT_TRUE(form().link().comPort->isOpen());
    EXPECT_EQ(form().LabelR1->text(), QStringLiteral("1.23"));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ReadoutWindowTest, FailedResistanceShowsTheErrorAndKeepsLabelsAndGrid)
{
    sim::Simulator &sim = attachInstrument(exampleCooler());
    start();
    waitForIdentity();
    measure();
    const QStringList before = labels(form());

    sim::SimConfig warmer = exampleCooler();
    warmer.Ta = 30.0;
    sim.setConfig(warmer);
    sim.setFault(sim::Fault::ResistanceFails);
    history().setSaved(true);
    form().MButtonClick();
    ASSERT_TRUE(waitUntil([&] { return !dialogs.shown.isEmpty(); }));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Measuring failed. Check TE Cooler."));
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Error."));
    EXPECT_EQ(dialogs.shown[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Stop);
    EXPECT_EQ(labels(form()), before);
    EXPECT_EQ(grid().RowCount(), 3);
    EXPECT_TRUE(history().isSaved());
    EXPECT_TRUE(form().MButton->isEnabled());
    // The ambient temperature did change: a new reference reduces the old resistance over it.
    EXPECT_DOUBLE_EQ(form().AmbientT, 30.0);
    form().RefTEdit->setValue(25.0);
    EXPECT_EQ(form().LabelR2->text(), QStringLiteral("1.2")); // 1.234 / 1.025 = 1.2039
}

TEST_F(ReadoutWindowTest, ResistanceZeroIsShownAndLeavesTheLabelsAlone)
{
    sim::SimConfig c = exampleCooler();
    c.R = 0;
    attachInstrument(c);
    start();
    waitForIdentity();
    measure();
    EXPECT_EQ(labels(form()), (QStringList{"23.4", "0.00", "20.0", "0.00"}));
    EXPECT_EQ(row(1), (QStringList{"1", "23.4", "0.00", "20.0", "0.00"}));
    form().RefTEdit->setValue(30.0);
    EXPECT_EQ(labels(form()), (QStringList{"23.4", "0.00", "20.0", "0.00"}));
}

TEST_F(ReadoutWindowTest, DecimalCommaReadsLikeADecimalPoint)
{
    sim::SimConfig c = exampleCooler();
    c.decimalComma = true;
    sim::Simulator &sim = attachInstrument(c);
    start();
    waitForIdentity();
    measure();
    EXPECT_EQ(labels(form()), (QStringList{"23.4", "1.23", "20.0", "1.21"}));
    EXPECT_NE(sim.rawReceived().find("ga"), std::string::npos);
}

// Replies that cannot be read end the handler at the failing step with the standard error display.
struct BadReplyCase {
    const char *name;
    const char *text;
    double ambientAfter; // AmbientT once the handler stopped
};

class ReadoutBadReply : public ReadoutWindowTest, public ::testing::WithParamInterface<BadReplyCase>
{
};

TEST_P(ReadoutBadReply, StopsAtTheFailingConversion)
{
    start();
    form().AmbientT = 21.0;
    // Delivered as DataTR would, with the handler's errors going where the port's would.
    try {
        form().DataTRStringPacket(GetParam().text);
    } catch (...) {
        form().exceptionDisplay()(std::current_exception());
    }
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("is not a valid floating point value")))
        << errors[0].toStdString();
    EXPECT_DOUBLE_EQ(form().AmbientT, GetParam().ambientAfter);
    EXPECT_EQ(form().LabelT1->text(), QStringLiteral("---"));
    EXPECT_EQ(grid().RowCount(), 2);
    EXPECT_TRUE(history().isSaved());
}

INSTANTIATE_TEST_SUITE_P(Replies, ReadoutBadReply,
                         ::testing::Values(BadReplyCase{"NoBlank", "23.4", 21.0},
                                           BadReplyCase{"BadTemperature", "2x.4 1.2", 21.0},
                                           BadReplyCase{"BadResistance", "23.4 1.2.3", 23.4}),
                         [](const ::testing::TestParamInfo<BadReplyCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(ReadoutWindowTest, TenthReadingWidensTheNumberColumn)
{
    attachInstrument(exampleCooler());
    start();
    waitForIdentity();
    // Column 0 keeps one width through the one-digit rows and widens for the two digits of row 10.
    int oneDigitWidth = 0;
    for (int n = 1; n <= 10; ++n) {
        measure();
        ASSERT_EQ(grid().Cells(0, n), QString::number(n));
        if (n == 1)
            oneDigitWidth = grid().columnWidth(0);
        ASSERT_EQ(grid().columnWidth(0) > oneDigitWidth, n == 10) << n;
    }
    EXPECT_EQ(grid().RowCount(), 12);
    EXPECT_EQ(row(10), (QStringList{"10", "23.4", "1.23", "20.0", "1.21"}));
}

TEST_F(ReadoutWindowTest, HistoryShowsAndHidesAndWritesTheHeaderEachTime)
{
    start();
    const QStringList header{"No", "T, C", "R, Ohm", "Tr, C", "Rr, Ohm"};
    form().N4->trigger();
    EXPECT_TRUE(history().isVisible());
    EXPECT_EQ(row(0), header);

    // New (answered No) writes its own header; History writes the full one again, also when hiding.
    history().setSaved(false);
    dialogs.answers.push_back(MsgResult::No);
    history().New1Click();
    EXPECT_EQ(grid().Cells(4, 0), QStringLiteral("Rr Ohm"));
    form().N4->trigger();
    EXPECT_FALSE(history().isVisible());
    EXPECT_EQ(row(0), header);

    history().New1Click(); // saved: nothing
    grid().setCell(4, 0, QStringLiteral("Rr Ohm"));
    form().N4->trigger();
    EXPECT_TRUE(history().isVisible());
    EXPECT_EQ(row(0), header);
    form().N4->trigger();
    EXPECT_FALSE(history().isVisible());
}

} // namespace
} // namespace varnis::test
