// Data folder: the user's own or the one install.log names, the derived paths, the folders made and
// checked, the port argument.
#include "CoreTestSupport.h"

#include "core/DataFolder.h"
#include "support/PermissionsEnforced.h"
#include "support/PrivateHome.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <ostream>

namespace varnis::test
{
namespace
{

// A program folder in a temporary folder, and a home folder of the test's own there.
class DataFolderTest : public TempFolderTest
{
protected:
    // The program's file name, without extension, gives the INI name (Varnis2.INI), and its folder
    // is where install.log is looked for.
    QString program() const { return path(QStringLiteral("bin/Varnis2")); }
    QString programFolder() const { return path(QStringLiteral("bin")); }
    QString home() const { return path(QStringLiteral("home")); }
    // Each call replaces the whole log, so a loop can try one AppDataPath per pass; the value
    // bytes go in unchanged after an "[install]" header, with CR LF line ends.
    void writeInstallLog(const QByteArray &appDataPath) const
    {
        writeBytes(programFolder() + "/install.log", "[install]\r\nAppDataPath=" + appDataPath + "\r\n");
    }

    // The program folder must exist before install.log can be written into it, and so that the
    // tests can list it and find it empty.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(programFolder())); }

    // Every expectation below takes home() as the user's home folder, so the home paths all lie
    // inside this test's temporary folder.
    PrivateHome m_home{home()};
};

TEST_F(DataFolderTest, WithoutInstallLogTheDataLiveInTheUsersDocuments)
{
    // Without an install.log the data folder is Documents/Varnis under the home folder, and it is
    // made there together with its History folder.
    const DataFolder folder = OpenDataFolder(program());
    EXPECT_EQ(folder.AppDataPath, home() + "/Documents/Varnis");
    EXPECT_EQ(folder.IniPath, home() + "/Documents/Varnis/Varnis2.INI");
    EXPECT_EQ(folder.HistoryDir, home() + "/Documents/Varnis/History");
    EXPECT_TRUE(QFileInfo(folder.HistoryDir).isDir()); // made with the folders above it
    EXPECT_TRUE(folder.Problem.isEmpty()) << folder.Problem.toStdString();
    EXPECT_TRUE(folder.HistoryUsable);
    EXPECT_TRUE(folder.InstallLog.isEmpty());
    // Opening the data folder puts nothing beside the program, not even a file left behind by the
    // write check.
    EXPECT_EQ(QDir(programFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // The other program shares it.
    EXPECT_EQ(OpenDataFolder(path(QStringLiteral("bin/VarnisRM"))).IniPath,
              home() + "/Documents/Varnis/VarnisRM.INI");
}

TEST_F(DataFolderTest, TheDocumentsFolderIsTheOneUserDirsNames)
{
    // Each entry pairs a user-dirs.dirs line with the Documents folder it should give. "$HOME" is
    // replaced and an absolute path is used as it stands. An empty or relative value falls back to
    // Documents under the home folder.
    const struct {
        QByteArray entry;
        QString documents;
    } cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", home() + "/Dokumente"},
        {"XDG_DOCUMENTS_DIR=\"" + path("shared docs").toUtf8() + "\"", path("shared docs")},
        {"XDG_DOCUMENTS_DIR=\"\"", home() + "/Documents"},         // no folder named
        {"XDG_DOCUMENTS_DIR=\"relative\"", home() + "/Documents"}, // names no folder either
    };
    ASSERT_TRUE(QDir().mkpath(home() + "/.config"));
    for (const auto &c : cases) {
        // The file is rewritten on each pass, so only one XDG_DOCUMENTS_DIR line is in effect at a
        // time, and the comment line ahead of it is passed over.
        writeBytes(home() + "/.config/user-dirs.dirs", "# from xdg-user-dirs-update\n" + c.entry + "\n");
        EXPECT_EQ(ReadAppDataPath(program()), c.documents + "/Varnis") << c.entry.toStdString();
    }
}

TEST_F(DataFolderTest, InstallLogNamesTheDataFolder)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("data"))));
    // Header and key are written in another case than the other tests use, so the lookup of
    // install.log ignores case.
    writeBytes(programFolder() + "/install.log",
               "[Install]\r\nappdatapath=" + path("data").toUtf8() + "\r\n");
    const DataFolder folder = OpenDataFolder(program());
    EXPECT_EQ(folder.AppDataPath, path("data"));
    EXPECT_EQ(folder.IniPath, path("data/Varnis2.INI"));
    EXPECT_TRUE(QFileInfo(path("data/History")).isDir());
    // When install.log names the folder, History is made only there: neither beside the program
    // nor in Documents.
    EXPECT_FALSE(QFileInfo(programFolder() + "/History").exists());
    EXPECT_FALSE(QFileInfo(home() + "/Documents").exists());
    // InstallLog is set only when the log actually supplied the folder. The empty-value test below
    // leaves it empty.
    EXPECT_EQ(folder.InstallLog, programFolder() + "/install.log");
    // Cooler base files live in a "base" subfolder of the data folder.
    EXPECT_EQ(CoolerBaseFilePath(folder.AppDataPath, QStringLiteral("nvxltd.tec")),
              path("data/base/nvxltd.tec"));
}

