// The Ta/R reply, the configuration commands and the sample handler, driven packet by packet.
#include "SequenceFixture.h"

#include "core/Errors.h"

namespace varnis::test
{
namespace
{

struct TaRCase {
    const char *reply;
    bool accepted;
    double R;       // as kept in the results
    int maximum;    // of ISpinEdit after an accepted reply
    int icurBefore; // Icur when the reply arrives
    int icurAfter;
};

class TaRReply : public SequenceTest, public ::testing::WithParamInterface<TaRCase>
{
};

// Measure first shows "Measuring Ta, R" and disables the M button; the reply enables it again
// whether accepted or refused, and ResultsValid stays false in both cases. Icur ends as the
// smaller of its value before the reply and the new ISpinEdit maximum, which every accepted case
// bears out; refused replies leave it as it was.
TEST_P(TaRReply, AcceptsOrRefusesTheResistance)
{
    const TaRCase c = GetParam();
    settings().Icur = c.icurBefore;
    seq().MButtonClick();
    ASSERT_EQ(view.status, QStringLiteral("Measuring Ta, R"));
    ASSERT_FALSE(view.mButtonOn);

    seq().DataTRStringPacket(c.reply);

    EXPECT_DOUBLE_EQ(station->results.R, c.R);
    EXPECT_TRUE(view.mButtonOn);
    EXPECT_FALSE(station->ResultsValid);
    EXPECT_EQ(settings().Icur, c.icurAfter);
    // An accepted reply moves to Configure with MeasPhase 1 and arms SF_GO, whose tick sends the
    // configuration commands (startPlusSeries calls SF_GOTimer directly).
    if (c.accepted) {
        EXPECT_TRUE(view.dlg.shown.isEmpty());
        EXPECT_EQ(seq().state(), SequenceState::Configure);
        EXPECT_EQ(seq().MeasPhase, 1);
        EXPECT_TRUE(station->SF_GO->isActive());
        EXPECT_EQ(view.caption, QStringLiteral("Cancel Measure"));
        EXPECT_FALSE(view.spinEditsOn);
        EXPECT_EQ(view.currentMax, c.maximum);
    } else {
        ASSERT_EQ(view.dlg.shown.size(), 1);
        EXPECT_EQ(view.dlg.shown[0].text, QStringLiteral("Measuring failed. Check TE Cooler."));
        EXPECT_EQ(view.dlg.shown[0].caption, QStringLiteral("Error."));
        EXPECT_EQ(view.dlg.shown[0].icon, MsgIcon::Stop);
        EXPECT_EQ(seq().state(), SequenceState::Idle);
        EXPECT_EQ(seq().MeasPhase, 0);
        EXPECT_FALSE(station->SF_GO->isActive());
        EXPECT_EQ(view.caption, QStringLiteral("Measure"));
        EXPECT_TRUE(view.spinEditsOn);
        EXPECT_FALSE(station->Timer1->isActive());
    }
}

// "*R", 0.004 and -2 are refused and leave R at -1, while 0.005 is the smallest resistance
// accepted here. A decimal comma is read in either field.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaRReply,
    ::testing::Values(TaRCase{"23.5 *R", false, -1, 0, 40, 40}, TaRCase{"23.5 0.004", false, -1, 0, 40, 40},
                      TaRCase{"23.5 -2", false, -1, 0, 40, 40},
                      TaRCase{"23.5 0.005", true, 0.005, 80, 40, 40},
                      TaRCase{"25,0 1", true, 1.0, 80, 60, 60}, TaRCase{"25.0 2,5", true, 2.5, 50, 60, 50},
                      TaRCase{"25.0 2.5", true, 2.5, 50, 40, 40}, TaRCase{"25.0 3", true, 3.0, 42, 60, 42}),
    [](const auto &info) {
        // The reply spelt out: "." as p, "," as c, "-" as m.
        std::string name = "reply_";
        // gtest names allow only letters, digits and underscores, so each punctuation mark is
        // mapped to a letter and anything else to an underscore; "23.5 -2" becomes reply_23p5_m2.
        for (char c : std::string(info.param.reply))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c
                    : c == '.'                                  ? 'p'
                    : c == ','                                  ? 'c'
                    : c == '-'                                  ? 'm'
                                                                : '_';
        return name;
    });

// Ta and R are each read whether they use a comma or a point.
TEST_F(SequenceTest, TaRReplyReadsDecimalCommasAndPoints)
{
    seq().MButtonClick();
    seq().DataTRStringPacket("23,5 1.25");
    EXPECT_DOUBLE_EQ(station->results.Ta, 23.5);
    EXPECT_DOUBLE_EQ(station->results.R, 1.25);
}

// Called directly, a reply with a field that is not a number, trailing junk or a missing or empty
// second field throws ConversionError. This differs from "*R" above, which is refused without
// throwing.
TEST_F(SequenceTest, TaRReplyThatIsNoNumberThrowsAndDisconnectsThroughTheFramer)
{
    for (const char *reply : {"abc 1.5", "23.5 1.5x", "23.5", "23.5 "})
        EXPECT_THROW(seq().DataTRStringPacket(reply), ConversionError) << reply;

    // Delivered by the framer, the error reaches the disconnected state.
    view.deviceId = QStringLiteral("KR7750-111");
    // Through the framer the error is handled rather than propagated: the M button and spin edits
    // are disabled and the shown device id is cleared.
    station->framers.DataTR->OnStringPacket("23.5 *r?");
    EXPECT_FALSE(view.mButtonOn);
    EXPECT_FALSE(view.spinEditsOn);
    EXPECT_TRUE(view.deviceId.isEmpty());
}

// With a 50 ms timeout and no reply, the sequence falls back to Idle with the same failure dialog
// as a refused reply, and R stays -1.
TEST_F(SequenceTest, TaRReplyThatNeverComesEndsAsAFailedReading)
{
    seq().setTaRTimeoutMs(50);
    seq().MButtonClick();
    ASSERT_TRUE(waitUntil([&] { return seq().state() == SequenceState::Idle; }));

    ASSERT_EQ(view.dlg.shown.size(), 1);
    EXPECT_EQ(view.dlg.shown[0].text, QStringLiteral("Measuring failed. Check TE Cooler."));
    EXPECT_EQ(view.caption, QStringLiteral("Measure"));
    EXPECT_TRUE(view.mButtonOn);
    EXPECT_DOUBLE_EQ(station->results.R, -1);

    // A reply that still comes starts nothing.
    peer.send("[ 25.0 1.5 ]");
    WaitMs(200);
    EXPECT_FALSE(station->SF_GO->isActive());
    EXPECT_EQ(seq().state(), SequenceState::Idle);
}

// A port error while waiting for Ta/R still lets the timeout end the measurement with the failure
// dialog. Unlike the connected case above, the M button and spin edits stay disabled.
TEST_F(SequenceTest, TaRTimeOutInTheDisconnectedStateLeavesTheControlsToReconnect)
{
    seq().setTaRTimeoutMs(50);
    seq().MButtonClick();
    ASSERT_EQ(seq().state(), SequenceState::AwaitTaR);
    station->handleException(std::make_exception_ptr(PortError("Cannot write to the serial port")));
    ASSERT_TRUE(waitUntil([&] { return seq().state() == SequenceState::Idle; }));

    ASSERT_EQ(view.dlg.shown.size(), 1);
    EXPECT_EQ(view.dlg.shown[0].text, QStringLiteral("Measuring failed. Check TE Cooler."));
    EXPECT_EQ(view.caption, QStringLiteral("Measure"));
    EXPECT_FALSE(view.mButtonOn);
    EXPECT_FALSE(view.spinEditsOn);
}

// Without a prompt and with 2 ms timeouts the "ga" command fails, so Measure returns at once to
// Idle with the controls back, no dialog, Timer1 stopped and ResultsValid left true.
TEST_F(SequenceTest, FailedGaGivesTheControlsBackWithValidResults)
{
    peer.setPrompt(false);
    station->channel.setTimeouts(2, 2);
    seq().MButtonClick();

    EXPECT_EQ(seq().state(), SequenceState::Idle);
    EXPECT_TRUE(view.mButtonOn);
    EXPECT_TRUE(view.spinEditsOn);
    EXPECT_TRUE(station->ResultsValid);
    EXPECT_EQ(view.caption, QStringLiteral("Measure"));
    EXPECT_FALSE(station->Timer1->isActive());
    EXPECT_TRUE(view.dlg.shown.isEmpty());
}

struct StepCase {
    int tstep;
    int osbT;
    const char *command;
    double factor;
};

class StepCode : public SequenceTest, public ::testing::WithParamInterface<StepCase>
{
};

// The step time picks the sf code and osbT sets StepFactor; the cases give codes 0 to 4 for 20 to
// 100 ms, and factor 1.0 whenever osbT is 0.
TEST_P(StepCode, SendsTheCodeAndSetsTheFactor)
{
    settings().osbT = GetParam().osbT;
    seq().SendStepCode(GetParam().tstep);
    ASSERT_FALSE(commands().isEmpty());
    EXPECT_EQ(commands().last(), QByteArray(GetParam().command));
    EXPECT_DOUBLE_EQ(seq().StepFactor, GetParam().factor);
}

INSTANTIATE_TEST_SUITE_P(Cases, StepCode,
                         ::testing::Values(StepCase{20, 0, "sf 0", 1.0}, StepCase{40, 0, "sf 1", 1.0},
                                           StepCase{60, 0, "sf 2", 1.0}, StepCase{80, 0, "sf 3", 1.0},
                                           StepCase{100, 0, "sf 4", 1.0}, StepCase{20, 100, "sf 0", 2.0},
                                           StepCase{60, 150, "sf 2", 1.5}),
                         [](const auto &info) {
                             return "step" + std::to_string(info.param.tstep) + "ms_osbT" +
                                    std::to_string(info.param.osbT);
                         });

// Commands go out as ga, sf, sc with Icur, di 0, then go with the sample count. With Tstep 20, a
// Tmeas of 40000 gives 40000 / 20 = 2000 samples. Without CheckPolarity there are no heater rows.
TEST_F(SequenceTest, ConfigurationSendsItsCommandsInOrder)
{
    settings().Tmeas = 40000;
    settings().Icur = 35;
    startPlusSeries();

    EXPECT_EQ(commands(), (QList<QByteArray>{"ga", "sf 0", "sc 35", "di 0", "go2000"}));
    EXPECT_EQ(seq().SampleCount, 2000);
    EXPECT_EQ(seq().HeaterSamples, 0);
    EXPECT_EQ(seq().state(), SequenceState::AcquirePlus);
    EXPECT_EQ(view.status, QStringLiteral("Measuring U, Ua"));
    // Once configured, the Ta/R framer is disabled and SF_GO has stopped, so the configuration
    // runs only once.
    EXPECT_FALSE(station->framers.DataTR->isEnabled());
    EXPECT_FALSE(station->SF_GO->isActive());
}

TEST_F(SequenceTest, SampleCountNeverExceedsTheTables)
{
    // 200000 / 20 would be 10000 samples, but SampleCount is capped at LastRow and the go command
    // carries that capped count.
    settings().Tmeas = 200000;
    startPlusSeries();
    EXPECT_EQ(commands().last(), QByteArray("go5999"));
    EXPECT_EQ(seq().SampleCount, MeasurementSequence::LastRow);
}

struct PacketCase {
    const char *text;
    bool stored;
    int column;
    double U, Ua, Im;
};

class SamplePacket : public SequenceTest, public ::testing::WithParamInterface<PacketCase>
{
};

// Every packet counts in PacketCount, but only a readable one becomes a stored row. The first
// packet sets MeasPhase 2 either way.
TEST_P(SamplePacket, IsCountedAndStoredOnlyWhenReadable)
{
    const PacketCase c = GetParam();
    startPlusSeries();
    seq().DataUUAStringPacket(c.text);

    EXPECT_EQ(seq().PacketCount, 1);
    EXPECT_EQ(seq().RowCount, c.stored ? 1 : 0);
    EXPECT_EQ(seq().MeasPhase, 2);
    if (c.stored) {
        // Row 1 gets time 20, one Tstep. Im comes from the first field, and the direction field
        // selects both the table column and PolarityDir.
        const SampleTables &t = *station->tables;
        EXPECT_DOUBLE_EQ(t.SamplesU[1][c.column], c.U);
        EXPECT_DOUBLE_EQ(t.SamplesUa[1][c.column], c.Ua);
        EXPECT_DOUBLE_EQ(t.SampleTimes[1][c.column], 20);
        EXPECT_DOUBLE_EQ(station->results.Im, c.Im);
        EXPECT_EQ(seq().PolarityDir, c.column);
        ASSERT_EQ(view.samples[c.column].size(), 1);
        EXPECT_DOUBLE_EQ(view.samples[c.column][0].y, c.Ua);
    } else {
        EXPECT_TRUE(view.samples[0].isEmpty());
        EXPECT_TRUE(view.samples[1].isEmpty());
    }
    EXPECT_DOUBLE_EQ(station->tables->SamplesU[0][0], 0); // row 0 is never written
}

// The cases cover these rules: a negative Ua is stored as 0, while a U of zero or below refuses
// the packet. Exactly four fields are required, and the direction may only be 0 or 1.
INSTANTIATE_TEST_SUITE_P(Cases, SamplePacket,
                         ::testing::Values(PacketCase{"40 0 61.5 0.25", true, 0, 61.5, 0.25, 40},
                                           PacketCase{"40,5 0 61,5 0,25", true, 0, 61.5, 0.25, 40.5},
                                           PacketCase{"40 1 61.5 0.25", true, 1, 61.5, 0.25, 40},
                                           PacketCase{"40 0 61.5 -0.3", true, 0, 61.5, 0.0, 40},
                                           PacketCase{"40 0 0 0.3", false, 0, 0, 0, 0},
                                           PacketCase{"40 0 -1.5 0.3", false, 0, 0, 0, 0},
                                           PacketCase{"40 0 abc 0.3", false, 0, 0, 0, 0},
                                           PacketCase{"40 0 61.5", false, 0, 0, 0, 0},
                                           PacketCase{"40 0 61.5 0.3 x", false, 0, 0, 0, 0},
                                           PacketCase{"", false, 0, 0, 0, 0},
                                           PacketCase{"40 2 61.5 0.3", false, 0, 0, 0, 0},
                                           PacketCase{"40 -1 61.5 0.3", false, 0, 0, 0, 0}),
                         [](const auto &info) {
                             // The packet spelt out: "." as p, "," as c, "-" as m.
                             std::string name = "packet_";
                             for (char c : std::string(info.param.text))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c
                                         : c == '.'                                  ? 'p'
                                         : c == ','                                  ? 'c'
                                         : c == '-'                                  ? 'm'
                                                                                     : '_';
                             // An empty packet would leave the bare prefix, so "empty" is appended
                             // to make the name readable.
                             return *info.param.text ? name : name + "empty";
                         });

// Direction 7 is not stored, so PolarityDir keeps the 0 of the first packet. Direction 1 is set
// even though the U field after it fails. All three packets count, but only the first is stored.
TEST_F(SequenceTest, UnreadableDirectionLeavesThePolarityColumnAlone)
{
    startPlusSeries();
    seq().DataUUAStringPacket("40 0 61.5 0.3");
    seq().DataUUAStringPacket("40 7 61.5 0.3");
    EXPECT_EQ(seq().PolarityDir, 0);
    // A readable direction stays set when a later field fails.
    seq().DataUUAStringPacket("40 1 x 0.3");
    EXPECT_EQ(seq().PolarityDir, 1);
    EXPECT_EQ(seq().PacketCount, 3);
    EXPECT_EQ(seq().RowCount, 1);
}

// The axis stays 0 to 1.5 for Ua up to 0.8, grows to 3.0 at Ua 2.0 and does not shrink when Ua
// drops to 1.2. ChartYMax keeps the largest Ua plotted.
TEST_F(SequenceTest, LeftAxisFollowsTheLargestUaPlotted)
{
    startPlusSeries();
    const struct {
        double ua, axisMax;
    } steps[] = {{0.2, 1.5}, {0.8, 1.5}, {2.0, 3.0}, {1.2, 3.0}};
    for (const auto &s : steps) {
        seq().DataUUAStringPacket(samplePacket(0, 60 + s.ua, s.ua));
        EXPECT_DOUBLE_EQ(view.axisMin, 0);
        EXPECT_DOUBLE_EQ(view.axisMax, s.axisMax) << s.ua;
    }
    EXPECT_DOUBLE_EQ(seq().ChartYMax, 2.0);
}

TEST_F(SequenceTest, SamplePointsCarryTheirTimeAsLabel)
{
    // Tmeas 100000 gives 5000 samples, so row 617 lies inside the series.
    settings().Tmeas = 100000;
    startPlusSeries();
    seq().DataUUAStringPacket(samplePacket(0, 61, 0.5));
    seq().DataUUAStringPacket(samplePacket(0, 61, 0.5));
    seq().DataUUAStringPacket(samplePacket(0, 61, 0.5));
    seq().RowCount = 616; // the next stored row is 617: 12.34 s
    seq().DataUUAStringPacket(samplePacket(0, 61, 0.5));

    ASSERT_EQ(view.samples[0].size(), 4);
    // The third point is row 3, so 3 × 20 ms gives x 60 and label 0.06.
    EXPECT_EQ(view.samples[0][2].label, QStringLiteral("0.06"));
    EXPECT_DOUBLE_EQ(view.samples[0][2].x, 60);
    EXPECT_EQ(view.samples[0][3].label, QStringLiteral("12.30"));
    // Row 617 × 20 ms gives x 12340.
    EXPECT_DOUBLE_EQ(view.samples[0][3].x, 12340);
}

// Once RowCount reaches LastRow, another packet is still counted but writes no row, so the last
// row's time is kept.
TEST_F(SequenceTest, RowsBeyondTheTablesAreCountedNotStored)
{
    settings().Tmeas = 200000;
    startPlusSeries();
    seq().RowCount = MeasurementSequence::LastRow;
    const double lastTime = station->tables->SampleTimes[MeasurementSequence::LastRow][0];

    seq().DataUUAStringPacket(samplePacket(0, 61, 0.5));

    EXPECT_EQ(seq().RowCount, MeasurementSequence::LastRow);
    EXPECT_EQ(seq().PacketCount, 1);
    EXPECT_DOUBLE_EQ(station->tables->SampleTimes[MeasurementSequence::LastRow][0], lastTime);
}

// The series ends on the fiftieth packet rather than the fiftieth stored row. SampleCount then
// shrinks to the 48 rows actually stored, and PacketCount is reset to 0.
TEST_F(SequenceTest, SeriesEndsOnItsLastPacketWithTheRowsStored)
{
    startPlusSeries();
    ASSERT_EQ(seq().SampleCount, 50);
    for (int k = 1; k <= 50; ++k) {
        const double ua = transient(k, 20, 1.0, 0.1);
        // Two packets bring no voltage: counted, not stored.
        const double u = (k == 10 || k == 20) ? 0.0 : ua + 1.5;
        seq().DataUUAStringPacket(samplePacket(0, u, ua));
        if (k < 50) {
            EXPECT_EQ(seq().state(), SequenceState::AcquirePlus) << k;
        }
    }
    EXPECT_EQ(seq().SampleCount, 48);
    EXPECT_EQ(seq().PacketCount, 0);
    EXPECT_EQ(seq().state(), SequenceState::WaitRelax);
}

struct OverloadCase {
    const char *taR;
    const char *limit;
};

class Overload : public SequenceTest, public ::testing::WithParamInterface<OverloadCase>
{
};

// A sample with Ua 3.0 first raises ChartYMax, and the "*U" packet then tests the overload path.
TEST_P(Overload, WarnsWithTheHighestAdvisableCurrent)
{
    startPlusSeries(GetParam().taR);
    seq().DataUUAStringPacket(samplePacket(0, 61, 3.0));
    const int before = static_cast<int>(commands().size());
    const int clears = view.clearCount;

    seq().DataUUAStringPacket("*U");

    ASSERT_EQ(view.dlg.shown.size(), 1);
    EXPECT_EQ(
        view.dlg.shown[0].text,
        QStringLiteral("Internal voltage overload.\nPlease set the measuring current less than %1 mA and "
                       "press MEASURE button again.")
            .arg(QLatin1String(GetParam().limit)));
    EXPECT_EQ(view.dlg.shown[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(view.dlg.shown[0].icon, MsgIcon::Exclamation);
    // The overload clears the chart once, resets ChartYMax to 1.0 and gives the controls back in
    // Idle. MeasPhase stays 2 and the stored row is kept.
    EXPECT_EQ(view.clearCount, clears + 1);
    EXPECT_DOUBLE_EQ(seq().ChartYMax, 1.0);
    EXPECT_EQ(view.caption, QStringLiteral("Measure"));
    EXPECT_TRUE(view.mButtonOn);
    EXPECT_TRUE(view.spinEditsOn);
    EXPECT_EQ(seq().state(), SequenceState::Idle);
    EXPECT_EQ(seq().MeasPhase, 2);
    EXPECT_EQ(seq().RowCount, 1);
    EXPECT_FALSE(station->ResultsValid);
    // After a 50 ms pause the command count is unchanged, so no "st" was sent.
    WaitMs(50);
    EXPECT_EQ(commands().size(), before); // no "st"
}

// Each case pairs the accepted R with the current limit the warning must show.
INSTANTIATE_TEST_SUITE_P(Cases, Overload,
                         ::testing::Values(OverloadCase{"25 2.5", "50"}, OverloadCase{"25 1.5", "83"},
                                           OverloadCase{"25 3", "42"}, OverloadCase{"25 2", "63"}),
                         [](const auto &info) { return "limit" + std::string(info.param.limit) + "mA"; });

// With R at 0 the limit shown is 100 mA. The "*U" marker is recognised inside other text.
TEST_F(SequenceTest, OverloadWithoutAResistanceUsesOneHundred)
{
    startPlusSeries();
    station->results.R = 0;
    seq().DataUUAStringPacket("x *U y");
    ASSERT_EQ(view.dlg.shown.size(), 1);
    EXPECT_TRUE(view.dlg.shown[0].text.contains(QStringLiteral("less than 100 mA")));
}

// After an overload the sequence is Idle, and the first "*U" dialog is cleared so that any later
// dialog would show.
TEST_F(SequenceTest, PacketsWhileNoSeriesRunsAreIgnored)
{
    startPlusSeries();
    seq().DataUUAStringPacket("*U");
    view.dlg.shown.clear();
    const int packets = seq().PacketCount;

    // After an overload, and in the pause between the polarities.
    feedSeries(0, 60, 1.0, 0.1, 1.5);
    seq().DataUUAStringPacket("*U");
    EXPECT_EQ(seq().state(), SequenceState::Idle);
    EXPECT_EQ(seq().PacketCount, packets);
    EXPECT_EQ(seq().RowCount, 0);
    EXPECT_TRUE(view.samples[0].isEmpty());
    EXPECT_TRUE(view.dlg.shown.isEmpty());

    startPlusSeries();
    feedSeries(0, 50, 1.0, 0.1, 1.5);
    ASSERT_EQ(seq().state(), SequenceState::WaitRelax);
    // Packets in the relax pause after a full series are ignored as well: MeasPhase is 0 and
    // RowCount stays at the 50 rows of the series.
    feedSeries(0, 5, 1.0, 0.1, 1.5);
    EXPECT_EQ(seq().MeasPhase, 0);
    EXPECT_EQ(seq().RowCount, 50);
    EXPECT_EQ(seq().state(), SequenceState::WaitRelax);
}

} // namespace
} // namespace varnis::test
