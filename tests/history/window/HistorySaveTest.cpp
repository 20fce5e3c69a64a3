// What counts as saved: the rows as a save wrote them to a file that stays. Rows that come during a save,
// a Save As onto the working file, a name another program takes meanwhile, the dated file's progress and
// the instrument a save stamps.
#include "HistoryWindowFixture.h"

#include "core/SafeFile.h"
#include "history/data/HistoryCsv.h"
#include "support/HeldWrite.h"
#include "support/SaveInOtherProcess.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <unistd.h>

namespace varnis::test
{
namespace
{

class HistorySaveTest : public HistoryWindowTest
{
public:
    using HistoryWindowTest::dialogs;
    void SetUp() override
    {
        HistoryWindowTest::SetUp();
        beforeFileWrite = held.hook();
    }
    QString path(const QString &name) const { return historyDir() + QLatin1Char('/') + name; }
    static QStringList names(const QString &file)
    {
        QStringList list;
        for (const HistoryRecord &r : LoadHistoryCsv(file, QLatin1Char(','), AnsiCodePage::Windows1252))
            list << r.Name;
        return list;
    }
    // Files of the History folder other than the working file, and the rows each holds.
    QMap<QString, QStringList> keptFiles() const
    {
        QMap<QString, QStringList> files;
        for (const QString &f : historyFiles())
            if (f != QStringLiteral("autosave.csv"))
                files[f] = names(path(f));
        return files;
    }
    // A measurement that ends in the middle of the next save.
    void lateRowDuringNextSave()
    {
        held.arm([this] { measure({historyRow(QStringLiteral("LATE"))}); });
    }
    QStringList tableNames()
    {
        QStringList list;
        for (const HistoryRecord &r : window().mem.rows())
            list << r.Name;
        return list;
    }

