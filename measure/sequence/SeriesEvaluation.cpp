// Evaluation of a finished series: fit, partial and final results, polarity verdict, the pause between the
// polarities, the history row, and the two steps the heater worker hands back.
#include "core/Errors.h"
#include "core/Numbers.h"
#include "measure/calc/TransientFit.h"
#include "measure/sequence/MeasurementSequence.h"
#include "measure/sequence/Station.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace varnis
{

namespace
{

// Keeps what a calculation would show in the Corrections group until the whole evaluation has succeeded,
// so that a failing one leaves the window as it was.
class DeferredCorrectionDisplay : public CorrectionDisplay
{
public:
    void selectCorrectionRadio(int mode) override
    {
        m_calls.push_back([mode](CorrectionDisplay &d) { d.selectCorrectionRadio(mode); });
    }
    void setCorrectionEdits(double c1, double c2, double c3, double k) override
    {
        m_calls.push_back([=](CorrectionDisplay &d) { d.setCorrectionEdits(c1, c2, c3, k); });
    }
    void replay(CorrectionDisplay &target) const
    {
        for (const auto &call : m_calls)
            call(target);
    }

private:
    std::vector<std::function<void(CorrectionDisplay &)>> m_calls;
};

qint64 relaxLength(double tau, qint64 heaterMs)
{
    const double ms = std::trunc(tau * 1000 * 6);
    if (!std::isfinite(ms) || ms > 1e12 || ms < -1e12)
        throw ArithmeticError("Floating point overflow");
    return static_cast<qint64>(ms) + heaterMs;
}

} // namespace

CalcContext MeasurementSequence::calcContext(CorrectionDisplay *display) const
{
    return CalcContext{m_station.settings, m_station.cooler, m_station.CorrectionsPossible, display};
}

void MeasurementSequence::SeriesDone(int count, int dir)
{
    // The heater series hands RowCount - HeaterSamples, which is negative when none of its measuring
    // packets stored a row; the tables then still hold an earlier series, which must not be evaluated.
    if (count > 0) {
        ProcessPolarity(dir);
        return;
    }
    m_state = SequenceState::Idle;
    m_station.view.dialogs().messageBox(
        QStringLiteral("No data received. Try to use another current value.\nPress MEASURE button again."),
        QStringLiteral("Warning"), MsgButtons::Ok, MsgIcon::Exclamation);
    controlsBack();
}

void MeasurementSequence::ProcessPolarity(int dir)
{
    try {
        if (dir == 0)
            processPlus();
        else
            processMinus();
    } catch (const ArithmeticError &) {
        evaluationFailed();
    } catch (const ConversionError &) {
        evaluationFailed();
    }
}

void MeasurementSequence::evaluationFailed()
{
    // A series that cannot be evaluated ends the measurement as a failed one: the operator is told and
    // gets the controls back; what was shown up to the failure stays.
    m_state = SequenceState::Idle;
    m_station.ResultsValid = false;
    m_station.view.dialogs().messageBox(QStringLiteral("Measuring failed. Check TE Cooler."),
                                        QStringLiteral("Error."), MsgButtons::Ok, MsgIcon::Stop);
    controlsBack();
}

double MeasurementSequence::meanUa(int firstRow, int lastRow, int column) const
{
    firstRow = std::max(firstRow, 1);
    lastRow = std::min(lastRow, LastRow);
    if (firstRow > lastRow)
        return 0;
    double sum = 0;
    for (int i = firstRow; i <= lastRow; ++i)
        sum += m_station.tables->SamplesUa[i][column];
    return sum / (lastRow - firstRow + 1);
}

double MeasurementSequence::meanDU(int n, int column) const
{
    // The ten rows before the last one, or as many of them as the series has.
    const int first = std::max(n - 10, 1);
    const int last = std::min(n - 1, LastRow);
    if (first > last)
        throw ArithmeticError("Invalid floating point operation");
    const SampleTables &t = *m_station.tables;
    double sum = 0;
    for (int i = first; i <= last; ++i)
        sum += t.SamplesU[i][column] - t.SamplesUa[i][column];
    return sum / (last - first + 1);
}

bool MeasurementSequence::polarityVerdict(int n) const
{
    // The last row before the heater and the first heater rows, against the end of the heater period.
    const double before = meanUa(n, n + 9, 0);
    const double after = meanUa(n + HeaterSamples - 10, n + HeaterSamples - 1, 0);
    return after > before;
}

void MeasurementSequence::processPlus()
{
    const MeasurementSettings &s = m_station.settings;
    MeasurementView &view = m_station.view;
    MeasurementResults &res = m_station.results;
    const int n = std::clamp(SampleCount, 0, LastRow);

    const FitResult fit = fitPolarity(*m_station.tables, 0, n, s.Tstep, s.Tmeas);
    res.AmpPlus = fit.amplitude;
    res.TauPlus = fit.tau;
    // The curve uses the time constant as fitted.
    for (const QPointF &p : PlotFit(res.AmpPlus, res.TauPlus, s.Tstep, s.Tmeas))
        view.addFitPoint(0, p.x(), p.y());
    res.DUPlus = meanDU(n, 0);
    if (m_station.device.OldFirmware)
        res.TauPlus *= StepFactor;
    const double z = CalcZ(calcContext(&view), res, res.Ta, res.AmpPlus, res.DUPlus);
    view.setPartialLabels(QStringLiteral("Figure-of-Merit (+/-) : ") + FixedText(z, 3, 2) +
                              QStringLiteral(" / --- , 1000/K"),
                          QStringLiteral("Time Constant (+/-) : ") + FixedText(res.TauPlus, 3, 2) +
                              QStringLiteral(" / --- , sec"));
    if (m_heaterStep)
        res.PolarityOK = polarityVerdict(n);
    MeasPhase = 0;
    const qint64 length = relaxLength(res.TauPlus, m_heaterStep ? qint64(s.CheckPolarityTime) * 1000 : 0);
    m_state = SequenceState::WaitRelax;
    startRelax(length);
}

void MeasurementSequence::processMinus()
{
    const MeasurementSettings &s = m_station.settings;
    MeasurementView &view = m_station.view;
    MeasurementResults &res = m_station.results;
    const int n = std::clamp(SampleCount, 0, LastRow);

    const FitResult fit = fitPolarity(*m_station.tables, 1, n, s.Tstep, s.Tmeas);
    res.AmpMinus = fit.amplitude;
    res.TauMinus = fit.tau;
    for (const QPointF &p : PlotFit(res.AmpMinus, res.TauMinus, s.Tstep, s.Tmeas))
        view.addFitPoint(1, p.x(), p.y());
    view.setStatusText(QString());
    res.DUMinus = meanDU(n, 1);
    if (m_station.device.OldFirmware)
        res.TauMinus *= StepFactor;
    m_station.ResultsValid = true;
    // Into a copy, so that a failing calculation leaves no half-computed results behind.
    MeasurementResults computed = res;
    CalcResults(calcContext(&view), computed);
    const double refR = ReduceToRefT(computed.R, s.RefT, computed.Ta);
    res = computed;
    view.ShowResults();
    controlsBack();
    m_state = SequenceState::Idle;
    QString polarity = QStringLiteral("no check");
    m_station.framers.DataTR->setEnabled(true);
    if (m_heaterStep) {
        stopHeaterWorker(false);
        const bool ok = res.PolarityOK;
        view.setPolarityLamp(ok, ok ? QStringLiteral("Polarity OK") : QStringLiteral("Polarity BAD"));
        polarity = ok ? QStringLiteral("OK") : QStringLiteral("BAD");
    }
    AddHistoryRecord(res.Ta, res.R, s.RefT, refR, res.Tau, res.DTmax, res.Z, res.Im, res.CorrFactor,
                     polarity);
    if (!m_station.device.IsKR7702)
        startPolling();
}

void MeasurementSequence::startRelax(qint64 lengthMs)
{
    m_relaxLengthMs = lengthMs;
    m_relaxClock.start();
    showRelaxText(0);
    m_relaxTimer.start(int(std::clamp<qint64>(lengthMs, 0, RelaxTickMs)));
}

void MeasurementSequence::relaxTick()
{
    try {
        if (CancelRequested || m_state != SequenceState::WaitRelax) {
            m_relaxTimer.stop();
            return;
        }
        const qint64 elapsed = m_relaxClock.elapsed();
        if (elapsed >= m_relaxLengthMs) {
            m_relaxTimer.stop();
            MeasPhase = 2;
            m_station.GO->start();
            return;
        }
        showRelaxText(elapsed);
        // The last tick falls on the end of the pause rather than up to a whole tick after it.
        const qint64 left = m_relaxLengthMs - elapsed;
        if (left < RelaxTickMs)
            m_relaxTimer.start(int(left));
    } catch (...) {
        m_station.handleException(std::current_exception());
    }
}

void MeasurementSequence::showRelaxText(qint64 elapsedMs)
{
    const qint64 left = std::max<qint64>(m_relaxLengthMs - elapsedMs, 0);
    m_station.view.setStatusText(QStringLiteral("Waiting for %1, sec").arg(left / 1000));
}

void MeasurementSequence::AddHistoryRecord(double Ta, double R, double RefT, double RefR, double Tau,
                                           double DTmax, double Z, double Im, double CorrFactor,
                                           const QString &polarity)
{
    HistorySink *history = m_station.history;
    if (!history)
        return; // no history window yet: nowhere to keep the row
    MeasurementView &view = m_station.view;
    history->setDeviceId(m_station.device.DeviceIdText);

    HistoryRecord row;
    row.Checked = true;
    row.Name = view.coolerName().left(20);
    row.T = Ta;
    row.R = R;
    row.RefT = RefT;
    row.RefR = RefR;
    row.Time = Tau;
    row.dTmax = DTmax;
    row.Z = Z;
    row.Im = Im;
    row.Corr = CorrFactor;
    row.Polarity = polarity;
    row.DT = history->reportDate();
    row.Comments = QString();
    row.DeviceID = m_station.device.DeviceIdText;
    row.DeviceNum = view.sampleNumber();
    history->appendRow(row);
    // Every measured row is on disk whatever Auto Save says: the start takes the working file up.
    if (history->autoSaveOn())
        history->save();
    else
        history->keepWorkingFile();
}

void MeasurementSequence::RefreshResults()
{
    try {
        if (!m_station.ResultsValid)
            return;
        MeasurementResults trial = m_station.results;
        DeferredCorrectionDisplay corrections;
        CalcResults(calcContext(&corrections), trial);
        m_station.results = trial;
        corrections.replay(m_station.view);
        m_station.view.ShowResults();
    } catch (...) {
        m_station.handleException(std::current_exception());
    }
}

void MeasurementSequence::workerHeaterOn()
{
    if (m_heaterStep && (m_state == SequenceState::AcquirePlus || m_state == SequenceState::PolarityCheck))
        m_station.view.setStatusText(QStringLiteral("Check Polarity"));
}

void MeasurementSequence::workerSeriesEnd()
{
    try {
        // Only once, and only for the heater series still waiting for its end.
        if (!m_heaterStep || m_plusSeriesEnded || !HeaterOffSignalled || CancelRequested)
            return;
        if (m_state != SequenceState::AcquirePlus && m_state != SequenceState::PolarityCheck)
            return;
        m_plusSeriesEnded = true;
        SeriesDone(RowCount - HeaterSamples, 0);
    } catch (...) {
        m_station.handleException(std::current_exception());
    }
}

} // namespace varnis
