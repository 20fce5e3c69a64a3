// Measure and Cancel, the Ta/R reply, the configuration and start of both series and the sample handler.
#include "measure/sequence/MeasurementSequence.h"

#include "core/Errors.h"
#include "core/Numbers.h"
#include "measure/sequence/HeaterWorker.h"
#include "measure/sequence/Station.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <thread>

namespace varnis
{

namespace
{

const QString MeasureCaption = QStringLiteral("Measure");
const QString CancelCaption = QStringLiteral("Cancel Measure");

// The current at which the cooler's drop I*R reaches 125 mV, never above 80 mA.
double currentLimit(double R)
{
    const double limit = 125.0 / R;
    return limit <= 80.0 ? limit : 80.0;
}

// Rows recorded with the heater on; in 64 bits, as the period is the operator's unchecked number.
qint64 heaterRowsFor(const MeasurementSettings &s)
{
    return qint64(s.CheckPolarityTime) * 1000 / s.Tstep;
}

// Splits off the field before the first blank; throws when there is none, as the field is then empty.
QString takeField(QString &rest)
{
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    if (blank < 0)
        throw ConversionError("'' is not a valid number");
    const QString field = rest.left(blank);
    rest.remove(0, blank + 1);
    return field;
}

} // namespace

MeasurementSequence::MeasurementSequence(Station &station, QObject *parent)
    : QObject(parent), m_station(station)
{
    m_taRTimer.setSingleShot(true);
    m_taRTimer.setInterval(DefaultTaRTimeoutMs);
    connect(&m_taRTimer, &QTimer::timeout, this, &MeasurementSequence::taRTimedOut);
    m_relaxTimer.setInterval(RelaxTickMs);
    m_relaxTimer.setTimerType(Qt::PreciseTimer); // its last tick ends the pause between the polarities
    connect(&m_relaxTimer, &QTimer::timeout, this, &MeasurementSequence::relaxTick);
    m_worker = std::make_unique<HeaterWorker>(
        station.channel, HeaterOnEvent, HeaterOffEvent, this, [this] { workerHeaterOn(); },
        [this] { workerSeriesEnd(); });
}

MeasurementSequence::~MeasurementSequence()
{
    // The worker's queued calls name this object; it must have ended before the object goes.
    m_worker.reset();
}

bool MeasurementSequence::HeaterMode() const
{
    return m_station.settings.CheckPolarity && m_station.device.InternalConnector;
}

void MeasurementSequence::MButtonClick()
{
    try {
        const QString caption = m_station.view.mButtonCaption();
        if (caption == MeasureCaption)
            startMeasure();
        else if (caption == CancelCaption)
            cancelMeasure();
    } catch (...) {
        m_station.handleException(std::current_exception());
    }
}

void MeasurementSequence::startMeasure()
{
    MeasurementView &view = m_station.view;
    const MeasurementSettings &s = m_station.settings;

    m_station.Timer1->stop();
    m_station.KM->stop();
    m_station.framers.DataTR->setEnabled(true);
    CancelRequested = false;
    ++m_run;
    view.setMButtonEnabled(false);
    view.setSpinEditsEnabled(false);
    m_station.ResultsValid = false;
    HeaterOffSignalled = false;
    HeaterOnSignalled = false;
    HeaterOffEvent.reset();
    HeaterOnEvent.reset();
    clearResults();
    RowCount = 0;

    // The heater step is decided once per measurement: a period that is not positive, or one that leaves
    // no room in the sample tables, gives a measurement without it.
    m_heaterStep = false;
    if (HeaterMode() && s.Tstep > 0 && s.CheckPolarityTime > 0) {
        const int samples = std::min(s.Tmeas / s.Tstep, LastRow);
        const qint64 heaterRows = heaterRowsFor(s);
        m_heaterStep = heaterRows > 0 && samples < LastRow;
    }

    m_state = SequenceState::AwaitTaR;
    if (!sendCommand("ga")) {
        view.setMButtonEnabled(true);
        view.setSpinEditsEnabled(true);
        m_station.ResultsValid = true;
        m_state = SequenceState::Idle;
        return;
    }
    view.setStatusText(QStringLiteral("Measuring Ta, R"));
    if (m_heaterStep)
        m_worker->start();
    m_taRTimer.start();
}

void MeasurementSequence::cancelMeasure()
{
    MeasurementView &view = m_station.view;
    if (view.dialogs().messageBox(QStringLiteral("Are you sure?"), QStringLiteral("Questions"),
                                  MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
        return;
    // The measurement may have ended while the question was open; then there is nothing left to cancel.
    if (m_state == SequenceState::Idle)
        return;

    stopHeaterWorker(false);
    if (!m_station.device.IsKR7702)
        startPolling();
    view.setStatusText(QStringLiteral("Canceled"));
    CancelRequested = true;
    ++m_run;
    // Nothing armed before the Cancel may start a series afterwards.
    m_station.SF_GO->stop();
    m_station.GO->stop();
    m_relaxTimer.stop();
    m_taRTimer.stop();
    m_state = SequenceState::Idle;
    // The result of "st" is ignored; an error while sending it (the instrument gone) must not keep the
    // button at "Cancel Measure": the steps below run first, then the error takes its usual way.
    std::exception_ptr stError;
    if (MeasPhase != 0) {
        try {
            sendCommand("st");
        } catch (...) {
            stError = std::current_exception();
        }
    }
    view.setMButtonCaption(MeasureCaption);
    view.setMButtonEnabled(true);
    view.setSpinEditsEnabled(true);
    m_station.ResultsValid = true;
    if (stError)
        std::rethrow_exception(stError);
}

void MeasurementSequence::DataTRStringPacket(const QByteArray &text)
{
    MeasurementResults &res = m_station.results;
    m_taRTimer.stop();

    QString rest = QString::fromLatin1(text);
    res.Ta = ParseReal(takeField(rest));
    bool failed = rest == QLatin1String("*R");
    if (!failed) {
        res.R = ParseReal(rest);
        failed = res.R < 0.005;
    }
    if (failed) {
        failedReading();
        return;
    }

    m_station.SF_GO->start();
    MeasPhase = 1;
    m_state = SequenceState::Configure;
    MeasurementView &view = m_station.view;
    view.setMButtonCaption(CancelCaption);
    view.setMButtonEnabled(true);
    const double limit = currentLimit(res.R);
    // The edit shows whole milliamperes; its change handler brings Icur along.
    view.setCurrentMaximum(qRound(limit));
    if (m_station.settings.Icur > limit)
        view.setCurrentValue(qRound(limit));
}

void MeasurementSequence::failedReading(bool giveControlsBack)
{
    m_station.results.R = -1;
    MeasPhase = 0;
    m_state = SequenceState::Idle;
    MeasurementView &view = m_station.view;
    view.dialogs().messageBox(QStringLiteral("Measuring failed. Check TE Cooler."), QStringLiteral("Error."),
                              MsgButtons::Ok, MsgIcon::Stop);
    if (giveControlsBack)
        controlsBack();
}

void MeasurementSequence::taRTimedOut()
{
    if (m_state != SequenceState::AwaitTaR)
        return;
    // A reply that still comes after this must not start a measurement nobody waits for.
    m_station.framers.DataTR->setEnabled(false);
    // When an error during the wait closed the port (or a Reconnect meanwhile found nothing), Measure and
    // the spin edits come back only through Reconnect.
    const LinkState link = m_station.linkState;
    failedReading(link != LinkState::Disconnected && link != LinkState::NotFound);
}

void MeasurementSequence::SF_GOTimer()
{
    m_station.SF_GO->stop();
    if (m_state != SequenceState::Configure || CancelRequested)
        return;
    const MeasurementSettings &s = m_station.settings;
    if (s.Tstep <= 0)
        throw ArithmeticError("Division by zero: time step 0");

    const unsigned run = m_run;
    m_state = SequenceState::AcquirePlus;
    m_plusSeriesEnded = false;
    m_station.view.setStatusText(QStringLiteral("Measuring U, Ua"));
    SendStepCode(s.Tstep);
    const bool paused = pause(run);
    PacketCount = 0;
    RowCount = 0;
    // A Cancel may run inside a handshake wait or a pause: from then on nothing more goes out.
    if (!paused || !stillRunning(run))
        return;
    sendCommand("sc " + QByteArray::number(s.Icur));
    if (!stillRunning(run) || !pause(run))
        return;
    sendCommand("di 0");
    if (!stillRunning(run) || !pause(run))
        return;

    SampleCount = seriesSampleCount();
    const qint64 heaterRows = s.CheckPolarity ? heaterRowsFor(s) : 0;
    HeaterSamples = int(std::clamp<qint64>(heaterRows, INT_MIN, INT_MAX));
    if (m_heaterStep) {
        // The heater rows must fit the tables after the measuring rows.
        HeaterSamples = int(std::max<qint64>(1, std::min<qint64>(heaterRows, LastRow - SampleCount)));
        sendCommand("go");
    } else {
        sendCommand("go" + QByteArray::number(SampleCount));
    }
    if (!stillRunning(run)) {
        // Cancelled during "go" itself: its own "st" could not go out inside the handshake.
        sendCommand("st");
        return;
    }
    m_station.framers.DataTR->setEnabled(false);
}

void MeasurementSequence::SendStepCode(int tstepMs)
{
    const int n = (tstepMs - 20) / 20;
    sendCommand("sf " + QByteArray::number(n));
    StepFactor = m_station.settings.osbT / (100.0 * n + 100) + 1;
}

void MeasurementSequence::GOTimer()
{
    m_station.GO->stop();
    if (m_state != SequenceState::WaitRelax || CancelRequested)
        return;
    const MeasurementSettings &s = m_station.settings;
    if (s.Tstep <= 0)
        throw ArithmeticError("Division by zero: time step 0");

    const unsigned run = m_run;
    m_state = SequenceState::AcquireMinus;
    PolarityDir = PolarityDir == 0 ? 1 : 0;
    sendCommand("di " + QByteArray::number(PolarityDir));
    if (!stillRunning(run) || !pause(run))
        return;
    m_station.view.setStatusText(QStringLiteral("Measuring U, Ua"));
    PacketCount = 0;
    RowCount = 0;
    SampleCount = seriesSampleCount();
    sendCommand("go" + QByteArray::number(SampleCount));
    if (!stillRunning(run)) {
        sendCommand("st");
        return;
    }
    // A Cancel during this pause has stopped the series itself.
    if (!pause(run))
        return;
    m_station.framers.DataTR->setEnabled(false);
}

int MeasurementSequence::seriesSampleCount() const
{
    const MeasurementSettings &s = m_station.settings;
    // Never more rows than the tables hold.
    return std::min(s.Tmeas / s.Tstep, LastRow);
}

void MeasurementSequence::DataUUAStringPacket(const QByteArray &text)
{
    // Packets still on their way after a series was stopped (by "st", a Cancel or an overload) belong to
    // no series: they are neither counted nor stored, and they neither warn nor end anything.
    if (!seriesRunning())
        return;
    ++PacketCount;
    if (text.contains("*U")) {
        overload();
        return;
    }
    MeasPhase = 2;
    try {
        MeasurementResults &res = m_station.results;
        QString rest = QString::fromLatin1(text);
        res.Im = ParseReal(takeField(rest));
        const int dir = ParseInt(takeField(rest));
        // Another direction names no table column: the packet is counted and nothing more.
        if (dir != 0 && dir != 1)
            throw ConversionError("direction out of range");
        PolarityDir = dir;
        const double U = ParseReal(takeField(rest));
        double Ua = ParseReal(rest);

        // Samples beyond the last table row are counted, not stored.
        if (U > 0 && RowCount < LastRow) {
            if (Ua < 0)
                Ua = 0;
            ++RowCount;
            const int k = RowCount;
            const int d = PolarityDir;
            const int tstep = m_station.settings.Tstep;
            SampleTables &t = *m_station.tables;
            t.SamplesU[k][d] = U;
            t.SamplesUa[k][d] = Ua;
            const double timeMs = double(qint64(k) * tstep);
            t.SampleTimes[k][d] = timeMs;
            if (PacketCount <= SampleCount) {
                if (Ua > ChartYMax)
                    ChartYMax = Ua;
                MeasurementView &view = m_station.view;
                view.setLeftAxisRange(0, ChartYMax + 0.5 * ChartYMax);
                view.addSamplePoint(d, timeMs, Ua, FixedText(timeMs / 1000.0, 3, 2));
            }
        }
    } catch (const ConversionError &) {
        // An unreadable packet keeps its place in the count and stores nothing.
    }
    endOfSeriesCheck();
}

void MeasurementSequence::overload()
{
    const double R = m_station.results.R;
    const double limit = R == 0 ? 100.0 : 125.0 / R;
    const QString text =
        QStringLiteral("Internal voltage overload.\nPlease set the measuring current less than "
                       "%1 mA and press MEASURE button again.")
            // Halves round away from zero, as every number the program shows (62.5 mA reads 63).
            .arg(QString::asprintf("%2.0f", std::round(limit)));
    m_state = SequenceState::Idle;
    MeasurementView &view = m_station.view;
    view.dialogs().messageBox(text, QStringLiteral("Warning"), MsgButtons::Ok, MsgIcon::Exclamation);
    controlsBack();
    clearResults();
}

void MeasurementSequence::endOfSeriesCheck()
{
    if (PacketCount < SampleCount)
        return;
    if (m_heaterStep && PolarityDir == 0) {
        // The heater worker switches the heater on and later off, stops the instrument and ends the series.
        if (!HeaterOnSignalled) {
            HeaterOnSignalled = true;
            HeaterOnEvent.set();
            if (m_state == SequenceState::AcquirePlus)
                m_state = SequenceState::PolarityCheck;
        }
        // The table's last row also ends the heater period, so that the series cannot outgrow it.
        if (!HeaterOffSignalled && (PacketCount >= SampleCount + HeaterSamples || RowCount >= LastRow)) {
            HeaterOffSignalled = true;
            HeaterOffEvent.set();
        }
        return;
    }
    PacketCount = 0;
    SampleCount = RowCount;
    SeriesDone(SampleCount, PolarityDir);
}

bool MeasurementSequence::seriesRunning() const
{
    return m_state == SequenceState::AcquirePlus || m_state == SequenceState::PolarityCheck ||
           m_state == SequenceState::AcquireMinus;
}

void MeasurementSequence::startPolling()
{
    // Switching on a timer that already runs leaves its phase alone.
    if (!m_station.Timer1->isActive())
        m_station.Timer1->start();
}

void MeasurementSequence::controlsBack()
{
    MeasurementView &view = m_station.view;
    view.setMButtonCaption(MeasureCaption);
    view.setMButtonEnabled(true);
    view.setSpinEditsEnabled(true);
}

void MeasurementSequence::clearResults()
{
    ChartYMax = 1.0;
    m_station.view.ClearResults();
}

bool MeasurementSequence::sendCommand(const QByteArray &command)
{
    return m_station.channel.SendCommand(command);
}

bool MeasurementSequence::pause(unsigned run) const
{
    // The instrument needs the time; the window stays responsive meanwhile (the chart draws, Cancel is
    // taken), but like a handshake wait it holds the framers back, so that no reply is handled before the
    // step that follows the pause has run.
    const ComPort::DeliveryHold hold(*m_station.comPort);
    WaitMs(m_commandPauseMs);
    return stillRunning(run);
}

void MeasurementSequence::stopHeaterWorker(bool waitForEnd)
{
    m_worker->stop(waitForEnd);
}

bool MeasurementSequence::heaterWorkerRunning() const
{
    return m_worker->running();
}

} // namespace varnis