    HeldWrite held;
};

// Each kind of save: the file holds the rows of its start, the row that came meanwhile stays in the table,
// and the table is not saved.
struct DuringSaveCase {
    const char *name;
    bool autoSave;
    std::function<QString(HistorySaveTest &, TfrmReport &)> save; // returns the file written
};

std::ostream &operator<<(std::ostream &os, const DuringSaveCase &c)
{
    return os << c.name;
}

class RowDuringSaveTest : public HistorySaveTest, public ::testing::WithParamInterface<DuringSaveCase>
{
};

TEST_P(RowDuringSaveTest, LeavesTheTableUnsaved)
{
    TfrmReport &w = create();
    w.AutoSaveOn = GetParam().autoSave;
    measure({historyRow(QStringLiteral("A")), historyRow(QStringLiteral("B"))});
    lateRowDuringNextSave();
    const QString file = GetParam().save(*this, w);
    EXPECT_TRUE(held.ranDuringWrite());
    EXPECT_EQ(held.path(), file);
    EXPECT_EQ(names(file), (QStringList{"A", "B"}));
    EXPECT_EQ(tableNames(), (QStringList{"A", "B", "LATE"}));
    EXPECT_FALSE(w.isSaved());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.value(0).text.toStdString();
}

const DuringSaveCase duringSaveCases[] = {
    {"Save", false,
     [](HistorySaveTest &t, TfrmReport &w) {
         w.Save2->trigger();
         return t.path(QStringLiteral("autosave.csv"));
     }},
    {"SaveAs", false,
     [](HistorySaveTest &t, TfrmReport &w) {
         t.dialogs.saveNames.push_back(t.path(QStringLiteral("mine.csv")));
         w.SaveAs1->trigger();
         return t.path(QStringLiteral("mine.csv"));
     }},
    {"DatedFile", true, [](HistorySaveTest &, TfrmReport &w) { return w.WriteDatedFile(); }},
};

INSTANTIATE_TEST_SUITE_P(Saves, RowDuringSaveTest, ::testing::ValuesIn(duringSaveCases),
                         [](const ::testing::TestParamInfo<DuringSaveCase> &info) {
                             return std::string(info.param.name);
                         });

// Auto Save's own save after a measurement: the row that comes meanwhile is saved by the save it asks
// for, and the table stays unsaved.
TEST_F(HistorySaveTest, AutoSavesRowDuringItIsSavedNextAndStaysUnsaved)
{
    TfrmReport &w = create();
    w.AutoSaveOn = true;
    lateRowDuringNextSave();
    measure({historyRow(QStringLiteral("A"))});
    EXPECT_TRUE(held.ranDuringWrite());
    EXPECT_EQ(names(autoSaveFile()), QStringList{"A"});
    QApplication::processEvents(); // the save asked for meanwhile
    EXPECT_EQ(names(autoSaveFile()), (QStringList{"A", "LATE"}));
    EXPECT_FALSE(w.isSaved());
}

// New and Open let the rows go only once a save holds every one of them: a row that came during the save
// is saved by another before the table is emptied or replaced.
struct LetGoCase {
    const char *name;
    bool autoSave;
    bool open; // else New
};

std::ostream &operator<<(std::ostream &os, const LetGoCase &c)
{
    return os << c.name;
}

class RowDuringSaveBeforeLettingGoTest : public HistorySaveTest,
                                         public ::testing::WithParamInterface<LetGoCase>
{
};

TEST_P(RowDuringSaveBeforeLettingGoTest, IsSavedBeforeTheRowsGo)
{
    const LetGoCase &c = GetParam();
    const QString opened = m_root.path() + QStringLiteral("/in.csv");
    SaveHistoryCsv(opened, {historyRow(QStringLiteral("F"))}, QLatin1Char(','), AnsiCodePage::Windows1252);
    TfrmReport &w = create();
    w.AutoSaveOn = c.autoSave;
    measure({historyRow(QStringLiteral("A"))});
    dialogs.saveNames = {path(QStringLiteral("first.csv")), path(QStringLiteral("second.csv"))};
    dialogs.openNames = {opened};
    lateRowDuringNextSave();
    (c.open ? w.Reconnect1 : w.New1)->trigger();

    EXPECT_TRUE(held.ranDuringWrite());
    QStringList kept;
    for (const QStringList &rows : keptFiles())
        kept << rows.join(QLatin1Char(','));
    kept.sort();
    EXPECT_EQ(kept, (QStringList{"A", "A,LATE"}));
    EXPECT_EQ(tableNames(), c.open ? QStringList{"F"} : QStringList{});
    EXPECT_TRUE(w.isSaved());
}

const LetGoCase letGoCases[] = {
    {"NewSaveAs", false, false},
    {"NewDatedFile", true, false},
    {"OpenSaveAs", false, true},
    {"OpenDatedFile", true, true},
};

INSTANTIATE_TEST_SUITE_P(Actions, RowDuringSaveBeforeLettingGoTest, ::testing::ValuesIn(letGoCases),
                         [](const ::testing::TestParamInfo<LetGoCase> &info) {
                             return std::string(info.param.name);
                         });

// The close removes the working file: rows saved onto it, by its name or through a link, are not saved.
TEST_F(HistorySaveTest, SaveAsOntoTheWorkingFileLeavesTheTableUnsaved)
{
    TfrmReport &w = create();
    measure({historyRow(QStringLiteral("A"))});
    w.Save2->trigger();
    const QString link = m_root.path() + QStringLiteral("/link.csv");
    ASSERT_EQ(::symlink(QFile::encodeName(autoSaveFile()).constData(), QFile::encodeName(link).constData()),
              0);
    for (const QString &target : {autoSaveFile(), link}) {
        dialogs.saveNames.push_back(target);
        EXPECT_TRUE(w.SaveAs1Click());
        EXPECT_EQ(w.Status->text(), target + QStringLiteral(" (successfully saved)"));
        EXPECT_EQ(names(autoSaveFile()), QStringList{"A"});
        EXPECT_FALSE(w.isSaved()) << target.toStdString();
    }
    // Another name holds them.
    dialogs.saveNames.push_back(path(QStringLiteral("mine.csv")));
    EXPECT_TRUE(w.SaveAs1Click());
    EXPECT_TRUE(w.isSaved());
    // Opened from the working file, the rows are again held there only.
    dialogs.openNames.push_back(autoSaveFile());
    w.Reconnect1->trigger();
    EXPECT_EQ(tableNames(), QStringList{"A"});
    EXPECT_FALSE(w.isSaved());
}

// Edits of saved rows (the tick, the sample number) leave the history saved, as they always have; a
// measurement does not.
TEST_F(HistorySaveTest, OnlyRowsThatComeMakeASavedHistoryUnsaved)
{
    TfrmReport &w = create();
    measure({historyRow(QStringLiteral("A")), historyRow(QStringLiteral("B"))});
    dialogs.saveNames.push_back(path(QStringLiteral("mine.csv")));
    ASSERT_TRUE(w.SaveAs1Click());
    ASSERT_TRUE(w.isSaved());
    w.mem.edit(0).Checked = false;
    w.mem.post();
    w.mem.edit(1).DeviceNum = QStringLiteral("S00042");
    w.mem.setCurrentRow(0);
    EXPECT_FALSE(w.mem.isEditing());
    EXPECT_TRUE(w.isSaved());
    measure({historyRow(QStringLiteral("C"))});
    EXPECT_FALSE(w.isSaved());
}

// A name that was free when the operator chose it is never replaced: another program that takes it
// during the save keeps its file, and the operator is asked again. A name that existed is replaced.
TEST_F(HistorySaveTest, SaveAsToANameTakenMeanwhileAsksAgain)
{
    TfrmReport &w = create();
    measure({historyRow(QStringLiteral("A"))});
    const QString chosen = path(QStringLiteral("mine.csv"));
    const QString other = path(QStringLiteral("other.csv"));
    w.setBeforeFileWrite([&](const QString &file) {
        if (file == chosen && !QFile::exists(chosen))
            WriteFileAtomically(chosen, QByteArray("another copy's rows"));
    });
    dialogs.saveNames = {chosen, other};
    EXPECT_TRUE(w.SaveAs1Click());
    EXPECT_EQ(test::readFileBytes(chosen), "another copy's rows");
    ASSERT_EQ(dialogs.saveCalls.size(), 2);
    EXPECT_EQ(dialogs.saveCalls[1].path, chosen); // proposed again, so the dialog asks to replace it
    EXPECT_EQ(names(other), QStringList{"A"});
    EXPECT_EQ(w.Status->text(), other + QStringLiteral(" (successfully saved)"));
    EXPECT_TRUE(w.isSaved());

    // Chosen while it existed: the operator confirmed the replacement.
    dialogs.saveNames = {chosen};
    EXPECT_TRUE(w.SaveAs1Click());
    EXPECT_EQ(names(chosen), QStringList{"A"});
    EXPECT_EQ(dialogs.saveCalls.size(), 3);
}

// Two copies Save As the same new name at the same moment, the other copy a process of its own that runs
// the program's Save As of its rows: whichever commits first keeps the name, and the other replaces
// nothing. This window, second, is asked again; first, it keeps the name and the other's save fails.
class SaveAsRaceTest : public HistorySaveTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SaveAsRaceTest, TheCopyThatCommitsSecondReplacesNothing)
{
    const bool otherFirst = GetParam();
    TfrmReport &w = create();
    measure({historyRow(QStringLiteral("A"))});
    const QString chosen = path(QStringLiteral("mine.csv"));
    const QString other = path(QStringLiteral("other.csv"));
    SaveInOtherProcess otherCopy(chosen, [&](const std::function<void()> &halfWay) {
        const QList<HistoryRecord> rows = {historyRow(QStringLiteral("B1")),
                                           historyRow(QStringLiteral("B2"))};
        const HistoryCsvProgress progress = [&](qint64 done, qint64) {
            if (done > 0)
                halfWay();
        };
        return SaveHistoryCsvParts(chosen, rows, QLatin1Char(','), AnsiCodePage::Windows1252, {}, progress,
                                   false)
                       .isEmpty()
                   ? 3
                   : 0;
    });
    ASSERT_TRUE(otherCopy.started());
    int otherCode = -1;
    if (otherFirst) {
        // Both have confirmed the free name; the other commits while this window's write waits to begin.
        w.setBeforeFileWrite([&](const QString &file) {
            if (file == chosen && otherCode == -1)
                otherCode = otherCopy.finishWithCode();
        });
    }
    dialogs.saveNames = {chosen, other};
    EXPECT_TRUE(w.SaveAs1Click());
    if (!otherFirst)
        otherCode = otherCopy.finishWithCode();

