// Whole measurements against the simulated instrument over a pseudo-terminal, without windows.
#include "SequenceFixture.h"

#include "sim/Simulator.h"

#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

namespace varnis::test
{
namespace
{

using Commands = std::vector<std::string>;

// The heater period of the polarity-check tests, in seconds. The worker switches the heater on when the
// series' last measuring sample has been handled and must have done so before the period's last one is:
// on a loaded host, samples held back are handled in a burst, so one second could pass in an instant.
constexpr int HeaterPeriodS = 5;

class SequenceE2E : public ::testing::Test
{
protected:
    void start(sim::SimConfig config, sim::Fault fault = sim::Fault::None, int faultArg = 0,
               std::string faultText = {})
    {
        ASSERT_TRUE(m_root.isValid());
        m_sim = std::make_unique<sim::Simulator>(config);
        m_sim->setFault(fault, faultArg, std::move(faultText));
        sim::addFixtureDevice(m_root.path().toStdString(), 0, m_sim->slavePath(), "FT232R KR7750",
                              "VS000001");
        qputenv("VARNIS_DEV_DIR", (m_root.path() + QStringLiteral("/dev")).toLocal8Bit());

        station = std::make_unique<Station>(view);
        station->history = &history;
        allowHeldUpHost(station->channel);
        view.onCurrentValue = [this](int v) { station->settings.Icur = v; };
        MeasurementSettings &s = station->settings;
        s.Tmeas = 1000;
        s.Tstep = 20;
        s.CorrMode = 2;
        station->device.OldFirmware = false;
        station->device.InternalConnector = config.connector == 1;
        seq().setCommandPauseMs(10);
        station->SF_GO->setInterval(10);
        station->GO->setInterval(10);
        station->comPort->setComNumber(1);
        station->comPort->open();
    }
    void TearDown() override
    {
        station.reset();
        m_sim.reset();
        qunsetenv("VARNIS_DEV_DIR");
    }

    MeasurementSequence &seq() { return station->sequence(); }
    sim::Simulator &sim() { return *m_sim; }
    Commands commands() const { return m_sim->commands(); }
    bool waitForState(SequenceState s)
    {
        return waitUntil([&] { return seq().state() == s; });
    }
    // Measure, and wait until the measurement has come back to Idle.
    bool measureToIdle()
    {
        seq().MButtonClick();
        return waitForState(SequenceState::Idle);
    }
    // What the measurement and the instrument have got to, for failure messages.
    std::string progress()
    {
        std::string text = "state " + std::to_string(int(seq().state())) + ", packets " +
                           std::to_string(seq().PacketCount) + ", rows " + std::to_string(seq().RowCount) +
                           ", commands:";
        for (const std::string &c : commands())
            text += " [" + c + "]";
        std::string raw = m_sim->rawReceived();
        for (char &c : raw)
            if (c == '\r')
                c = '|';
        text += " raw: " + raw.substr(raw.size() > 80 ? raw.size() - 80 : 0);
        return text;
    }
    long count(const std::string &text) const
    {
        const std::string raw = m_sim->rawReceived();
        long n = 0;
        for (auto at = raw.find(text); at != std::string::npos; at = raw.find(text, at + 1))
            ++n;
        return n;
    }

