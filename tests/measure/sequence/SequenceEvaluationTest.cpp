// Series evaluation, the pause between the polarities, Cancel and the history row.
#include "SequenceFixture.h"

#include "measure/calc/FigureOfMerit.h"
#include "measure/calc/TransientFit.h"
#include "measure/sequence/DeviceLink.h"

namespace varnis::test
{
namespace
{

// Fifty "+" samples on a 0.1 s transient end the "+" series and start the pause. The "-" halves of
// the figures still read "---", and the pause length is derived from the fitted time constant.
TEST_F(SequenceTest, PlusSeriesShowsPartialResultsAndCountsDown)
{
    startPlusSeries();
    // The arguments here are the same ones the failing cases below pass as series, count,
    // amplitude A, time constant and U - Ua drop: polarity 0, 50 samples, A 1.0, 0.1 s and a drop
    // of 1.5.
    feedSeries(0, 50, 1.0, 0.1, 1.5);

    ASSERT_EQ(seq().state(), SequenceState::WaitRelax);
    const MeasurementResults &r = station->results;
    EXPECT_NEAR(r.TauPlus, 0.1, 0.02);
    EXPECT_NEAR(r.AmpPlus, 1.0, 0.02);
    EXPECT_NEAR(r.DUPlus, 1.5, 1e-9);
    // The curve's last point at the measuring time depends on the rounding of the summed steps.
    EXPECT_GE(view.fits[0].size(), 49);
    // The fitted curve has 49 or 50 points, depending on whether the summed 20 ms steps reach the
    // measuring time exactly.
    EXPECT_LE(view.fits[0].size(), 50);
    // 298.15 K is the 25 °C ambient the tests use, so z = 1.0 / (298.15 * 1.5) * 1000.
    const double z = r.AmpPlus / (298.15 * r.DUPlus) * 1000; // about 2.24
    EXPECT_EQ(view.zpm, QStringLiteral("Figure-of-Merit (+/-) : %1 / --- , 1000/K").arg(z, 0, 'f', 2));
    EXPECT_EQ(view.timepm, QStringLiteral("Time Constant (+/-) : %1 / --- , sec").arg(r.TauPlus, 0, 'f', 2));
    EXPECT_EQ(view.radio, 2);
    EXPECT_EQ(seq().MeasPhase, 0);
    EXPECT_EQ(view.caption, QStringLiteral("Cancel Measure"));
    // The pause is six fitted time constants: 0.1 s gives 600 ms. Whole seconds are shown, and 600
    // / 1000 gives the "0" in the status.
    EXPECT_EQ(seq().relaxLengthMs(), static_cast<qint64>(r.TauPlus * 1000 * 6));
    EXPECT_EQ(view.status, QStringLiteral("Waiting for 0, sec"));

    // Once the pause is over, the sequence arms the "-" start and MeasPhase has moved on to 2.
    ASSERT_TRUE(
        waitUntil([&] { return station->GO->isActive() || seq().state() != SequenceState::WaitRelax; }));
    EXPECT_EQ(seq().MeasPhase, 2);
    ASSERT_TRUE(waitUntil([&] { return seq().state() == SequenceState::AcquireMinus; }));
    // The first five commands belong to the "+" series (see the full list in HistoryHandOff). The
    // "-" series adds only the direction switch and its "go50".
    EXPECT_EQ(commands().mid(5), (QList<QByteArray>{"di 1", "go50"}));
    EXPECT_EQ(seq().PolarityDir, 1);
    EXPECT_EQ(view.status, QStringLiteral("Measuring U, Ua"));
}

// With the old firmware, StepFactor multiplies the reported time constant. The drawn curve keeps
// the time constant as fitted: 1.5 s fitted becomes 3.0 s reported.
TEST_F(SequenceTest, OldFirmwareScalesTheTimeConstantButNotThePlottedFit)
{
    station->device.OldFirmware = true;
    settings().osbT = 100; // step code 0: factor 2
    // 10 s at 20 ms per step is the 500 samples fed below.
    settings().Tmeas = 10000;
    startPlusSeries();
    ASSERT_DOUBLE_EQ(seq().StepFactor, 2.0);
    feedSeries(0, 500, 1.0, 1.5, 1.5);

    ASSERT_EQ(seq().state(), SequenceState::WaitRelax);
    const double tau = station->results.TauPlus;
    EXPECT_NEAR(tau, 3.0, 0.05);
    EXPECT_EQ(seq().relaxLengthMs(), static_cast<qint64>(tau * 6000));
    // A ±0.05 s tolerance on tau becomes ±300 ms on the six-fold pause: 3.0 s gives 18000 ms.
    EXPECT_NEAR(seq().relaxLengthMs(), 18000, 300);
    EXPECT_TRUE(view.timepm.startsWith(QStringLiteral("Time Constant (+/-) : 3.0")) ||
                view.timepm.startsWith(QStringLiteral("Time Constant (+/-) : 2.9")));
    // 18000 ms shows as "Waiting for 18, sec".
    EXPECT_EQ(view.status, QStringLiteral("Waiting for %1, sec").arg(seq().relaxLengthMs() / 1000));
    // The curve at 1.5 s stands at 1 - 1/e of its amplitude only for the fitted 1.5 s.
    const Point *at = nullptr;
    // Keeps the last fitted point that lies within 1 ms of x = 1500.
    for (const Point &p : view.fits[0])
        if (std::abs(p.x - 1500) < 1)
            at = &p;
    ASSERT_NE(at, nullptr);
    // At t = tau the rise is 1 - e^-1, about 0.632 of the amplitude. This holds only if the curve
    // uses the unscaled 1.5 s.
    EXPECT_NEAR(at->y / station->results.AmpPlus, 1 - std::exp(-1.0), 0.01);
}

TEST_F(SequenceTest, ResistiveDropIsTheMeanOfTheTenRowsBeforeTheLast)
{
    // U - Ua differs from row to row, so that any other window of ten rows gives another mean.
    const auto feed = [&](int dir) {
        // Row k has U - Ua = 1.5 + 0.01k. Row 50 adds 5.0 more, so any window that takes in the
        // last row is pulled far from 1.945.
        for (int k = 1; k <= 50; ++k) {
            const double ua = transient(k, 20, 1.0, 0.1);
            seq().DataUUAStringPacket(samplePacket(dir, ua + 1.5 + 0.01 * k + (k == 50 ? 5.0 : 0.0), ua));
        }
    };
    startPlusSeries();
    feed(0);
    // The "+" evaluation runs on the 50th packet, so the pause has already begun when the loop
    // ends.
    ASSERT_EQ(seq().state(), SequenceState::WaitRelax);
    // Rows 40 .. 49: 1.5 + 0.01 * 44.5.
    EXPECT_NEAR(station->results.DUPlus, 1.945, 1e-9);

    // Waits out the 0.6 s pause. The same feed on the "-" side then ends the measurement.
    ASSERT_TRUE(waitUntil([&] { return seq().state() == SequenceState::AcquireMinus; }));
    feed(1);
    ASSERT_EQ(seq().state(), SequenceState::Idle);
    EXPECT_NEAR(station->results.DUMinus, 1.945, 1e-9);
}

// Both polarities are scaled by the step factor of 2. The averaged Tau and the history row carry
// the scaled values.
TEST_F(SequenceTest, OldFirmwareScalesBothTimeConstants)
{
    station->device.OldFirmware = true;
    settings().osbT = 100; // step code 0: factor 2
    runMeasurement(1.0, 0.1, 1.5);
    ASSERT_EQ(seq().state(), SequenceState::Idle);

    // The tables still hold both series: fit them again to get the time constants as fitted.
    const double plus = fitPolarity(*station->tables, 0, 50, 20, 1000).tau;
    const double minus = fitPolarity(*station->tables, 1, 50, 20, 1000).tau;
    const MeasurementResults &r = station->results;
    // Each reported time constant is exactly twice a fresh fit of the stored table. Tau is their
    // mean.
    EXPECT_DOUBLE_EQ(r.TauPlus, 2 * plus);
    EXPECT_DOUBLE_EQ(r.TauMinus, 2 * minus);
    EXPECT_DOUBLE_EQ(r.Tau, (2 * plus + 2 * minus) / 2);
    ASSERT_EQ(history.rows.size(), 1);
    EXPECT_DOUBLE_EQ(history.rows[0].Time.value(), r.Tau);
    // The "-" curve is drawn with the fitted time constant.
    ASSERT_FALSE(view.fits[1].isEmpty());
    // The "-" curve point is checked against the unscaled fitted constant, not against TauMinus.
    const Point &p = view.fits[1][4]; // 100 ms
    EXPECT_NEAR(p.y, r.AmpMinus * (1 - std::exp(-p.x / 1000 / minus)), 1e-12);
}

// The parameter true means the KR7702 model, whose connector is never polled.
class ConnectorPolling : public SequenceTest, public ::testing::WithParamInterface<bool>
{
};

// Polling comes back at the end of a measurement and on Cancel, but never for the model without connector.
TEST_P(ConnectorPolling, ComesBackOnlyOnModelsWithAConnector)
{
    const bool kr7702 = GetParam();
    station->device.IsKR7702 = kr7702;
    runMeasurement();
    ASSERT_EQ(seq().state(), SequenceState::Idle);
    // After a finished measurement, Timer1 polls the connector again only on models with one.
    EXPECT_EQ(station->Timer1->isActive(), !kr7702);

    // Starting a series stops the connector polling.
    startPlusSeries();
    EXPECT_FALSE(station->Timer1->isActive());
    seq().MButtonClick(); // Cancel
    ASSERT_EQ(seq().state(), SequenceState::Idle);
    EXPECT_EQ(station->Timer1->isActive(), !kr7702);

    // Short intervals let any active polling send "km" within the 300 ms wait.
    station->Timer1->setInterval(10);
    station->KM->setInterval(10);
    WaitMs(300);
    EXPECT_EQ(commands().contains("km"), !kr7702);
}

INSTANTIATE_TEST_SUITE_P(Models, ConnectorPolling, ::testing::Bool(), [](const auto &info) {
    return std::string(info.param ? "KR7702" : "WithConnector");
});

// The parameter sets history.autoSave. It decides whether the new row is saved or only kept.
class HistoryHandOff : public SequenceTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(HistoryHandOff, FinishedMeasurementShowsResultsAndAddsOneHistoryRow)
{
    // The name is longer than 20 characters; the row keeps only the first 20,
    // "TEC1-12706-EXTRA-LON".
    view.cooler = QStringLiteral("TEC1-12706-EXTRA-LONG-NAME");
    view.sampleNo = QStringLiteral("17");
    history.autoSave = GetParam();
    runMeasurement(1.0, 0.1, 1.5);

