// Start-up of either program where both do the same: the data folder without install.log (the user's own,
// shared by both programs), and the sweep of dead temporaries that saves cut short left in the data and
// History folders. One table over both programs.
#include "ProgramWindow.h"

#include "support/Files.h"
#include "support/SaveInOtherProcess.h"

#include <QDir>
#include <QFileInfo>
#include <vector>

namespace varnis::test
{
namespace
{

// The files of a folder, hidden ones too, in the order of QStringList::sort.
QStringList sortedEntries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

struct StartupCase {
    const WindowProgram *program;
    const char *name;
};

using Startup = ProgramWindowTest<StartupCase>;

TEST_P(Startup, WithoutInstallLogTheUsersDocumentsHoldTheData)
{
    ProgramWindow &w = window();
    QFile::remove(w.programFolder() + QStringLiteral("/install.log"));
    const QString folder = w.root().userDataFolder(); // <home>/Documents/Varnis of the test's own home
    const QString ini = QLatin1Char('/') + QLatin1String(program().name) + QStringLiteral(".INI");
    w.start();
    EXPECT_TRUE(w.shownMessages().isEmpty());
    EXPECT_EQ(w.appDataPath(), folder);
    EXPECT_EQ(w.iniPathInUse(), folder + ini);
    EXPECT_EQ(w.historyDir(), folder + QStringLiteral("/History"));
    EXPECT_TRUE(QDir(folder + QStringLiteral("/History")).exists());
    EXPECT_FALSE(QDir(w.programFolder() + QStringLiteral("/History")).exists());
    ASSERT_TRUE(w.close());
    EXPECT_TRUE(w.shownMessages().isEmpty());
    EXPECT_TRUE(QFile::exists(folder + ini));
}

INSTANTIATE_TEST_SUITE_P(Programs, Startup,
                         ::testing::Values(StartupCase{&Varnis2, nullptr}, StartupCase{&VarnisRM, nullptr}),
                         programCaseName<StartupCase>);

// Saves a kill cuts short, each program's own files of the user beside them, and what else the start leaves.
struct SweepCase {
    const WindowProgram *program;
    const char *name;
    QStringList killedSaves;  // targets below the data folder of the saves that a kill cuts short
    QStringList dataFiles;    // the user's own files in the data folder
    QStringList historyFiles; // and in History
    QStringList historyAdded; // what the program's start adds to History
};

using StartSweep = ProgramWindowTest<SweepCase>;

TEST_P(StartSweep, StartRemovesDeadTemporariesOfSavesButNoLiveOneNorAnyFileOfTheUser)
{
    const SweepCase &c = GetParam();
    ProgramWindow &w = window();
    const QString history = w.dataFolder() + QStringLiteral("/History");
    ASSERT_TRUE(QDir().mkpath(history));
    // Saves that a kill will cut short, and another program's saves in progress on the same folders. A save
    // sweeps its folder first, so all are under way before the kill makes the first ones leftovers.
    std::vector<std::unique_ptr<SaveInOtherProcess>> killed;
    QStringList dead;
    for (const QString &name : c.killedSaves) {
        const QString target = w.dataFolder() + QLatin1Char('/') + name;
        killed.push_back(std::make_unique<SaveInOtherProcess>(target, "half a save, and the other half"));
        ASSERT_TRUE(killed.back()->started());
        dead.append(QFileInfo(target).absolutePath() + QLatin1Char('/') + killed.back()->temporary());
    }
    SaveInOtherProcess liveIni(w.dataFolder() + QStringLiteral("/Varnis2.INI"), "[General]\r\n");
    SaveInOtherProcess liveAutoSave(history + QStringLiteral("/autosave.csv"), "CHECKED\r\n");
    ASSERT_TRUE(liveIni.started() && liveAutoSave.started());
    for (auto &save : killed)
        save->kill();
    for (const QString &file : dead)
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    for (const QString &name : c.dataFiles)
        writeFileBytes(w.dataFolder() + QLatin1Char('/') + name, "kept");
    for (const QString &name : c.historyFiles)
        writeFileBytes(history + QLatin1Char('/') + name, "kept");

    w.start();

    QStringList expectedData = c.dataFiles + QStringList{liveIni.temporary()};
    // The live saves' temporaries stay.
    QStringList expectedHistory = c.historyFiles + QStringList{liveAutoSave.temporary()} + c.historyAdded;
    expectedData.sort();
    expectedHistory.sort();
    EXPECT_EQ(sortedEntries(w.dataFolder()), expectedData);
    EXPECT_EQ(sortedEntries(history), expectedHistory);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StartSweep,
    ::testing::Values(
        // Saves of the settings file, autosave.csv and a dated history file. The user's own files, whatever
        // they look like; among them the temporaries' names of earlier versions, which carry nothing that
        // tells them from a user's file. Varnis2 holds autosave.csv by its lock file beside it.
        SweepCase{&Varnis2,
                  nullptr,
                  {QStringLiteral("Varnis2.INI"), QStringLiteral("History/autosave.csv"),
                   QStringLiteral("History/12-12-2026 10-00-00.csv")},
                  {QStringLiteral("Varnis2.INI~31337.a1B2c3"), QStringLiteral("Varnis2.INI~backup"),
                   QStringLiteral("data~2024.backup"), QStringLiteral("thesis~1.draft1")},
                  {QStringLiteral("autosave.csv~Zx5Cv6"), QStringLiteral("autosave.csv~backup"),
                   QStringLiteral("notes.txt"), QStringLiteral("notes.txt~backup"),
                   QStringLiteral("report.pdf~draft1")},
                  {QStringLiteral(".autosave.csv.lock")}},
        // Saves of the settings file and a readings file; the user's own files, whatever they look like.
        SweepCase{&VarnisRM,
                  nullptr,
                  {QStringLiteral("VarnisRM.INI"), QStringLiteral("History/readings.txt")},
                  {QStringLiteral("VarnisRM.INI~Qw3Er4"), QStringLiteral("VarnisRM.INI~backup")},
                  {QStringLiteral("batch4.txt~backup"), QStringLiteral("readings.txt"),
                   QStringLiteral("readings.txt~31337.Zx5Cv6")},
                  {}}),
    programCaseName<SweepCase>);

} // namespace
} // namespace varnis::test
