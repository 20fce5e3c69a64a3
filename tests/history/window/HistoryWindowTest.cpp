// The history window over a private data folder: creation and reload, the grid, the menus and every
// write and read of the history, with scripted dialogs.
#include "HistoryWindowFixture.h"

#include "core/IniFile.h"
#include "history/data/HistoryCsv.h"
#include "history/data/HistoryPost.h"
#include "support/PermissionsEnforced.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

namespace varnis::test
{
namespace
{

// The full text of the New action's save question, compared whole in every New case.
const QString Question =
    QStringLiteral("History file has been modified.\nDo you want to save changes to before closing?");

// `File1Click` refreshes the items' enabled states as opening the menu does; the result is true
// only when all four save and new items are enabled.
bool fileMenuEnabled(TfrmReport &w)
{
    w.File1Click();
    return w.New1->isEnabled() && w.Save2->isEnabled() && w.SaveAs1->isEnabled() && w.miSaveOld->isEnabled();
}

// With no auto-save file in the folder, the table stays closed and the window takes today's date
// and the label's device ID.
TEST_F(HistoryWindowTest, FirstStartHasAClosedEmptyTable)
{
    TfrmReport &w = create();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("History & Reports"));
    EXPECT_FALSE(w.mem.isOpen());
    EXPECT_TRUE(w.isSaved());
    EXPECT_FALSE(w.AutoSaveOn);
    EXPECT_EQ(w.ReportDatePicker->date(), QDate::currentDate());
    EXPECT_EQ(w.DevID, deviceIdLabel);
    EXPECT_EQ(w.AutoSaveFile, autoSaveFile());
    EXPECT_EQ(w.footerText(), QStringLiteral("selected rows 0 of 0"));
    EXPECT_TRUE(w.edComments->text().isEmpty());
    EXPECT_EQ(w.edComments->placeholderText(), QStringLiteral("Enter your comments here"));
    EXPECT_TRUE(w.Status->text().isEmpty());
    EXPECT_FALSE(fileMenuEnabled(w));
    EXPECT_TRUE(w.Reconnect1->isEnabled());
    EXPECT_TRUE(w.Exit1->isEnabled());
    w.History1Click();
    EXPECT_FALSE(w.Preview1->isEnabled());
    EXPECT_FALSE(w.Export1->isEnabled());
    EXPECT_FALSE(w.Print2->isEnabled());
}

// The window takes the date, comments and device ID from the first row (M12), not the second. The
// footer reads 1 of 2 because the second row is unticked, and rows brought back from the auto-save
// file count as unsaved.
TEST_F(HistoryWindowTest, ReloadOfTheAutoSaveFileBringsBackUnsavedRows)
{
    HistoryRecord first = historyRow(QStringLiteral("M12"));
    first.Comments = QStringLiteral("batch 4");
    first.DeviceID = QStringLiteral("KR7702-999 s/n OLD");
    first.DT = QDate(2026, 11, 3);
    HistoryRecord second = historyRow(QStringLiteral("M13"), false);
    second.DT = QDate(2026, 11, 4);
    second.Comments = QStringLiteral("other");
    // The INI key is written before `create()` because the window reads AutoSave when the form is
    // created.
    SaveHistoryCsv(autoSaveFile(), {first, second}, QLatin1Char(','), AnsiCodePage::Windows1252);
    IniFile(iniPath()).writeBool(QStringLiteral("General"), QStringLiteral("AutoSave"), true);

    TfrmReport &w = create();
    EXPECT_TRUE(w.AutoSaveOn);
    EXPECT_TRUE(w.miAutoSave->isChecked());
    ASSERT_EQ(w.mem.rowCount(), 2);
    EXPECT_FALSE(w.isSaved());
    EXPECT_EQ(w.ReportDatePicker->date(), QDate(2026, 11, 3));
    EXPECT_EQ(w.edComments->text(), QStringLiteral("batch 4"));
    EXPECT_EQ(w.DevID, QStringLiteral("KR7702-999 s/n OLD"));
    EXPECT_EQ(w.footerText(), QStringLiteral("selected rows 1 of 2"));
    EXPECT_TRUE(fileMenuEnabled(w));
}

TEST_F(HistoryWindowTest, ASecondCopyOnTheFolderIsToldAndSavesToAFileOfItsOwn)
{
    TfrmReport &first = create();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    measure({historyRow(QStringLiteral("A1"))});
    first.Save2Click();

    // A second copy of the program on the same data folder (its window in the same process claims as
    // another process would).
    const QString own = historyDir() + QStringLiteral("/autosave (2).csv");
    {
        // A stack object built from the same context: `FormCreate` finds the folder claimed by the
        // first window and turns to "autosave (2).csv".
        TfrmReport second(context());
        second.FormCreate();
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(
            dialogs.shown[0].text,
            QStringLiteral("Another copy of Varnis2 is running on this data folder and saves its history to "
                           "%1. This copy saves its history to %2.")
                .arg(autoSaveFile(), own));
        EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Information);
        // The claim message is the only message shown; no second question about the first copy's
        // rows.
        EXPECT_EQ(second.mem.rowCount(), 0); // the first copy's rows stay the first copy's
        EXPECT_EQ(second.AutoSaveFile, own);
        HistoryRecord row = historyRow(QStringLiteral("B1"));
        second.appendRow(row);
        second.Save2Click();
        EXPECT_EQ(second.Status->text(), own + QStringLiteral(" (successfully saved)"));
    } // the second copy ends without closing, as by a kill
    // After the second copy is gone, the first copy's file still holds only A1; B1 stays in the
    // second copy's file.
    first.Save2Click();
    ASSERT_EQ(LoadHistoryCsv(autoSaveFile(), QLatin1Char(','), codePage).size(), 1);
    EXPECT_EQ(LoadHistoryCsv(autoSaveFile(), QLatin1Char(','), codePage)[0].Name, QStringLiteral("A1"));

    // The next copy that starts while the first runs takes up the rows the second one left.
    TfrmReport third(context());
    // The third copy finds "autosave (2).csv" left by a copy that is gone, loads B1 from it and
    // treats it as unsaved, while the first copy keeps autosave.csv.
    third.FormCreate();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].text,
              QStringLiteral("%1 holds the history of a copy of Varnis2 that ended without "
                             "closing. This copy takes it up and saves its history there.")
                  .arg(own));
    ASSERT_EQ(third.mem.rowCount(), 1);
    EXPECT_EQ(third.mem.rows()[0].Name, QStringLiteral("B1"));
    EXPECT_FALSE(third.isSaved());
}

