// The history window inside the running program against the simulated instrument: rows of finished
// measurements, ticking through the message hook, Auto Save, the reload after a run that was not closed,
// and the close query with its answers.
#include "MainWindowFixture.h"

#include "core/Numbers.h"
#include "history/data/AutoSaveClaim.h"
#include "history/data/HistoryCsv.h"
#include "history/data/HistoryFileName.h"
#include "history/data/HistoryPost.h"
#include "history/window/HistoryGridModel.h"
#include "history/window/TfrmReport.h"
#include "support/PermissionsEnforced.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace varnis::test
{
namespace
{

// Questions are recognised by this exact text among the dialogs shown.
const QString Question =
    QStringLiteral("History file has been modified.\nDo you want to save changes to before closing?");

// Runs the whole program against the simulated instrument, and reads the History folder and
// autosave.csv to see what each save and each close left behind.
class HistoryFlow : public MainWindowTest
{
protected:
    QString historyDir() const { return dataFolder() + QStringLiteral("/History"); }
    QString autoSaveFile() const { return historyDir() + QStringLiteral("/autosave.csv"); }
    TfrmReport &history() { return *form().historyWindow(); }

    // Dated files: everything in the History folder but autosave.csv.
    QStringList datedFiles() const
    {
        // Only autosave.csv itself is removed, so a name such as "autosave (2).csv" still counts
        // and has to be removed by the test that makes it.
        QStringList files = QDir(historyDir()).entryList(QDir::Files);
        files.removeAll(QStringLiteral("autosave.csv"));
        return files;
    }

    TForm1 &startWithInstrument(const QByteArray &ini = {})
    {
        sim::SimConfig config;
        // A short time constant keeps each simulated measurement brief.
        config.tau = 0.1;
        attachInstrument(config);
        // A cooler base, so that the rows carry the cooler ID "Default".
        writeFile(iniPath(),
                  "[ListTECBASE]\r\nNVX_BASE=nvxltd.tec\r\n[Parameters]\r\nTmeas=1000\r\nT=20\r\n" + ini);
        QDir(dataFolder()).mkpath(QStringLiteral("base"));
        // The base file has to exist under base/ for the rows to carry the cooler ID "Default".
        writeFile(dataFolder() + QStringLiteral("/base/nvxltd.tec"),
                  "[1stage]\r\nDefault=12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2 0.39\r\n");
        return start();
    }

    void measure()
    {
        const int before = history().mem.rowCount();
        form().MButton->click();
        // Waits for both the sequence going idle and exactly one new row; on a timeout the status
        // pane text is printed to show why.
        ASSERT_TRUE(waitUntil([&] {
            return station().sequence().state() == SequenceState::Idle &&
                   history().mem.rowCount() == before + 1;
        })) << form().RzStatusPane2->text().toStdString();
    }

    QList<HistoryRecord> autoSaved() const
    {
        // Read back with the system decimal separator and code page, as the program itself reads
        // the file.
        return LoadHistoryCsv(autoSaveFile(), SystemDecimalSep(), SystemAnsiCodePage());
    }
};

TEST_F(HistoryFlow, MeasurementsArriveTickedAndAClickUnticksThroughTheHook)
{
    startWithInstrument();
    EXPECT_TRUE(form().History1->isEnabled());
    EXPECT_EQ(station().history, &history());
    measure();
    measure();
    TfrmReport &h = history();
    ASSERT_EQ(h.mem.rowCount(), 2);
    EXPECT_EQ(h.mem.rows()[0].Name, QStringLiteral("Default"));
    EXPECT_TRUE(h.mem.rows()[0].Checked);
    EXPECT_TRUE(h.mem.rows()[1].Checked);
    EXPECT_EQ(h.footerText(), QStringLiteral("selected rows 2 of 2"));
    EXPECT_FALSE(h.isSaved());
    EXPECT_EQ(h.DevID, QStringLiteral("KR7750-111 s/n VS000042"));
    // Two rows are in the working file even with Auto Save off.
    EXPECT_EQ(autoSaved().size(), 2); // Auto Save is off: the working file all the same, for a kill

    h.show();
    settle();
    // The tick cell of row 0, clicked at its centre in viewport coordinates.
    const QRect tick = h.DBGridEh1->visualRect(h.gridModel().index(0, HistoryGridModel::Checked));
    QTest::mouseClick(h.DBGridEh1->viewport(), Qt::LeftButton, {}, tick.center());
    settle();
    EXPECT_FALSE(h.mem.isEditing()); // committed without moving to another row
    EXPECT_FALSE(h.mem.rows()[0].Checked);
    EXPECT_EQ(h.footerText(), QStringLiteral("selected rows 1 of 2"));
    EXPECT_FALSE(h.isSaved());
    h.hide();
}

TEST_F(HistoryFlow, AutoSaveWritesTheAutoSaveFileAfterEachMeasurement)
{
    startWithInstrument("[General]\r\nAutoSave=1\r\n");
    ASSERT_TRUE(history().AutoSaveOn);
    // A comment typed before the measurements is carried into the rows they add.
    history().edComments->setText(QStringLiteral("batch 4"));
    measure();
    ASSERT_EQ(autoSaved().size(), 1);
    measure();
    const QList<HistoryRecord> rows = autoSaved();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].Comments, QStringLiteral("batch 4"));
    EXPECT_EQ(history().Status->text(), autoSaveFile() + QStringLiteral(" (successfully saved)"));
    // A successful Auto Save does not mark the history as saved.
    EXPECT_FALSE(history().isSaved());
}

