// The main window's option handlers: current, measuring time, time step, reference temperature,
// corrections, manual factor, polarity check, heater period and "Show measured R".
#include "history/window/TfrmReport.h"
#include "mainwin/Form1Unit.h"

#include "core/Numbers.h"
#include "mainwin/NumericEdit.h"
#include "mainwin/PolarityLamp.h"
#include "measure/sequence/Station.h"
#include "ui/SpinEdit.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <cmath>
#include <limits>

namespace varnis
{

void TForm1::ISpinEditChange()
{
    // A value above the maximum (typed, or left from before the maximum was lowered) comes down at once;
    // setting it raises this handler again, nested.
    if (ISpinEdit->value() > ISpinEdit->maximum())
        ISpinEdit->setValue(ISpinEdit->maximum());
    m_station->settings.Icur = static_cast<int>(std::trunc(ISpinEdit->value()));
}

void TForm1::TmSpinEditChange()
{
    m_station->settings.Tmeas = static_cast<int>(std::trunc(TmSpinEdit->value() * 1000));
}

void TForm1::TSpinEditChange()
{
    m_station->settings.Tstep = static_cast<int>(std::trunc(TSpinEdit->value()));
}

void TForm1::RefTEditChange()
{
    m_station->settings.RefT = RefTEdit->value();
    RefreshResults();
}

void TForm1::T20C1Click()
{
    m_station->settings.RefT = 20.0;
    RefTEdit->setValue(20.0);
}

void TForm1::T301Click()
{
    m_station->settings.RefT = 30.0;
    RefTEdit->setValue(30.0);
}

void TForm1::AmbientT1Click()
{
    // The edit brings Ta into 0..100 with one decimal; its change event stores what it shows.
    RefTEdit->setValue(m_station->results.Ta);
}

void TForm1::Corr0Click(QObject *sender)
{
    m_station->settings.CorrMode = sender->property("Tag").toInt();
    RefreshResults();
}

void TForm1::Coeff0Click(QObject *sender)
{
    const int tag = sender->property("Tag").toInt();
    const auto *box = qobject_cast<QAbstractButton *>(sender);
    if (tag < 0 || tag > 2 || !box)
        return;
    m_station->settings.CoeffMode[tag] = box->isChecked() ? 1 : 0;
    RefreshResults();
}

void TForm1::RzNumericEdit5KeyUp()
{
    double factor = RzNumericEdit5->value();
    if (factor == 0) {
        RzNumericEdit5->setValue(1);
        factor = 1;
    }
    m_station->settings.ManualFactor = factor;
    RefreshResults();
}

void TForm1::ShowResistance1Click()
{
    LabelRR->setVisible(ShowResistance1->isChecked());
}

void TForm1::mnCheckPolarityClick()
{
    // The item has toggled its own check already.
    m_station->settings.CheckPolarity = mnCheckPolarity->isChecked();
    LED_Polarity->setVisible(m_station->settings.CheckPolarity);
}

void TForm1::mnHeaterPeriodClick()
{
    const QString text = dialogs().inputQuery(QString(), QStringLiteral("Enter Heater on Period [sec]"),
                                              QString::number(m_station->settings.CheckPolarityTime));
    const std::optional<double> seconds =
        TryParseReal(text, DecimalSep.isNull() ? SystemDecimalSep() : DecimalSep);
    if (!seconds)
        return;
    // A number beyond the integer range would not truncate to a period at all: ignored like no number.
    if (!(*seconds > std::numeric_limits<int>::min() - 1.0 &&
          *seconds < std::numeric_limits<int>::max() + 1.0))
        return;
    m_station->settings.CheckPolarityTime = static_cast<int>(std::trunc(*seconds));
}

void TForm1::History1Click()
{
    if (m_history)
        m_history->exec();
}

} // namespace varnis
