// The readout program's main window TForm1: reference temperature, ambient temperature, resistance and the
// resistance reduced to the reference temperature; Measure, History, Reconnect and Exit.
//
// Thin over ReadoutLink (port, framers, search) and the core's number rules; the readings go into the
// history window's grid. Its own class, apart from the measuring station's window of the same name.
#pragma once

#include "readout/ReadoutSettings.h"
#include "ui/StatusPane.h"

#include <QLocale>
#include <QMainWindow>
#include <exception>
#include <functional>
#include <memory>

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;

namespace varnis
{
class Dialogs;
class SpinEdit;
class TForm_Dlg;
} // namespace varnis

namespace varnis::readout
{

class ReadoutLink;
class TForm1;

extern TForm1 *Form1;

// What the program is started with. Tests name a program file in a temporary folder so that install.log,
// the settings file and the History folder are theirs, and answer the dialogs.
struct TForm1Options {
    QString programPath;        // full path of the program file; empty: the running program
    Dialogs *dialogs = nullptr; // null: dialogs on the screen
    // The standard display of an error that escapes a handler; null: the application object's.
    std::function<void(std::exception_ptr)> showException;
};

class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TForm1(TForm1Options options = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    ReadoutLink &link() { return *m_link; }
    Dialogs &dialogs() { return *m_dialogs; }
    const std::function<void(std::exception_ptr)> &exceptionDisplay() const { return m_showException; }

    // ---- members shared with the history window ------------------------------------------------------
    QLocale LocaleFormat{QLocale::c()};
    QChar DecimalSep{QLatin1Char('.')};
    QString AppDataPath;
    QString IniPath;
    QString HistoryDir;

    // ---- unit state ----------------------------------------------------------------------------------
    ReadoutSettings settings; // the four port settings and TrefValue as read at start
    double AmbientT = 0;      // degC, of the last reply (also one whose resistance was "*R")
    double MeasuredR = 0;     // Ohm, of the last good reply

    // ---- components ----------------------------------------------------------------------------------
    QFrame *Panel1;
    QLabel *RzLabel2;
    SpinEdit *RefTEdit;
    QFrame *PanelMesLabel;
    QFrame *Panel1_0;
    QGroupBox *RzGroupBox3;
    QLabel *LabelT1;
    QGroupBox *RzGroupBox7;
    QLabel *LabelT2;
    QFrame *Panel1_1;
    QGroupBox *RzGroupBox4;
    QLabel *LabelR1;
    QGroupBox *RzGroupBox6;
    QLabel *LabelR2;
    QPushButton *MButton;
    QStatusBar *RzStatusBar1;
    StatusPane *RzStatusPane;
    QMenu *N1;
    QAction *N6;
    QAction *N5;
    QAction *N2;
    QAction *N4;
    QMenu *PopupMenu1;
    QAction *T20C1;
    QAction *T301;
    QAction *N3;
    QAction *AmbientT1;

    // ---- handlers ------------------------------------------------------------------------------------
    void FormCreate();
    void FormResize();
    void RzGroupBox3Resize();
    void RzGroupBox7Resize();
    void RzGroupBox4Resize();
    void RzGroupBox6Resize();
    void N2Click();
    // The close: settings, the save question, the port. False when the close is abandoned because the
    // save the operator asked for did not happen.
    bool FormClose();

    void DataIDStringPacket(const QByteArray &text);
    void N6Click();

    void MButtonClick();
    void DataTRStringPacket(const QByteArray &text);
    void RefTEditChange();
    void T20C1Click();
    void T301Click();
    void AmbientT1Click();
    void N4Click();

signals:
    void splashTextShown(const QString &text); // each text the splash shows, for the record

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createComponents();
    void connectHandlers();
    std::function<void()> guarded(std::function<void()> handler);
    void arrange();
    void showSplash(const QString &text);
    void setSplashText(const QString &text);
    void destroySplash();
    // After a search that found nothing: the reason in the status pane (the splash's text, or the system's
    // refusal of the port) and, for a refused port, the whole text with what to do in a message box.
    void showSearchFailure(const QString &notFoundText);
    void labelFontFromGroup(QLabel *label, QGroupBox *group);
    double parseReplyNumber(const QString &text) const;

    TForm1Options m_options;
    Dialogs *m_dialogs = nullptr;
    std::unique_ptr<Dialogs> m_ownDialogs;
    std::function<void(std::exception_ptr)> m_showException;
    ReadoutLink *m_link = nullptr;
    TForm_Dlg *m_splash = nullptr;
    bool m_lastSearchFound = false;
    bool m_closeAfterSearch = false; // a close came during ReConnect's search; it follows the search's end
};

} // namespace varnis::readout