    if (otherFirst) {
        EXPECT_EQ(otherCode, 0);
        EXPECT_EQ(names(chosen), (QStringList{"B1", "B2"}));
        ASSERT_EQ(dialogs.saveCalls.size(), 2); // asked again
        EXPECT_EQ(names(other), QStringList{"A"});
        EXPECT_EQ(w.Status->text(), other + QStringLiteral(" (successfully saved)"));
    } else {
        EXPECT_EQ(otherCode, 3); // the other copy's save found the name taken
        EXPECT_EQ(names(chosen), QStringList{"A"});
        EXPECT_EQ(dialogs.saveCalls.size(), 1);
        EXPECT_EQ(w.Status->text(), chosen + QStringLiteral(" (successfully saved)"));
    }
    EXPECT_TRUE(w.isSaved());
    // Nothing of either save is left behind (a temporary) but the files named.
    QStringList expected = {QStringLiteral("mine.csv")};
    if (otherFirst)
        expected << QStringLiteral("other.csv");
    QStringList left;
    for (const QString &f : QDir(historyDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (f.contains(QStringLiteral(".csv")) && !f.endsWith(QStringLiteral(".lock")))
            left << f;
    EXPECT_EQ(left, expected);
}

INSTANTIATE_TEST_SUITE_P(Order, SaveAsRaceTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "OtherCopyFirst" : "ThisWindowFirst");
                         });

// The dated file of New, Open and the close shows its progress as a save does, with the window serving
// its events meanwhile.
struct DatedCase {
    const char *name;
    std::function<void(TfrmReport &)> run;
};

std::ostream &operator<<(std::ostream &os, const DatedCase &c)
{
    return os << c.name;
}

class DatedFileProgressTest : public HistorySaveTest, public ::testing::WithParamInterface<DatedCase>
{
};

TEST_P(DatedFileProgressTest, IsShownWhileTheEventLoopRuns)
{
    TfrmReport &w = create();
    w.AutoSaveOn = true;
    measure({historyRow(QStringLiteral("A"))});
    bool shown = false;
    held.arm([&] { shown = HeldWrite::progressShown(); });
    GetParam().run(w);
    EXPECT_TRUE(held.ranDuringWrite());
    EXPECT_TRUE(shown);
    EXPECT_TRUE(held.path().startsWith(historyDir() + QLatin1Char('/'))) << held.path().toStdString();
    EXPECT_FALSE(HeldWrite::progressShown());
    const QMap<QString, QStringList> kept = keptFiles();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first(), QStringList{"A"});
}