    ASSERT_EQ(seq().state(), SequenceState::Idle);
    const MeasurementResults &r = station->results;
    EXPECT_TRUE(station->ResultsValid);
    EXPECT_EQ(view.showCount, 1);
    EXPECT_GE(view.fits[1].size(), 49);
    // 1.0 / (298.15 * 1.5) * 1000 is about 2.24, so 0.05 allows for the fit.
    EXPECT_NEAR(r.Z, 1.0 / (298.15 * 1.5) * 1000, 0.05);
    EXPECT_DOUBLE_EQ(r.Tau, (r.TauPlus + r.TauMinus) / 2);
    EXPECT_EQ(view.caption, QStringLiteral("Measure"));
    EXPECT_TRUE(view.mButtonOn);
    EXPECT_TRUE(view.spinEditsOn);
    EXPECT_TRUE(view.status.isEmpty());
    EXPECT_TRUE(station->framers.DataTR->isEnabled());
    EXPECT_TRUE(station->Timer1->isActive());
    // The order is: ask for Ta and R, set the step code and current, then one direction switch and
    // "go50" per polarity.
    EXPECT_EQ(commands(), (QList<QByteArray>{"ga", "sf 0", "sc 40", "di 0", "go50", "di 1", "go50"}));

    ASSERT_EQ(history.rows.size(), 1);
    const HistoryRecord &row = history.rows[0];
    EXPECT_TRUE(row.Checked);
    EXPECT_EQ(row.Name, QStringLiteral("TEC1-12706-EXTRA-LON"));
    EXPECT_DOUBLE_EQ(row.T.value(), 25.0);
    EXPECT_DOUBLE_EQ(row.R.value(), 1.5);
    EXPECT_DOUBLE_EQ(row.RefT.value(), 27.0);
    // R is measured at 25 °C. The row also holds it reduced to the 27 °C reference temperature.
    EXPECT_DOUBLE_EQ(row.RefR.value(), ReduceToRefT(1.5, 27.0, 25.0));
    EXPECT_DOUBLE_EQ(row.Time.value(), r.Tau);
    EXPECT_DOUBLE_EQ(row.dTmax.value(), r.DTmax);
    EXPECT_DOUBLE_EQ(row.Z.value(), r.Z);
    EXPECT_DOUBLE_EQ(row.Im.value(), 40);
    EXPECT_DOUBLE_EQ(row.Corr.value(), 1.0);
    EXPECT_EQ(row.Polarity, QStringLiteral("no check"));
    EXPECT_EQ(row.DT, history.date);
    EXPECT_TRUE(row.Comments.isEmpty());
    EXPECT_EQ(row.DeviceID, QStringLiteral("KR7750-111 s/n VS000001"));
    EXPECT_EQ(row.DeviceNum, QStringLiteral("17"));
    EXPECT_EQ(history.devId, QStringLiteral("KR7750-111 s/n VS000001"));
    // saved stays false either way. Auto-save counts one save, while without it the row is kept
    // once instead.
    EXPECT_FALSE(history.saved);
    EXPECT_EQ(history.saveCount, GetParam() ? 1 : 0);
    EXPECT_EQ(history.keepCount, GetParam() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(AutoSave, HistoryHandOff, ::testing::Bool(), [](const auto &info) {
    return std::string(info.param ? "autoSaveOn" : "autoSaveOff");
});

// Every sample has U at 0 or -1. This is the non-positive U that the end-to-end NoVoltage case
// reports as no data, so the series ends with no stored row.
TEST_F(SequenceTest, SeriesWithoutAStoredRowReportsNoData)
{
    startPlusSeries();
    for (int k = 1; k <= 50; ++k)
        seq().DataUUAStringPacket(samplePacket(0, k % 2 ? 0.0 : -1.0, 0.5));

    ASSERT_EQ(view.dlg.shown.size(), 1);
    EXPECT_EQ(
        view.dlg.shown[0].text,
        QStringLiteral("No data received. Try to use another current value.\nPress MEASURE button again."));
    EXPECT_EQ(view.dlg.shown[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(view.dlg.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(seq().state(), SequenceState::Idle);
    EXPECT_EQ(view.caption, QStringLiteral("Measure"));
    EXPECT_TRUE(view.mButtonOn);
    EXPECT_TRUE(view.spinEditsOn);
    EXPECT_FALSE(station->ResultsValid);
    // Unlike a finished measurement, this failure leaves both the connector polling and the Ta/R
    // framer off.
    EXPECT_FALSE(station->Timer1->isActive());
    EXPECT_FALSE(station->framers.DataTR->isEnabled());
}

// Each case fails in a different step: no signal fails the fit itself, while no drop fails only
// after the curve is drawn.
struct FailingSeries {
    const char *name;
    double A, dU;    // Ua rises to A; U = Ua + dU
    bool curveDrawn; // the fit succeeded and its curve was drawn before the failing step
};

class FailingEvaluation : public SequenceTest, public ::testing::WithParamInterface<FailingSeries>
{
};

// A "+" series that cannot be evaluated ends the measurement visibly: the message, the controls back, no
// "-" series; what was drawn before the failing step stays.
TEST_P(FailingEvaluation, EndsTheMeasurementWithAMessage)
{
    const FailingSeries c = GetParam();
    // A marker value shows whether the failing step came before or after the fit wrote AmpPlus.
    station->results.AmpPlus = 7;
    startPlusSeries();
    feedSeries(0, seq().SampleCount, c.A, 0.1, c.dU);

    EXPECT_EQ(seq().state(), SequenceState::Idle);
    ASSERT_EQ(view.dlg.shown.size(), 1);
    EXPECT_EQ(view.dlg.shown[0].text, QStringLiteral("Measuring failed. Check TE Cooler."));
    EXPECT_EQ(view.dlg.shown[0].caption, QStringLiteral("Error."));
    EXPECT_EQ(view.dlg.shown[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(view.dlg.shown[0].icon, MsgIcon::Stop);
    EXPECT_EQ(view.caption, QStringLiteral("Measure"));
    EXPECT_TRUE(view.mButtonOn);
    EXPECT_TRUE(view.spinEditsOn);
    EXPECT_FALSE(station->ResultsValid);
    EXPECT_FALSE(station->Timer1->isActive());
    EXPECT_TRUE(view.zpm.isEmpty());
    // The curve stays drawn only when the fit succeeded, and then AmpPlus holds the fitted
    // amplitude instead of 7.
    EXPECT_EQ(view.fits[0].isEmpty(), !c.curveDrawn);
    if (c.curveDrawn) {
        EXPECT_NEAR(station->results.AmpPlus, c.A, 0.02);
    } else {
        EXPECT_DOUBLE_EQ(station->results.AmpPlus, 7);
    }

    // After 100 ms no "-" start is armed, and the command list stops at the "+" "go50", with no
    // "st".
    WaitMs(100);
    EXPECT_FALSE(station->GO->isActive());
    EXPECT_EQ(commands(), (QList<QByteArray>{"ga", "sf 0", "sc 40", "di 0", "go50"}));
    EXPECT_TRUE(history.rows.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, FailingEvaluation,
                         ::testing::Values(FailingSeries{"NoSignal", 0.0, 1.5, false},
                                           FailingSeries{"NoResistiveDrop", 1.0, 0.0, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A "-" series with no resistive drop fails only when Z is computed. The "-" curve is drawn, but
// the results are never shown.
TEST_F(SequenceTest, MinusSeriesThatCannotBeEvaluatedEndsWithAMessageAndNoHistoryRow)
{
    startPlusSeries();
    feedSeries(0, 50, 1.0, 0.1, 1.5);
    ASSERT_TRUE(waitUntil([&] { return seq().state() == SequenceState::AcquireMinus; }));
    feedSeries(1, 50, 1.0, 0.1, 0.0); // no resistive drop: Z divides by zero

    EXPECT_EQ(seq().state(), SequenceState::Idle);
    ASSERT_EQ(view.dlg.shown.size(), 1);
    EXPECT_EQ(view.dlg.shown[0].text, QStringLiteral("Measuring failed. Check TE Cooler."));
    EXPECT_EQ(view.dlg.shown[0].caption, QStringLiteral("Error."));
    // The curve and the cleared status come before the results are computed.
    EXPECT_FALSE(view.fits[1].isEmpty());
    EXPECT_TRUE(view.status.isEmpty());
    // showCount 0: the results were never shown.
    EXPECT_EQ(view.showCount, 0);
    EXPECT_FALSE(station->ResultsValid);
    EXPECT_EQ(view.caption, QStringLiteral("Measure"));
    EXPECT_TRUE(view.mButtonOn);
    EXPECT_TRUE(view.spinEditsOn);
    EXPECT_TRUE(history.rows.isEmpty());
}

// Two packets at a 40 ms measuring time: row 1 (Ua 0.6 at 20 ms) is both the fitted sample and the
// dU row, and 2.1 - 0.6 gives 1.5.
TEST_F(SequenceTest, TwoStoredRowsAreEvaluated)
{
    // 40 ms at 20 ms: row 1 is the one sample the fit uses, and also the one row of the mean dU.
    settings().Tmeas = 40;
    startPlusSeries();
    seq().DataUUAStringPacket(samplePacket(0, 2.1, 0.6));
    seq().DataUUAStringPacket(samplePacket(0, 2.3, 0.8));

    ASSERT_EQ(seq().state(), SequenceState::WaitRelax);
    const MeasurementResults &r = station->results;
    // The fit bisects the time constant to one 20 ms step, so the result lies between 20 and 40
    // ms.
    EXPECT_GE(r.TauPlus, 0.02);
    EXPECT_LE(r.TauPlus, 0.04);
    // The curve goes through the one sample fitted.
    EXPECT_NEAR(r.AmpPlus * (1 - std::exp(-0.02 / r.TauPlus)), 0.6, 1e-9);
    EXPECT_NEAR(r.DUPlus, 1.5, 1e-9);
    EXPECT_TRUE(view.dlg.shown.isEmpty());
    // Cancels the pause that this test left running.
    seq().MButtonClick();
}

// A 0.5 s time constant gives a 3 s pause. That is long enough to answer No once and then cancel
// within it.
TEST_F(SequenceTest, CancelDuringThePauseStartsNoMinusSeries)
{
    station->settings.Tmeas = 1000;
    startPlusSeries();
    feedSeries(0, 50, 1.0, 0.5, 1.5); // about 3 s of pause
    ASSERT_EQ(seq().state(), SequenceState::WaitRelax);
    const auto sent = commands().size();

    // The queued No answers the first Cancel question, so the pause goes on.
    view.dlg.answers.push_back(MsgResult::No);
    seq().MButtonClick();
    EXPECT_EQ(seq().state(), SequenceState::WaitRelax);
    EXPECT_TRUE(view.status.startsWith(QStringLiteral("Waiting for ")));
    EXPECT_FALSE(station->ResultsValid);

    // The second question has no queued answer, and the assertions show it ends in Idle.
    seq().MButtonClick();
    ASSERT_EQ(view.dlg.shown.size(), 2);
    EXPECT_EQ(view.dlg.shown[1].text, QStringLiteral("Are you sure?"));
    EXPECT_EQ(view.dlg.shown[1].caption, QStringLiteral("Questions"));
    EXPECT_EQ(view.dlg.shown[1].buttons, MsgButtons::YesNo);
    EXPECT_EQ(view.dlg.shown[1].icon, MsgIcon::Question);
    EXPECT_EQ(seq().state(), SequenceState::Idle);
    EXPECT_TRUE(seq().CancelRequested);
    EXPECT_EQ(view.status, QStringLiteral("Canceled"));
    // Cancel in the pause leaves the "+" results valid. It also switches the connector polling
    // back on.
    EXPECT_TRUE(station->ResultsValid);
    EXPECT_TRUE(station->Timer1->isActive());
    EXPECT_EQ(view.caption, QStringLiteral("Measure"));
    EXPECT_TRUE(view.spinEditsOn);

    // Waits past the whole pause plus 300 ms, so a "-" start would have sent its commands by now.
    WaitMs(static_cast<int>(seq().relaxLengthMs()) + 300);
    // No "st" (nothing runs) and no "-" series; only the connector polling, which Cancel switched on.
    QList<QByteArray> after = commands().mid(sent);
    after.removeAll("km");
    EXPECT_TRUE(after.isEmpty()) << after.join(',').toStdString();
    EXPECT_FALSE(station->GO->isActive());
    EXPECT_EQ(view.status, QStringLiteral("Canceled"));
    EXPECT_TRUE(history.rows.isEmpty());
}

// Twenty samples leave the "+" series running when Cancel has to send "st" to a closed peer.
TEST_F(SequenceTest, CancelWhoseStopFailsStillGivesMeasureBack)
{
    startPlusSeries();
    feedSeries(0, 20, 1.0, 0.1, 1.5);
    peer.hangUp(); // the instrument is gone: "st" cannot be written

    seq().MButtonClick();
    EXPECT_EQ(seq().state(), SequenceState::Idle);
    EXPECT_EQ(view.caption, QStringLiteral("Measure"));
    EXPECT_EQ(view.status, QStringLiteral("Canceled"));
    EXPECT_TRUE(station->ResultsValid);
    // The write error still puts the station into the disconnected state.
    EXPECT_FALSE(view.mButtonOn);
    // The failed write switches the link to Disconnected, which takes the button and the edits
    // away.
    EXPECT_FALSE(view.spinEditsOn);
    EXPECT_EQ(station->linkState, LinkState::Disconnected);

    // After Reconnect the button starts a measurement again.
    PtyPeer other(devDir.path(), 2);
    // Reconnect goes to the manual port 2, where the second peer listens, and does so with no
    // wait.
    settings().AutoDetect = false;
    settings().ManualComPort = 2;
    station->link().setReconnectWaitMs(0);
    station->link().Reconnect1Click();
    ASSERT_TRUE(view.mButtonOn);
    seq().MButtonClick();
    // A new measurement begins by asking for Ta and R, as the "ga" the second peer receives shows.
    EXPECT_EQ(seq().state(), SequenceState::AwaitTaR);
    EXPECT_TRUE(other.waitForReceived([](const QByteArray &b) { return b.contains("ga\r"); }));
    station->comPort->close();
}

TEST_F(SequenceTest, CancelDisarmsAPendingStartOfEitherSeries)
{
    // A 1 s interval keeps the armed "-" start from firing before the test stops it below.
    station->GO->setInterval(1000);
    seq().MButtonClick();
    // The Ta/R answer arms the SF_GO timer that starts the "+" series.
    seq().DataTRStringPacket("25 1.5");
    ASSERT_TRUE(station->SF_GO->isActive());
    // Cancel before the series start disarms SF_GO. The instrument gets only "st" after "ga".
    seq().MButtonClick();
    EXPECT_FALSE(station->SF_GO->isActive());
    EXPECT_EQ(commands(), (QList<QByteArray>{"ga", "st"}));
    // Even a start that fires anyway sends nothing.
    seq().SF_GOTimer();
    EXPECT_EQ(commands().size(), 2);

    startPlusSeries();
    feedSeries(0, 50, 1.0, 0.1, 1.5);
    ASSERT_TRUE(waitUntil([&] { return station->GO->isActive(); }));
    station->GO->stop(); // hold the "-" series back
    const auto sent = commands().size();
    // Cancel sends exactly one command, "st", and firing GOTimer afterwards adds nothing.
    seq().MButtonClick();
    EXPECT_EQ(commands().size(), sent + 1);
    EXPECT_EQ(commands().last(), QByteArray("st"));
    seq().GOTimer();
    EXPECT_EQ(commands().size(), sent + 1);
    EXPECT_EQ(seq().state(), SequenceState::Idle);
}

TEST_F(SequenceTest, SeriesThatEndsAfterACancelIsNotEvaluated)
{
    startPlusSeries();
    // Cancel comes one sample before the series would end. The 50th packet that arrives afterwards
    // is not evaluated.
    feedSeries(0, 49, 1.0, 0.1, 1.5);
    seq().MButtonClick();
    ASSERT_EQ(seq().state(), SequenceState::Idle);
    seq().DataUUAStringPacket(samplePacket(0, 2.5, 1.0));

    EXPECT_EQ(seq().state(), SequenceState::Idle);
    EXPECT_TRUE(view.fits[0].isEmpty());
    EXPECT_FALSE(station->GO->isActive());
    EXPECT_EQ(view.status, QStringLiteral("Canceled"));
}

// RefreshResults recomputes from the stored series only while ResultsValid is set. It shows the
// results again each time it does.
TEST_F(SequenceTest, RefreshResultsRecomputesOnlyValidResults)
{
    runMeasurement();
    ASSERT_EQ(seq().state(), SequenceState::Idle);
    const double z = station->results.Z;

    // Manual correction mode with a factor of 2 doubles Z and selects radio button 1.
    settings().CorrMode = 1;
    settings().ManualFactor = 2.0;
    seq().RefreshResults();
    EXPECT_NEAR(station->results.Z, 2 * z, 1e-9);
    EXPECT_DOUBLE_EQ(station->results.CorrFactor, 2.0);
    EXPECT_EQ(view.radio, 1);
    EXPECT_EQ(view.showCount, 2);

    // With the results marked invalid, a new factor changes neither Z nor the show count.
    station->ResultsValid = false;
    settings().ManualFactor = 3.0;
    seq().RefreshResults();
    EXPECT_NEAR(station->results.Z, 2 * z, 1e-9);
    EXPECT_EQ(view.showCount, 2);
}

TEST_F(SequenceTest, RefreshResultsThatCannotBeComputedDisconnectsAndKeepsTheResults)
{
    runMeasurement();
    const MeasurementResults before = station->results;
    settings().CorrMode = 1;
    settings().ManualFactor = 2.0;
    // A zero "-" drop makes Z divide by zero on the refresh.
    station->results.DUMinus = 0; // a division by zero

    seq().RefreshResults();

    EXPECT_DOUBLE_EQ(station->results.Z, before.Z);
    EXPECT_DOUBLE_EQ(station->results.CorrFactor, before.CorrFactor);
    // The failed refresh leaves the earlier results and the show count untouched, and the station
    // ends up disconnected.
    EXPECT_EQ(view.showCount, 1);
    EXPECT_FALSE(view.mButtonOn); // the disconnected state
}

} // namespace
} // namespace varnis::test
