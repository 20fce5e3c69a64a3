// The working file beyond Auto Save: written after every measurement with Auto Save off, and the working
// files that copies of the program left when they ended without closing, taken up at the start.
#include "HistoryWindowFixture.h"

#include "core/IniFile.h"
#include "history/data/HistoryCsv.h"
#include "support/PermissionsEnforced.h"

#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace varnis::test
{
namespace
{

class WorkingFileTest : public HistoryWindowTest
{
protected:
    QString secondFile() const { return historyDir() + QStringLiteral("/autosave (2).csv"); }

    QStringList namesIn(const QString &file) const
    {
        QStringList names;
        for (const HistoryRecord &row : LoadHistoryCsv(file, QLatin1Char(','), codePage))
            names.append(row.Name);
        return names;
    }
    QStringList namesInTable()
    {
        QStringList names;
        for (const HistoryRecord &row : window().mem.rows())
            names.append(row.Name);
        return names;
    }

    void writeRows(const QString &file, const QList<HistoryRecord> &rows)
    {
        SaveHistoryCsv(file, rows, QLatin1Char(','), codePage);
    }

    // What two copies leave when both are killed: a working file each, with rows, beside the lock files
    // that nobody holds any more.
    void leaveTwoKilledCopies()
    {
        HistoryRecord first = historyRow(QStringLiteral("A1"));
        first.Comments = QStringLiteral("batch A");
        first.DT = QDate(2026, 12, 9);
        writeRows(autoSaveFile(), {first, historyRow(QStringLiteral("A2"))});
        writeRows(secondFile(), {historyRow(QStringLiteral("B1")), historyRow(QStringLiteral("B2"))});
        test::writeFileBytes(historyDir() + QStringLiteral("/.autosave.csv.lock"), {});
        test::writeFileBytes(historyDir() + QStringLiteral("/.autosave (2).csv.lock"), {});
    }

    // Appends a row as a finished measurement does with Auto Save off.
    void measureWithAutoSaveOff(const QString &name)
    {
        window().appendRow(historyRow(name));
        window().keepWorkingFile();
    }
};

TEST_F(WorkingFileTest, WithAutoSaveOffEachMeasurementWritesTheRowsUnstampedAndLeavesTheStatus)
{
    TfrmReport &w = create();
    ASSERT_FALSE(w.AutoSaveOn);
    w.edComments->setText(QStringLiteral("typed, not saved"));
    w.Status->setText(QStringLiteral("earlier status"));
    measureWithAutoSaveOff(QStringLiteral("M1"));
    EXPECT_EQ(namesIn(autoSaveFile()), QStringList{QStringLiteral("M1")});
    measureWithAutoSaveOff(QStringLiteral("M2"));
    const QList<HistoryRecord> kept = LoadHistoryCsv(autoSaveFile(), QLatin1Char(','), codePage);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[1].Name, QStringLiteral("M2"));
    EXPECT_TRUE(kept[0].Comments.isEmpty()); // as measured: the operator saved nothing
    EXPECT_EQ(w.Status->text(), QStringLiteral("earlier status"));
    EXPECT_FALSE(w.isSaved());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(WorkingFileTest, AWorkingFileThatCannotBeWrittenIsToldOnceUntilAWriteSucceedsAgain)
{
    TfrmReport &w = create();
    const auto readOnly = [&](bool on) {
        ASSERT_TRUE(QFile::setPermissions(historyDir(), QFile::ReadOwner | QFile::ExeOwner |
                                                            (on ? QFile::Permissions() : QFile::WriteOwner)));
    };
    {
        readOnly(true);
        PermissionsEnforced asUser;
        measureWithAutoSaveOff(QStringLiteral("M1"));
        measureWithAutoSaveOff(QStringLiteral("M2"));
    }
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Error."));
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Stop);
    EXPECT_TRUE(dialogs.shown[0].text.contains(autoSaveFile())) << dialogs.shown[0].text.toStdString();

    readOnly(false);
    measureWithAutoSaveOff(QStringLiteral("M3"));
    EXPECT_EQ(namesIn(autoSaveFile()), (QStringList{"M1", "M2", "M3"}));
    {
        readOnly(true);
        PermissionsEnforced asUser;
        measureWithAutoSaveOff(QStringLiteral("M4"));
    }
    readOnly(false);
    EXPECT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(w.mem.rowCount(), 4);
}

TEST_F(WorkingFileTest, TheWorkingFilesOfTwoKilledCopiesAreBothTakenUpAndKeptInOne)
{
    leaveTwoKilledCopies();
    TfrmReport &w = create();
    EXPECT_EQ(namesInTable(), (QStringList{"A1", "A2", "B1", "B2"}));
    EXPECT_FALSE(w.isSaved());
    // The first row's values are this copy's, as at every start.
    EXPECT_EQ(w.edComments->text(), QStringLiteral("batch A"));
    EXPECT_EQ(w.ReportDatePicker->date(), QDate(2026, 12, 9));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text,
              QStringLiteral("%1 held the history of a copy of Varnis2 that ended without closing. This copy "
                             "takes it up: its rows follow this copy's and are kept in %2.")
                  .arg(secondFile(), autoSaveFile()));
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Information);
    // Both files' rows are in this copy's working file, and the other file is gone.
    EXPECT_EQ(namesIn(autoSaveFile()), (QStringList{"A1", "A2", "B1", "B2"}));
    EXPECT_FALSE(QFile::exists(secondFile()));

    // Killed again: the next start brings each row once.
    create();
    EXPECT_EQ(namesInTable(), (QStringList{"A1", "A2", "B1", "B2"}));
}

TEST_F(WorkingFileTest, TheWorkingFileOfARunningCopyIsNotTakenUp)
{
    leaveTwoKilledCopies();
    // The second copy still runs: it holds its lock.
    const int held =
        ::open(QFile::encodeName(historyDir() + QStringLiteral("/.autosave (2).csv.lock")), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    create();
    ::close(held);
    EXPECT_EQ(namesInTable(), (QStringList{"A1", "A2"}));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(namesIn(secondFile()), (QStringList{"B1", "B2"}));
}

TEST_F(WorkingFileTest, ALeftWorkingFileThatCannotBeLoadedIsToldAndLeftAsItIs)
{
    leaveTwoKilledCopies();
    const QByteArray unreadable = "CHECKED;NAME;COLOUR\r\n1;B1;red\r\n";
    test::writeFileBytes(secondFile(), unreadable);
    create();
    EXPECT_EQ(namesInTable(), (QStringList{"A1", "A2"}));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(dialogs.shown[0].text.contains(secondFile())) << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs.shown[0].text.contains(QLatin1String("COLOUR")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(test::readFileBytes(secondFile()), unreadable);
    EXPECT_EQ(namesIn(autoSaveFile()), (QStringList{"A1", "A2"}));
}

} // namespace
} // namespace varnis::test
