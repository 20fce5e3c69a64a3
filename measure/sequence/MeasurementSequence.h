// One measurement of the main program: Measure to the end of both series, Cancel, series evaluation,
// the pause between the polarities, the heater step of the polarity check and the history hand-off.
//
// Everything here runs on the GUI thread except the heater worker, which only sends "ht 1", "ht 0" and
// "st" and hands its two follow-up steps back to the GUI thread. The state variables keep the names the
// window's unit gives them and are public so that the window and the tests can read them.
#pragma once

#include "core/ManualResetEvent.h"
#include "core/StationTypes.h"
#include "measure/calc/FigureOfMerit.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

namespace varnis
{

class Station;
class HeaterWorker;

// Where a measurement stands; Idle also after every ending (results, Cancel, failures).
enum class SequenceState { Idle, AwaitTaR, Configure, AcquirePlus, PolarityCheck, WaitRelax, AcquireMinus };

class MeasurementSequence : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultCommandPauseMs = 500; // the plain sleeps between configuration commands
    static constexpr int DefaultTaRTimeoutMs = 10000; // how long Measure waits for the Ta/R reply
    static constexpr int RelaxTickMs = 100;           // countdown step of the pause between polarities
    // Rows 1 .. LastRow of the sample tables hold samples; row 0 is never written.
    static constexpr int LastRow = 5999;

    explicit MeasurementSequence(Station &station, QObject *parent = nullptr);
    ~MeasurementSequence() override;

    // MButton's handler: "Measure" starts a measurement, "Cancel Measure" cancels it. Errors go to the
    // station's exception handling, so it may be called straight from a button slot.
    void MButtonClick();

    // Framer and timer handlers. DataTRStringPacket throws ConversionError for a Ta or R that is no number.
    void DataTRStringPacket(const QByteArray &text);
    void SF_GOTimer();
    void SendStepCode(int tstepMs);
    void DataUUAStringPacket(const QByteArray &text);
    void GOTimer();

    // End of a series with its stored rows and polarity column (0 "+", 1 "-").
    void SeriesDone(int count, int dir);
    void ProcessPolarity(int dir);
    // One history row for a finished measurement.
    void AddHistoryRecord(double Ta, double R, double RefT, double RefR, double Tau, double DTmax, double Z,
                          double Im, double CorrFactor, const QString &polarity);
    // Recomputes and shows the last results while they are valid; errors go to the exception handling.
    void RefreshResults();

    // Asks the heater worker to stop; with waitForEnd the call returns once it has ended.
    void stopHeaterWorker(bool waitForEnd);
    bool heaterWorkerRunning() const;

    SequenceState state() const { return m_state; }
    // The polarity check runs its heater step: CheckPolarity with the internal connector.
    bool HeaterMode() const;
    // Whether the running (or last) measurement has the heater step in its "+" series.
    bool heaterStep() const { return m_heaterStep; }

    void setCommandPauseMs(int ms) { m_commandPauseMs = ms; }
    int commandPauseMs() const { return m_commandPauseMs; }
    void setTaRTimeoutMs(int ms) { m_taRTimer.setInterval(ms); }
    int taRTimeoutMs() const { return m_taRTimer.interval(); }
    // Length of the running (or last) pause between the polarities, ms.
    qint64 relaxLengthMs() const { return m_relaxLengthMs; }

    int MeasPhase = 0;
    int PolarityDir = 0;
    int SampleCount = 0;
    int HeaterSamples = 0;
    int PacketCount = 0;
    int RowCount = 0;
    bool HeaterOnSignalled = false;
    bool HeaterOffSignalled = false;
    bool CancelRequested = false;
    double ChartYMax = 1.0;
    double StepFactor = 1.0;

    ManualResetEvent HeaterOnEvent;
    ManualResetEvent HeaterOffEvent;

private:
    void startMeasure();
    void cancelMeasure();
    void taRTimedOut();
    void failedReading(bool giveControlsBack = true);
    void overload();
    void endOfSeriesCheck();
    bool seriesRunning() const;
    void controlsBack();
    void startPolling();
    void clearResults();
    bool sendCommand(const QByteArray &command);
    // The pause between two configuration commands; false when the run `run` was cancelled meanwhile.
    bool pause(unsigned run) const;
    // False when a Cancel (or a new Measure inside a handshake wait) has replaced the run `run`.
    bool stillRunning(unsigned run) const { return run == m_run && !CancelRequested; }
    int seriesSampleCount() const;

    void processPlus();
    void processMinus();
    void evaluationFailed();
    bool polarityVerdict(int n) const;
    double meanUa(int firstRow, int lastRow, int column) const;
    double meanDU(int n, int column) const;
    void startRelax(qint64 lengthMs);
    void relaxTick();
    void showRelaxText(qint64 elapsedMs);

    void workerHeaterOn();
    void workerSeriesEnd();
    CalcContext calcContext(CorrectionDisplay *display) const;

    Station &m_station;
    SequenceState m_state = SequenceState::Idle;
    bool m_heaterStep = false;
    bool m_plusSeriesEnded = false;
    unsigned m_run = 0; // a new number for every Measure and Cancel
    int m_commandPauseMs = DefaultCommandPauseMs;
    QTimer m_taRTimer;
    QTimer m_relaxTimer;
    QElapsedTimer m_relaxClock;
    qint64 m_relaxLengthMs = 0;
    std::unique_ptr<HeaterWorker> m_worker;
};

} // namespace varnis