TEST_F(DataFolderTest, TheHomeFolderAtTheStartOfAppDataPath)
{
    // Only a leading "~" or "$HOME"/"${HOME}", alone or followed by "/", is replaced with the home
    // folder; "~operator", "$HOMEDIR" and a "~" inside the path stay literal.
    const struct {
        QByteArray written;
        QString used;
    } cases[] = {
        {"~/Varnis", home() + "/Varnis"},
        {"~", home()},
        {"$HOME/lab/Varnis", home() + "/lab/Varnis"},
        {"${HOME}/Varnis", home() + "/Varnis"},
        {"$HOME", home()},
        // Anything else is taken as written.
        {"~operator/Varnis", "~operator/Varnis"},
        {"$HOMEDIR/Varnis", "$HOMEDIR/Varnis"},
        {"/srv/~/Varnis", "/srv/~/Varnis"},
    };
    for (const auto &c : cases) {
        writeInstallLog(c.written);
        EXPECT_EQ(ReadAppDataPath(program()), c.used) << c.written.toStdString();
    }
}

TEST_F(DataFolderTest, AFolderNamedWithTheHomeFolderIsMadeForEachUser)
{
    writeInstallLog("~/Varnis");
    const DataFolder folder = OpenDataFolder(program());
    EXPECT_EQ(folder.AppDataPath, home() + "/Varnis");
    EXPECT_TRUE(QFileInfo(home() + "/Varnis/History").isDir());
    EXPECT_TRUE(folder.Problem.isEmpty()) << folder.Problem.toStdString();
}

TEST_F(DataFolderTest, ExistingHistoryFolderIsKept)
{
    writeInstallLog(path("data").toUtf8());
    // The History folder and a file in it exist before the open, so the open must keep both.
    ASSERT_TRUE(QDir().mkpath(path("data/History")));
    writeBytes(path("data/History/autosave.csv"), "x");
    EXPECT_TRUE(OpenDataFolder(program()).Problem.isEmpty());
    EXPECT_EQ(readBytes(path("data/History/autosave.csv")), "x");
    // Hidden files are listed too, so a dot-named file left behind by the write check would also
    // make this fail.
    EXPECT_EQ(QDir(path("data/History")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("autosave.csv")}); // the write test leaves nothing behind
}

TEST_F(DataFolderTest, EmptyAppDataPathMeansTheUsersDocuments)
{
    // An empty value counts as no value: the Documents folder is used, and InstallLog stays empty
    // so that no message points at the log.
    writeBytes(programFolder() + "/install.log", "[install]\r\nAppDataPath=\r\n");
    const DataFolder folder = OpenDataFolder(program());
    EXPECT_EQ(folder.AppDataPath, home() + "/Documents/Varnis");
    EXPECT_TRUE(folder.InstallLog.isEmpty());
}

TEST_F(DataFolderTest, TheValueIsUsedAsWritten)
{
    writeBytes(programFolder() + "/install.log",
               "[install]\r\nAppDataPath=" + path("data/").toUtf8() + "\r\n");
    // The trailing "/" of the value is kept, and IniPathFor joins with another "/" without
    // normalising, giving "data//Varnis2.INI".
    EXPECT_EQ(IniPathFor(ReadAppDataPath(program()), program()), path("data//Varnis2.INI"));
}

// A data folder that cannot be used: what failed, the folder and the system's reason, and whether the
// History folder can be used all the same.
struct UnusableCase {
    // Each of the setup fields below is an empty C string when its step is skipped.
    const char *name;
    const char *dataFolder; // below the test's folder
    const char *blocker;    // a plain file made there first, in the way of a folder
    const char *made;       // a folder made first
    const char *readOnly;   // a folder made read-only then
    // For example "The data folder %1 cannot be made: |ro/data": the part before "|" is the
    // message with %1 for the folder, and the part after it names that folder below the test's
    // folder.
    const char *sentence;   // %1: the folder after the "|", which failed
    // The errno value whose strerror text, followed by ".", ends the expected message.
    int error;
    bool historyUsable;
};

// Lets gtest print a parameter by its name rather than as raw bytes.
std::ostream &operator<<(std::ostream &os, const UnusableCase &c)
{
    return os << c.name;
}

class DataFolderUnusable : public DataFolderTest, public ::testing::WithParamInterface<UnusableCase>
{
};