const DatedCase datedCases[] = {
    {"New", [](TfrmReport &w) { w.New1->trigger(); }},
    {"Open", [](TfrmReport &w) { w.Reconnect1->trigger(); }},
    {"Close", [](TfrmReport &w) { w.WriteDatedFile(); }},
};

INSTANTIATE_TEST_SUITE_P(Actions, DatedFileProgressTest, ::testing::ValuesIn(datedCases),
                         [](const ::testing::TestParamInfo<DatedCase> &info) {
                             return std::string(info.param.name);
                         });

// The stamp of Save and Save As: the report date and comment on every row, and the connected instrument's
// ID; with none connected each row keeps the ID of the instrument that measured it.
TEST_F(HistorySaveTest, SaveWithoutAnInstrumentKeepsEachRowsDeviceId)
{
    TfrmReport &w = create();
    HistoryRecord a = historyRow(QStringLiteral("A"));
    a.DeviceID = QStringLiteral("KR7702-111 s/n A1B2");
    HistoryRecord b = historyRow(QStringLiteral("B"));
    b.DeviceID = QStringLiteral("KR7750-111 s/n VS000042");
    w.appendRow(a);
    w.appendRow(b);
    w.edComments->setText(QStringLiteral("batch 4"));
    const auto deviceIds = [](const QString &file) {
        QStringList ids;
        for (const HistoryRecord &r : LoadHistoryCsv(file, QLatin1Char(','), AnsiCodePage::Windows1252)) {
            EXPECT_EQ(r.Comments, QStringLiteral("batch 4"));
            ids << r.DeviceID;
        }
        return ids;
    };

    deviceIdLabel.clear(); // disconnected
    w.Save2->trigger();
    EXPECT_EQ(deviceIds(autoSaveFile()), (QStringList{a.DeviceID, b.DeviceID}));
    dialogs.saveNames.push_back(path(QStringLiteral("mine.csv")));
    w.SaveAs1->trigger();
    EXPECT_EQ(deviceIds(path(QStringLiteral("mine.csv"))), (QStringList{a.DeviceID, b.DeviceID}));

    deviceIdLabel = QStringLiteral("KR7702-5");
    w.Save2->trigger();
    EXPECT_EQ(deviceIds(autoSaveFile()), (QStringList{"KR7702-5", "KR7702-5"}));
}

} // namespace
} // namespace varnis::test
