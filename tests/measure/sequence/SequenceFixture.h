// Shared set-up of the measurement sequence tests: a station on a scripted instrument, a fake window
// and an in-memory history, with helpers to run a measurement packet by packet.
#pragma once

#include "measure/link/CommandChannel.h"
#include "measure/sequence/MeasurementSequence.h"
#include "measure/sequence/Station.h"
#include "support/FakeView.h"
#include "support/PtyPeer.h"
#include "support/Wait.h"

#include <QByteArray>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace varnis::test
{

// A sample packet's text: current, direction, U and Ua.
inline QByteArray samplePacket(int dir, double U, double Ua, double current = 40)
{
    return QByteArray::number(current) + ' ' + QByteArray::number(dir) + ' ' +
           QByteArray::number(U, 'g', 10) + ' ' + QByteArray::number(Ua, 'g', 10);
}

// The rise A * (1 - exp(-t / tau)) at row k of a series with the given time step.
inline double transient(int k, int tstepMs, double A, double tau)
{
    return A * (1 - std::exp(-k * tstepMs / 1000.0 / tau));
}

class SequenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        station = std::make_unique<Station>(view);
        station->history = &history;
        allowHeldUpHost(station->channel);
        seq().setCommandPauseMs(0);
        // ISpinEdit's change handler: the edit's value becomes Icur.
        view.onCurrentValue = [this](int v) { station->settings.Icur = v; };
        station->settings.Tmeas = 1000;
        station->settings.Tstep = 20;
        station->settings.CorrMode = 2; // no corrections: Z follows from the fit alone
        station->device.OldFirmware = false;
        station->device.DeviceIdText = QStringLiteral("KR7750-111 s/n VS000001");
        station->comPort->setComNumber(1);
        station->comPort->open();
        station->GO->setInterval(10);
    }
    void TearDown() override { station.reset(); }

    MeasurementSequence &seq() { return station->sequence(); }
    MeasurementSettings &settings() { return station->settings; }
    // The command lines the instrument has read. SendCommand returns once the closing CR is written, so
    // this first lets the peer catch up with what is on its way (without handling any event meanwhile).
    QList<QByteArray> commands() const
    {
        EXPECT_TRUE(peer.catchUp());
        return peer.commands();
    }

    // Measure and an accepted Ta/R reply, then the configuration and start of the "+" series.
    void startPlusSeries(const QByteArray &taR = "25.0 1.5")
    {
        seq().MButtonClick();
        ASSERT_EQ(seq().state(), SequenceState::AwaitTaR);
        seq().DataTRStringPacket(taR);
        ASSERT_EQ(seq().state(), SequenceState::Configure);
        seq().SF_GOTimer();
    }

    // Packets for rows 1 .. n of one series: Ua rising with tau, U = Ua + dU.
    void feedSeries(int dir, int n, double A, double tau, double dU)
    {
        for (int k = 1; k <= n; ++k) {
            const double ua = transient(k, settings().Tstep, A, tau);
            seq().DataUUAStringPacket(samplePacket(dir, ua + dU, ua));
        }
    }

    // A whole measurement without the heater step, up to its results.
    void runMeasurement(double A = 1.0, double tau = 0.1, double dU = 1.5)
    {
        startPlusSeries();
        const int n = seq().SampleCount;
        feedSeries(0, n, A, tau, dU);
        ASSERT_EQ(seq().state(), SequenceState::WaitRelax);
        ASSERT_TRUE(waitUntil([&] { return seq().state() == SequenceState::AcquireMinus; }));
        feedSeries(1, seq().SampleCount, A, tau, dU);
    }

    DevDir devDir;
    PtyPeer peer{devDir.path(), 1};
    FakeView view;
    MemoryHistory history;
    std::unique_ptr<Station> station;
};

} // namespace varnis::test
