// --help of the built programs ends with where a start would keep the data: the data folder, the
// install.log that names it, and the settings file, without making anything and without a display.
#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace varnis::test
{
namespace
{

constexpr int ProcessLimitMs = 60000; // the programs are sanitizer builds on a shared machine

struct HelpCase {
    const char *name;
    const char *program;
    const char *beside; // AppDataPath of an install.log beside the program; nullptr for none
    const char *etc;    // AppDataPath of <root>/etc/varnis/install.log; nullptr for none
    const char *tail;   // the end of the output; @ stands for the test's folder
};

class HelpDataFolder : public ::testing::TestWithParam<HelpCase>
{
};

TEST_P(HelpDataFolder, EndsWithTheDataFolderAndTheSettingsFile)
{
    const HelpCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    const auto expand = [&root](const char *text) { return QString::fromUtf8(text).replace('@', root); };
    ASSERT_TRUE(QDir().mkpath(root + "/bin"));
    const QString program = root + "/bin/" + c.program;
    ASSERT_TRUE(QFile::copy(QStringLiteral(VARNIS_PROGRAM_DIR "/") + c.program, program));
    const auto write = [](const QString &file, const QString &value) {
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        return f.open(QIODevice::WriteOnly) &&
               f.write("[install]\r\nAppDataPath=" + QFile::encodeName(value) + "\r\n") > 0;
    };
    if (c.beside)
        ASSERT_TRUE(write(root + "/bin/install.log", expand(c.beside)));
    if (c.etc)
        ASSERT_TRUE(write(root + "/root/etc/varnis/install.log", expand(c.etc)));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("HOME"), root + "/home");
    env.insert(QStringLiteral("VARNIS_ROOT_DIR"), root + "/root");
    ChildProcess p(program, {QStringLiteral("--help")}, env);
    ASSERT_TRUE(p.finish(ProcessLimitMs));
    EXPECT_EQ(p.status(), 0) << p.standardError().toStdString();
    const QString out = QString::fromLocal8Bit(p.standardOutput());
    EXPECT_TRUE(out.startsWith(QStringLiteral("Usage: ") + c.program)) << out.toStdString();
    EXPECT_TRUE(out.endsWith(expand(c.tail))) << out.toStdString();
    // Nothing made: neither the data folder nor the home folder.
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              c.etc ? QStringList({"bin", "root"}) : QStringList({"bin"}));
}

INSTANTIATE_TEST_SUITE_P(
    Setups, HelpDataFolder,
    ::testing::Values(HelpCase{"TheUsersOwn", "Varnis2", nullptr, nullptr,
                               "\nData folder:   @/home/Documents/Varnis\n"
                               "               (the user's own; no install.log names another)\n"
                               "Settings file: @/home/Documents/Varnis/Varnis2.INI\n"},
                      HelpCase{"TheLabWide", "VarnisRM", nullptr, "@/shared",
                               "\nData folder:   @/shared\n"
                               "               (AppDataPath in @/root/etc/varnis/install.log)\n"
                               "Settings file: @/shared/VarnisRM.INI\n"},
                      HelpCase{"TheProgramsOwnFirst", "Varnis2", "~/Varnis", "@/shared",
                               "\nData folder:   @/home/Varnis\n"
                               "               (AppDataPath in @/bin/install.log)\n"
                               "Settings file: @/home/Varnis/Varnis2.INI\n"}),
    [](const ::testing::TestParamInfo<HelpCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace varnis::test
