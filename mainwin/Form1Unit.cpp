// The main window's life: construction, the creation handler, version strings, caption, settings file,
// menu commands that hand over to the station, and the close.
#include "mainwin/Form1Unit.h"

#include "VersionInfo.h"
#include "core/DataFolder.h"
#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/SafeFile.h"
#include "core/Settings.h"
#include "history/data/HistoryPost.h"
#include "history/window/TfrmReport.h"
#include "mainwin/AboutUnit.h"
#include "mainwin/CoolerSelection.h"
#include "mainwin/NumericEdit.h"
#include "mainwin/PolarityLamp.h"
#include "measure/link/CommandChannel.h"
#include "measure/sequence/DeviceLink.h"
#include "measure/sequence/MeasurementSequence.h"
#include "measure/sequence/Station.h"
#include "report/dialogs/ReportDevices.h"
#include "ui/Guarded.h"
#include "ui/QtDialogs.h"
#include "ui/SpinEdit.h"
#include "ui/VarnisApplication.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QChart>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>

namespace varnis
{

namespace
{

// The first character of a date or time format that is not part of a field ("dd.MM.yyyy" gives ".").
QChar formatSeparator(const QString &format, QChar fallback)
{
    for (QChar c : format)
        if (!c.isLetter() && c != QLatin1Char('\'') && c != QLatin1Char(' '))
            return c;
    return fallback;
}

} // namespace

TForm1::TForm1(TForm1Options options, QWidget *parent) : QMainWindow(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("Form1"));
    if (m_options.programPath.isEmpty())
        m_options.programPath = QCoreApplication::applicationFilePath();
    if (m_options.arguments.isEmpty())
        m_options.arguments = QStringList{m_options.programPath};
    if (m_options.dialogs) {
        m_dialogs = m_options.dialogs;
    } else {
        m_ownDialogs = std::make_unique<QtDialogs>(this);
        m_dialogs = m_ownDialogs.get();
    }

    createComponents();
    m_chartFlush = new QTimer(this);
    m_chartFlush->setSingleShot(true);
    m_chartFlush->setInterval(50);
    connect(m_chartFlush, &QTimer::timeout, this, &TForm1::flushChart);

    m_station = std::make_unique<Station>(*this);

    CoolerSelectionParts parts;
    parts.TECListBox = TECListBox;
    parts.TECBase1 = TECBase1;
    parts.TECBaseGroup = TECBaseGroup;
    parts.TECBase2 = TECBase2;
    parts.CMode = {CMode0, CMode1, CMode2};
    parts.LabelMode = LabelMode;
    parts.PanelHeatSink = PanelHeatSink;
    parts.Coeff1 = Coeff1;
    parts.SA = SA;
    parts.SB = SB;
    parts.SL = SL;
    parts.KS = KS;
    parts.AppHSButton = AppHSButton;
    parts.editorOwner = this;
    m_coolerSelection = std::make_unique<CoolerSelection>(parts, *m_station, *m_dialogs, CoolerFiles{}, this);
    connectHandlers();
}

TForm1::~TForm1()
{
    // No event reaches the window's handlers from here on.
    m_messageHook.reset();
    m_panelResizes.reset();
    destroySplash();
    // In reverse order of use (see the members), while the widgets they report to exist.
    m_coolerSelection.reset();
    m_station.reset(); // the heater worker and the port end; no row reaches the history window after it
    m_history.reset();
    m_reportDevices.reset();
    m_ownDialogs.reset();
}

void TForm1::createHistoryWindow()
{
    if (m_history)
        return;
    TfrmReportContext context = SystemReportContext();
    context.IniPath = IniPath;
    context.HistoryDir = HistoryDir;
    context.deviceIdText = [this] { return Status_ID_Label->text(); };
    context.DateSep = DateSep;
    context.TimeSep = TimeSep;
    context.dialogs = m_dialogs;
    m_reportDevices = std::make_unique<QtReportDevices>();
    context.reportDevices = m_reportDevices.get();
    context.locale = LocaleFormat;
    m_history = std::make_unique<TfrmReport>(std::move(context), this);
    m_history->FormCreate();
    if (!HistoryFolderUsable) {
        // Each Auto Save would fail into an error box, and the close would wait for a dated file that can
        // never be written; with it off the close asks, and "Save As..." keeps the rows elsewhere.
        m_history->AutoSaveOn = false;
        m_history->miAutoSave->setChecked(false);
        m_history->KeepWorkingFile = false;
    }
    m_station->history = m_history.get();
    History1->setEnabled(true);
}

std::function<void()> TForm1::guarded(std::function<void()> handler)
{
    return Guarded(std::move(handler), [this](std::exception_ptr error) { AppEventsException(error); });
}

