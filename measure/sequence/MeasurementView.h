// What the measurement and the device link need of the main window, named after its components.
// TForm1 implements it with real widgets; tests implement it with a recording fake.
#pragma once

#include "core/Dialogs.h"
#include "measure/calc/CorrectionDisplay.h"

#include <QString>

namespace varnis
{

class MeasurementView : public CorrectionDisplay
{
public:
    virtual ~MeasurementView() = default;

    // MButton and the spin edits ISpinEdit (current), TmSpinEdit (measuring time), TSpinEdit (time step).
    virtual void setMButtonCaption(const QString &caption) = 0;
    virtual QString mButtonCaption() const = 0;
    virtual void setMButtonEnabled(bool on) = 0;
    virtual bool mButtonEnabled() const = 0;
    virtual void setSpinEditsEnabled(bool on) = 0;
    // ISpinEdit: a changed value reaches MeasurementSettings::Icur through the edit's change handler.
    virtual void setCurrentMaximum(int maxMilliamps) = 0;
    virtual void setCurrentValue(int milliamps) = 0;

    // Status panes: RzStatusPane2 (progress text), RzStatusPane (firmware dot, connector), Status_ID_Label.
    virtual void setStatusText(const QString &text) = 0;
    virtual void setConnectorPaneText(const QString &text) = 0;
    virtual void setDeviceIdText(const QString &text) = 0;

    // Heater1 menu, its item mnCheckPolarity, and the polarity lamp LED_Polarity.
    virtual void setHeaterMenuEnabled(bool on) = 0;
    virtual void setCheckPolarityChecked(bool on) = 0;
    virtual void setPolarityLampVisible(bool on) = 0;
    virtual void setPolarityLamp(bool lit, const QString &hint) = 0;

    // Chart1: samples go to Series1 (polarity 0, blue) and Series3 (1, green), fits to Series2 and Series4.
    virtual void addSamplePoint(int polarity, double xMs, double y, const QString &label) = 0;
    virtual void addFitPoint(int polarity, double xMs, double y) = 0;
    virtual void setLeftAxisRange(double min, double max) = 0;

    // Partial results after the "+" series: LabelZPM and LabelTimePM.
    virtual void setPartialLabels(const QString &zpm, const QString &timepm) = 0;
    // The Corrections group (radio and edits) comes from CorrectionDisplay.

    // Result display of the main window.
    virtual void ClearResults() = 0;
    virtual void ShowResults() = 0;

    // Cooler ID (text of TECListBox) and sample number (edNumber) for the history row.
    virtual QString coolerName() const = 0;
    virtual QString sampleNumber() const = 0;

    // The device-search splash TForm_Dlg with its label SLabel; destroySplash when none is shown does
    // nothing.
    virtual void showSplash(const QString &text) = 0;
    virtual void setSplashText(const QString &text) = 0;
    virtual void destroySplash() = 0;

    virtual Dialogs &dialogs() = 0;
};

} // namespace varnis
