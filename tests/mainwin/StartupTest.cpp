// Start-up of the main window against the simulated instrument: splash, device ID, heater menu, data
// folder (shown in the About box, told at start when it cannot be used), caption, and the disconnected state
// with Reconnect out of it.
#include "MainWindowFixture.h"

#include "VersionInfo.h"
#include "core/Numbers.h"
#include "history/data/HistoryCsv.h"
#include "history/window/TfrmReport.h"
#include "mainwin/AboutUnit.h"
#include "support/PermissionsEnforced.h"
#include "support/SaveInOtherProcess.h"
#include "support/WhenModal.h"
#include "ui/SpinEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <sys/file.h>

namespace varnis::test
{
namespace
{

// model is passed to the simulator; heaterMenu tells whether that model should enable the Heater
// menu and keep the saved polarity check.
struct FoundCase {
    const char *model;
    bool heaterMenu;
};

class StartupFound : public MainWindowTest, public ::testing::WithParamInterface<FoundCase>
{
};

TEST_P(StartupFound, SplashDeviceIdAndHeaterMenu)
{
    sim::SimConfig config;
    config.model = GetParam().model;
    attachInstrument(config);
    // A polarity check saved from an earlier run; the model without a heater switches it off.
    writeFile(iniPath(), "[Parameters]\r\nCheckPolarity=1\r\n");
    foundWaitMs = 1000; // room for the identification reply on a busy machine
    start();

    ASSERT_EQ(splashTexts.size(), 2);
    EXPECT_EQ(splashTexts[0], QStringLiteral("SEARCH DEVICE"));
    // For example "KR7750 FOUND".
    EXPECT_EQ(splashTexts[1], QString::fromLatin1(GetParam().model) + QStringLiteral(" FOUND"));
    EXPECT_FALSE(splashExists());

    // Only the model is set in the configuration; the rest of the ID comes from the simulator's
    // reply.
    const QString id = QString::fromLatin1(GetParam().model) + QStringLiteral("-111 s/n VS000042");
    // The label fills after the identification reply arrives, so it is polled rather than read at
    // once.
    ASSERT_TRUE(waitUntil([&] { return form().Status_ID_Label->text() == id; }))
        << form().Status_ID_Label->text().toStdString();
    EXPECT_TRUE(form().MButton->isEnabled());
    EXPECT_TRUE(form().ISpinEdit->isEnabled());
    // The model with a heater reports its internal connector and keeps CheckPolarity=1 from the
    // file. The other model clears the check and Timer1 stays stopped.
    if (GetParam().heaterMenu) {
        EXPECT_TRUE(waitUntil(
            [&] { return form().RzStatusPane->text() == QStringLiteral("Internal TEC connector"); }));
        EXPECT_TRUE(form().Heater1->menuAction()->isEnabled());
        EXPECT_TRUE(station().settings.CheckPolarity);
        EXPECT_TRUE(form().mnCheckPolarity->isChecked());
    } else {
        EXPECT_FALSE(form().Heater1->menuAction()->isEnabled());
        EXPECT_FALSE(station().settings.CheckPolarity);
        EXPECT_FALSE(form().mnCheckPolarity->isChecked());
        EXPECT_FALSE(station().Timer1->isActive());
    }
    EXPECT_FALSE(station().ResultsValid);
    EXPECT_EQ(station().device.FoundPort, -1); // only Reconnect records the port
}

INSTANTIATE_TEST_SUITE_P(Models, StartupFound,
                         ::testing::Values(FoundCase{"KR7750", true}, FoundCase{"KR7702", false}),
                         [](const ::testing::TestParamInfo<FoundCase> &info) {
                             return std::string(info.param.model);
                         });

TEST_F(MainWindowTest, NoInstrumentDisablesMeasureAndTheSpinEdits)
{
    // The argument "5" is taken as the port number and recorded in both the form and the device,
    // even though no instrument is found.
    start({QStringLiteral("5")});
    EXPECT_EQ(splashTexts,
              (QStringList{QStringLiteral("SEARCH DEVICE"), QStringLiteral("DEVICE NOT FOUND")}));
    EXPECT_FALSE(splashExists());
    EXPECT_FALSE(form().MButton->isEnabled());
    for (SpinEdit *e : {form().ISpinEdit, form().TmSpinEdit, form().TSpinEdit})
        EXPECT_FALSE(e->isEnabled());
    // RefTEdit stays enabled, unlike the three spin edits.
    EXPECT_TRUE(form().RefTEdit->isEnabled());
    EXPECT_EQ(form().CmdLinePort, 5);
    EXPECT_EQ(station().device.CmdLinePort, 5);
    // With nothing measured, the figure labels show dashes.
    EXPECT_EQ(form().LabelZ->text(), QStringLiteral("---"));
    EXPECT_EQ(form().LabelZPM->text(), QStringLiteral("Figure-of-Merit (+/-) : --- / --- , 1000/K"));
}

// Without automatic detection and without a configured port the search asks for one, with the dialogs on
// the screen as the program has them; the splash must not cover that question.
TEST_F(MainWindowTest, PortQuestionOfTheSearchIsNotCoveredByTheSplash)
{
    attachInstrument(); // COM1
    // With AutoDetect=0 and ManualComPort=0 there is no port to try, so the search asks for one.
    writeFile(iniPath(), "[General]\r\nAutoDetect=0\r\nManualComPort=0\r\n");
    bool asked = false, splashShownMeanwhile = true;
    // Runs when the question becomes modal. It records whether the question is visible with its
    // title, and whether any visible top-level widget named Form_Dlg is shown, then answers COM1.
    WhenModal<QInputDialog> answer([&](QInputDialog &question) {
        asked = question.isVisible() && question.windowTitle() == QStringLiteral("Select port");
        splashShownMeanwhile = false;
        // The |= across every top-level widget means any visible Form_Dlg sets the flag.
        for (QWidget *w : QApplication::topLevelWidgets())
            splashShownMeanwhile |= w->objectName() == QLatin1String("Form_Dlg") && w->isVisible();
        question.setTextValue(QStringLiteral("COM1"));
        question.accept();
    });
    // The window is built here from options instead of through start(), with a short splash hold.
    // The signal is connected before FormCreate so both splash texts are recorded.
    TForm1Options options;
    options.programPath = programPath();
    options.arguments = QStringList{programPath()};
    options.splashHoldMs = 50;
    auto window = std::make_unique<TForm1>(options);
    QObject::connect(window.get(), &TForm1::splashTextShown,
                     [this](const QString &text) { splashTexts.append(text); });
    window->FormCreate();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(splashShownMeanwhile);
    ASSERT_EQ(splashTexts.size(), 2);
    EXPECT_EQ(splashTexts[0], QStringLiteral("SEARCH DEVICE"));
    // Only the ending is checked, because the model name comes from the simulator's default
    // configuration.
    EXPECT_TRUE(splashTexts[1].endsWith(QStringLiteral(" FOUND"))) << splashTexts[1].toStdString();
    EXPECT_FALSE(splashExists());
    EXPECT_TRUE(window->MButton->isEnabled());
}

TEST_F(MainWindowTest, DataFolderFromInstallLog)
{
    // "COM3" is not taken as a port: CmdLinePort stays -1, unlike the argument "5" above.
    start({QStringLiteral("COM3")});
    EXPECT_EQ(form().CmdLinePort, -1);
    // The data folder comes from install.log; the settings file and the History folder are placed
    // inside it, and History is created at start.
    EXPECT_EQ(form().AppDataPath, dataFolder());
    EXPECT_EQ(form().IniPath, dataFolder() + QStringLiteral("/Varnis2.INI"));
    EXPECT_EQ(form().HistoryDir, dataFolder() + QStringLiteral("/History"));
    EXPECT_TRUE(QDir(form().HistoryDir).exists());
}

// install.log names a folder the user may not write in: told once at start, and the rows are never lost.
// Without a usable History folder Auto Save, which could only fail, is off, and the close keeps the rows
// with Save As; a History folder that can be used (in a data folder left read-only) keeps Auto Save.
struct UnusableCase {
    // Serves as the test-name suffix and as the printed form of the parameter.
    const char *name;
    // When true, History is created before the data folder is made read-only, so History itself
    // stays writable.
    bool historyUsable;
};

// Lets googletest print the parameter by its name in failure messages.
std::ostream &operator<<(std::ostream &os, const UnusableCase &c)
{
    return os << c.name;
}

class UnusableDataFolder : public MainWindowTest, public ::testing::WithParamInterface<UnusableCase>
{
};

TEST_P(UnusableDataFolder, ToldOnceAtStartAndTheRowsAreKept)
{
    const bool historyUsable = GetParam().historyUsable;
    sim::SimConfig config;
    // Together with Tmeas=1000 in the settings below, this keeps the single measurement short.
    config.tau = 0.1;
    attachInstrument(config);
    writeFile(iniPath(), "[General]\r\nAutoSave=1\r\n[Parameters]\r\nTmeas=1000\r\nT=20\r\n");
    const QString historyDir = dataFolder() + QStringLiteral("/History");
    if (historyUsable)
        ASSERT_TRUE(QDir().mkpath(historyDir));
    // The data folder keeps only read and search rights for its owner, so nothing new can be
    // created in it.
    ASSERT_TRUE(QFile::setPermissions(dataFolder(), QFile::ReadOwner | QFile::ExeOwner));
    const QString elsewhere = m_root.path() + QStringLiteral("/kept.csv");
    // Queues the file name that Save As will receive when the close offers to keep the rows.
    dialogs.saveNames.push_back(elsewhere);
    bool closed = false;
    {
        // Start, measurement and close all happen inside this scope; the permissions are given
        // back only after it ends.
        PermissionsEnforced asUser;
        start();
        ASSERT_EQ(dialogs.shown.size(), 1);
        // The exact text includes the system's wording for EACCES and the install.log path. The
        // last sentence differs by case: Auto Save is switched off only when History cannot be
        // used.
        EXPECT_EQ(dialogs.shown[0].text,
                  QStringLiteral("The data folder ") + dataFolder() + QStringLiteral(" cannot be written: ") +
                      QString::fromLocal8Bit(std::strerror(EACCES)) +
                      QStringLiteral(".\nThe folder is set by AppDataPath in ") + programFolder() +
                      QStringLiteral("/install.log.\n\n") +
                      (historyUsable
                           ? QStringLiteral("Settings and cooler bases cannot be saved there; the "
                                            "History folder can be used.")
                           : QStringLiteral("Settings, history files and cooler bases cannot be "
                                            "saved there. Auto Save is off for this run: keep the "
                                            "measurements with \"Save As...\" in another folder.")));
        EXPECT_EQ(dialogs.shown[0].buttons, MsgButtons::Ok);
        EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Exclamation);
        EXPECT_EQ(form().HistoryFolderUsable, historyUsable);
        TfrmReport &history = *form().historyWindow();
        EXPECT_EQ(history.AutoSaveOn, historyUsable);
        EXPECT_EQ(history.miAutoSave->isChecked(), historyUsable);

        // One measurement must end with the sequence idle and one row in the history, without a
        // further message.
        form().MButton->click();
        ASSERT_TRUE(waitUntil([&] {
            return station().sequence().state() == SequenceState::Idle && history.mem.rowCount() == 1;
        })) << form().RzStatusPane2->text().toStdString();
        EXPECT_EQ(dialogs.shown.size(), 1); // no error box after the measurement
        // Closed inside the scope so the close also meets the read-only folder.
        closed = form().close();
    }
    // Write permission is restored so the data folder can be cleaned up afterwards.
    QFile::setPermissions(dataFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(closed);
    if (historyUsable) {
        // Auto Save's dated file at the close; the settings are reported as not saved.
        ASSERT_EQ(dialogs.shown.size(), 2);
        EXPECT_TRUE(dialogs.shown[1].text.contains(iniPath())) << dialogs.shown[1].text.toStdString();
        const QStringList dated = QDir(historyDir).entryList({QStringLiteral("*.csv")}, QDir::Files);
        // The dated file from the close plus autosave.csv; each must hold the single row.
        ASSERT_EQ(dated.size(), 2) << dated.join(QLatin1Char(',')).toStdString(); // and autosave.csv
        for (const QString &file : dated)
            EXPECT_EQ(
                LoadHistoryCsv(historyDir + QLatin1Char('/') + file, SystemDecimalSep(), SystemAnsiCodePage())
                    .size(),
                1);
    } else {
        // Three messages: the one at start, the Save history question answered with Save As, and
        // the settings not saved.
        ASSERT_EQ(dialogs.shown.size(), 3);
        EXPECT_EQ(dialogs.shown[1].caption, QStringLiteral("Save history")); // answered Yes: Save As
        EXPECT_TRUE(dialogs.shown[2].text.contains(iniPath())) << dialogs.shown[2].text.toStdString();
        EXPECT_EQ(LoadHistoryCsv(elsewhere, SystemDecimalSep(), SystemAnsiCodePage()).size(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, UnusableDataFolder,
                         ::testing::Values(UnusableCase{"NoHistory", false},
                                           UnusableCase{"HistoryUsable", true}),
                         [](const ::testing::TestParamInfo<UnusableCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(MainWindowTest, AboutBoxShowsTheDataFolder)
{
    start();
    QString shown;
    QStringList lines;
    bool fits = true;
    // Checks that each line of the label fits its width, that the label is visible, and that its
    // rectangle, less its bottom pixel row, lies inside Panel1.
    WhenModal<TAboutBox> answer([&](TAboutBox &box) {
        lines = box.lbDataFolder->text().split(QLatin1Char('\n'));
        const QFontMetrics metrics(box.lbDataFolder->font());
        for (const QString &line : lines)
            fits &= metrics.horizontalAdvance(line) <= box.lbDataFolder->width();
        fits &= box.lbDataFolder->isVisible() &&
                box.Panel1->rect().contains(box.lbDataFolder->geometry().adjusted(0, 0, 0, -1));
        box.OKButton->click();
    });
    form().About1Click();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.takeFirst(), QStringLiteral("Data folder:"));
    // Joined without separators, the remaining lines give the full path back, so the wrapping
    // drops no characters.
    EXPECT_EQ(lines.join(QString()), dataFolder());
    EXPECT_TRUE(fits);
}

TEST_F(MainWindowTest, StartRemovesADeadTemporaryBesideTheTargetOfALinkedAutoSaveFile)
{
    const QString history = dataFolder() + QStringLiteral("/History");
    const QString elsewhere = dataFolder() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(history));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // History/autosave.csv is a relative link into elsewhere, so a save through it leaves its
    // temporary beside the target and not in History.
    ASSERT_EQ(::symlink("../elsewhere/autosave.csv",
                        QFile::encodeName(history + QStringLiteral("/autosave.csv")).constData()),
              0);
    QString dead;
    {
        // Another process starts a save through the link and is killed partway, leaving its
        // temporary in elsewhere.
        SaveInOtherProcess killed(history + QStringLiteral("/autosave.csv"), "half a save");
        ASSERT_TRUE(killed.started());
        dead = elsewhere + QLatin1Char('/') + killed.temporary();
        killed.kill();
    }
    ASSERT_TRUE(QFile::exists(dead));
    start();
    // Start-up removes the leftover beside the link's target and leaves the link itself in place.
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_TRUE(QFileInfo(history + QStringLiteral("/autosave.csv")).isSymLink());
}

TEST_F(MainWindowTest, CaptionCarriesTheFileVersion)
{
    start();
    EXPECT_EQ(form().FileVersionText, QString::fromLatin1(version::FileVersion));
    EXPECT_EQ(form().VersionComments, QString::fromLatin1(version::Comments));
    EXPECT_TRUE(form().VersionStrings[0].isEmpty());
    // The version reading sets a caption without the blank; the first paint replaces it.
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Varnis II") + QString::fromLatin1(version::FileVersion));
    // Showing and settling the window lets the first paint run.
    form().show();
    settle();
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Varnis II ") + QString::fromLatin1(version::FileVersion));
    // With no version text, a paint leaves the caption as "Varnis II ", keeping the trailing
    // blank.
    form().FileVersionText.clear(); // a program without a version block
    form().FormPaint();
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Varnis II "));
}

TEST_F(MainWindowTest, ErrorInAnOptionHandlerDisconnectsAndReconnectRecovers)
{
    attachInstrument();
    start();
    ASSERT_TRUE(waitUntil([&] { return !form().Status_ID_Label->text().isEmpty(); }));
    ASSERT_TRUE(station().comPort->isOpen());

    // Valid results that the recomputation cannot evaluate: no resistive drop to divide by.
    station().results = MeasurementResults{};
    station().ResultsValid = true;
    // Choosing Corr2 recomputes the empty results; the handler's failure disconnects without a
    // message box.
    form().Corr2->click();

    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_FALSE(form().MButton->isEnabled());
    EXPECT_FALSE(form().TSpinEdit->isEnabled());
    EXPECT_TRUE(form().Status_ID_Label->text().isEmpty());
    EXPECT_FALSE(station().Timer1->isActive());
    EXPECT_TRUE(waitUntil([&] { return !station().comPort->isOpen(); }));
    EXPECT_EQ(station().settings.CorrMode, 2); // the option itself was stored first

    // Reconnect reopens the port, enables Measure again and the ID returns once the instrument
    // answers.
    form().Reconnect1->trigger();
    EXPECT_TRUE(form().MButton->isEnabled());
    EXPECT_TRUE(station().comPort->isOpen());
    EXPECT_TRUE(waitUntil([&] { return !form().Status_ID_Label->text().isEmpty(); }));
}

} // namespace
} // namespace varnis::test