void TForm1::connectHandlers()
{
    connect(MButton, &QPushButton::clicked, this, guarded([this] { MButtonClick(); }));
    connect(Reconnect1, &QAction::triggered, this, guarded([this] { Reconnect1Click(); }));
    connect(Exit1, &QAction::triggered, this, guarded([this] { Exit1Click(); }));
    connect(About1, &QAction::triggered, this, guarded([this] { About1Click(); }));
    connect(History1, &QAction::triggered, this, guarded([this] { History1Click(); }));
    History1->setEnabled(false); // until the history window exists

    connect(ISpinEdit, &SpinEdit::changed, this, guarded([this] { ISpinEditChange(); }));
    connect(TmSpinEdit, &SpinEdit::changed, this, guarded([this] { TmSpinEditChange(); }));
    connect(TSpinEdit, &SpinEdit::changed, this, guarded([this] { TSpinEditChange(); }));
    connect(RefTEdit, &SpinEdit::changed, this, guarded([this] { RefTEditChange(); }));
    connect(T20C1, &QAction::triggered, this, guarded([this] { T20C1Click(); }));
    connect(T301, &QAction::triggered, this, guarded([this] { T301Click(); }));
    connect(AmbientT1, &QAction::triggered, this, guarded([this] { AmbientT1Click(); }));
    for (QRadioButton *r : {Corr0, Corr1, Corr2})
        connect(r, &QRadioButton::clicked, this, guarded([this, r] { Corr0Click(r); }));
    for (QCheckBox *c : {Coeff0, Coeff1, Coeff2})
        connect(c, &QCheckBox::clicked, this, guarded([this, c] { Coeff0Click(c); }));
    connect(RzNumericEdit5, &NumericEdit::keyUp, this, guarded([this] { RzNumericEdit5KeyUp(); }));
    connect(ShowResistance1, &QAction::triggered, this, guarded([this] { ShowResistance1Click(); }));
    connect(mnCheckPolarity, &QAction::triggered, this, guarded([this] { mnCheckPolarityClick(); }));
    connect(mnHeaterPeriod, &QAction::triggered, this, guarded([this] { mnHeaterPeriodClick(); }));
}

// ---- creation ------------------------------------------------------------------------------------------