TEST_F(HistoryFlow, AnAutoSaveThatFailsIsReportedAndKeepsTheInstrumentLink)
{
    startWithInstrument("[General]\r\nAutoSave=1\r\n");
    measure();
    const QByteArray before = readFile(autoSaveFile());
    // The folder loses its write permission; the change is enforced only inside the asUser block
    // below.
    ASSERT_TRUE(QFile::setPermissions(historyDir(), QFile::ReadOwner | QFile::ExeOwner));
    {
        PermissionsEnforced asUser;
        measure();
        // Exactly one error box for the failed save, and no other message.
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Error."));
        EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Stop);
        // Still connected: the next measurement runs.
        EXPECT_TRUE(form().MButton->isEnabled());
        EXPECT_EQ(form().Status_ID_Label->text(), QStringLiteral("KR7750-111 s/n VS000042"));
        measure();
    }
    // Write permission comes back so that the folder can be read and cleaned up afterwards.
    QFile::setPermissions(historyDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(history().mem.rowCount(), 3);
    // All three rows are in memory, but the file still holds only what the first save wrote.
    EXPECT_EQ(readFile(autoSaveFile()), before);
    EXPECT_FALSE(history().isSaved());
}

TEST_F(HistoryFlow, ARunEndedWithoutClosingComesBackUnsaved)
{
    startWithInstrument("[General]\r\nAutoSave=1\r\n");
    history().edComments->setText(QStringLiteral("batch 4"));
    history().ReportDatePicker->setDate(QDate(2026, 12, 11));
    measure();
    measure();

    // The program ends without its close handlers (as when it is killed), and starts again.
    start();
    TfrmReport &h = history();
    ASSERT_EQ(h.mem.rowCount(), 2);
    EXPECT_FALSE(h.isSaved());
    EXPECT_EQ(h.ReportDatePicker->date(), QDate(2026, 12, 11));
    EXPECT_EQ(h.edComments->text(), QStringLiteral("batch 4"));
    EXPECT_EQ(h.DevID, QStringLiteral("KR7750-111 s/n VS000042"));
    EXPECT_EQ(h.footerText(), QStringLiteral("selected rows 2 of 2"));
}

// The close query with unsaved rows: each answer, Auto Save's dated file, and saves that do not happen.
struct CloseCase {
    const char *name;
    bool unsaved;
    bool autoSave;
    std::optional<MsgResult> answer; // the question is asked exactly when set
    // The file name chosen in the Save As dialog; when unset, the dialog is cancelled.
    std::optional<QString> saveAsName;
    // Makes the History folder read-only for the close, so that a dated file cannot be written.
    bool readOnlyHistory;
    bool closes;
    // How many files, other than autosave.csv, the close leaves in the History folder.
    int datedFiles;
};

std::ostream &operator<<(std::ostream &os, const CloseCase &c)
{
    return os << c.name;
}

