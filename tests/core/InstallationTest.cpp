// Where the installed programs find their settings: install.log beside the program, else the package's
// /etc/varnis/install.log; and whether the package's device rule is in force.
#include "CoreTestSupport.h"

#include "core/DataFolder.h"
#include "core/Installation.h"
#include "support/PrivateHome.h"
#include "support/SystemRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ostream>
#include <unistd.h>

namespace varnis::test
{
namespace
{

struct LocationCase {
    const char *name;
    const char *beside; // install.log beside the program: nullptr for none, else its AppDataPath
    const char *etc;    // /etc/varnis/install.log: likewise
    const char *folder; // the data folder used, below the test's folder ("home/..." for the home folder)
    bool fromEtc;       // the install.log that named it: /etc's (true) or the program's (false)
    bool named;         // an install.log named the folder
};

std::ostream &operator<<(std::ostream &os, const LocationCase &c)
{
    return os << c.name;
}

class InstallLogLocation : public TempFolderTest, public ::testing::WithParamInterface<LocationCase>
{
protected:
    QString program() const { return path(QStringLiteral("bin/Varnis2")); }
    static QByteArray installLog(const char *value)
    {
        return "; comment\r\n[install]\r\nAppDataPath=" + QByteArray(value) + "\r\n";
    }

    PrivateHome m_home{path(QStringLiteral("home"))};
    SystemRoot m_root{path(QStringLiteral("root"))};
};

TEST_P(InstallLogLocation, TheProgramsOwnGoesFirstThenTheLabWideOne)
{
    const LocationCase &c = GetParam();
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("bin"))));
    const auto expand = [this](const char *value) {
        return QByteArray(value).replace("@", QFile::encodeName(path(QString())));
    };
    if (c.beside)
        writeBytes(path(QStringLiteral("bin/install.log")), installLog(expand(c.beside)));
    if (c.etc)
        ASSERT_TRUE(m_root.write(QStringLiteral("/etc/varnis/install.log"), installLog(expand(c.etc))));

    const DataFolder located = LocateDataFolder(program());
    const QString folder = path(QString::fromLatin1(c.folder));
    EXPECT_EQ(located.AppDataPath, folder);
    EXPECT_EQ(located.IniPath, folder + "/Varnis2.INI");
    EXPECT_EQ(located.InstallLog, !c.named    ? QString()
                                  : c.fromEtc ? m_root.installLog()
                                              : path(QStringLiteral("bin/install.log")));
    EXPECT_FALSE(QFileInfo::exists(folder)); // locating makes nothing
    const DataFolder opened = OpenDataFolder(program());
    EXPECT_EQ(opened.AppDataPath, folder);
    EXPECT_TRUE(QFileInfo(folder + "/History").isDir());
    // A message about the folder names the file to change.
    if (c.named)
        EXPECT_TRUE(DataFolderMessage(opened, QString()).contains(opened.InstallLog));
}

INSTANTIATE_TEST_SUITE_P(
    Files, InstallLogLocation,
    ::testing::Values(LocationCase{"None", nullptr, nullptr, "home/Documents/Varnis", false, false},
                      LocationCase{"OnlyTheLabWide", nullptr, "@lab", "lab", true, true},
                      LocationCase{"TheLabWideWithTheHomeFolder", nullptr, "~/Varnis", "home/Varnis", true,
                                   true},
                      LocationCase{"TheLabWideLeftEmpty", nullptr, "", "home/Documents/Varnis", false, false},
                      LocationCase{"TheProgramsOwnBeforeTheLabWide", "@build", "@lab", "build", false, true},
                      // A program's own install.log decides when it is there, also when it names no folder.
                      LocationCase{"TheProgramsOwnEmptyBeforeTheLabWide", "", "@lab", "home/Documents/Varnis",
                                   false, false}),
    [](const ::testing::TestParamInfo<LocationCase> &info) { return std::string(info.param.name); });

struct RuleCase {
    const char *name;
    const char *file; // the rule file made below the root
    const char *content;
    bool maskToDevNull; // /etc/udev/rules.d/60-varnis.rules made a link to /dev/null as well
    bool installed;
};

std::ostream &operator<<(std::ostream &os, const RuleCase &c)
{
    return os << c.name;
}

class DeviceRule : public TempFolderTest, public ::testing::WithParamInterface<RuleCase>
{
protected:
    SystemRoot m_root{path(QStringLiteral("root"))};
};

TEST_P(DeviceRule, InForceWhenUdevFindsItFirst)
{
    const RuleCase &c = GetParam();
    const QByteArray rule = "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"0403\", TAG+=\"uaccess\"\n";
    if (*c.file)
        ASSERT_TRUE(m_root.write(QString::fromLatin1(c.file), *c.content ? rule : QByteArray()));
    if (c.maskToDevNull) {
        ASSERT_TRUE(QDir().mkpath(m_root.path() + "/etc/udev/rules.d"));
        ASSERT_EQ(
            ::symlink("/dev/null", QFile::encodeName(m_root.path() + "/etc/udev/rules.d/60-varnis.rules")),
            0);
    }
    EXPECT_EQ(DeviceRuleInstalled(), c.installed);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DeviceRule,
    ::testing::Values(
        RuleCase{"None", "", "", false, false},
        RuleCase{"ThePackages", "/usr/lib/udev/rules.d/60-varnis.rules", "x", false, true},
        RuleCase{"InLib", "/lib/udev/rules.d/60-varnis.rules", "x", false, true},
        RuleCase{"TheAdministratorsCopy", "/etc/udev/rules.d/60-varnis.rules", "x", false, true},
        RuleCase{"AnotherRuleOnly", "/usr/lib/udev/rules.d/60-other.rules", "x", false, false},
        RuleCase{"MaskedByAnEmptyFile", "/usr/lib/udev/rules.d/60-varnis.rules", "", false, false},
        RuleCase{"MaskedByALinkToDevNull", "/usr/lib/udev/rules.d/60-varnis.rules", "x", true, false}),
    [](const ::testing::TestParamInfo<RuleCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace varnis::test
