// The main window as the measurement sees it: buttons, edits, status panes, lamp, chart and splash.
#include "mainwin/Form1Unit.h"

#include "mainwin/NumericEdit.h"
#include "mainwin/PolarityLamp.h"
#include "ui/DialogUnit.h"
#include "ui/SpinEdit.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

namespace varnis
{

// The Measure button's caption and enabled state are set and read back only through these four
// accessors, so callers never reach MButton directly.
void TForm1::setMButtonCaption(const QString &caption)
{
    MButton->setText(caption);
}

QString TForm1::mButtonCaption() const
{
    return MButton->text();
}

void TForm1::setMButtonEnabled(bool on)
{
    MButton->setEnabled(on);
}

bool TForm1::mButtonEnabled() const
{
    return MButton->isEnabled();
}

void TForm1::setSpinEditsEnabled(bool on)
{
    // The three spin edits are switched together, so none of them can stay editable while the
    // others are locked.
    for (SpinEdit *e : {ISpinEdit, TmSpinEdit, TSpinEdit})
        e->setEnabled(on);
}

void TForm1::setCurrentMaximum(int maxMilliamps)
{
    ISpinEdit->setMaximum(maxMilliamps);
}

void TForm1::setCurrentValue(int milliamps)
{
    ISpinEdit->setValue(milliamps); // its change handler stores the shown value as Icur
}

void TForm1::setStatusText(const QString &text)
{
    // The names cross over: the status text goes to RzStatusPane2, while the connector text below
    // goes to RzStatusPane.
    RzStatusPane2->setText(text);
}

void TForm1::setConnectorPaneText(const QString &text)
{
    RzStatusPane->setText(text);
}

void TForm1::setDeviceIdText(const QString &text)
{
    Status_ID_Label->setText(text);
}

void TForm1::setHeaterMenuEnabled(bool on)
{
    // Heater1 is a menu, so enabling its menuAction greys or restores its entry in the parent
    // menu.
    Heater1->menuAction()->setEnabled(on);
}

void TForm1::setCheckPolarityChecked(bool on)
{
    mnCheckPolarity->setChecked(on);
}

void TForm1::setPolarityLampVisible(bool on)
{
    LED_Polarity->setVisible(on);
}

void TForm1::setPolarityLamp(bool lit, const QString &hint)
{
    // Only the polarity verdict lights the lamp; its off colour then says "BAD".
    LED_Polarity->setOffColor(Qt::red);
    LED_Polarity->setLit(lit);
    // The hint becomes the lamp's tooltip, so the reason for the verdict can be read by hovering
    // over the lamp.
    LED_Polarity->setToolTip(hint);
}

void TForm1::setPartialLabels(const QString &zpm, const QString &timepm)
{
    LabelZPM->setText(zpm);
    LabelTimePM->setText(timepm);
}

void TForm1::selectCorrectionRadio(int mode)
{
    // Checking by program raises no click, so no handler runs.
    if (mode >= 0 && mode <= 2) {
        // Modes 0 to 2 are the group's button ids; any other mode, for example -1, clears every
        // radio.
        CorrGroup->button(mode)->setChecked(true);
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while the radios are cleared and then put back.
    CorrGroup->setExclusive(false);
    for (QAbstractButton *b : CorrGroup->buttons())
        b->setChecked(false);
    CorrGroup->setExclusive(true);
}

void TForm1::setCorrectionEdits(double c1, double c2, double c3, double k)
{
    // The edits show these values through their display patterns, and value() later reads back
    // that shown text rather than the double passed in here.
    NumericEdit2->setValue(c1);
    NumericEdit3->setValue(c2);
    NumericEdit4->setValue(c3);
    NumericEdit1->setValue(k);
}

QString TForm1::coolerName() const
{
    // The text is empty when the list has no current item.
    return TECListBox->currentText();
}

QString TForm1::sampleNumber() const
{
    return edNumber->text();
}

void TForm1::showSplash(const QString &text)
{
    // The old splash is removed first, so at most one exists and a second call replaces the first.
    destroySplash();
    // Before the main window is visible, the splash gets no parent and stands as a window of its
    // own.
    m_splash = new TForm_Dlg(text, isVisible() ? this : nullptr);
    m_splash->show();
    m_splash->raise();
    // The signal carries every text shown, whether it came from showSplash or from setSplashText.
    emit splashTextShown(text);
}

void TForm1::setSplashText(const QString &text)
{
    // With no splash up, the text is dropped and no signal is emitted.
    if (!m_splash)
        return;
    m_splash->SLabel->setText(text);
    emit splashTextShown(text);
}

void TForm1::destroySplash()
{
    // Deleting a null pointer does nothing; resetting it to null tells showSplash and
    // setSplashText that no splash is up.
    delete m_splash;
    m_splash = nullptr;
}

Dialogs &TForm1::dialogs()
{
    return *m_dialogs;
}

} // namespace varnis
