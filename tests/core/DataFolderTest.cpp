// Data folder: install.log beside the program, the derived paths, the History folder, the port argument.
#include "CoreTestSupport.h"

#include "core/DataFolder.h"

#include <QDir>
#include <QFileInfo>

namespace varnis::test
{
namespace
{

class DataFolderTest : public TempFolderTest
{
protected:
    QString program() const { return path(QStringLiteral("bin/Varnis2")); }
    QString programFolder() const { return path(QStringLiteral("bin")); }

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(programFolder())); }
};

TEST_F(DataFolderTest, WithoutInstallLogEverythingLivesBesideTheProgram)
{
    const DataFolder folder = OpenDataFolder(program());
    EXPECT_EQ(folder.AppDataPath, programFolder());
    EXPECT_EQ(folder.IniPath, programFolder() + "/Varnis2.INI");
    EXPECT_EQ(folder.HistoryDir, programFolder() + "/History");
    EXPECT_TRUE(QFileInfo(folder.HistoryDir).isDir());
}

TEST_F(DataFolderTest, InstallLogNamesTheDataFolder)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("data"))));
    writeBytes(programFolder() + "/install.log",
               "[Install]\r\nappdatapath=" + path("data").toUtf8() + "\r\n");
    const DataFolder folder = OpenDataFolder(program());
    EXPECT_EQ(folder.AppDataPath, path("data"));
    EXPECT_EQ(folder.IniPath, path("data/Varnis2.INI"));
    EXPECT_TRUE(QFileInfo(path("data/History")).isDir());
    EXPECT_FALSE(QFileInfo(programFolder() + "/History").exists());
    EXPECT_EQ(CoolerBaseFilePath(folder.AppDataPath, QStringLiteral("nvxltd.tec")),
              path("data/base/nvxltd.tec"));
}

TEST_F(DataFolderTest, ExistingHistoryFolderIsKept)
{
    ASSERT_TRUE(QDir().mkpath(programFolder() + "/History"));
    writeBytes(programFolder() + "/History/autosave.csv", "x");
    OpenDataFolder(program());
    EXPECT_EQ(readBytes(programFolder() + "/History/autosave.csv"), "x");
}

TEST_F(DataFolderTest, MissingDataFolderCreatesNothingAndReportsNothing)
{
    writeBytes(programFolder() + "/install.log",
               "[install]\r\nAppDataPath=" + path("absent").toUtf8() + "\r\n");
    const DataFolder folder = OpenDataFolder(program());
    EXPECT_EQ(folder.AppDataPath, path("absent"));
    EXPECT_FALSE(QFileInfo(path("absent")).exists());
}

TEST_F(DataFolderTest, EmptyAppDataPathMeansTheProgramFolder)
{
    writeBytes(programFolder() + "/install.log", "[install]\r\nAppDataPath=\r\n");
    EXPECT_EQ(ReadAppDataPath(program()), programFolder());
}

TEST_F(DataFolderTest, TheValueIsUsedAsWritten)
{
    writeBytes(programFolder() + "/install.log",
               "[install]\r\nAppDataPath=" + path("data/").toUtf8() + "\r\n");
    EXPECT_EQ(IniPathFor(ReadAppDataPath(program()), program()), path("data//Varnis2.INI"));
}

TEST(IniPathTest, TheExtensionIsReplacedByINI)
{
    EXPECT_EQ(IniPathFor(QStringLiteral("/d"), QStringLiteral("/p/VarnisRM")), "/d/VarnisRM.INI");
    EXPECT_EQ(IniPathFor(QStringLiteral("/d"), QStringLiteral("/p/Varnis2.exe")), "/d/Varnis2.INI");
    EXPECT_EQ(IniPathFor(QStringLiteral("/d"), QStringLiteral("/p.x/a.b.c")), "/d/a.b.INI");
}

TEST(CmdLinePortTest, FirstArgumentAsADecimalInteger)
{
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
