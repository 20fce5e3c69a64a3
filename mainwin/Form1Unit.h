// The main window TForm1 of Varnis2: its components, the start-up, the result display and the options.
//
// The window is thin: the instrument link, the measurement and the calculations live in the Station it
// owns; the window shows what the Station tells it through MeasurementView and hands the operator's
// choices to the Station's settings. Components are public members named as the operator's manual and
// the other units know them; their handlers are methods of the same names.
//
// Split over Form1Unit.cpp (creation, settings, close), Form1Layout.cpp (components), Form1Resize.cpp
// (resize rules), Form1Display.cpp (results and chart), Form1Options.cpp (option handlers) and
// Form1View.cpp (the MeasurementView side).
#pragma once

#include "measure/sequence/MeasurementView.h"
#include "ui/StatusPane.h"

#include <QLocale>
#include <QMainWindow>
#include <QPointF>
#include <array>
#include <exception>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStatusBar;
class QTimer;
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

namespace varnis
{

class AppMessageHookFilter;
class IniFile;
class NumericEdit;
class PolarityLamp;
class ReportDevices;
class SpinEdit;
class Station;
class TForm_Dlg;
class TfrmReport;
class CoolerSelection;

// What the program is started with. Tests name a program file in a temporary folder so that
// install.log, the settings file and the History folder are theirs.
struct TForm1Options {
    QString programPath;        // full path of the program file; empty: the running program
    QStringList arguments;      // the command line as QCoreApplication::arguments() gives it
    Dialogs *dialogs = nullptr; // null: message boxes on the screen
    int foundWaitMs = 100;      // wait for the identification reply before the found text
    int splashHoldMs = 1000;    // how long the splash stays up after the search
};

class TForm1 : public QMainWindow, public MeasurementView
{
    Q_OBJECT
public:
    explicit TForm1(TForm1Options options = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    Station &station() { return *m_station; }
    // The cooler base side of the window: base menu, cooler type, cooler list, heat sink, base editor.
    CoolerSelection &coolerSelection() { return *m_coolerSelection; }

    // ---- members shared with the other units -------------------------------------------------------
    int CmdLinePort = -1;
    QLocale LocaleFormat{QLocale::c()};
    QChar DecimalSep;
    QChar DateSep;
    QChar TimeSep;
    QString AppDataPath;
    QString IniPath;
    QString HistoryDir;
    bool HistoryFolderUsable = true; // false when no file could be made in the History folder at start
    QString FileVersionText;
    QString VersionComments;
    std::array<QString, 9> VersionStrings; // slots 1..8 of the version block; slot 0 stays empty

    // ---- components: top bar -------------------------------------------------------------------------
    QFrame *RzPanel1;
    QLabel *RzLabel4;
    QComboBox *TECListBox; // editable; filled sorted by the cooler selection
    QLabel *RzLabel1;
    QLineEdit *edNumber;
    QWidget *RzPanel4;
    QLabel *RzLabel2;
    SpinEdit *RefTEdit;
    QLabel *LabelMode;

    // ---- heat-sink bar -----------------------------------------------------------------------------
    QFrame *PanelHeatSink;
    QLabel *RzLabel6;
    QFrame *RzPanel5;
    QSplitter *RzSplitter1;
    QLabel *L_HSDS;
    NumericEdit *SA;
    QLabel *RzLabel8;
    NumericEdit *SB;
    QLabel *L_HSC;
    NumericEdit *KS;
    QLabel *L_HST;
    NumericEdit *SL;
    QFrame *RzPanel6;
    QPushButton *AppHSButton;

    // ---- status bar --------------------------------------------------------------------------------
    QStatusBar *RzStatusBar1;
    QLabel *Status_ID_Label;
    StatusPane *RzStatusPane2; // progress, and why no instrument is connected
    QLabel *RzStatusPane;
    PolarityLamp *LED_Polarity;

    // ---- left half: results and corrections ------------------------------------------------------
    QFrame *Panel2;
    QWidget *PanelMesLabel;
    QWidget *Panel1_0, *Panel1_1, *Panel1_2;
    QGroupBox *RzGroupBox3, *RzGroupBox7, *RzGroupBox4, *RzGroupBox6, *RzGroupBox5, *RzGroupBox9;
    QLabel *LabelTK, *LabelTC, *LabelTime, *LabelR, *LabelRR, *LabelDT, *LabelZ;
    QGroupBox *RzGroupBox2;
    QRadioButton *Corr0, *Corr1, *Corr2;
    QButtonGroup *CorrGroup;
    QCheckBox *Coeff0, *Coeff1, *Coeff2;
    NumericEdit *NumericEdit1; // "NumericEdit": the correction factor k
    NumericEdit *NumericEdit2, *NumericEdit3, *NumericEdit4;
    NumericEdit *RzNumericEdit5;

    // ---- right half: chart and control -----------------------------------------------------------
    QFrame *Panel1;
    QGroupBox *RzGroupBox1;
    QChartView *Chart1;
    QChart *Chart;
    QLineSeries *Series1, *Series2, *Series3, *Series4;
    QValueAxis *BottomAxis, *LeftAxis;
    QLabel *LabelZPM, *LabelTimePM;
    QGroupBox *RzGroupBox8;
    QLabel *LabelCurrentCaption, *LabelTmeasCaption, *LabelTstepCaption;
    SpinEdit *ISpinEdit, *TmSpinEdit, *TSpinEdit;
    QPushButton *MButton;

    // ---- menus -----------------------------------------------------------------------------------
    QMenu *File1;
    QAction *Reconnect1, *Exit1;
    QMenu *Options1;
    QAction *TECBase2; // "TEC Base Editor"
    QMenu *ModeMenu;   // "Mode", never visible
    QAction *Mode0, *Mode1, *Mode2;
    QMenu *TECBase1; // "TEC Base": one radio item per base, built at start
    QActionGroup *TECBaseGroup;
    QMenu *CoolerType1;
    QAction *CMode0, *CMode1, *CMode2;
    QActionGroup *CModeGroup;
    QAction *ShowResistance1;
    QMenu *Heater1;
    QAction *mnCheckPolarity, *mnHeaterPeriod;
    QAction *TestTec1; // never visible
    QAction *History1;
    QMenu *Help1;
    QAction *About1;
    QMenu *PopupMenu1; // context menu of RefTEdit
    QAction *T20C1, *T301, *AmbientT1;

    // ---- start-up, settings file and close ---------------------------------------------------------
    void FormCreate();
    void ReadVersionInfo();
    void FormPaint();
    void OpenCfg();
    void CloseCfg();
    IniFile *cfg() { return m_cfg.get(); } // the settings object while a user holds it open
    void LoadSettings();
    void SettingsToControls();
    void SaveSettings();
    void FormCloseQuery(bool &canClose);
    void FormClose();
    // A close that cannot ask (SIGTERM, SIGHUP: a logout or a shutdown): no question, the unsaved rows in
    // Auto Save's dated file when it is on, else kept in the working file for the next start; then the
    // program ends, modal windows and all.
    void closeWithoutAsking();
    void Exit1Click();
    // Creates the history window once the creation handler has ended, and hands it the finished rows.
    void createHistoryWindow();
    TfrmReport *historyWindow() const { return m_history.get(); }
    void About1Click();
    void Reconnect1Click();
    void MButtonClick();
    // Every unexpected error of a handler ends here: the disconnected state, no message.
    void AppEventsException(std::exception_ptr error);

    // ---- result display ------------------------------------------------------------------------------
    void ShowResults() override;
    void ClearResults() override;
    void RefreshResults();
    // Draws the chart points and the left axis range collected since the last flush (the chart is redrawn in
    // batches).
    void flushChart();

    // ---- option handlers ---------------------------------------------------------------------------
    void ISpinEditChange();
    void TmSpinEditChange();
    void TSpinEditChange();
    void RefTEditChange();
    void T20C1Click();
    void T301Click();
    void AmbientT1Click();
    void Corr0Click(QObject *sender);
    void Coeff0Click(QObject *sender);
    void RzNumericEdit5KeyUp();
    void ShowResistance1Click();
    void mnCheckPolarityClick();
    void mnHeaterPeriodClick();
    void History1Click();

    // ---- resize handlers ---------------------------------------------------------------------------
    void FormResize();
    void PanelMesLabelResize();
    void Panel1_0Resize();
    void Panel1_1Resize();
    void Panel1_2Resize();
    void RzGroupBox3Resize();
    void RzGroupBox7Resize();
    void RzGroupBox4Resize();
    void RzGroupBox6Resize();
    void RzGroupBox5Resize();
    void RzGroupBox9Resize();
    void RzGroupBox8Resize();
    void RzPanel6Resize();

    // ---- MeasurementView ---------------------------------------------------------------------------
    void setMButtonCaption(const QString &caption) override;
    QString mButtonCaption() const override;
    void setMButtonEnabled(bool on) override;
    bool mButtonEnabled() const override;
    void setSpinEditsEnabled(bool on) override;
    void setCurrentMaximum(int maxMilliamps) override;
    void setCurrentValue(int milliamps) override;
    void setStatusText(const QString &text) override;
    void setConnectorPaneText(const QString &text) override;
    void setDeviceIdText(const QString &text) override;
    void setHeaterMenuEnabled(bool on) override;
    void setCheckPolarityChecked(bool on) override;
    void setPolarityLampVisible(bool on) override;
    void setPolarityLamp(bool lit, const QString &hint) override;
    void addSamplePoint(int polarity, double xMs, double y, const QString &label) override;
    void addFitPoint(int polarity, double xMs, double y) override;
    void setLeftAxisRange(double min, double max) override;
    void setPartialLabels(const QString &zpm, const QString &timepm) override;
    void selectCorrectionRadio(int mode) override;
    void setCorrectionEdits(double c1, double c2, double c3, double k) override;
    QString coolerName() const override;
    QString sampleNumber() const override;
    void showSplash(const QString &text) override;
    void setSplashText(const QString &text) override;
    void destroySplash() override;
    Dialogs &dialogs() override;

    const TForm1Options &options() const { return m_options; }

signals:
    // The splash's label text each time it is set (SEARCH DEVICE, DEVICE NOT FOUND, ... FOUND).
    void splashTextShown(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Layout (Form1Layout.cpp).
    void createComponents();
    void createTopBar(QWidget *parent);
    void createHeatSinkBar(QWidget *parent);
    void createStatusBar();
    void createLeftHalf(QWidget *parent);
    void createCorrections(QWidget *parent);
    void createRightHalf(QWidget *parent);
    void createChart(QWidget *parent);
    void createControl(QWidget *parent);
    void createMenus();
    void connectHandlers();
    void layoutResultRow(QWidget *row, QGroupBox *left, QGroupBox *right);
    void fitValueFont(QGroupBox *group, QLabel *label);
    void placeLabelRR();
    void placeHalves();
    // Installs the panels' resize handlers (Form1Resize.cpp).
    void watchPanelResizes();
    // Runs a handler and routes whatever it throws to AppEventsException.
    std::function<void()> guarded(std::function<void()> handler);

    QString fixed(double value, int P, int D) const;
    void appendPending(int seriesIndex, const QPointF &point);

    // Ownership, in order of use: a member uses only those declared before it, and the destructor ends
    // them in reverse order while the widgets they report to still exist (those go with the window after
    // it). The history window and the cooler selection are Qt children of the window, held here so that
    // they end in that order and not after the dialogs and devices they hold references to.
    TForm1Options m_options;
    std::unique_ptr<Dialogs> m_ownDialogs; // the screen's dialogs, when the options name none
    Dialogs *m_dialogs = nullptr;
    std::unique_ptr<ReportDevices> m_reportDevices;     // the history window's preview, printer and e-mail
    std::unique_ptr<TfrmReport> m_history;              // from createHistoryWindow on
    std::unique_ptr<Station> m_station;                 // appends finished measurements to the history window
    std::unique_ptr<CoolerSelection> m_coolerSelection; // works on the station
    std::unique_ptr<AppMessageHookFilter> m_messageHook; // installed on the application by FormCreate
    std::unique_ptr<QObject> m_panelResizes;             // the panels' resize handlers (Form1Resize.cpp)
    std::unique_ptr<IniFile> m_cfg;
    TForm_Dlg *m_splash = nullptr;
    QTimer *m_chartFlush = nullptr;
    std::array<QList<QPointF>, 4> m_pendingPoints;
    double m_chartXMax = 0;
    double m_leftMin = 0, m_leftMax = 1;
    int m_leftHalfWidth = 305;           // Panel2's width, set by FormResize
    bool m_closeAfterSearch = false;     // a close came while Reconnect ran; it follows Reconnect's end
    bool m_closingWithoutAsking = false; // closeWithoutAsking: nobody is there to answer
    // Without asking (Form1Close.cpp): the rows of an unsaved history kept, and what goes wrong told.
    void keepRowsWithoutAsking();
    void tellAtClose(const QString &text);
};

} // namespace varnis
