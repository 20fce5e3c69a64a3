// Loads and saves of the history window that last: their progress on the screen with the file's name,
// the windows serving events meanwhile, measurements that end during them, and histories too large for a
// file.
#include "HistoryWindowFixture.h"

#include "history/data/HistoryCsv.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>
#include <QTimer>
#include <functional>

namespace varnis::test
{
namespace
{

QList<HistoryRecord> manyRows(int count, const QString &prefix = QStringLiteral("C"))
{
    QList<HistoryRecord> rows;
    for (int i = 0; i < count; ++i)
        rows.append(historyRow(prefix + QString::number(i), i % 3 != 0));
    return rows;
}

// The label of the progress dialog on the screen, empty while none shows.
QString progressOnScreen()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QProgressDialog *>(w); dialog && dialog->isVisible())
            return dialog->labelText();
    return {};
}

class HistoryFileWorkTest : public HistoryWindowTest
{
public:
    // Runs `probe` from the event loop at its first turn, which comes while the file work runs.
    void whileBusy(std::function<void()> probe)
    {
        QTimer::singleShot(0, qApp, [this, probe = std::move(probe)] {
            shownDuringWork = progressOnScreen();
            probe();
        });
    }
    QString path(const QString &name) const { return m_root.path() + QLatin1Char('/') + name; }

    using HistoryWindowTest::autoSaveFile;
    using HistoryWindowTest::create;
    using HistoryWindowTest::dialogs;
    using HistoryWindowTest::measure;
    using HistoryWindowTest::window;
    QString shownDuringWork;
};

struct ProgressCase {
    const char *name;
    const char *verb;
    // Does the work; returns the file it is about.
    std::function<QString(HistoryFileWorkTest &)> run;
};

std::ostream &operator<<(std::ostream &os, const ProgressCase &c)
{
    return os << c.name;
}

class HistoryProgressTest : public HistoryFileWorkTest, public ::testing::WithParamInterface<ProgressCase>
{
};