class HistoryClose : public HistoryFlow, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(HistoryClose, Closes)
{
    const CloseCase &c = GetParam();
    startWithInstrument(c.autoSave ? "[General]\r\nAutoSave=1\r\n" : "");
    // The ini is removed so that its presence afterwards shows whether the close wrote the
    // settings.
    QFile::remove(iniPath());
    TfrmReport &h = history();
    HistoryRecord row;
    row.Name = QStringLiteral("M12");
    h.appendRow(row);
    h.Save2Click(); // autosave.csv exists, as after a measurement with Auto Save on
    ASSERT_TRUE(QFile::exists(autoSaveFile()));
    // The unsaved state is set directly, after the save that created autosave.csv.
    h.setSaved(!c.unsaved);
    // Typed after the last stamp: only a Save As stamps it into the file, Auto Save's dated file does not.
    h.edComments->setText(QStringLiteral("late comment"));
    if (c.answer)
        dialogs.answers.push_back(*c.answer);
    if (c.saveAsName)
        dialogs.saveNames.push_back(historyDir() + QLatin1Char('/') + *c.saveAsName);

    bool closed = false;
    // Both branches make the same close; the read-only branch runs it inside the
    // enforced-permissions scope.
    if (c.readOnlyHistory) {
        ASSERT_TRUE(QFile::setPermissions(historyDir(), QFile::ReadOwner | QFile::ExeOwner));
        PermissionsEnforced asUser;
        closed = form().close();
    } else {
        closed = form().close();
    }
    QFile::setPermissions(historyDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_EQ(closed, c.closes);
    // Asked only if the first dialog shown is this exact question.
    const bool asked = !dialogs.shown.isEmpty() && dialogs.shown[0].text == Question;
    EXPECT_EQ(asked, c.answer.has_value());
    if (asked) {
        EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Save history"));
        EXPECT_EQ(dialogs.shown[0].buttons, MsgButtons::YesNoCancel);
        EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Exclamation);
        EXPECT_EQ(dialogs.defaults.value(0), MsgResult::Cancel); // Enter does not discard or save
    }
    if (c.readOnlyHistory) {
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Error."));
        EXPECT_TRUE(dialogs.shown[0].text.contains(historyDir())) << dialogs.shown[0].text.toStdString();
    }
    EXPECT_EQ(datedFiles().size(), c.datedFiles) << datedFiles().join(QLatin1Char(',')).toStdString();
    for (const QString &file : datedFiles()) {
        const QList<HistoryRecord> rows =
            LoadHistoryCsv(historyDir() + QLatin1Char('/') + file, SystemDecimalSep(), SystemAnsiCodePage());
        ASSERT_EQ(rows.size(), 1) << file.toStdString();
        EXPECT_EQ(rows[0].Name, QStringLiteral("M12"));
        // An Auto Save dated file lacks the comment typed after the last stamp; a Save As file
        // carries it.
        EXPECT_EQ(rows[0].Comments, c.autoSave ? QString() : QStringLiteral("late comment"));
    }
    // A close writes the settings and removes autosave.csv; a close that did not happen does neither.
    EXPECT_EQ(QFile::exists(iniPath()), c.closes);
    EXPECT_EQ(QFile::exists(autoSaveFile()), !c.closes);
    if (!c.closes) {
        EXPECT_FALSE(h.isSaved());
        EXPECT_EQ(h.mem.rowCount(), 1);
    }
}

