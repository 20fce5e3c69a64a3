// The history table: stored texts, current row, the pending edit and the footer sums.
#include "history/data/HistoryTable.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace varnis::test
{
namespace
{

// Only Name and Checked are set; rows are ticked unless told otherwise.
HistoryRecord named(const QString &name, bool checked = true)
{
    HistoryRecord r;
    r.Name = name;
    r.Checked = checked;
    return r;
}

TEST(HistoryTableTest, TextsAreCutAndReplacedWhenStored)
{
    HistoryTable table(AnsiCodePage::Windows1252);
    HistoryRecord r;
    // The Name holds 26 characters.
    r.Name = QStringLiteral("\u0416123456789012345678901234"); // a letter 1252 lacks, then 25 digits
    r.Polarity = QStringLiteral("no check at all");
    r.Comments = QString(300, QLatin1Char('c'));
    r.DeviceID = QString(60, QLatin1Char('d'));
    r.DeviceNum = QString(90, QLatin1Char('n'));
    table.append(r);
    const HistoryRecord &s = table.rows()[0];
    // 1252 has no 'Ж', so it is stored as '?', and Name is cut to 20 characters: '?' plus the
    // first 19 digits. Polarity is cut to 8 characters, Comments to 255, DeviceID to 50 and
    // DeviceNum to 80.
    EXPECT_EQ(s.Name, QStringLiteral("?1234567890123456789"));
    EXPECT_EQ(s.Polarity, QStringLiteral("no check"));
    EXPECT_EQ(s.Comments.size(), 255);
    EXPECT_EQ(s.DeviceID.size(), 50);
    EXPECT_EQ(s.DeviceNum.size(), 80);

    HistoryTable cyrillic(AnsiCodePage::Windows1251);
    cyrillic.append(r);
    // Under 1251 the letter stays, and the cut to 20 characters still applies.
    EXPECT_EQ(cyrillic.rows()[0].Name, QStringLiteral("\u04161234567890123456789"));
}

TEST(HistoryTableTest, RowsHandedOverWholeAreStoredLikeAppendedOnes)
{
    HistoryTable table(AnsiCodePage::Windows1252);
    HistoryRecord r;
    r.Name = QStringLiteral("\u0416123456789012345678901234");
    r.Comments = QString(300, QLatin1Char('c'));
    QList<HistoryRecord> rows{r, r};
    // replaceRows cuts and replaces texts just as append does.
    table.replaceRows(std::move(rows));
    ASSERT_EQ(table.rowCount(), 2);
    for (const HistoryRecord &s : table.rows()) {
        EXPECT_EQ(s.Name, QStringLiteral("?1234567890123456789"));
        EXPECT_EQ(s.Comments.size(), 255);
    }
}

TEST(HistoryTableTest, AppendOpensAndMakesTheNewRowCurrentCloseEmpties)
{
    HistoryTable table;
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(table.currentRow(), -1);
    table.append(named(QStringLiteral("A")));
    table.append(named(QStringLiteral("B")));
    EXPECT_TRUE(table.isOpen());
    // Each append makes the new row current, so after two rows the current row is 1.
    EXPECT_EQ(table.currentRow(), 1);
    table.close();
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.currentRow(), -1);

    // An empty list still opens the table. A non-empty list makes row 0 current.
    table.replaceRows({});
    EXPECT_TRUE(table.isOpen()); // a file without rows leaves the table open and empty
    table.replaceRows({named(QStringLiteral("X")), named(QStringLiteral("Y"))});
    EXPECT_EQ(table.currentRow(), 0);
}

TEST(HistoryTableTest, FooterCountsTickedRowsAndNamedRows)
{
    HistoryTable table;
    EXPECT_EQ(table.checkedCount(), 0);
    EXPECT_EQ(table.namedCount(), 0);
    table.append(named(QString()));
    // checkedCount counts ticked rows whatever their name, and namedCount counts rows with a
    // non-empty name whatever their tick. After the next two appends that gives k = 2 (the blank
    // row and B) and n = 2 (A and B).
    EXPECT_EQ(table.checkedCount(), 1); // a ticked row without a name counts in k, not in n
    EXPECT_EQ(table.namedCount(), 0);
    table.append(named(QStringLiteral("A"), false));
    table.append(named(QStringLiteral("B")));
    EXPECT_EQ(table.checkedCount(), 2);
    EXPECT_EQ(table.namedCount(), 2);
}

TEST(HistoryTableTest, AnEditIsShownAtOnceAndCountsOnlyOncePosted)
{
    HistoryTable table;
    table.append(named(QStringLiteral("A")));
    table.append(named(QStringLiteral("B")));
    QSignalSpy changed(&table, &HistoryTable::rowsChanged);
    // edit returns a pending copy. displayedRow shows it at once, while rows() and the counts
    // change only after post.
    table.edit(0).Checked = false;
    EXPECT_TRUE(table.isEditing());
    EXPECT_FALSE(table.displayedRow(0).Checked);
    EXPECT_TRUE(table.rows()[0].Checked);
    EXPECT_EQ(table.checkedCount(), 2);
    table.post();
    EXPECT_FALSE(table.isEditing());
    EXPECT_FALSE(table.rows()[0].Checked);
    EXPECT_EQ(table.checkedCount(), 1);
    EXPECT_FALSE(changed.isEmpty());

    // Editing another row posts the first; cancel drops the pending change.
    table.edit(0).DeviceNum = QStringLiteral("5");
    // Opening an edit on row 1 first posts row 0's pending "5".
    table.edit(1).DeviceNum = QStringLiteral("6");
    EXPECT_EQ(table.rows()[0].DeviceNum, QStringLiteral("5"));
    table.cancel();
    EXPECT_EQ(table.rows()[1].DeviceNum, QString());
}

TEST(HistoryTableTest, StampSetsEveryRowAndKeepsTheCurrentRow)
{
    HistoryTable table(AnsiCodePage::Windows1252);
    for (const char *n : {"A", "B", "C"})
        table.append(named(QString::fromLatin1(n)));
    table.setCurrentRow(1);
    table.edit(2).DeviceNum = QStringLiteral("9");
    // The pending edit is posted first, so row 2 keeps its "9". Then every row gets the date,
    // Comments cut to 255 characters and the device ID, while the current row stays 1.
    table.stampRows(QDate(2026, 12, 11), QString(300, QLatin1Char('c')), QStringLiteral("KR7702"));
    EXPECT_EQ(table.currentRow(), 1);
    EXPECT_EQ(table.rows()[2].DeviceNum, QStringLiteral("9")); // the pending edit went in first
    for (const HistoryRecord &r : table.rows()) {
        EXPECT_EQ(r.DT, QDate(2026, 12, 11));
        EXPECT_EQ(r.Comments.size(), 255);
        EXPECT_EQ(r.DeviceID, QStringLiteral("KR7702"));
    }
}

TEST(HistoryTableTest, FirstCheckedRowOrTheFirstRow)
{
    HistoryTable table;
    // The result is -1 on an empty table and 0 when no row is ticked; otherwise it is the index of
    // the first ticked row.
    EXPECT_EQ(table.firstCheckedRow(), -1);
    table.append(named(QStringLiteral("A"), false));
    table.append(named(QStringLiteral("B"), false));
    EXPECT_EQ(table.firstCheckedRow(), 0);
    table.append(named(QStringLiteral("C"), true));
    EXPECT_EQ(table.firstCheckedRow(), 2);
}

} // namespace
} // namespace varnis::test
