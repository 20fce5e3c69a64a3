// The heater step of the polarity check: requests, worker commands, verdict and its hand-off.
#include "SequenceFixture.h"

#include <QElapsedTimer>

namespace varnis::test
{
namespace
{

class HeaterTest : public SequenceTest
{
protected:
    void SetUp() override
    {
        SequenceTest::SetUp();
        settings().CheckPolarity = true;
        settings().CheckPolarityTime = 1; // 50 heater rows of 20 ms
        station->device.InternalConnector = true;
    }

    qsizetype indexOf(const QByteArray &command) const { return commands().indexOf(command); }

    // Rows 1 .. 50 rise to exactly 1.0 at row 50 (the row the fit leaves out).
    void feedMeasuringRows()
    {
        for (int k = 1; k < 50; ++k) {
            const double ua = transient(k, 20, 1.0, 0.1);
            seq().DataUUAStringPacket(samplePacket(0, ua + 1.5, ua));
            ASSERT_FALSE(seq().HeaterOnSignalled) << k;
        }
        seq().DataUUAStringPacket(samplePacket(0, 2.5, 1.0));
    }
    // Heater rows 51 .. 100: 1.0 until row 59, then rising to `end`, which rows 90 .. 100 hold.
    void feedHeaterRows(double end)
    {
        for (int k = 51; k <= 100; ++k) {
            const double ua = k < 60 ? 1.0 : k >= 90 ? end : 1.0 + (end - 1.0) * (k - 59) / 31.0;
            seq().DataUUAStringPacket(samplePacket(0, ua + 1.5, ua));
            if (k < 100) {
                ASSERT_FALSE(seq().HeaterOffSignalled) << k;
            }
        }
    }
};

struct VerdictCase {
    double end;
    bool ok;
    const char *hint;
    const char *text;
};

class Verdict : public HeaterTest, public ::testing::WithParamInterface<VerdictCase>
{
};

TEST_P(Verdict, HeaterStepDecidesThePolarity)
{
    const VerdictCase c = GetParam();
    startPlusSeries();
    EXPECT_EQ(commands(), (QList<QByteArray>{"ga", "sf 0", "sc 40", "di 0", "go"}));
    EXPECT_EQ(seq().HeaterSamples, 50);
    EXPECT_TRUE(seq().heaterWorkerRunning());

    feedMeasuringRows();
    EXPECT_TRUE(seq().HeaterOnSignalled);
    EXPECT_EQ(seq().state(), SequenceState::PolarityCheck);
    ASSERT_TRUE(waitUntil([&] { return view.status == QStringLiteral("Check Polarity"); }));
    EXPECT_EQ(indexOf("ht 1"), 5);

    feedHeaterRows(c.end);
    EXPECT_TRUE(seq().HeaterOffSignalled);
    EXPECT_EQ(seq().RowCount, 100);
    EXPECT_EQ(view.samples[0].size(), 50); // heater rows are stored, not plotted
    ASSERT_TRUE(waitUntil([&] { return seq().state() == SequenceState::WaitRelax; }));
    EXPECT_EQ(commands().mid(5), (QList<QByteArray>{"ht 1", "ht 0", "st"}));
    EXPECT_EQ(station->results.PolarityOK, c.ok);
    EXPECT_EQ(seq().SampleCount, 50);
    EXPECT_EQ(seq().relaxLengthMs(), static_cast<qint64>(station->results.TauPlus * 6000) + 1000);
    EXPECT_LT(
        view.statusHistory.indexOf(QStringLiteral("Check Polarity")),
        view.statusHistory.indexOf(QStringLiteral("Waiting for %1, sec").arg(seq().relaxLengthMs() / 1000)));

    ASSERT_TRUE(waitUntil([&] { return seq().state() == SequenceState::AcquireMinus; }));
    EXPECT_EQ(commands().mid(8), (QList<QByteArray>{"di 1", "go50"}));
    feedSeries(1, 50, 1.0, 0.1, 1.5);
    ASSERT_EQ(seq().state(), SequenceState::Idle);
    EXPECT_EQ(view.lampLit, c.ok);
    EXPECT_EQ(view.lampHint, QLatin1String(c.hint));
    ASSERT_EQ(history.rows.size(), 1);
    EXPECT_EQ(history.rows[0].Polarity, QLatin1String(c.text));
    EXPECT_TRUE(waitUntil([&] { return !seq().heaterWorkerRunning(); }));
    EXPECT_EQ(commands().size(), 10);
}

INSTANTIATE_TEST_SUITE_P(Cases, Verdict,
                         ::testing::Values(VerdictCase{1.2, true, "Polarity OK", "OK"},
                                           VerdictCase{1.0, false, "Polarity BAD", "BAD"},
                                           VerdictCase{0.8, false, "Polarity BAD", "BAD"}),
                         [](const auto &info) {
                             return "end" + std::to_string(std::lround(info.param.end * 100)) + "pct_" +
                                    info.param.text;
                         });

struct WindowCase {
    const char *name;
    double inside;  // Ua of rows 90 .. 99, against 1.0 in rows 50 .. 59
    double outside; // Ua of rows 49 and 60, next to the window before the heater
    double late;    // Ua of rows 89 and 100, next to the window at the end of the heater period
    bool ok;
};

// Printed by name, so that the test's listed name carries no bytes of the case.
void PrintTo(const WindowCase &c, std::ostream *os)
{
    *os << c.name;
}

class VerdictWindows : public HeaterTest, public ::testing::WithParamInterface<WindowCase>
{
};

// The rows next to both windows hold values that would turn the verdict round were either window one row off.
TEST_P(VerdictWindows, TakeTheTenRowsFromTheLastMeasuringRowAndBeforeTheHeaterEnds)
{
    const WindowCase c = GetParam();
    startPlusSeries();
    for (int k = 1; k <= 100; ++k) {
        double ua = k < 49 ? transient(k, 20, 1.0, 0.1) : 1.0;
        if (k == 49 || k == 60)
            ua = c.outside;
        else if (k == 89 || k == 100)
            ua = c.late;
        else if (k >= 90 && k <= 99)
            ua = c.inside;
        seq().DataUUAStringPacket(samplePacket(0, ua + 1.5, ua));
        if (k == 50) {
            ASSERT_TRUE(waitUntil([&] { return commands().contains("ht 1"); }));
        }
    }
    ASSERT_TRUE(waitUntil([&] { return seq().state() == SequenceState::WaitRelax; }));
    EXPECT_EQ(station->results.PolarityOK, c.ok);
    seq().MButtonClick();
}

INSTANTIATE_TEST_SUITE_P(Cases, VerdictWindows,
                         ::testing::Values(WindowCase{"Rising", 1.1, 5.0, 0.0, true},
                                           WindowCase{"Level", 1.0, 0.0, 5.0, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(HeaterTest, SeriesWithoutAStoredMeasuringRowReportsNoData)
{
    // An earlier series left a transient in the tables; this one must not be evaluated from it.
    for (int k = 1; k <= 50; ++k) {
        const double ua = transient(k, 20, 1.0, 0.1);
        station->tables->SamplesU[k][0] = ua + 1.5;
        station->tables->SamplesUa[k][0] = ua;
        station->tables->SampleTimes[k][0] = k * 20;
    }
    startPlusSeries();
    for (int k = 1; k <= 50; ++k)
        seq().DataUUAStringPacket(samplePacket(0, 0.0, 0.5));
    ASSERT_TRUE(waitUntil([&] { return commands().contains("ht 1"); }));
    for (int k = 51; k <= 100; ++k)
        seq().DataUUAStringPacket(samplePacket(0, 0.0, 0.5));
    ASSERT_TRUE(waitUntil([&] { return !view.dlg.shown.isEmpty(); }));

    EXPECT_EQ(
        view.dlg.shown[0].text,
        QStringLiteral("No data received. Try to use another current value.\nPress MEASURE button again."));
    EXPECT_EQ(seq().state(), SequenceState::Idle);
    EXPECT_EQ(view.caption, QStringLiteral("Measure"));
    EXPECT_TRUE(view.spinEditsOn);
    EXPECT_TRUE(view.fits[0].isEmpty());
    EXPECT_TRUE(view.zpm.isEmpty());
    EXPECT_FALSE(station->ResultsValid);
}

TEST_F(HeaterTest, HeaterOffIsServedFirstAndDropsAPendingHeaterOn)
{
    startPlusSeries();
    // Neither request can be served while the port is closed, so both are pending together.
    station->comPort->close();
    feedMeasuringRows();
    feedHeaterRows(1.2);
    WaitMs(300);
    station->comPort->open();

    ASSERT_TRUE(waitUntil([&] { return seq().state() == SequenceState::WaitRelax; }));
    EXPECT_EQ(commands().mid(5), (QList<QByteArray>{"ht 0", "st"}));
    WaitMs(300);
    EXPECT_FALSE(commands().contains("ht 1"));
    seq().MButtonClick();
}

TEST_F(HeaterTest, EndOfThePlusSeriesRunsOnlyOnce)
{
    startPlusSeries();
    feedMeasuringRows();
    feedHeaterRows(1.2);
    ASSERT_TRUE(waitUntil([&] { return seq().state() == SequenceState::WaitRelax; }));
    station->GO->setInterval(60000);

    // A second heater-off request after the end is served by the worker but ends nothing more.
    const auto fitPoints = view.fits[0].size();
    seq().HeaterOffEvent.set();
    ASSERT_TRUE(waitUntil([&] { return commands().count("st") == 2; }));
    WaitMs(100);
    EXPECT_EQ(view.fits[0].size(), fitPoints);
    EXPECT_EQ(seq().state(), SequenceState::WaitRelax);
    seq().MButtonClick();
}

TEST_F(HeaterTest, NonPositivePeriodMeansNoHeaterStep)
{
    for (int period : {0, -3}) {
        settings().CheckPolarityTime = period;
        startPlusSeries();
        EXPECT_FALSE(seq().heaterStep());
        EXPECT_FALSE(seq().heaterWorkerRunning());
        EXPECT_EQ(commands().last(), QByteArray("go50"));
        seq().MButtonClick(); // Cancel
    }
}

TEST_F(HeaterTest, HeaterRowsAreBoundedByTheTables)
{
    settings().Tmeas = 119600; // 5980 measuring rows
    settings().CheckPolarityTime = 8;
    startPlusSeries();
    EXPECT_TRUE(seq().heaterStep());
    EXPECT_EQ(seq().HeaterSamples, MeasurementSequence::LastRow - 5980);
    seq().MButtonClick();

    // A period whose rows do not even fit an int.
    settings().Tmeas = 1000;
    settings().CheckPolarityTime = 5000000;
    startPlusSeries();
    EXPECT_EQ(seq().HeaterSamples, MeasurementSequence::LastRow - 50);
    seq().MButtonClick();

    // The last table row also ends the heater period.
    settings().Tmeas = 1000;
    startPlusSeries();
    feedMeasuringRows();
    seq().RowCount = MeasurementSequence::LastRow - 1;
    seq().DataUUAStringPacket(samplePacket(0, 2.5, 1.0));
    EXPECT_TRUE(seq().HeaterOffSignalled);
    seq().DataUUAStringPacket(samplePacket(0, 2.5, 1.0));
    EXPECT_EQ(seq().RowCount, MeasurementSequence::LastRow);
    ASSERT_TRUE(waitUntil([&] { return seq().state() == SequenceState::WaitRelax; }));
    seq().MButtonClick();
}

TEST_F(HeaterTest, MeasureRightAfterCancelStillHasAWorker)
{
    startPlusSeries();
    seq().MButtonClick(); // Cancel: the worker is asked to stop, not waited for
    EXPECT_EQ(seq().state(), SequenceState::Idle);

    startPlusSeries();
    EXPECT_TRUE(seq().heaterWorkerRunning());
    feedMeasuringRows();
    EXPECT_TRUE(waitUntil([&] { return commands().contains("ht 1"); }));
    seq().MButtonClick();
}

TEST_F(HeaterTest, StopAndWaitEndsTheWorker)
{
    startPlusSeries();
    ASSERT_TRUE(seq().heaterWorkerRunning());
    seq().stopHeaterWorker(true);
    EXPECT_FALSE(seq().heaterWorkerRunning());

    // A request raised after the stop is served by nobody.
    feedMeasuringRows();
    WaitMs(400);
    EXPECT_FALSE(commands().contains("ht 1"));
}

TEST_F(HeaterTest, CancelStopsTheWorkerWithoutSwitchingTheHeaterOff)
{
    startPlusSeries();
    feedMeasuringRows();
    ASSERT_TRUE(waitUntil([&] { return commands().contains("ht 1"); }));
    seq().MButtonClick();
    EXPECT_EQ(commands().last(), QByteArray("st"));
    EXPECT_TRUE(waitUntil([&] { return !seq().heaterWorkerRunning(); }));
    EXPECT_FALSE(commands().contains("ht 0"));
}

TEST_F(HeaterTest, CommandOnAClosedPortFailsAndIsRetried)
{
    startPlusSeries();
    station->comPort->close();
    feedMeasuringRows();
    WaitMs(300);
    EXPECT_TRUE(seq().heaterWorkerRunning());
    EXPECT_TRUE(seq().HeaterOnEvent.isSet());

    station->comPort->open();
    EXPECT_TRUE(waitUntil([&] { return commands().contains("ht 1"); }));
    EXPECT_TRUE(waitUntil([&] { return view.status == QStringLiteral("Check Polarity"); }));
    seq().MButtonClick();
}

} // namespace
} // namespace varnis::test