// A close goes ahead with nothing unsaved, with Auto Save, with No, or with a confirmed Save As.
// It stays open on Cancel, on a cancelled Save As, or when the dated file cannot be written.
const CloseCase closeCases[] = {
    {"NothingUnsaved", false, false, std::nullopt, std::nullopt, false, true, 0},
    {"AutoSaveWritesADatedFile", true, true, std::nullopt, std::nullopt, false, true, 1},
    {"Cancel", true, false, MsgResult::Cancel, std::nullopt, false, false, 0},
    {"No", true, false, MsgResult::No, std::nullopt, false, true, 0},
    {"YesSaveAsConfirmed", true, false, MsgResult::Yes, QStringLiteral("mine.csv"), false, true, 1},
    {"YesSaveAsCancelledStaysOpen", true, false, MsgResult::Yes, std::nullopt, false, false, 0},
    {"DatedFileThatCannotBeWrittenStaysOpen", true, true, std::nullopt, std::nullopt, true, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Answers, HistoryClose, ::testing::ValuesIn(closeCases),
                         [](const ::testing::TestParamInfo<CloseCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(HistoryFlow, AutoSaveAtCloseNeverReplacesTheDatedFileOfAnotherCopy)
{
    startWithInstrument("[General]\r\nAutoSave=1\r\n");
    HistoryRecord row;
    row.Name = QStringLiteral("M12");
    history().appendRow(row);
    // Another copy of the program closed in the same second: its dated files, of this second and of the
    // seconds that this close may take.
    const TfrmReportContext &c = history().context();
    // Thirty consecutive seconds from now are taken in advance, covering the time this close may
    // take.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList others;
    for (int second = 0; second < 30; ++second) {
        others.append(HistoryFileName(historyDir(), now.addSecs(second), c.dateFormat, c.timeFormat,
                                      c.DateSep, c.TimeSep, QStringLiteral("csv"), QLocale::system()));
        // Each file gets a known content, so the test can tell whether any of them was
        // overwritten.
        writeFile(others.back(), "the other copy's rows");
    }
    ASSERT_TRUE(form().close());
    for (const QString &file : others)
        EXPECT_EQ(readFile(file), "the other copy's rows") << file.toStdString();
    QStringList ours = datedFiles();
    for (const QString &file : others)
        ours.removeAll(QFileInfo(file).fileName());
    ASSERT_EQ(ours.size(), 1) << ours.join(QLatin1Char(',')).toStdString();
    // The close writes beside the taken name with " (2)" instead of replacing the other copy's
    // file.
    EXPECT_TRUE(ours[0].endsWith(QStringLiteral(" (2).csv"))) << ours[0].toStdString();
    const QList<HistoryRecord> rows =
        LoadHistoryCsv(historyDir() + QLatin1Char('/') + ours[0], SystemDecimalSep(), SystemAnsiCodePage());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Name, QStringLiteral("M12"));
}

TEST_F(HistoryFlow, TheCloseOfASecondCopyRemovesOnlyItsOwnWorkingFile)
{
    // Another copy of the program runs on the same data folder and holds autosave.csv.
    ASSERT_TRUE(QDir().mkpath(historyDir()));
    // The claim stands for another running copy for the rest of the test.
    const AutoSaveClaim otherCopy(historyDir());
    writeFile(autoSaveFile(), "the other copy's rows");
    startWithInstrument("[General]\r\nAutoSave=1\r\n");
    const QString own = historyDir() + QStringLiteral("/autosave (2).csv");
    ASSERT_EQ(dialogs.shown.size(), 1);
    // This copy turns to "autosave (2).csv", names it in a message, and loads no rows from the
    // other copy's file.
    EXPECT_TRUE(dialogs.shown[0].text.contains(own)) << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(history().mem.rowCount(), 0);
    measure();
    EXPECT_EQ(readFile(autoSaveFile()), "the other copy's rows");
    ASSERT_EQ(LoadHistoryCsv(own, SystemDecimalSep(), SystemAnsiCodePage()).size(), 1);

    ASSERT_TRUE(form().close());
    EXPECT_EQ(readFile(autoSaveFile()), "the other copy's rows");
    // The close removes only its own working file and leaves the claimed one unchanged.
    EXPECT_FALSE(QFile::exists(own));
    QStringList dated = datedFiles();
    dated.removeAll(QStringLiteral("autosave (2).csv"));
    ASSERT_EQ(dated.size(), 1) << dated.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(
        LoadHistoryCsv(historyDir() + QLatin1Char('/') + dated[0], SystemDecimalSep(), SystemAnsiCodePage())
            .size(),
        1);
}

TEST_F(HistoryFlow, TheCloseRemovesTheFileALinkedAutoSaveFileLeadsToAndKeepsTheLink)
{
    ASSERT_TRUE(QDir().mkpath(historyDir()));
    ASSERT_TRUE(QDir().mkpath(dataFolder() + QStringLiteral("/elsewhere")));
    const QString target = dataFolder() + QStringLiteral("/elsewhere/autosave.csv");
    // A relative link, resolved from the History folder into elsewhere/.
    ASSERT_EQ(::symlink("../elsewhere/autosave.csv", QFile::encodeName(autoSaveFile()).constData()), 0);
    startWithInstrument("[General]\r\nAutoSave=1\r\n");
    measure();
    ASSERT_EQ(LoadHistoryCsv(target, SystemDecimalSep(), SystemAnsiCodePage()).size(), 1);
    ASSERT_TRUE(form().close());
    // The close deletes the file the link points to, but keeps the link itself.
    EXPECT_TRUE(QFileInfo(autoSaveFile()).isSymLink());
    EXPECT_FALSE(QFile::exists(target));
    // The next run saves through the link again.
    start();
    EXPECT_EQ(history().mem.rowCount(), 0);
    history().appendRow(HistoryRecord{});
    history().Save2Click();
    EXPECT_TRUE(QFileInfo(autoSaveFile()).isSymLink());
    EXPECT_EQ(LoadHistoryCsv(target, SystemDecimalSep(), SystemAnsiCodePage()).size(), 1);
}

TEST_F(HistoryFlow, ASettingsFileThatCannotBeWrittenKeepsTheAutoSaveFile)
{
    startWithInstrument();
    history().appendRow(HistoryRecord{});
    history().Save2Click();
    // Marked saved so the close asks nothing; only the settings write can fail.
    history().setSaved(true);
    ASSERT_TRUE(QFile::setPermissions(iniPath(), QFile::ReadOwner));
    bool closed = false;
    {
        PermissionsEnforced asUser;
        closed = form().close();
    }
    QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::WriteOwner);
    // The close still goes ahead after the settings error, and keeps autosave.csv.
    EXPECT_TRUE(closed);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.contains(iniPath())) << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(QFile::exists(autoSaveFile()));
}