TEST_F(HistoryWindowTest, AutoSaveFileThatFailsToLoadIsReportedAndLeavesTheTableClosed)
{
    // A column name the reader does not know makes the whole load fail.
    test::writeFileBytes(autoSaveFile(), "NAME;UNKNOWN\r\nM1;1\r\n");
    TfrmReport &w = create();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Error."));
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Stop);
    EXPECT_TRUE(dialogs.shown[0].text.contains(autoSaveFile()));
    EXPECT_FALSE(w.mem.isOpen());
    EXPECT_TRUE(w.isSaved());
    EXPECT_EQ(w.ReportDatePicker->date(), QDate::currentDate());
    EXPECT_EQ(w.DevID, deviceIdLabel);
}

// ---- an autosave.csv that cannot be loaded is moved aside before anything writes that name ----------

struct UnreadableAutoSave {
    const char *name;
    QByteArray bytes;
    qint64 size; // the file is made this long (sparse) past its bytes; 0: the bytes only
    const char *reason;
    bool autoSave; // the next write: a measurement with Auto Save on, or else the "&Save" item
};

std::ostream &operator<<(std::ostream &os, const UnreadableAutoSave &c)
{
    return os << c.name;
}

const QByteArray GoodRows = "CHECKED;NAME;T\r\n1;M1;24,5\r\n0;M2;25\r\n";

// Three ways a load fails: a column name it does not know, one line over the line limit, and a
// file one byte over the size limit. The `autoSave` flag differs between cases, so both write
// paths are checked after the move.
const UnreadableAutoSave unreadableAutoSaves[] = {
    {"UnknownColumn", "CHECKED;NAME;COLOUR\r\n1;M1;red\r\n", 0, "COLOUR", true},
    {"LineOverTheLimit", GoodRows + "1;" + QByteArray(16400, 'x') + "\r\n1;M3;26\r\n", 0,
     "line 4 is too long", false},
    {"OverTheSizeLimit", GoodRows, HistoryCsvMaxFileSize + 1, "256 MB", true},
};

class UnreadableAutoSaveTest : public HistoryWindowTest,
                               public ::testing::WithParamInterface<UnreadableAutoSave>
{
protected:
    // An MD5 of the content with the size appended; taken before and after, it shows the moved
    // file kept every byte. A failed open is reported but still returns a value, which then fails
    // the comparison.
    QByteArray hashOf(const QString &path)
    {
        QFile f(path);
        QCryptographicHash hash(QCryptographicHash::Md5);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        hash.addData(&f);
        return hash.result() + QByteArray::number(f.size());
    }
    // Only files whose names begin with the moved-aside prefix, in the name order `historyFiles`
    // gives.
    QStringList movedFiles() const
    {
        return historyFiles().filter(QRegularExpression(QStringLiteral("^autosave unreadable ")));
    }
};

TEST_P(UnreadableAutoSaveTest, IsMovedToADatedNameTheMessageGivesAndTheNextSaveWritesOnlyNewRows)
{
    const UnreadableAutoSave &c = GetParam();
    test::writeFileBytes(autoSaveFile(), c.bytes);
    // Grows the file sparsely to the case's size, so the size limit is passed without writing that
    // much data.
    if (c.size > 0)
        ASSERT_TRUE(QFile::resize(autoSaveFile(), c.size));
    // Hashed before the window sees the file, so the comparison below shows the move kept its
    // bytes.
    const QByteArray original = hashOf(autoSaveFile());
    // The INI key decides whether the next row writes by itself or only through the Save item.
    IniFile(iniPath()).writeBool(QStringLiteral("General"), QStringLiteral("AutoSave"), c.autoSave);

    TfrmReport &w = create();
    const QStringList moved = movedFiles();
    ASSERT_EQ(moved.size(), 1) << historyFiles().join(QLatin1Char('|')).toStdString();
    // The dated name of the moment: dd-MM-yyyy H-mm-ss, or the date alone at midnight.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^autosave unreadable \\d\\d-\\d\\d-\\d{4}( \\d{1,2}-\\d\\d-\\d\\d)?\\.csv$"))
            .match(moved[0])
            .hasMatch())
        << moved[0].toStdString();
    // The message must name this full path, so the operator can find the kept file.
    const QString kept = historyDir() + QLatin1Char('/') + moved[0];
    EXPECT_FALSE(QFile::exists(autoSaveFile()));
    EXPECT_EQ(hashOf(kept), original);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Error."));
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Stop);
    EXPECT_EQ(dialogs.shown[0].buttons, MsgButtons::Ok);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QLatin1String(c.reason)))
        << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs.shown[0].text.contains(kept)) << dialogs.shown[0].text.toStdString();
    // Once the bad file is moved aside the window holds no rows, and the normal auto-save name is
    // free again.
    EXPECT_FALSE(w.mem.isOpen());
    EXPECT_TRUE(w.isSaved());
    EXPECT_EQ(w.AutoSaveFile, autoSaveFile());

    // With Auto Save on, `measure` writes the file itself; otherwise the Save item does it below.
    measure({historyRow(QStringLiteral("NEW"))});
    if (!c.autoSave)
        w.Save2->trigger();
    // Still one message: writing after the move shows nothing further.
    EXPECT_EQ(dialogs.shown.size(), 1);
    const QList<HistoryRecord> saved = LoadHistoryCsv(autoSaveFile(), QLatin1Char(','), codePage);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].Name, QStringLiteral("NEW"));
    EXPECT_EQ(hashOf(kept), original);
    // The later save creates no second moved-aside file.
    EXPECT_EQ(movedFiles(), moved);
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableAutoSaveTest, ::testing::ValuesIn(unreadableAutoSaves),
                         [](const ::testing::TestParamInfo<UnreadableAutoSave> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(HistoryWindowTest, AnUnreadableAutoSaveFileThatCannotBeMovedIsNeverWrittenInThatRun)
{
    const QByteArray bytes = "CHECKED;NAME;COLOUR\r\n1;M1;red\r\n";
    test::writeFileBytes(autoSaveFile(), bytes);
    IniFile(iniPath()).writeBool(QStringLiteral("General"), QStringLiteral("AutoSave"), true);
    // The History folder loses its write permission, so the window cannot move the unreadable file
    // aside.
    ASSERT_TRUE(QFile::setPermissions(historyDir(), QFile::ReadOwner | QFile::ExeOwner));
    {
        // The permission check applies only inside this block, which covers just the window's
        // creation.
        PermissionsEnforced asUser;
        create();
    }
    // Write access comes back before the checks, so the later measurement could write if the
    // window tried.
    QFile::setPermissions(historyDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TfrmReport &w = window();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Error."));
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("COLOUR")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("Cannot move %1 aside").arg(autoSaveFile())))
        << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("\"Save As...\"")));
    // The main window deletes AutoSaveFile at its close: an empty name keeps the file from that too.
    EXPECT_TRUE(w.AutoSaveFile.isEmpty());

    // The folder can be written again, yet the rows do not go over the kept file.
    measure({historyRow(QStringLiteral("NEW"))});
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].caption, QStringLiteral("Error."));
    EXPECT_TRUE(dialogs.shown[1].text.contains(autoSaveFile())) << dialogs.shown[1].text.toStdString();
    EXPECT_EQ(test::readFileBytes(autoSaveFile()), bytes);
    EXPECT_EQ(historyFiles(), QStringList{QStringLiteral("autosave.csv")});
    EXPECT_EQ(w.mem.rowCount(), 1);
    EXPECT_FALSE(w.isSaved());
    // A failed save leaves the status line as it was.
    EXPECT_TRUE(w.Status->text().isEmpty());
}