void TForm1::FormCreate()
{
    // 1. The command-line port.
    CmdLinePort = ParseCmdLinePort(m_options.arguments);
    m_station->device.CmdLinePort = CmdLinePort;
    // 2.
    LabelRR->setText(QString());
    // 3. From here on an error ends the creation and leaves the program disconnected, without a message.
    if (auto *app = qobject_cast<VarnisApplication *>(QCoreApplication::instance()))
        app->setExceptionHandler([this](std::exception_ptr error) { AppEventsException(error); });
    try {
        // 4.-6. The data folder, the settings file and the History folder; a folder that cannot be used is
        //       told once, here, and not by every save that would fail in it.
        const DataFolder folder = OpenDataFolder(m_options.programPath);
        AppDataPath = folder.AppDataPath;
        IniPath = folder.IniPath;
        HistoryDir = folder.HistoryDir;
        HistoryFolderUsable = folder.HistoryUsable;
        if (!folder.Problem.isEmpty()) {
            const QString consequences =
                HistoryFolderUsable
                    ? QStringLiteral("Settings and cooler bases cannot be saved there; the History folder "
                                     "can be used.")
                    : QStringLiteral("Settings, history files and cooler bases cannot be saved there. Auto "
                                     "Save is off for this run: keep the measurements with \"Save As...\" "
                                     "in another folder.");
            dialogs().messageBox(DataFolderMessage(folder, consequences), QCoreApplication::applicationName(),
                                 MsgButtons::Ok, MsgIcon::Exclamation);
        }
        // Of saves cut short by a kill; those the file system could not mark are told, not removed.
        const QString leftovers = UnmarkedTemporariesMessage(RemoveDeadTemporaries(
            {AppDataPath, HistoryDir}, {IniPath, HistoryDir + QStringLiteral("/autosave.csv")}));
        if (!leftovers.isEmpty())
            dialogs().messageBox(leftovers, QCoreApplication::applicationName(), MsgButtons::Ok,
                                 MsgIcon::Information);
        // 7. The application message hook: it commits the history table's pending edit when the history
        //    window posts WM_HISTORYPOST.
        m_messageHook = std::make_unique<AppMessageHookFilter>();
        QCoreApplication::instance()->installEventFilter(m_messageHook.get());
        // 8. Separators of the system locale.
        LocaleFormat = QLocale::system();
        DecimalSep =
            LocaleFormat.decimalPoint().isEmpty() ? QLatin1Char('.') : LocaleFormat.decimalPoint().at(0);
        DateSep = formatSeparator(LocaleFormat.dateFormat(QLocale::ShortFormat), QLatin1Char('/'));
        TimeSep = formatSeparator(LocaleFormat.timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
        for (SpinEdit *e : {ISpinEdit, TmSpinEdit, TSpinEdit, RefTEdit})
            e->setDecimalSeparator(DecimalSep);
        for (NumericEdit *e :
             {NumericEdit1, NumericEdit2, NumericEdit3, NumericEdit4, RzNumericEdit5, SA, SB, SL, KS})
            e->setDecimalSeparator(DecimalSep);
        // The chart's axis numbers in the same form (no group separator: the axes never reach thousands).
        QLocale chartLocale = LocaleFormat;
        chartLocale.setNumberOptions(QLocale::OmitGroupSeparator);
        Chart->setLocale(chartLocale);
        Chart->setLocalizeNumbers(true);
        m_coolerSelection->setFiles(CoolerFiles{AppDataPath, IniPath, DecimalSep});
        // 9. The heater events live with the measurement sequence, created with the station.
        // 10.
        LoadSettings();
        // 11.-12. The "TEC Base" menu, the cooler list and the record of "Default".
        m_coolerSelection->BuildBaseMenu();
        m_coolerSelection->FillCoolerList();
        // 13.
        ReadVersionInfo();
        FileVersionText = VersionStrings[3];
        VersionComments = VersionStrings[7];
        // 14.-16. The device search behind the splash.
        showSplash(QStringLiteral("SEARCH DEVICE"));
        const bool found = m_station->link().SearchDevice() != -1;
        if (!found) {
            setSplashText(QStringLiteral("DEVICE NOT FOUND"));
            setMButtonEnabled(false);
            setSpinEditsEnabled(false);
            m_station->ResultsValid = false;
        } else {
            WaitMs(m_options.foundWaitMs); // lets the identification reply arrive
            setSplashText(m_station->device.DeviceModel + QStringLiteral("FOUND"));
        }
        // 17.-19.
        ClearResults();
        WaitMs(m_options.splashHoldMs);
        destroySplash();
        if (!found)
            m_station->link().ReportOpenError();
    } catch (...) {
        // A splash left standing would cover the screen with no way to close it.
        destroySplash();
        AppEventsException(std::current_exception());
    }
}

void TForm1::ReadVersionInfo()
{
    const char *const entries[9] = {nullptr,
                                    version::ProductName,
                                    version::InternalName,
                                    version::FileVersion,
                                    version::LegalCopyright,
                                    version::CompanyName,
                                    version::FileDescription,
                                    version::Comments,
                                    version::LegalTrademarks};
    for (int slot = 1; slot <= 8; ++slot)
        VersionStrings[slot] = QString::fromLatin1(entries[slot]);
    if (!VersionStrings[3].isEmpty())
        setWindowTitle(QStringLiteral("Varnis II") + VersionStrings[3]);
}

void TForm1::FormPaint()
{
    const QString caption = QStringLiteral("Varnis II ") + FileVersionText;
    if (windowTitle() != caption)
        setWindowTitle(caption);
}

void TForm1::paintEvent(QPaintEvent *event)
{
    FormPaint();
    QMainWindow::paintEvent(event);
}

void TForm1::showEvent(QShowEvent *event)
{
    FormPaint();
    QMainWindow::showEvent(event);
}

// ---- settings file -----------------------------------------------------------------------------------

void TForm1::OpenCfg()
{
    m_cfg = std::make_unique<IniFile>(IniPath);
}

void TForm1::CloseCfg()
{
    try {
        m_cfg.reset();
    } catch (const std::exception &e) {
        tellAtClose(QString::fromLocal8Bit(e.what()));
    }
}

void TForm1::LoadSettings()
{
    OpenCfg();
    bool showR = ShowResistance1->isChecked();
    MeasurementSettings &s = m_station->settings;
    varnis::LoadSettings(*m_cfg, s, showR);
    ShowResistance1->setChecked(showR);
    s.ManualFactor = 1.0;
    mnCheckPolarity->setChecked(s.CheckPolarity);
    LED_Polarity->setVisible(s.CheckPolarity);
    CloseCfg();
    SettingsToControls();
}

void TForm1::SettingsToControls()
{
    const MeasurementSettings s = m_station->settings; // the edits' handlers write back what they show
    QCheckBox *const coeff[3] = {Coeff0, Coeff1, Coeff2};
    for (int i = 0; i < 3; ++i)
        if (s.CoeffMode[i] == 1)
            coeff[i]->setChecked(true);
    selectCorrectionRadio(s.CorrMode >= 0 && s.CorrMode <= 2 ? s.CorrMode : -1);

    static const char *const modeTexts[3] = {"Mode : Single Stage", "Mode : Single Stage + Heat Sinkbreak",
                                             "Mode : Two Stage"};
    QAction *const cmode[3] = {CMode0, CMode1, CMode2};
    if (s.CoolerType >= 0 && s.CoolerType <= 2) {
        cmode[s.CoolerType]->setChecked(true);
        LabelMode->setText(QLatin1String(modeTexts[s.CoolerType]));
    }
    PanelHeatSink->setVisible(s.CoolerType == 1);
    QAction *const mode[3] = {Mode0, Mode1, Mode2};
    if (s.Mode >= 0 && s.Mode <= 2)
        mode[s.Mode]->setChecked(true);

    ISpinEdit->setValue(s.Icur);
    TmSpinEdit->setValue(s.Tmeas / 1000);
    TSpinEdit->setValue(s.Tstep);
    RefTEdit->setValue(s.RefT);
}

void TForm1::SaveSettings()
{
    OpenCfg();
    varnis::SaveSettings(*m_cfg, m_station->settings, ShowResistance1->isChecked());
    CloseCfg();
}

// ---- commands ------------------------------------------------------------------------------------------

void TForm1::MButtonClick()
{
    m_station->sequence().MButtonClick();
}

void TForm1::Reconnect1Click()
{
    // A close asked for during the search was put off until it ended (closeEvent).
    const auto closeWhenDone = qScopeGuard([this] {
        if (m_closeAfterSearch) {
            m_closeAfterSearch = false;
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
    });
    m_station->link().Reconnect1Click();
}

void TForm1::Exit1Click()
{
    close();
}

void TForm1::About1Click()
{
    TAboutBox box(FileVersionText, VersionComments, AppDataPath);
    box.exec();
}

void TForm1::AppEventsException(std::exception_ptr error)
{
    if (m_station)
        m_station->handleException(error);
}

// ---- close ---------------------------------------------------------------------------------------------

void TForm1::FormCloseQuery(bool &canClose)
{
    canClose = true;
    // 2. An unsaved history. A save that was asked for and did not happen keeps the program open, so that
    //    no measurement is lost on the way out. It runs again while the rows stay unsaved: rows that came
    //    during the save, or a Save As onto the working file that this close removes.
    while (m_history && !m_history->isSaved()) {
        if (m_closingWithoutAsking) {
            keepRowsWithoutAsking();
            break;
        }
        if (m_history->AutoSaveOn) {
            if (!m_history->reportErrors([this] { m_history->WriteDatedFile(); })) {
                canClose = false;
                return;
            }
            continue;
        }
        const MsgResult answer = dialogs().messageBox(
            QStringLiteral("History file has been modified.\nDo you want to save changes to before closing?"),
            QStringLiteral("Save history"), MsgButtons::YesNoCancel, MsgIcon::Exclamation, MsgResult::Cancel);
        if (answer == MsgResult::Cancel) {
            canClose = false;
            return;
        }
        if (answer == MsgResult::Yes) {
            bool written = false;
            if (!m_history->reportErrors([&] { written = m_history->SaveAs1Click(); }) || !written) {
                canClose = false;
                return;
            }
            continue;
        }
        m_history->setSaved(true); // the operator lets the rows go
    }
    // 3. The heater worker ends before the window does.
    try {
        m_station->sequence().stopHeaterWorker(true);
    } catch (const std::exception &e) {
        tellAtClose(QString::fromLocal8Bit(e.what()));
    }
}

void TForm1::FormClose()
{
    try {
        SaveSettings();
        // Rows of a normal close are saved or discarded by now; autosave.csv is kept only when the settings
        // could not be written, as a sign of a close that did not finish.
        // It is this copy's own working file; through a link the user made, the file it leads to goes and
        // the link stays for the next run.
        // Only rows that a save has put in another file, or that the operator let go, leave with it.
        if (m_history && !m_history->AutoSaveFile.isEmpty() && m_history->isSaved())
            RemoveSavedFile(m_history->AutoSaveFile);
    } catch (const std::exception &e) {
        m_cfg.reset();
        tellAtClose(QString::fromUtf8(e.what()));
    }
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The search's waits serve the window, so the close box or Exit can come in the middle of Reconnect.
    // Closing there would leave the search running, its splash keeping the program alive without a
    // window: the search is stopped instead, and the close follows as soon as it has ended.
    if (m_station->link().busy()) {
        m_closeAfterSearch = true;
        m_station->link().stopSearch();
        event->ignore();
        return;
    }
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    FormClose();
    QMainWindow::closeEvent(event);
    // The loops of modal windows (the history window, a question) end as well: nobody will close them.
    if (m_closingWithoutAsking)
        QCoreApplication::exit(0);
}

} // namespace varnis