    FakeView view;
    MemoryHistory history;
    std::unique_ptr<Station> station;

private:
    QTemporaryDir m_root;
    std::unique_ptr<sim::Simulator> m_sim;
};

struct CoolerCase {
    double R;
    int icur;
    const char *current; // the "sc" command that goes out
};

class FullMeasurement : public SequenceE2E, public ::testing::WithParamInterface<CoolerCase>
{
};

TEST_P(FullMeasurement, RecoversTheCoolersFigureOfMeritAndTimeConstant)
{
    sim::SimConfig config;
    config.R = GetParam().R;
    config.Z = 2.5;
    config.tau = 0.2;
    config.noise = 0.005;
    config.connector = 0;
    start(config);
    station->settings.Tmeas = 2000;
    station->settings.Icur = GetParam().icur;

    ASSERT_TRUE(measureToIdle()) << progress();
    ASSERT_TRUE(station->ResultsValid) << view.status.toStdString();

    EXPECT_EQ(commands(), (Commands{"ga", "sf 0", GetParam().current, "di 0", "go100", "di 1", "go100"}));
    const MeasurementResults &r = station->results;
    EXPECT_DOUBLE_EQ(r.Ta, 25.0);
    EXPECT_DOUBLE_EQ(r.R, GetParam().R);
    // The fit bisects down to one time step.
    EXPECT_NEAR(r.TauPlus, 0.2, 0.02);
    EXPECT_NEAR(r.TauMinus, 0.2, 0.02);
    EXPECT_NEAR(r.Z, 2.5, 2.5 * 0.03);
    EXPECT_NEAR(r.ZPlus, r.ZMinus, 1e-3);
    EXPECT_EQ(view.samples[0].size(), 100);
    EXPECT_EQ(view.samples[1].size(), 100);
    ASSERT_EQ(history.rows.size(), 1);
    EXPECT_DOUBLE_EQ(history.rows[0].Z.value(), r.Z);
    EXPECT_EQ(history.rows[0].Polarity, QStringLiteral("no check"));
    EXPECT_TRUE(view.dlg.shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Coolers, FullMeasurement,
                         ::testing::Values(CoolerCase{1.5, 40, "sc 40"}, CoolerCase{2.5, 60, "sc 50"}),
                         [](const auto &info) {
                             return "R" + std::to_string(std::lround(info.param.R * 1000)) + "mOhm_Icur" +
                                    std::to_string(info.param.icur) + "mA";
                         });

struct FailureCase {
    const char *name;
    sim::Fault fault;
    int arg;
    const char *message; // beginning of the one message shown
    const char *lastCommand;
};

class FailedMeasurement : public SequenceE2E, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(FailedMeasurement, EndsWithItsMessageAndTheControlsBack)
{
    const FailureCase c = GetParam();
    sim::SimConfig config;
    config.R = 2.5;
    config.connector = 0;
    start(config, c.fault, c.arg);

    ASSERT_TRUE(measureToIdle()) << progress();
    WaitMs(100);

    ASSERT_EQ(view.dlg.shown.size(), 1);
    EXPECT_TRUE(view.dlg.shown[0].text.startsWith(QLatin1String(c.message)))
        << view.dlg.shown[0].text.toStdString();
    EXPECT_EQ(view.caption, QStringLiteral("Measure"));
    EXPECT_TRUE(view.mButtonOn);
    EXPECT_TRUE(view.spinEditsOn);
    EXPECT_FALSE(station->ResultsValid);
    EXPECT_FALSE(station->Timer1->isActive());
    EXPECT_EQ(commands().back(), c.lastCommand); // no "st" after a failure
    EXPECT_TRUE(history.rows.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedMeasurement,
    ::testing::Values(
        FailureCase{"NoResistance", sim::Fault::ResistanceFails, 0, "Measuring failed. Check TE Cooler.",
                    "ga"},
        FailureCase{"TinyResistance", sim::Fault::TinyResistance, 0, "Measuring failed. Check TE Cooler.",
                    "ga"},
        FailureCase{"Overload", sim::Fault::Overload, 3,
                    "Internal voltage overload.\nPlease set the measuring current less than 50 mA", "go50"},
        FailureCase{"NoVoltage", sim::Fault::NonPositiveU, 0, "No data received.", "go50"}),
    [](const auto &info) { return std::string(info.param.name); });

struct HeaterCase {
    double effect;
    bool ok;
};

class HeaterStep : public SequenceE2E, public ::testing::WithParamInterface<HeaterCase>
{
};

TEST_P(HeaterStep, WorkerSwitchesTheHeaterAndTheVerdictFollowsIt)
{
    sim::SimConfig config;
    config.tau = 0.1;
    config.realTime = true; // the heater works on the samples that follow its command
    config.heaterEffect = GetParam().effect;
    start(config);
    station->settings.CheckPolarity = true;
    station->settings.CheckPolarityTime = HeaterPeriodS;

    ASSERT_TRUE(measureToIdle()) << progress();

    const Commands c = commands();
    EXPECT_EQ(c, (Commands{"ga", "sf 0", "sc 40", "di 0", "go", "ht 1", "ht 0", "st", "di 1", "go50"}));
    EXPECT_TRUE(view.statusHistory.contains(QStringLiteral("Check Polarity")));
    EXPECT_EQ(station->results.PolarityOK, GetParam().ok);
    EXPECT_EQ(view.lampLit, GetParam().ok);
    ASSERT_EQ(history.rows.size(), 1);
    EXPECT_EQ(history.rows[0].Polarity, GetParam().ok ? QStringLiteral("OK") : QStringLiteral("BAD"));
    EXPECT_FALSE(sim().heaterOn());
    EXPECT_TRUE(waitUntil([&] { return !seq().heaterWorkerRunning(); }));
}

INSTANTIATE_TEST_SUITE_P(Effects, HeaterStep,
                         ::testing::Values(HeaterCase{0.5, true}, HeaterCase{-0.5, false}),
                         [](const auto &info) {
                             return std::string(info.param.effect > 0 ? "heaterRaisesUa" : "heaterLowersUa");
                         });

TEST_F(SequenceE2E, CancelDuringThePauseEndsTheMeasurement)
{
    sim::SimConfig config;
    config.tau = 0.2; // a pause of 1.2 s and the heater period
    config.realTime = true;
    start(config);
    station->settings.CheckPolarity = true;
    station->settings.CheckPolarityTime = HeaterPeriodS;

    seq().MButtonClick();
    ASSERT_TRUE(waitForState(SequenceState::WaitRelax)) << progress();
    ASSERT_TRUE(view.status.startsWith(QStringLiteral("Waiting for ")));
    seq().MButtonClick();

    EXPECT_EQ(seq().state(), SequenceState::Idle);
    WaitMs(static_cast<int>(seq().relaxLengthMs()) + 300);
    // Nothing after the worker's "st" but the connector polling, which Cancel switched on again.
    Commands sent = commands();
    sent.erase(std::remove(sent.begin(), sent.end(), "km"), sent.end());
    EXPECT_EQ(sent, (Commands{"ga", "sf 0", "sc 40", "di 0", "go", "ht 1", "ht 0", "st"}));
    EXPECT_TRUE(history.rows.isEmpty());
    EXPECT_TRUE(view.fits[1].isEmpty());
    EXPECT_EQ(view.status, QStringLiteral("Canceled"));
    EXPECT_TRUE(station->ResultsValid);
    EXPECT_TRUE(waitUntil([&] { return !seq().heaterWorkerRunning(); }));
}

TEST_F(SequenceE2E, CancelInACommandPauseSendsNothingButItsStop)
{
    sim::SimConfig config;
    config.connector = 0;
    start(config);
    seq().setCommandPauseMs(400);
    // The operator presses Cancel once the instrument has taken the step code: in the pause after it.
    QTimer operatorHand;
    operatorHand.setInterval(1);
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        const Commands c = commands();
        if (std::find(c.begin(), c.end(), "sf 0") == c.end())
            return;
        operatorHand.stop();
        seq().MButtonClick();
    });
    operatorHand.start();

    seq().MButtonClick();
    ASSERT_TRUE(waitUntil([&] { return !operatorHand.isActive(); })) << progress();
    EXPECT_EQ(seq().state(), SequenceState::Idle);
    EXPECT_EQ(view.caption, QStringLiteral("Measure"));
    WaitMs(600); // the rest of the pause, after which the configuration would go on
    Commands sent = commands();
    sent.erase(std::remove(sent.begin(), sent.end(), "km"), sent.end());
    EXPECT_EQ(sent, (Commands{"ga", "sf 0", "st"}));
    EXPECT_TRUE(history.rows.isEmpty());
}

TEST_F(SequenceE2E, SamplesArrivingInThePauseAfterGoWaitUntilTheSeriesStartHasRun)
{
    sim::SimConfig config;
    config.tau = 0.05;
    config.connector = 0;
    start(config);
    station->settings.Tmeas = 200; // the whole "-" series streams in during the pause after its "go"
    seq().setCommandPauseMs(400);

    ASSERT_TRUE(measureToIdle()) << progress();
    ASSERT_TRUE(station->ResultsValid) << progress();
    EXPECT_EQ(view.samples[1].size(), 10);
    // The start of the series switched the Ta/R framer off before its samples ended the measurement, which
    // switches it on again.
    EXPECT_TRUE(station->framers.DataTR->isEnabled());
    EXPECT_EQ(history.rows.size(), 1);
}

TEST_F(SequenceE2E, RefusedHeaterOffIsRetriedUntilCancel)
{
    // Two refused attempts each wait out a whole echo time-out (about 5.5 s); a bound, not a speed figure.
    constexpr int RefusedAttemptsLimitMs = 3 * WaitLimitMs;
    sim::SimConfig config;
    config.realTime = true;
    start(config);
    station->settings.CheckPolarity = true;
    station->settings.CheckPolarityTime = HeaterPeriodS;

    seq().MButtonClick();
    ASSERT_TRUE(waitUntil([&] { return count("ht 1\r") == 1; })) << progress();
    // From now on the instrument takes no "ht" command (a digit's echo would be found in the samples).
    sim().setFault(sim::Fault::RefuseCommand, 0, "ht");
    // Every attempt at "ht 0" ends at its unanswered "t", after the echo's whole wait: the echo keeps its
    // real wait (5.5 s), which an answered echo does not miss on a loaded host. The first "ht" was "ht 1";
    // two more are the first attempt and its retry.
    station->channel.setTimeouts(PatientTicks, CommandChannel::kEchoTicks);
    ASSERT_TRUE(waitUntil([&] { return count("\rht") >= 3; }, RefusedAttemptsLimitMs)) << progress();
    EXPECT_EQ(seq().state(), SequenceState::PolarityCheck);
    EXPECT_TRUE(sim().heaterOn());
    EXPECT_EQ(count("st"), 0);

    seq().MButtonClick();
    EXPECT_EQ(seq().state(), SequenceState::Idle);
    ASSERT_TRUE(waitUntil([&] { return !seq().heaterWorkerRunning(); }));
    const long attempts = count("\rht");
    WaitMs(500);
    EXPECT_EQ(count("\rht"), attempts);
    EXPECT_NE(std::find(commands().begin(), commands().end(), "st"), commands().end());
    EXPECT_TRUE(view.fits[0].isEmpty());
}

} // namespace
} // namespace varnis::test