TEST_F(HistoryWindowTest, GridColumnsTitlesFormatsAndHighlight)
{
    TfrmReport &w = create();
    // Row 0 has R 1234.5, Corr 12345.678901 and polarity "BAD"; row 1 has no name and polarity
    // "bad" in lower case.
    HistoryRecord big = historyRow(QStringLiteral("M12"), true, 1234.5, QStringLiteral("BAD"));
    big.Corr = 12345.678901;
    big.DeviceNum = QStringLiteral("17");
    measure({big, historyRow(QString(), true, 2.0512, QStringLiteral("bad"))});
    HistoryGridModel &m = w.gridModel();

    // The tick column's title is a single space.
    const QStringList titles{" ",    "Name",  "Num", "T",  "R",    "RefT",    "RefR",
                             "Time", "dTmax", "Z",   "Im", "Corr", "Polarity"};
    ASSERT_EQ(m.columnCount(), titles.size());
    for (int c = 0; c < titles.size(); ++c)
        EXPECT_EQ(m.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), titles[c]) << c;

    // 1234.5 is shown with two decimals, a space as group separator and a comma as decimal
    // separator: "1 234,50". The context's separators, not the locale's, decide this.
    EXPECT_EQ(m.cellText(0, HistoryGridModel::R), QStringLiteral("1 234,50"));
    EXPECT_EQ(m.cellText(0, HistoryGridModel::T), QStringLiteral("24,80"));
    // Corr is shown with five decimals: 12345.678901 becomes "12 345,67890".
    EXPECT_EQ(m.cellText(0, HistoryGridModel::Corr), QStringLiteral("12 345,67890"));
    EXPECT_EQ(m.cellText(0, HistoryGridModel::Name), QStringLiteral("M12"));
    EXPECT_EQ(m.cellText(0, HistoryGridModel::DeviceNum), QStringLiteral("17"));
    EXPECT_EQ(m.data(m.index(0, HistoryGridModel::Checked), Qt::CheckStateRole).value<Qt::CheckState>(),
              Qt::Checked);

    // "BAD" bold and red, "bad" and other cells drawn normally.
    const QModelIndex bad = m.index(0, HistoryGridModel::Polarity);
    // The highlight matches case: only "BAD" gets bold red, as the next checks show.
    EXPECT_TRUE(m.data(bad, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(m.data(bad, Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    // An invalid value means the model gives no font or colour, so the view uses its default.
    EXPECT_FALSE(m.data(m.index(1, HistoryGridModel::Polarity), Qt::FontRole).isValid());
    EXPECT_FALSE(m.data(m.index(0, HistoryGridModel::Name), Qt::ForegroundRole).isValid());

    // Only the tick and the sample number can be changed; the number is left-aligned, the rest centred.
    for (int c = 0; c < HistoryGridModel::ColumnCount; ++c) {
        const Qt::ItemFlags f = m.flags(m.index(0, c));
        EXPECT_EQ(bool(f & Qt::ItemIsUserCheckable), c == HistoryGridModel::Checked) << c;
        EXPECT_EQ(bool(f & Qt::ItemIsEditable), c == HistoryGridModel::DeviceNum) << c;
        const auto align = m.data(m.index(0, c), Qt::TextAlignmentRole).value<Qt::Alignment>();
        EXPECT_EQ(bool(align & Qt::AlignLeft), c == HistoryGridModel::DeviceNum) << c;
    }
    QHeaderView *header = w.DBGridEh1->horizontalHeader();
    // Fixed widths: 23 for the tick column, 128 for Name, checked again after every refit in the
    // fit test.
    EXPECT_EQ(header->sectionSize(HistoryGridModel::Checked), 23);
    EXPECT_EQ(header->sectionSize(HistoryGridModel::Name), 128);

    // A ticked row without a name counts in k only.
    EXPECT_EQ(w.footerText(), QStringLiteral("selected rows 2 of 1"));
    // Editing the sample number keeps Saved.
    ASSERT_TRUE(m.setData(m.index(1, HistoryGridModel::DeviceNum), QStringLiteral("42"), Qt::EditRole));
    EXPECT_EQ(w.mem.rows()[1].DeviceNum, QStringLiteral("42"));
    EXPECT_FALSE(w.isSaved());
}

TEST_F(HistoryWindowTest, ACheckBoxClickPostsTheCommitOtherCellsPostNothing)
{
    TfrmReport &w = create();
    measure({historyRow(QStringLiteral("A")), historyRow(QStringLiteral("B"))});
    w.show();
    QApplication::processEvents();

    // With commit off, a recorded post does not commit, so the pending state stays visible for the
    // checks.
    HistoryPostHook recorder(false);

    QTableView *grid = w.DBGridEh1;
    const QRect polarity = grid->visualRect(w.gridModel().index(0, HistoryGridModel::Polarity));
    // A click on a non-tick cell must post nothing, even once queued events are processed.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, polarity.center());
    QApplication::processEvents();
    EXPECT_TRUE(recorder.tables.isEmpty());

    const QRect tick = grid->visualRect(w.gridModel().index(1, HistoryGridModel::Checked));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, tick.center());
    // Toggled and shown at once, pending until the commit.
    EXPECT_TRUE(w.mem.isEditing());
    // The view already shows the tick cleared while `mem` still holds Checked: the change waits in
    // a pending edit.
    EXPECT_EQ(w.gridModel().data(w.gridModel().index(1, 0), Qt::CheckStateRole).value<Qt::CheckState>(),
              Qt::Unchecked);
    EXPECT_TRUE(w.mem.rows()[1].Checked);
    // The post is delivered as a queued event, so it shows up only after events are processed.
    QApplication::processEvents();
    ASSERT_EQ(recorder.tables.size(), 1);
    EXPECT_EQ(recorder.tables[0], &w.mem);
}

TEST_F(HistoryWindowTest, SpaceOnTheTickCellCommitsAsAClickDoes)
{
    TfrmReport &w = create();
    measure({historyRow(QStringLiteral("A")), historyRow(QStringLiteral("B"))});
    w.show();
    settleGrid();
    // A hook that commits, so each tick is posted and the footer follows.
    HistoryPostHook hook(true);
    QTableView *grid = w.DBGridEh1;
    HistoryGridModel &m = w.gridModel();

    grid->setCurrentIndex(m.index(1, HistoryGridModel::Checked));
    QTest::keyClick(grid, Qt::Key_Space);
    QApplication::processEvents();
    // One post; the commit clears the pending edit, and the footer counts 1 of 2 ticked.
    EXPECT_EQ(hook.tables.size(), 1);
    EXPECT_FALSE(w.mem.isEditing());
    EXPECT_FALSE(w.mem.rows()[1].Checked);
    EXPECT_EQ(w.footerText(), QStringLiteral("selected rows 1 of 2"));

    // Focus stays on the tick cell, so a second Space ticks the row again and posts again.
    QTest::keyClick(grid, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_TRUE(w.mem.rows()[1].Checked);
    EXPECT_EQ(w.footerText(), QStringLiteral("selected rows 2 of 2"));

    // Space elsewhere in the row ticks nothing and posts nothing.
    grid->setCurrentIndex(m.index(0, HistoryGridModel::Polarity));
    // The count stays at the 2 posts from the two tick toggles.
    QTest::keyClick(grid, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(hook.tables.size(), 2);
    EXPECT_EQ(w.footerText(), QStringLiteral("selected rows 2 of 2"));
    EXPECT_FALSE(w.isSaved()); // ticking leaves Saved as it was
}

// The columns fit the viewport whatever changed it: rows that bring or take the vertical scroll bar, a
// history loaded from a file, the window resized.
struct FitCase {
    const char *name;
    // Fifty rows exceed the grid's height and bring the vertical scroll bar; two do not.
    int measured;  // rows appended by measurements
    int loaded;    // rows opened from a file afterwards (-1: none)
    int newWidth;  // the window resized to this width at the end (0: as created)
    bool hidden;   // the window is closed while the rows come, and shown again after
    bool vertical; // the vertical scroll bar is expected
};

std::ostream &operator<<(std::ostream &os, const FitCase &c)
{
    return os << c.name;
}

class HistoryColumnFitTest : public HistoryWindowTest, public ::testing::WithParamInterface<FitCase>
{
};

TEST_P(HistoryColumnFitTest, ColumnsFillTheViewportExactly)
{
    const FitCase &c = GetParam();
    TfrmReport &w = create();
    w.show();
    settleGrid();
    QList<HistoryRecord> rows;
    for (int i = 0; i < c.measured; ++i) {
        // Every third row is unticked and odd rows carry "no check", so those widths are measured
        // too.
        rows.append(historyRow(QStringLiteral("C%1").arg(i), i % 3 != 0, 2.0512,
                               i % 2 ? QStringLiteral("no check") : QStringLiteral("BAD")));
        rows.back().DeviceNum = QStringLiteral("S%1").arg(i, 5, 10, QLatin1Char('0')); // six characters
    }
    if (c.hidden)
        w.hide();
    measure(rows);
    settleGrid();
    // Loading replaces the measured rows, so a case can bring the scroll bar or take it away.
    if (c.loaded >= 0) {
        QList<HistoryRecord> fileRows;
        for (int i = 0; i < c.loaded; ++i)
            fileRows.append(historyRow(QStringLiteral("F%1").arg(i)));
        const QString file = m_root.path() + QStringLiteral("/in.csv");
        SaveHistoryCsv(file, fileRows, QLatin1Char(','), AnsiCodePage::Windows1252);
        // Marked saved so Open does not first run Save As, whose unscripted dialog would cancel
        // the open.
        w.setSaved(true);
        dialogs.openNames.push_back(file);
        w.Reconnect1->trigger();
        settleGrid();
    }
    if (c.newWidth > 0) {
        w.resize(c.newWidth, w.height());
        settleGrid();
    }
    // Shown again for the hidden case; for the others this is a no-op.
    w.show();
    settleGrid();

    QTableView *grid = w.DBGridEh1;
    QHeaderView *header = grid->horizontalHeader();
    // The viewport width left once any vertical scroll bar takes its place.
    const int viewport = grid->viewport()->width();
    EXPECT_EQ(grid->verticalScrollBar()->isVisible(), c.vertical);
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    int sum = 0;
    for (int col = 0; col < HistoryGridModel::ColumnCount; ++col)
        sum += grid->columnWidth(col);
    // The widths add up exactly to the viewport: no gap on the right and no horizontal scroll bar.
    EXPECT_EQ(sum, viewport);
    // The last drawn column ends at the viewport's right edge.
    const int last = header->logicalIndex(HistoryGridModel::ColumnCount - 1);
    EXPECT_EQ(grid->columnViewportPosition(last) + grid->columnWidth(last), viewport);
    EXPECT_EQ(grid->columnViewportPosition(header->logicalIndex(0)), 0);
    EXPECT_EQ(grid->columnWidth(HistoryGridModel::Checked), 23);
    EXPECT_EQ(grid->columnWidth(HistoryGridModel::Name), 128);
    // No title is cut: each column is at least as wide as its title needs.
    for (int col = HistoryGridModel::Name; col < HistoryGridModel::ColumnCount; ++col)
        EXPECT_GE(grid->columnWidth(col), header->sectionSizeHint(col))
            << HistoryGridModel::fieldName(col).toStdString();
    // Nor is a measured value: six-character sample numbers, "no check", the numbers (the width the
    // view's own drawing needs for the rows shown).
    if (c.loaded < 0)
        for (int col = HistoryGridModel::DeviceNum; col < HistoryGridModel::ColumnCount; ++col)
            EXPECT_GE(grid->columnWidth(col), static_cast<QAbstractItemView *>(grid)->sizeHintForColumn(col))
                << HistoryGridModel::fieldName(col).toStdString();
}

// Two rows fit without a scroll bar and fifty do not; loading 2 over 50 removes the bar; width
// 1000 widens the window.
const FitCase fitCases[] = {
    {"TwoRows", 2, -1, 0, false, false},
    {"FiftyRows", 50, -1, 0, false, true},
    {"FiftyRowsWhileTheWindowIsClosed", 50, -1, 0, true, true},
    {"FiftyRowsLoaded", 2, 50, 0, false, true},
    {"FiftyRowsReplacedByTwoLoaded", 50, 2, 0, false, false},
    {"FiftyRowsWiderWindow", 50, -1, 1000, false, true},
    {"TwoRowsWiderWindow", 2, -1, 1000, false, false},
};

INSTANTIATE_TEST_SUITE_P(Rows, HistoryColumnFitTest, ::testing::ValuesIn(fitCases),
                         [](const ::testing::TestParamInfo<FitCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(HistoryWindowTest, AColumnTheOperatorWidenedKeepsItsShareWhenTheScrollBarAppears)
{
    TfrmReport &w = create();
    w.show();
    settleGrid();
    QTableView *grid = w.DBGridEh1;
    QHeaderView *header = grid->horizontalHeader();
    // The width actually reached, not designed + 60, since the grid may refit after the resize.
    const int designed = grid->columnWidth(HistoryGridModel::DeviceNum);
    header->resizeSection(HistoryGridModel::DeviceNum, designed + 60);
    const int widened = grid->columnWidth(HistoryGridModel::DeviceNum);

    QList<HistoryRecord> rows;
    for (int i = 0; i < 50; ++i)
        rows.append(historyRow(QStringLiteral("C%1").arg(i)));
    measure(rows);
    settleGrid();
    ASSERT_TRUE(grid->verticalScrollBar()->isVisible());
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    EXPECT_EQ(header->length(), grid->viewport()->width());
    // Scaled with the others to the narrower viewport, not thrown back to its designed width.
    EXPECT_GT(grid->columnWidth(HistoryGridModel::DeviceNum), designed + 40);
    EXPECT_LE(grid->columnWidth(HistoryGridModel::DeviceNum), widened);
}

// Records the font each header title is drawn with.
class TitleFontStyle : public QProxyStyle
{
public:
    // Keyed by title text, so a title drawn again keeps its latest font; the column titles are all
    // distinct, so one entry per column.
    QMap<QString, QFont> fonts;
    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &pal, bool enabled,
                      const QString &text, QPalette::ColorRole textRole) const override
    {
        // The override is const, so recording needs a const_cast.
        const_cast<TitleFontStyle *>(this)->fonts.insert(text, painter->font());
        QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
    }
};

TEST_F(HistoryWindowTest, TitlesKeepOneLookWhetherOrNotARowIsCurrent)
{
    TfrmReport &w = create();
    w.show();
    settleGrid();
    QHeaderView *header = w.DBGridEh1->horizontalHeader();
    // Parented to the header, so it is deleted with it; `setStyle` does not take ownership.
    auto *style = new TitleFontStyle;
    style->setParent(header);
    header->setStyle(style);

    // `grab` paints the header once, which fills `fonts` with every title's font.
    header->grab();
    const QMap<QString, QFont> empty = style->fonts;
    ASSERT_EQ(empty.size(), HistoryGridModel::ColumnCount);

    measure({historyRow(QStringLiteral("A")), historyRow(QStringLiteral("B"))});
    settleGrid();
    const QRect cell = w.DBGridEh1->visualRect(w.gridModel().index(0, HistoryGridModel::Z));
    QTest::mouseClick(w.DBGridEh1->viewport(), Qt::LeftButton, {}, cell.center());
    settleGrid();
    // The click makes row 0 current and selected, the state in which titles might be drawn bold.
    ASSERT_EQ(w.mem.currentRow(), 0);
    ASSERT_TRUE(w.DBGridEh1->selectionModel()->isRowSelected(0, {}));

    style->fonts.clear();
    header->grab();
    ASSERT_EQ(style->fonts.size(), HistoryGridModel::ColumnCount);
    for (auto it = style->fonts.cbegin(); it != style->fonts.cend(); ++it) {
        EXPECT_FALSE(it.value().bold()) << it.key().toStdString();
        EXPECT_EQ(it.value().toString(), empty.value(it.key()).toString()) << it.key().toStdString();
    }
}

TEST_F(HistoryWindowTest, SaveStampsEveryRowWritesTheAutoSaveFileAndKeepsSaved)
{
    TfrmReport &w = create();
    measure({historyRow(QStringLiteral("A"), false), historyRow(QStringLiteral("B"), true),
             historyRow(QStringLiteral("C"), false)});
    w.ReportDatePicker->setDate(QDate(2026, 12, 24));
    w.edComments->setText(QStringLiteral("batch 4; shelf 2"));
    // Cleared after the rows were measured; the save reads the label through the context's lambda,
    // so the stamp gets an empty device ID.
    deviceIdLabel.clear(); // disconnected: the device ID label is empty
    // `measure` leaves the last appended row current.
    ASSERT_EQ(w.mem.currentRow(), 2);

    w.Save2->trigger();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // Writing the auto-save file does not mark the history saved.
    EXPECT_FALSE(w.isSaved());
    EXPECT_EQ(w.Status->text(), autoSaveFile() + QStringLiteral(" (successfully saved)"));
    EXPECT_EQ(w.mem.currentRow(), 2); // where the operator left it
    EXPECT_EQ(w.DBGridEh1->currentIndex().row(), 2);
    const QList<HistoryRecord> back =
        LoadHistoryCsv(autoSaveFile(), QLatin1Char(','), AnsiCodePage::Windows1252);
    ASSERT_EQ(back.size(), 3); // unticked rows too
    for (const HistoryRecord &r : back) {
        EXPECT_EQ(r.DT, QDate(2026, 12, 24));
        EXPECT_EQ(r.Comments, QStringLiteral("batch 4; shelf 2"));
        EXPECT_TRUE(r.DeviceID.isEmpty());
    }
    EXPECT_FALSE(back[0].Checked);
    // DevID keeps the label's value from the measurements.
    EXPECT_EQ(w.DevID, QStringLiteral("KR7702-111 s/n A1B2")); // DevID is not the stamp's source
}

TEST_F(HistoryWindowTest, SaveAsCancelledStampsButWritesNothingConfirmedSetsSaved)
{
    TfrmReport &w = create();
    measure({historyRow(QStringLiteral("A"), false), historyRow(QStringLiteral("B"), false)});
    w.edComments->setText(QStringLiteral("c1"));

    // With no scripted name the dialog cancels and the call returns false, yet the rows are
    // already stamped with "c1".
    EXPECT_FALSE(w.SaveAs1Click());
    ASSERT_EQ(dialogs.saveCalls.size(), 1);
    const FileDialogCall &call = dialogs.saveCalls[0];
    EXPECT_EQ(call.caption, QStringLiteral("Save As..."));
    EXPECT_EQ(call.filter, QStringLiteral("CSV (*.csv)"));
    EXPECT_EQ(call.suffix, QStringLiteral("csv"));
    EXPECT_TRUE(call.path.startsWith(historyDir() + QLatin1Char('/'))) << call.path.toStdString();
    EXPECT_TRUE(call.path.endsWith(QStringLiteral(".csv")));
    // The proposed name holds no time separator ':' even though the context's time separator is
    // ':'.
    EXPECT_FALSE(call.path.contains(QLatin1Char(':')));
    EXPECT_TRUE(historyFiles().isEmpty());
    EXPECT_FALSE(w.isSaved());
    EXPECT_EQ(w.mem.rows()[0].Comments, QStringLiteral("c1"));

    // Only History exists under the root, so this save must create "elsewhere" as well.
    const QString chosen = m_root.path() + QStringLiteral("/elsewhere/mine.csv");
    dialogs.saveNames.push_back(chosen);
    w.mem.setCurrentRow(1);
    // Sets the status first, so the check below shows Save As replaces it.
    w.Save2->trigger();
    ASSERT_EQ(w.Status->text(), autoSaveFile() + QStringLiteral(" (successfully saved)"));
    EXPECT_TRUE(w.SaveAs1Click());
    EXPECT_TRUE(w.isSaved());
    // Stamping during Save As leaves the current row where it was.
    EXPECT_EQ(w.mem.currentRow(), 1); // where the operator left it
    EXPECT_EQ(w.Status->text(), chosen + QStringLiteral(" (successfully saved)"));
    EXPECT_EQ(LoadHistoryCsv(chosen, QLatin1Char(','), AnsiCodePage::Windows1252).size(), 2);
}

// The save dialog's title, confirm button and file-type label, for "Save As..." and the old format alike.
struct CaptionCase {
    const char *name;
    bool russian;
    const char *title, *button;
};

std::ostream &operator<<(std::ostream &os, const CaptionCase &c)
{
    return os << c.name;
}

class SaveDialogCaptionTest : public HistoryWindowTest, public ::testing::WithParamInterface<CaptionCase>
{
};

TEST_P(SaveDialogCaptionTest, FollowTheSystemLanguage)
{
    const CaptionCase &c = GetParam();
    // Set before `create()`, since the context is built from the fixture's fields at that moment.
    russian = c.russian;
    TfrmReport &w = create();
    measure({historyRow(QStringLiteral("A"))});
    // With no names scripted both dialogs cancel; only their captions and labels are checked.
    w.SaveAs1Click();
    w.miSaveOldClick();
    ASSERT_EQ(dialogs.saveCalls.size(), 2);
    for (const FileDialogCall &call : dialogs.saveCalls) {
        EXPECT_EQ(call.caption, QString::fromUtf8(c.title));
        EXPECT_EQ(call.labels.acceptButton, QString::fromUtf8(c.button));
        EXPECT_EQ(call.labels.fileType, QStringLiteral("history file"));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, SaveDialogCaptionTest,
                         ::testing::Values(CaptionCase{"Russian", true, "Сохранить как...", "Сохранить"},
                                           CaptionCase{"English", false, "Save As...", "Save"}),
                         [](const ::testing::TestParamInfo<CaptionCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(HistoryWindowTest, OldFormatAsksForATextNameAndWritesEveryRowUnstamped)
{
    TfrmReport &w = create();
    measure({historyRow(QStringLiteral("A"), false), historyRow(QStringLiteral("B"))});
    w.edComments->setText(QStringLiteral("batch 4"));
    const QString chosen = historyDir() + QStringLiteral("/old.txt");
    dialogs.saveNames.push_back(chosen);
    // The dialog proposes a ".txt" name with a TXT filter.
    w.miSaveOld->trigger();
    ASSERT_EQ(dialogs.saveCalls.size(), 1);
    EXPECT_TRUE(dialogs.saveCalls[0].path.endsWith(QStringLiteral(".txt")));
    EXPECT_EQ(dialogs.saveCalls[0].filter, QStringLiteral("TXT (*.txt)"));
    EXPECT_EQ(dialogs.saveCalls[0].suffix, QStringLiteral("csv"));
    const QByteArray text = test::readFileBytes(chosen);
    // Tab-separated lines, each starting with the row number and "(null)" in the tick column, with
    // numbers at each column's fixed decimals, such as R 2.0512 written "2,05".
    EXPECT_TRUE(text.startsWith("Comment: batch 4\r\nNo \t Chk\t"));
    EXPECT_TRUE(text.contains(
        "\r\n1 \t (null)\tA\t50\t24,8\t27,0\t1,00510\t2,05\t0,81\t68,20\t9,87\r\n2 \t (null)\tB\t"));
    // Unlike Save As, this export leaves the rows unstamped.
    EXPECT_TRUE(w.mem.rows()[0].Comments.isEmpty());
    EXPECT_FALSE(w.isSaved());
}

// New with unsaved rows: each answer, with and without Auto Save.
struct NewCase {
    const char *name;
    MsgResult answer;
    bool autoSave;
    std::optional<QString> saveAsName; // relative to the History folder
    bool rowsKept;
    bool savedAfter;
    int filesWritten;
};

std::ostream &operator<<(std::ostream &os, const NewCase &c)
{
    return os << c.name;
}

class HistoryNewTest : public HistoryWindowTest, public ::testing::WithParamInterface<NewCase>
{
};

TEST_P(HistoryNewTest, AnswerDecides)
{
    const NewCase &c = GetParam();
    TfrmReport &w = create();
    w.AutoSaveOn = c.autoSave;
    measure({historyRow(QStringLiteral("A")), historyRow(QStringLiteral("B"))});
    w.edComments->setText(QStringLiteral("kept?"));
    w.ReportDatePicker->setDate(QDate(2026, 1, 2));
    // The answer goes to the FakeDialogs base queue, which answers the question message box.
    dialogs.answers.push_back(c.answer);
    if (c.saveAsName)
        dialogs.saveNames.push_back(historyDir() + QLatin1Char('/') + *c.saveAsName);

    w.New1->trigger();
    ASSERT_GE(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, Question);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Save history"));
    EXPECT_EQ(dialogs.shown[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Exclamation);
    // The question names Cancel as its default button; `value(0)` gives a default-constructed
    // result if none was recorded.
    EXPECT_EQ(dialogs.defaults.value(0), MsgResult::Cancel);
    EXPECT_EQ(w.mem.rowCount(), c.rowsKept ? 2 : 0);
    EXPECT_EQ(w.mem.isOpen(), c.rowsKept);
    EXPECT_EQ(w.isSaved(), c.savedAfter);
    EXPECT_EQ(w.edComments->text().isEmpty(), !c.rowsKept);
    EXPECT_EQ(w.ReportDatePicker->date(), c.rowsKept ? QDate(2026, 1, 2) : QDate::currentDate());
    QStringList files = historyFiles();
    // With Auto Save on, `measure` wrote autosave.csv, so it is left out of the count of files the
    // answer wrote.
    files.removeAll(QStringLiteral("autosave.csv"));
    EXPECT_EQ(files.size(), c.filesWritten) << files.join(QLatin1Char(',')).toStdString();
    for (const QString &f : files) {
        const auto rows =
            LoadHistoryCsv(historyDir() + QLatin1Char('/') + f, QLatin1Char(','), AnsiCodePage::Windows1252);
        EXPECT_EQ(rows.size(), 2);
        // The dated file of Auto Save is written without stamping.
        if (c.autoSave) {
            EXPECT_TRUE(rows[0].Comments.isEmpty());
        }
    }
}

// Yes without Auto Save runs Save As, whose cancel keeps the rows. Yes with Auto Save writes a
// dated file without a dialog, and No discards the rows either way.
const NewCase newCases[] = {
    {"Cancel", MsgResult::Cancel, false, std::nullopt, true, false, 0},
    {"No", MsgResult::No, false, std::nullopt, false, true, 0},
    {"YesSaveAsConfirmed", MsgResult::Yes, false, QStringLiteral("mine.csv"), false, true, 1},
    {"YesSaveAsCancelledKeepsTheRows", MsgResult::Yes, false, std::nullopt, true, false, 0},
    {"YesWithAutoSaveWritesADatedFile", MsgResult::Yes, true, std::nullopt, false, true, 1},
    {"NoWithAutoSave", MsgResult::No, true, std::nullopt, false, true, 0},
};

INSTANTIATE_TEST_SUITE_P(Answers, HistoryNewTest, ::testing::ValuesIn(newCases),
                         [](const ::testing::TestParamInfo<NewCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(HistoryWindowTest, NewWithSavedRowsAsksNothing)
{
    TfrmReport &w = create();
    measure({historyRow(QStringLiteral("A"))});
    // Marked saved, so New has no unsaved rows to ask about.
    w.setSaved(true);
    w.New1Click();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_FALSE(w.mem.isOpen());
}

TEST_F(HistoryWindowTest, OpenWithAutoSaveWritesADatedFileFirstEvenWhenTheOpenIsCancelled)
{
    TfrmReport &w = create();
    w.AutoSaveOn = true;
    measure({historyRow(QStringLiteral("A"))});
    // Removed, so the only file left afterwards is the dated one written by Open.
    QFile::remove(autoSaveFile());
    // No open name is scripted, so the open dialog cancels after the dated file is written.
    w.Reconnect1->trigger();
    ASSERT_EQ(dialogs.openCalls.size(), 1);
    EXPECT_EQ(dialogs.openCalls[0].path, historyDir());
    EXPECT_EQ(dialogs.openCalls[0].filter, QStringLiteral("CSV (*.csv)"));
    EXPECT_EQ(historyFiles().size(), 1);
    EXPECT_EQ(w.mem.rowCount(), 1);
    EXPECT_TRUE(w.isSaved()); // the dated file holds the rows
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(HistoryWindowTest, OpenWithoutAutoSaveWhoseSaveAsIsCancelledOpensNothing)
{
    TfrmReport &w = create();
    measure({historyRow(QStringLiteral("A"))});
    dialogs.openNames.push_back(historyDir() + QStringLiteral("/other.csv"));
    // Save As runs first and, unscripted, cancels; the open dialog never appears, so the queued
    // name stays unused.
    w.Reconnect1Click();
    EXPECT_EQ(dialogs.saveCalls.size(), 1);
    EXPECT_TRUE(dialogs.openCalls.isEmpty());
    EXPECT_EQ(w.mem.rowCount(), 1);
}

TEST_F(HistoryWindowTest, OpenReplacesTheRowsAndTakesTheFirstRowsValuesKeepingSaved)
{
    HistoryRecord first = historyRow(QStringLiteral("F1"));
    first.DT = QDate(2025, 5, 6);
    first.Comments = QStringLiteral("from file");
    first.DeviceID = QStringLiteral("KR7702-5");
    const QString file = m_root.path() + QStringLiteral("/in.csv");
    SaveHistoryCsv(file, {first, historyRow(QStringLiteral("F2"), false), historyRow(QStringLiteral("F3"))},
                   QLatin1Char(','), AnsiCodePage::Windows1252);

    TfrmReport &w = create();
    dialogs.openNames.push_back(file);
    w.Reconnect1->trigger();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    ASSERT_EQ(w.mem.rowCount(), 3);
    EXPECT_EQ(w.mem.rows()[2].Name, QStringLiteral("F3"));
    // The first row of the opened file becomes current.
    EXPECT_EQ(w.mem.currentRow(), 0);
    EXPECT_EQ(w.ReportDatePicker->date(), QDate(2025, 5, 6));
    EXPECT_EQ(w.edComments->text(), QStringLiteral("from file"));
    EXPECT_EQ(w.DevID, QStringLiteral("KR7702-5"));
    EXPECT_TRUE(w.isSaved());
    // F2 is unticked, so 2 of the 3 rows are ticked.
    EXPECT_EQ(w.footerText(), QStringLiteral("selected rows 2 of 3"));
    EXPECT_EQ(w.Status->text(), file + QStringLiteral(" (successfully opened)"));

    // A file without rows: empty values, the date 0, an open table whose File items stay disabled.
    test::writeFileBytes(file, "CHECKED;NAME\r\n");
    dialogs.openNames.push_back(file);
    w.Reconnect1->trigger();
    EXPECT_TRUE(w.mem.isOpen());
    EXPECT_EQ(w.mem.rowCount(), 0);
    EXPECT_EQ(w.ReportDatePicker->date(), QDate(1899, 12, 30));
    EXPECT_TRUE(w.edComments->text().isEmpty());
    EXPECT_TRUE(w.DevID.isEmpty());
    EXPECT_FALSE(fileMenuEnabled(w));
}

TEST_F(HistoryWindowTest, OpenOfAFileThatFailsToLoadKeepsEverything)
{
    TfrmReport &w = create();
    measure({historyRow(QStringLiteral("A")), historyRow(QStringLiteral("B"))});
    w.setSaved(true);
    w.edComments->setText(QStringLiteral("mine"));
    const QString file = m_root.path() + QStringLiteral("/bad.csv");
    // The same unknown-column failure as the auto-save case, now through Open.
    test::writeFileBytes(file, "CHECKED;NAME;COLOUR\r\n1;X;red\r\n");
    dialogs.openNames.push_back(file);
    w.Reconnect1->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Error."));
    EXPECT_TRUE(dialogs.shown[0].text.contains(file));
    EXPECT_EQ(w.mem.rowCount(), 2);
    EXPECT_TRUE(w.mem.isOpen());
    EXPECT_EQ(w.edComments->text(), QStringLiteral("mine"));
    EXPECT_EQ(w.DevID, deviceIdLabel);
    EXPECT_TRUE(w.isSaved());
    EXPECT_TRUE(w.Status->text().isEmpty());
}

TEST_F(HistoryWindowTest, SaveIntoAReadOnlyFolderKeepsTheOldFileAndIsReported)
{
    TfrmReport &w = create();
    measure({historyRow(QStringLiteral("A"))});
    // Written once while the folder is writable, so a later failure can be compared against these
    // bytes.
    w.Save2Click();
    const QByteArray before = test::readFileBytes(autoSaveFile());
    ASSERT_FALSE(before.isEmpty());
    // A marker text that must survive both failed writes.
    w.Status->setText(QStringLiteral("earlier"));
    measure({historyRow(QStringLiteral("B"))});
    ASSERT_TRUE(QFile::setPermissions(historyDir(), QFile::ReadOwner | QFile::ExeOwner));
    {
        PermissionsEnforced asUser;
        // Save writes the auto-save file without a dialog; the name for Save As is queued only
        // after it, for the second action.
        w.Save2->trigger();
        dialogs.saveNames.push_back(historyDir() + QStringLiteral("/new.csv"));
        w.SaveAs1->trigger();
    }
    QFile::setPermissions(historyDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(dialogs.shown.size(), 2);
    for (const ShownMessage &m : dialogs.shown) {
        EXPECT_EQ(m.caption, QStringLiteral("Error."));
        EXPECT_EQ(m.icon, MsgIcon::Stop);
        EXPECT_EQ(m.buttons, MsgButtons::Ok);
        // Each of the two messages names the History folder the write failed in.
        EXPECT_TRUE(m.text.contains(historyDir())) << m.text.toStdString();
    }
    EXPECT_EQ(test::readFileBytes(autoSaveFile()), before);
    EXPECT_FALSE(QFile::exists(historyDir() + QStringLiteral("/new.csv")));
    EXPECT_EQ(w.Status->text(), QStringLiteral("earlier"));
    EXPECT_FALSE(w.isSaved());
    EXPECT_EQ(w.mem.rowCount(), 2);
}

TEST_F(HistoryWindowTest, AutoSaveToggleWritesItsKeyAtOnce)
{
    TfrmReport &w = create();
    // The first trigger turns Auto Save on and writes "1" to the INI before any row is saved.
    w.miAutoSave->trigger();
    EXPECT_TRUE(w.AutoSaveOn);
    EXPECT_EQ(IniFile(iniPath()).readString(QStringLiteral("General"), QStringLiteral("AutoSave"), {}),
              QStringLiteral("1"));
    measure({historyRow(QStringLiteral("A"))});
    EXPECT_EQ(LoadHistoryCsv(autoSaveFile(), QLatin1Char(','), AnsiCodePage::Windows1252).size(), 1);
    w.miAutoSave->trigger();
    EXPECT_FALSE(w.AutoSaveOn);
    EXPECT_EQ(IniFile(iniPath()).readString(QStringLiteral("General"), QStringLiteral("AutoSave"), {}),
              QStringLiteral("0"));
}

TEST_F(HistoryWindowTest, TenThousandRowsAreShownWithoutMeasuringEachRow)
{
    TfrmReport &w = create();
    QList<HistoryRecord> rows;
    for (int i = 0; i < 10000; ++i)
        rows.append(historyRow(QStringLiteral("C%1").arg(i), i % 2 == 0));
    // Rows go straight into the table, not through `measure`, so nothing is saved or stamped.
    w.mem.replaceRows(rows);
    // Fixed row heights let the view skip measuring each of the 10000 rows.
    EXPECT_EQ(w.DBGridEh1->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    // Rows with an even index are ticked: 5000 of 10000.
    EXPECT_EQ(w.footerText(), QStringLiteral("selected rows 5000 of 10000"));
    w.show();
    QApplication::processEvents();
    w.DBGridEh1->scrollToBottom();
    QApplication::processEvents();
    // Two pixels above the viewport's bottom edge lies the last row, index 9999, once the view has
    // scrolled to the bottom.
    EXPECT_EQ(w.DBGridEh1->rowAt(w.DBGridEh1->viewport()->height() - 2), 9999);
}

} // namespace
} // namespace varnis::test