TEST_P(DataFolderUnusable, ToldWithTheFolderAndTheReason)
{
    const UnusableCase &c = GetParam();
    // Only a non-empty string sets up its step, so each case names just the obstacles it needs.
    if (*c.blocker) {
        // The blocker's parent folder is made first, so that "data/History" can become a file
        // inside an existing "data".
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(QLatin1String(c.blocker))).path()));
        writeBytes(path(QLatin1String(c.blocker)), "in the way");
    }
    if (*c.made)
        ASSERT_TRUE(QDir().mkpath(path(QLatin1String(c.made))));
    if (*c.readOnly) {
        ASSERT_TRUE(QDir().mkpath(path(QLatin1String(c.readOnly))));
        // Owner read and execute only: entries can still be looked up, but nothing can be made in
        // the folder.
        ASSERT_TRUE(
            QFile::setPermissions(path(QLatin1String(c.readOnly)), QFile::ReadOwner | QFile::ExeOwner));
    }
    writeInstallLog(path(QLatin1String(c.dataFolder)).toUtf8());
    DataFolder folder;
    {
        PermissionsEnforced asUser;
        // OpenDataFolder is the only call made inside the scope of asUser.
        folder = OpenDataFolder(program());
    }
    // Write access is given back before the expectations, so the temporary folder and its contents
    // can be removed afterwards.
    if (*c.readOnly)
        QFile::setPermissions(path(QLatin1String(c.readOnly)),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString failed = path(QString::fromLatin1(c.sentence).section(QLatin1Char('|'), 1));
    // For "InAReadOnlyFolder", failed is path("ro/data") and expected becomes "The data folder
    // <tmp>/ro/data cannot be made: " followed by strerror(EACCES) and ".".
    const QString expected = QString::fromLatin1(c.sentence).section(QLatin1Char('|'), 0, 0).arg(failed) +
                             QString::fromLocal8Bit(std::strerror(c.error)) + QLatin1Char('.');
    EXPECT_EQ(folder.Problem, expected);
    EXPECT_EQ(folder.HistoryUsable, c.historyUsable);
    // A failure leaves AppDataPath as install.log gave it rather than falling back to Documents.
    EXPECT_EQ(folder.AppDataPath, path(QLatin1String(c.dataFolder))); // the paths stay as they are
    // The message adds a line naming install.log, because the log chose the folder, then a blank
    // line and the caller's text.
    EXPECT_EQ(DataFolderMessage(folder, QStringLiteral("What follows.")),
              expected + "\nThe folder is set by AppDataPath in " + programFolder() +
                  "/install.log.\n\nWhat follows.");
}

// In "ReadOnlyWithAHistoryFolderThatCanBeUsed", ro/History is made before ro loses write access.
// The data folder is then unwritable, but History stays writable, so HistoryUsable is true.
// "BelowAFile" gives ENOTDIR because "file" is a plain file.
INSTANTIATE_TEST_SUITE_P(
    Folders, DataFolderUnusable,
    ::testing::Values(UnusableCase{"BelowAFile", "file/data", "file", "", "",
                                   "The data folder %1 cannot be made: |file/data", ENOTDIR, false},
                      UnusableCase{"InAReadOnlyFolder", "ro/data", "", "", "ro",
                                   "The data folder %1 cannot be made: |ro/data", EACCES, false},
                      UnusableCase{"ReadOnly", "ro", "", "", "ro",
                                   "The data folder %1 cannot be written: |ro", EACCES, false},
                      UnusableCase{"ReadOnlyWithAHistoryFolderThatCanBeUsed", "ro", "", "ro/History", "ro",
                                   "The data folder %1 cannot be written: |ro", EACCES, true},
                      UnusableCase{"HistoryIsAFile", "data", "data/History", "", "",
                                   "The History folder %1 cannot be made: |data/History", ENOTDIR, false},
                      UnusableCase{"HistoryReadOnly", "data", "", "", "data/History",
                                   "The History folder %1 cannot be written: |data/History", EACCES, false}),
    [](const ::testing::TestParamInfo<UnusableCase> &info) { return std::string(info.param.name); });

TEST(IniPathTest, TheExtensionIsReplacedByINI)
{
    // Only the last extension of the file name is replaced, and ".INI" is appended when there is
    // none; the dot in the folder name "/p.x" is ignored.
    EXPECT_EQ(IniPathFor(QStringLiteral("/d"), QStringLiteral("/p/VarnisRM")), "/d/VarnisRM.INI");
    EXPECT_EQ(IniPathFor(QStringLiteral("/d"), QStringLiteral("/p/Varnis2.exe")), "/d/Varnis2.INI");
    EXPECT_EQ(IniPathFor(QStringLiteral("/d"), QStringLiteral("/p.x/a.b.c")), "/d/a.b.INI");
}

TEST(CmdLinePortTest, FirstArgumentAsADecimalInteger)
{
    // Only args[1] counts, and only when all of it is a decimal integer that fits an int. A
    // missing or empty argument, letters, a hex prefix or overflow (99999999999) give -1, and
    // later arguments are ignored.
    const struct {
        QStringList args;
        int port;
    } cases[] = {
        {{}, -1},
        {{"Varnis2"}, -1},
        {{"Varnis2", "7"}, 7},
        {{"Varnis2", "0"}, 0},
        {{"Varnis2", "12", "3"}, 12},
        {{"Varnis2", "COM7"}, -1},
        {{"Varnis2", "7x"}, -1},
        {{"Varnis2", "0x7"}, -1},
        {{"Varnis2", ""}, -1},
        {{"Varnis2", "99999999999"}, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseCmdLinePort(c.args), c.port) << c.args.join(' ').toStdString();
}

} // namespace
} // namespace varnis::test