TEST_F(HistoryFlow, TheHookCommitsOnlyMessagesThatCarryATable)
{
    // Installed before the window's hook, so it sees only what the hook passes on to normal dispatch.
    struct PassedOn : QObject {
        QList<const QEvent *> events;
        // Records each event and returns false, so nothing is stopped by this filter.
        bool eventFilter(QObject *, QEvent *e) override
        {
            events.append(e);
            return false;
        }
    } passedOn;
    qApp->installEventFilter(&passedOn);
    startWithInstrument();
    TfrmReport &h = history();
    h.appendRow(HistoryRecord{});
    // Leaves row 0 in an open edit, which only a commit ends.
    h.mem.edit(0).Checked = false;

    // Left alone: no table, another type, and a bare event that only carries the hook's number.
    HistoryPostEvent empty(nullptr);
    QEvent other(QEvent::User);
    QEvent bare(HistoryPostEventType());
    for (QEvent *e : {static_cast<QEvent *>(&empty), &other, &bare}) {
        QCoreApplication::sendEvent(qApp, e);
        // Passed on to normal dispatch, with the edit still open.
        EXPECT_TRUE(passedOn.events.contains(e));
        EXPECT_TRUE(h.mem.isEditing());
    }

    HistoryPostEvent withTable(&h.mem);
    QCoreApplication::sendEvent(qApp, &withTable);
    qApp->removeEventFilter(&passedOn);
    // An event with a table is consumed, not passed on, and commits the edit, so the unticked row
    // is counted.
    EXPECT_FALSE(passedOn.events.contains(&withTable));
    EXPECT_FALSE(h.mem.isEditing());
    EXPECT_EQ(h.mem.checkedCount(), 0);
}

TEST_F(HistoryFlow, HistoryMenuShowsTheWindowModally)
{
    startWithInstrument();
    bool shownModal = false;
    // Runs inside the modal loop that the menu trigger starts: it checks that the window is modal,
    // then leaves through Exit1 so that trigger() returns.
    QTimer::singleShot(0, [&] {
        shownModal = history().isVisible() && history().isModal();
        history().Exit1->trigger();
    });
    form().History1->trigger();
    EXPECT_TRUE(shownModal);
    EXPECT_FALSE(history().isVisible());
}

} // namespace
} // namespace varnis::test