// With the delay lowered to nothing, every load and save shows its progress, naming the file; the event
// loop runs meanwhile (the probe's timer fires while the dialog shows), and the dialog is gone afterwards.
TEST_P(HistoryProgressTest, IsShownWithTheFileNameWhileTheEventLoopRuns)
{
    progressDelayMs = 0;
    const QString file = GetParam().run(*this);
    EXPECT_EQ(shownDuringWork, QString::fromLatin1(GetParam().verb) + QLatin1Char(' ') + file);
    EXPECT_TRUE(progressOnScreen().isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.value(0).text.toStdString();
    EXPECT_EQ(window().mem.rowCount(), 300);
}

const ProgressCase progressCases[] = {
    {"StartUpLoad", "Loading",
     [](HistoryFileWorkTest &p) {
         SaveHistoryCsv(p.autoSaveFile(), manyRows(300), QLatin1Char(','), AnsiCodePage::Windows1252);
         p.whileBusy([] {});
         p.create();
         return p.autoSaveFile();
     }},
    {"Open", "Loading",
     [](HistoryFileWorkTest &p) {
         const QString file = p.path(QStringLiteral("in.csv"));
         SaveHistoryCsv(file, manyRows(300), QLatin1Char(','), AnsiCodePage::Windows1252);
         p.create();
         p.dialogs.openNames.push_back(file);
         p.whileBusy([] {});
         p.window().Reconnect1->trigger();
         return file;
     }},
    {"Save", "Saving",
     [](HistoryFileWorkTest &p) {
         p.create();
         p.measure(manyRows(300));
         p.whileBusy([] {});
         p.window().Save2->trigger();
         return p.autoSaveFile();
     }},
    {"SaveAs", "Saving",
     [](HistoryFileWorkTest &p) {
         const QString file = p.path(QStringLiteral("mine.csv"));
         p.create();
         p.measure(manyRows(300));
         p.dialogs.saveNames.push_back(file);
         p.whileBusy([] {});
         p.window().SaveAs1->trigger();
         return file;
     }},
};

INSTANTIATE_TEST_SUITE_P(Work, HistoryProgressTest, ::testing::ValuesIn(progressCases),
                         [](const ::testing::TestParamInfo<ProgressCase> &info) {
                             return std::string(info.param.name);
                         });

// A measurement that ends during a save is kept in the table, and the save it asks for with Auto Save on
// runs once the first has ended, so that the file holds it too.
TEST_F(HistoryFileWorkTest, AMeasurementEndingDuringASaveIsSavedAfterIt)
{
    progressDelayMs = 0;
    TfrmReport &w = create();
    measure(manyRows(200));
    w.AutoSaveOn = true;
    whileBusy([&] { measure({historyRow(QStringLiteral("LATE"))}); });
    w.Save2->trigger();
    EXPECT_FALSE(shownDuringWork.isEmpty());
    EXPECT_EQ(w.mem.rowCount(), 201);
    const auto saved = [&] {
        return LoadHistoryCsv(autoSaveFile(), QLatin1Char(','), AnsiCodePage::Windows1252);
    };
    EXPECT_EQ(saved().size(), 200); // the save that ran holds the rows of its start
    QApplication::processEvents();  // the save asked for meanwhile
    ASSERT_EQ(saved().size(), 201);
    EXPECT_EQ(saved().back().Name, QStringLiteral("LATE"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.value(0).text.toStdString();
}

// A measurement that ends while a file is being opened follows the file's rows; none is lost.
TEST_F(HistoryFileWorkTest, AMeasurementEndingDuringAnOpenFollowsTheOpenedRows)
{
    progressDelayMs = 0;
    const QString file = m_root.path() + QStringLiteral("/in.csv");
    SaveHistoryCsv(file, manyRows(200, QStringLiteral("F")), QLatin1Char(','), AnsiCodePage::Windows1252);
    TfrmReport &w = create();
    measure({historyRow(QStringLiteral("A"))});
    w.setSaved(true);
    dialogs.openNames.push_back(file);
    whileBusy([&] { measure({historyRow(QStringLiteral("LATE"))}); });
    w.Reconnect1->trigger();
    EXPECT_FALSE(shownDuringWork.isEmpty());
    ASSERT_EQ(w.mem.rowCount(), 201);
    EXPECT_EQ(w.mem.rows()[0].Name, QStringLiteral("F0"));
    EXPECT_EQ(w.mem.rows()[200].Name, QStringLiteral("LATE"));
    EXPECT_FALSE(w.isSaved());
    EXPECT_EQ(w.footerText(), QStringLiteral("selected rows 134 of 201"));
}

// A save that would make a file larger than the loader takes is refused: the message says what to do, the
// file saved last stays, and the rows, the status and Saved stay as they were. Nearing the limit is told
// once, before.
TEST_F(HistoryFileWorkTest, ASaveThatWouldPassTheSizeLimitIsRefusedWithWhatToDo)
{
    const QList<HistoryRecord> rows = manyRows(3);
    QList<HistoryRecord> stamped = rows;
    for (HistoryRecord &r : stamped) {
        r.DT = QDate::currentDate();
        r.DeviceID = deviceIdLabel;
    }
    const qint64 size = WriteHistoryCsv(stamped, QLatin1Char(','), AnsiCodePage::Windows1252).size();
    fileLimits = {size, 100};
    TfrmReport &w = create();
    measure(rows);
    w.Save2->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1); // near the limit: at it
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Warning."));
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("Start a new history soon")))
        << dialogs.shown[0].text.toStdString();
    const QByteArray saved = test::readFileBytes(autoSaveFile());
    ASSERT_EQ(saved.size(), size);
    const QString status = w.Status->text();

    deviceIdLabel += QLatin1Char('2'); // a longer device ID stamped on every row
    w.mem.setCurrentRow(1);
    w.Save2->trigger();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].caption, QStringLiteral("Error."));
    const QString text = dialogs.shown[1].text;
    EXPECT_TRUE(text.contains(QStringLiteral("Cannot save ") + autoSaveFile())) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Start a new history: keep these rows with \"Save As...\"")))
        << text.toStdString();
    EXPECT_EQ(test::readFileBytes(autoSaveFile()), saved);
    EXPECT_EQ(historyFiles(), QStringList{QStringLiteral("autosave.csv")});
    EXPECT_EQ(w.mem.rowCount(), 3);
    EXPECT_EQ(w.mem.currentRow(), 1);
    EXPECT_EQ(w.Status->text(), status);
    EXPECT_FALSE(w.isSaved());

    // "Save As..." keeps every row, in parts that each load again, and the history counts as saved.
    const QString chosen = m_root.path() + QStringLiteral("/mine.csv");
    const QString part2 = m_root.path() + QStringLiteral("/mine part 2.csv");
    dialogs.saveNames.push_back(chosen);
    w.SaveAs1->trigger();
    ASSERT_EQ(dialogs.shown.size(), 3);
    EXPECT_EQ(dialogs.shown[2].caption, QStringLiteral("Information."));
    EXPECT_TRUE(dialogs.shown[2].text.contains(chosen + QLatin1Char('\n') + part2))
        << dialogs.shown[2].text.toStdString();
    EXPECT_TRUE(w.isSaved());
    EXPECT_EQ(w.Status->text(),
              chosen + QStringLiteral(", ") + part2 + QStringLiteral(" (successfully saved)"));
    const QList<HistoryRecord> first =
        LoadHistoryCsv(chosen, QLatin1Char(','), AnsiCodePage::Windows1252, fileLimits);
    const QList<HistoryRecord> second =
        LoadHistoryCsv(part2, QLatin1Char(','), AnsiCodePage::Windows1252, fileLimits);
    ASSERT_EQ(first.size() + second.size(), 3);
    EXPECT_EQ(second.back().Name, QStringLiteral("C2"));
}

// An autosave.csv near the limit, reloaded at start, is told about at once, before a save can pass it.
TEST_F(HistoryFileWorkTest, AHistoryNearTheLimitIsToldAboutWhenItIsLoaded)
{
    QList<HistoryRecord> rows = manyRows(10);
    for (HistoryRecord &r : rows)
        r.DeviceID = deviceIdLabel; // as a save stamps them again
    SaveHistoryCsv(autoSaveFile(), rows, QLatin1Char(','), AnsiCodePage::Windows1252);
    const qint64 size = QFileInfo(autoSaveFile()).size();
    fileLimits = {size * 10 / 9, 1000};
    create();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Warning."));
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(autoSaveFile() + QStringLiteral(" holds 10 rows")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(window().mem.rowCount(), 10);

    // Once in a run: the saves that follow say nothing more.
    window().Save2->trigger();
    EXPECT_EQ(dialogs.shown.size(), 1);

    // Further from the limit nothing is said.
    fileLimits = {size * 2, 1000};
    create();
    EXPECT_EQ(dialogs.shown.size(), 1);
}

} // namespace
} // namespace varnis::test
