// The main window's result display: the result labels, the partial lines, the chart and their clearing.
#include "mainwin/Form1Unit.h"

#include "core/Numbers.h"
#include "mainwin/NumericEdit.h"
#include "mainwin/PolarityLamp.h"
#include "measure/calc/FigureOfMerit.h"
#include "measure/sequence/MeasurementSequence.h"
#include "measure/sequence/Station.h"

#include <QAction>
#include <QLabel>
#include <QLineSeries>
#include <QTimer>
#include <QValueAxis>
#include <cmath>

namespace varnis
{

namespace
{

const QString Dashes = QStringLiteral("---");

// Labels at round values: a step of 1, 2 or 5 times a power of ten, at most about eight of them. A new range
// lays the axis's labels out at once, at the step the axis has then: the step goes first, or a range grown
// tenfold would lay out some fifty labels at the old step.
void setAxisRange(QValueAxis *axis, double min, double max)
{
    const double span = max - min;
    if (span > 0 && std::isfinite(span)) {
        const double rough = span / 8;
        const double power = std::pow(10.0, std::floor(std::log10(rough)));
        double step = power;
        for (double m : {1.0, 2.0, 5.0, 10.0}) {
            step = m * power;
            if (step >= rough)
                break;
        }
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0);
        axis->setTickInterval(step);
    }
    axis->setRange(min, max);
}

// The points join the series in one change: QXYSeries::append of a list adds them one at a time, and the
// chart lays the whole line out again for each.
void appendPoints(QLineSeries *series, const QList<QPointF> &points)
{
    QList<QPointF> all = series->points();
    all.append(points);
    series->replace(all);
}

} // namespace

QString TForm1::fixed(double value, int P, int D) const
{
    return FixedText(value, P, D, DecimalSep.isNull() ? SystemDecimalSep() : DecimalSep);
}

void TForm1::ShowResults()
{
    const MeasurementResults &r = m_station->results;
    const MeasurementSettings &s = m_station->settings;

    LabelTC->setText(fixed(r.Ta, 3, 1));
    LabelTK->setText(fixed(r.Ta + 273.15, 4, 1));
    LabelTime->setText(fixed(r.Tau, 3, 2));
    LabelR->setText(fixed(ReduceToRefT(r.R, s.RefT, r.Ta), 3, 3));
    LabelRR->setText(fixed(r.R, 3, 3));
    placeLabelRR();
    LabelRR->setVisible(ShowResistance1->isChecked());
    // -1 is what the dTmax calculation gives when it finds no maximum.
    LabelDT->setText(r.DTmax == -1 ? Dashes : fixed(r.DTmax, 3, 1));
    LabelZ->setText(fixed(r.Z, 3, 2));
    LabelZPM->setText(QStringLiteral("Figure-of-Merit (+/-) : ") + fixed(r.ZPlus, 3, 2) +
                      QStringLiteral(" / ") + fixed(r.ZMinus, 3, 2) + QStringLiteral(" , 1000/K"));
    LabelTimePM->setText(QStringLiteral("Time Constant (+/-) : ") + fixed(r.TauPlus, 3, 2) +
                         QStringLiteral(" / ") + fixed(r.TauMinus, 3, 2) + QStringLiteral(" , sec"));
}

void TForm1::ClearResults()
{
    for (QLabel *l : {LabelTC, LabelTK, LabelTime, LabelR})
        l->setText(Dashes);
    LabelRR->setText(QString()); // its visibility stays as it is
    placeLabelRR();
    LabelDT->setText(Dashes);
    LabelZ->setText(Dashes);

    LabelZPM->setText(QStringLiteral("Figure-of-Merit (+/-) : --- / --- , 1000/K"));
    LabelTimePM->setText(QStringLiteral("Time Constant (+/-) : --- / --- , sec"));

    LED_Polarity->setVisible(m_station->settings.CheckPolarity && m_station->device.InternalConnector);
    LED_Polarity->setLit(false);
    LED_Polarity->setOffColor(QColor(192, 192, 192));
    LED_Polarity->setToolTip(QStringLiteral("Check Polarity Status"));

    for (NumericEdit *e : {NumericEdit1, NumericEdit2, NumericEdit3, NumericEdit4})
        e->setValue(0);

    for (auto &pending : m_pendingPoints)
        pending.clear();
    m_chartFlush->stop();
    for (QLineSeries *s : {Series1, Series2, Series3, Series4})
        s->clear();
    m_chartXMax = 0;
    setAxisRange(BottomAxis, 0, 1);

    m_station->sequence().ChartYMax = 1.0;
    setLeftAxisRange(0, 1);
}

void TForm1::RefreshResults()
{
    m_station->sequence().RefreshResults();
}

// ---- chart ---------------------------------------------------------------------------------------------

void TForm1::appendPending(int seriesIndex, const QPointF &point)
{
    m_pendingPoints[seriesIndex].append(point);
    if (!m_chartFlush->isActive())
        m_chartFlush->start();
}

void TForm1::flushChart()
{
    QLineSeries *const series[] = {Series1, Series2, Series3, Series4};
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        QList<QPointF> &pending = m_pendingPoints[i];
        if (pending.isEmpty())
            continue;
        for (const QPointF &p : pending)
            m_chartXMax = std::max(m_chartXMax, p.x());
        appendPoints(series[i], pending);
        pending.clear();
        any = true;
    }
    if (any && m_chartXMax > 0 && m_chartXMax != BottomAxis->max())
        setAxisRange(BottomAxis, 0, m_chartXMax);
    if (LeftAxis->min() != m_leftMin || LeftAxis->max() != m_leftMax)
        setAxisRange(LeftAxis, m_leftMin, m_leftMax);
}

void TForm1::addSamplePoint(int polarity, double xMs, double y, const QString &)
{
    // The bottom axis is in seconds, as the samples' labels read.
    appendPending(polarity == 0 ? 0 : 2, QPointF(xMs / 1000.0, y));
}

void TForm1::addFitPoint(int polarity, double xMs, double y)
{
    appendPending(polarity == 0 ? 1 : 3, QPointF(xMs / 1000.0, y));
}

void TForm1::setLeftAxisRange(double min, double max)
{
    // Drawn with the next batch of points: a new range lays the whole axis out again, too slow to do for
    // every sample while Ua rises.
    m_leftMin = min;
    m_leftMax = max;
    if (LeftAxis->min() != min || LeftAxis->max() != max) {
        if (!m_chartFlush->isActive())
            m_chartFlush->start();
    }
}

} // namespace varnis
