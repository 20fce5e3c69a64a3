// The readout history window: the saved file, New, and the close question, with the failure rules for a
// save that does not happen.
#include "ReadoutWindowFixture.h"

#include "support/PermissionsEnforced.h"
#include "support/WhenModal.h"
#include "ui/QtDialogs.h"
#include "ui/SpinEdit.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

namespace varnis::test
{
namespace
{

class ReadoutSaveTest : public ReadoutWindowTest
{
protected:
    // Started against the example cooler with `readings` readings taken.
    void startWithReadings(int readings)
    {
        // The instrument is attached before start so that waitForIdentity has a device to answer.
        // Each measure adds one row, and the grid keeps a header row and one row beyond the
        // readings: two readings give a RowCount of 4.
        attachInstrument(exampleCooler());
        start();
        waitForIdentity();
        for (int i = 0; i < readings; ++i)
            measure();
    }
    // The path of a file directly inside History, for the save dialog to return and for the test
    // to read back.
    QString file(const char *name) const { return historyDir() + QLatin1Char('/') + QLatin1String(name); }
};

// Every field is followed by a tab and every line ends in CR LF, and the comment line comes first.
// The checks then look at how the save dialog was asked: in the History folder, for .txt files,
// with no overwrite prompt requested.
TEST_F(ReadoutSaveTest, SavedFileHoldsCommentHeaderAndRows)
{
    startWithReadings(1);
    form().N4Click(); // the header is written
    history().CommEdit->setText(QStringLiteral("abc"));
    // The queued name is what the scripted save dialog hands back, so no dialog appears on screen.
    dialogs.saveNames.push_back(file("one.txt"));
    EXPECT_TRUE(history().Save1Click());
    EXPECT_EQ(readFileBytes(file("one.txt")), QByteArray("Comments: abc\r\n"
                                                         "No\tT, C\tR, Ohm\tTr, C\tRr, Ohm\t\r\n"
                                                         "1\t23.4\t1.23\t20.0\t1.21\t\r\n"));
    EXPECT_TRUE(history().isSaved());
    ASSERT_EQ(dialogs.saveCalls.size(), 1);
    EXPECT_EQ(dialogs.saveCalls[0].folder, historyDir() + QLatin1Char('/')); // a folder, not a file in it
    EXPECT_EQ(dialogs.saveCalls[0].filter, QStringLiteral("History text file (*.txt)"));
    EXPECT_EQ(dialogs.saveCalls[0].suffix, QStringLiteral("txt"));
    // The test expects the program to ask the dialog for no overwrite prompt.
    EXPECT_FALSE(dialogs.saveCalls[0].promptOverwrite);
}

// The on-screen save dialog opens in the History folder, so a bare name typed there saves into it.
TEST_F(ReadoutSaveTest, OnScreenSaveDialogOpensInTheHistoryFolder)
{
    startWithReadings(1);
    // A second window built on QtDialogs, so the real QFileDialog comes up and WhenModal answers
    // it. With three rows set, only rows 0 and 1 reach the file: the empty header row becomes five
    // tabs, and the "1" in column 0 of row 1 is followed by five tabs.
    QtDialogs onScreen;
    readout::THForm window(onScreen, nullptr);
    window.StringGrid->setRowCount(3);
    window.StringGrid->setCell(0, 1, QStringLiteral("1"));
    QString folder;
    WhenModal<QFileDialog> answer([&](QFileDialog &dialog) {
        folder = dialog.directory().absolutePath();
        // The name box is looked up by its object name. If the dialog has none, it is rejected so
        // that the modal loop ends; the folder check then still reports.
        auto *nameEdit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!nameEdit) {
            dialog.reject();
            return;
        }
        nameEdit->setText(QStringLiteral("typed"));
        QMetaObject::invokeMethod(&dialog, "accept"); // the dialog's own completion of the typed name
    });
    EXPECT_TRUE(window.Save1Click());
    // Compared as std::string so that a failure prints both paths readably.
    EXPECT_EQ(folder.toStdString(), historyDir().toStdString());
    // The bare name "typed" comes back with the txt suffix and lands in History.
    EXPECT_EQ(readFileBytes(file("typed.txt")), QByteArray("\t\t\t\t\t\r\n1\t\t\t\t\t\r\n"));
}

// A History folder that cannot be made: the save dialog opens in the nearest folder that exists, with no
// file name offered.
enum class Blocked { HistoryIsAFile, DataFolderReadOnly, DataFolderIsAFile };

// One way to keep History from being made, under the name the test instance is given.
struct NoHistoryCase {
    const char *name;
    Blocked blocked;
};

class ReadoutSaveWithoutHistory : public ReadoutSaveTest, public ::testing::WithParamInterface<NoHistoryCase>
{
};

// Each case leaves a different nearest folder: a file standing at History's path, or a data folder
// without write permission, both leave the data folder. An install.log whose AppDataPath names a
// file leaves the test root.
TEST_P(ReadoutSaveWithoutHistory, DialogOpensInTheNearestExistingFolderWithNoName)
{
    QString expected = dataFolder();
    switch (GetParam().blocked) {
    case Blocked::HistoryIsAFile:
        writeFileBytes(historyDir(), "not a folder");
        break;
    case Blocked::DataFolderReadOnly:
        QFile::setPermissions(dataFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        break;
    case Blocked::DataFolderIsAFile: {
        const QString file = m_root.path() + QStringLiteral("/data.txt");
        writeFileBytes(file, "not a folder");
        // The program reads its data folder from the AppDataPath line in the [install] section of
        // install.log. The file path is written in the local 8-bit encoding, with CR LF line ends.
        writeFileBytes(programFolder() + QStringLiteral("/install.log"),
                       "[install]\r\nAppDataPath=" + file.toLocal8Bit() + "\r\n");
        expected = m_root.path();
        break;
    }
    }
    {
        // Only start, which tries to make History, runs while the PermissionsEnforced object
        // lives; the scope ends before the permissions are changed back.
        PermissionsEnforced asUser;
        start();
    }
    // Write permission is given back at once. This holds in every case, and is a no-op where the
    // data folder was never made read-only.
    QFile::setPermissions(dataFolder(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Precondition: the case really did leave no History folder, so the dialog has to fall back.
    ASSERT_FALSE(QFileInfo(form().HistoryDir).isDir());

    QtDialogs onScreen;
    readout::THForm window(onScreen, nullptr);
    // offeredName starts non-empty, so a dialog without a name box fails the empty-name check
    // instead of passing it.
    QString folder, offeredName = QStringLiteral("(no name box)");
    WhenModal<QFileDialog> answer([&](QFileDialog &dialog) {
        folder = dialog.directory().absolutePath();
        if (auto *nameEdit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            offeredName = nameEdit->text();
        dialog.reject();
    });
    // Rejecting the dialog makes Save1Click report that nothing was saved.
    EXPECT_FALSE(window.Save1Click());
    EXPECT_EQ(folder.toStdString(), expected.toStdString());
    EXPECT_EQ(offeredName.toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Folders, ReadoutSaveWithoutHistory,
                         ::testing::Values(NoHistoryCase{"HistoryIsAFile", Blocked::HistoryIsAFile},
                                           NoHistoryCase{"DataFolderReadOnly", Blocked::DataFolderReadOnly},
                                           NoHistoryCase{"DataFolderIsAFile", Blocked::DataFolderIsAFile}),
                         [](const ::testing::TestParamInfo<NoHistoryCase> &info) {
                             return std::string(info.param.name);
                         });

// Closing before History was shown writes an empty header row as five tabs. The comment is written
// one byte per character: the Latin-1 letter keeps its byte and the Cyrillic one becomes '?'.
TEST_F(ReadoutSaveTest, NeverShownHeaderIsFiveTabsAndOtherCharactersBecomeQuestionMarks)
{
    startWithReadings(3);
    // A Cyrillic letter and a Latin-1 one in the comment; the file is one byte per character.
    history().CommEdit->setText(QStringLiteral("\u0416ar \u00E9t\u00E9"));
    // Yes to the close question, then the queued name for the save dialog.
    dialogs.answers.push_back(MsgResult::Yes);
    dialogs.saveNames.push_back(file("close.txt"));
    ASSERT_TRUE(form().FormClose());
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(readFileBytes(file("close.txt")), QByteArray("Comments: ?ar \xE9t\xE9\r\n"
                                                           "\t\t\t\t\t\r\n"
                                                           "1\t23.4\t1.23\t20.0\t1.21\t\r\n"
                                                           "2\t23.4\t1.23\t20.0\t1.21\t\r\n"
                                                           "3\t23.4\t1.23\t20.0\t1.21\t\r\n"));
}

TEST_F(ReadoutSaveTest, WithoutCommentTheFileStartsWithTheHeader)
{
    startWithReadings(2);
    form().N4Click();
    // Only the reading taken after the change carries the new Tr of 25.0, with its own Rr. The
    // rows before it keep 20.0 and 1.21.
    form().RefTEdit->setValue(25.0);
    measure();
    dialogs.saveNames.push_back(file("plain.txt"));
    ASSERT_TRUE(history().Save1Click());
    EXPECT_EQ(readFileBytes(file("plain.txt")), QByteArray("No\tT, C\tR, Ohm\tTr, C\tRr, Ohm\t\r\n"
                                                           "1\t23.4\t1.23\t20.0\t1.21\t\r\n"
                                                           "2\t23.4\t1.23\t20.0\t1.21\t\r\n"
                                                           "3\t23.4\t1.23\t25.0\t1.24\t\r\n"));
}

TEST_F(ReadoutSaveTest, FileThatCannotBeWrittenIsReportedAndKeepsEverything)
{
    startWithReadings(1);
    const QString locked = dataFolder() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    // The folder is readable and enterable but not writable, so opening h.txt inside it fails.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    dialogs.saveNames.push_back(locked + QStringLiteral("/h.txt"));
    bool saved = true;
    {
        PermissionsEnforced asUser;
        saved = history().Save1Click();
    }
    // Write permission is given back before the checks, so the folder can be removed afterwards.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(saved);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Error."));
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Stop);
    EXPECT_TRUE(dialogs.shown[0].text.contains(locked)) << dialogs.shown[0].text.toStdString();
    EXPECT_FALSE(history().isSaved());
    // One reading still gives three rows: nothing was cleared by the failed save.
    EXPECT_EQ(grid().RowCount(), 3);
    EXPECT_TRUE(QDir(locked).isEmpty());
    // The instrument link stays: the next reading arrives.
    EXPECT_TRUE(form().link().comPort->isOpen());
    measure();
    // A reading taken after the failure reports no error.
    EXPECT_TRUE(errors.isEmpty());
}

// No clears the grid down to the header row and one empty row and marks History saved. The comment
// stays, no save dialog is opened, and the next reading is numbered 1.
TEST_F(ReadoutSaveTest, NewWithNoClearsTheRowsAndNumbersFromOneAgain)
{
    startWithReadings(2);
    history().CommEdit->setText(QStringLiteral("kept"));
    dialogs.answers.push_back(MsgResult::No);
    history().New1Click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Save history to the file?"));
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Information ..."));
    EXPECT_EQ(dialogs.shown[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(grid().RowCount(), 2);
    EXPECT_EQ(row(0), (QStringList{"No", "T, C", "R, Ohm", "Tr, C", "Rr Ohm"}));
    EXPECT_EQ(row(1), QStringList(5, QString()));
    EXPECT_TRUE(history().isSaved());
    EXPECT_EQ(history().CommEdit->text(), QStringLiteral("kept"));
    EXPECT_TRUE(dialogs.saveCalls.isEmpty());
    measure();
    EXPECT_EQ(row(1), (QStringList{"1", "23.4", "1.23", "20.0", "1.21"}));
}

// Yes writes three lines: the unshown header as tabs and two readings, with no comment line. The
// rows stay, and since History now counts as saved, the second New asks nothing and clears
// nothing.
TEST_F(ReadoutSaveTest, NewWithYesSavesAndKeepsTheRowsThenDoesNothing)
{
    startWithReadings(2);
    dialogs.answers.push_back(MsgResult::Yes);
    dialogs.saveNames.push_back(file("new.txt"));
    history().New1Click();
    EXPECT_TRUE(history().isSaved());
    EXPECT_EQ(grid().RowCount(), 4);
    EXPECT_EQ(readFileBytes(file("new.txt")).count("\r\n"), 3);
    history().New1Click();
    EXPECT_EQ(dialogs.shown.size(), 1); // no second question
    EXPECT_EQ(grid().RowCount(), 4);
}

// With Yes and no name queued, the save dialog comes back cancelled; with Cancel, no save dialog
// is opened. Both keep the rows unsaved, so the loop sees two questions but one save call.
TEST_F(ReadoutSaveTest, NewWithYesAndCancelledSaveOrCancelKeepsRowsUnsaved)
{
    startWithReadings(1);
    for (MsgResult answer : {MsgResult::Yes, MsgResult::Cancel}) {
        dialogs.answers.push_back(answer);
        history().New1Click(); // Yes: the save dialog is cancelled
        EXPECT_FALSE(history().isSaved());
        EXPECT_EQ(grid().RowCount(), 3);
    }
    EXPECT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.saveCalls.size(), 1);
}

TEST_F(ReadoutSaveTest, SettingsThatCannotBeWrittenAreReportedAndTheCloseGoesOn)
{
    startWithReadings(1);
    QFile::setPermissions(dataFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The settings error box comes first and takes Ok; the history question follows and takes No.
    // The settings are therefore written before the question is asked.
    dialogs.answers = {MsgResult::Ok, MsgResult::No};
    bool closes = false;
    {
        PermissionsEnforced asUser;
        closes = form().FormClose();
    }
    QFile::setPermissions(dataFolder(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(closes);
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Error."));
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("VarnisRM.INI")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("Save history to the file?"));
    EXPECT_FALSE(QFile::exists(iniPath()));
}

// The close question: which answers and dialogs let the program end, and what is saved.
enum class Chosen { Nothing, WritableFile, FileInMissingFolder };

// One close attempt: the reply to the question, the file the save dialog returns, and whether the
// window closes and the file appears.
struct CloseCase {
    const char *name;
    std::optional<MsgResult> answer; // nullopt: no unsaved rows, so no question
    Chosen chosen;                   // what the save dialog gives
    bool closes;
    bool fileWritten;
};

class ReadoutCloseQuestion : public ReadoutSaveTest, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(ReadoutCloseQuestion, AnswersDecideTheClose)
{
    const CloseCase &c = GetParam();
    // Without an answer to give, no reading is taken, so nothing is unsaved and no question comes
    // up.
    startWithReadings(c.answer ? 1 : 0);
    if (c.answer)
        dialogs.answers.push_back(*c.answer);
    if (c.chosen == Chosen::WritableFile)
        dialogs.saveNames.push_back(file("atclose.txt"));
    if (c.chosen == Chosen::FileInMissingFolder)
        dialogs.saveNames.push_back(dataFolder() + QStringLiteral("/missing/atclose.txt"));
    // The form is shown so that close() goes through its close handling and isVisible tells
    // whether it stayed.
    form().show();
    const bool closed = form().close();
    EXPECT_EQ(closed, c.closes);
    EXPECT_EQ(form().isVisible(), !c.closes);
    // A file in a missing folder cannot be opened, so an Error box follows the question.
    const bool reported = c.chosen == Chosen::FileInMissingFolder;
    EXPECT_EQ(dialogs.shown.size(), (c.answer ? 1 : 0) + (reported ? 1 : 0));
    if (reported) {
        EXPECT_EQ(dialogs.shown.back().caption, QStringLiteral("Error."));
    }
    if (c.answer) {
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Save history to the file?"));
        EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Information ..."));
        EXPECT_EQ(dialogs.shown[0].buttons, MsgButtons::YesNoCancel);
        EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Information);
    }
    EXPECT_EQ(QFile::exists(file("atclose.txt")), c.fileWritten);
    // History counts as saved when nothing needed saving or the file was written.
    EXPECT_EQ(history().isSaved(), !c.answer || c.fileWritten);
    EXPECT_EQ(form().link().comPort->isOpen(), !c.closes);
    // The settings are written by every close attempt.
    EXPECT_TRUE(QFile::exists(iniPath()));
}

// Cancel queues a writable name that is never used, because the save dialog never opens. Yes with
// no name gives a cancelled dialog. Both, like a failed write, keep the window open and the port
// with it.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReadoutCloseQuestion,
    ::testing::Values(CloseCase{"NothingUnsaved", std::nullopt, Chosen::Nothing, true, false},
                      CloseCase{"No", MsgResult::No, Chosen::Nothing, true, false},
                      CloseCase{"CancelStaysOpen", MsgResult::Cancel, Chosen::WritableFile, false, false},
                      CloseCase{"YesAndSaved", MsgResult::Yes, Chosen::WritableFile, true, true},
                      CloseCase{"YesAndCancelledStaysOpen", MsgResult::Yes, Chosen::Nothing, false, false},
                      CloseCase{"YesAndUnwritableStaysOpen", MsgResult::Yes, Chosen::FileInMissingFolder,
                                false, false}),
    [](const ::testing::TestParamInfo<CloseCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace varnis::test
