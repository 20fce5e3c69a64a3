// Two operators of one group on a data folder that the group shares (root:<group> 2775), with Debian's
// umask 022: each starts the unchanged programs in turn, measures and saves, and the next one saves over
// what the previous one made. The users and the group are made for the test and removed after it; the
// test runs as root (as CI does) and is skipped otherwise.
#include "measure/link/ComPort.h"
#include "support/ChildProcess.h"
#include "support/ProgramProcess.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnis::test
{
namespace
{

constexpr int ProgramLimitMs = 120000; // sanitizer builds of both programs on a shared machine

bool runTool(const QString &tool, const QStringList &args)
{
    ChildProcess p(tool, args, QProcessEnvironment::systemEnvironment(), ChildProcess::Output::Forwarded);
    return p.finish(ProgramLimitMs) && p.status() == 0;
}

// A group and two of its users, removed with the object.
class LabUsers
{
public:
    LabUsers()
    {
        const QString stem = QStringLiteral("vt%1").arg(::getpid());
        m_group = stem + QStringLiteral("lab");
        if (!runTool(QStringLiteral("groupadd"), {m_group}))
            return;
        m_groupMade = true;
        for (const char *suffix : {"a", "b"}) {
            const QString name = stem + QLatin1String(suffix);
            if (!runTool(QStringLiteral("useradd"),
                         {QStringLiteral("-M"), QStringLiteral("-G"), m_group, name}))
                return;
            m_users.append(name);
        }
    }
    ~LabUsers()
    {
        for (const QString &user : m_users)
            runTool(QStringLiteral("userdel"), {user});
        if (m_groupMade)
            runTool(QStringLiteral("groupdel"), {m_group});
    }
    LabUsers(const LabUsers &) = delete;
    LabUsers &operator=(const LabUsers &) = delete;

    bool isValid() const { return m_groupMade && m_users.size() == 2; }
    const QStringList &users() const { return m_users; }
    gid_t groupId() const
    {
        const group *g = ::getgrnam(m_group.toLocal8Bit().constData());
        return g ? g->gr_gid : gid_t(-1);
    }

    // The user as a login gives it to a program: its ids, its groups, Debian's umask, a home and a runtime
    // folder of its own below `folder`.
    ProgramProcess::User processUser(int index, const QString &folder,
                                     std::vector<std::pair<std::string, std::string>> environment) const
    {
        const passwd *pw = ::getpwnam(m_users[index].toLocal8Bit().constData());
        ProgramProcess::User user{
            pw->pw_uid, pw->pw_gid, {pw->pw_gid, groupId()}, 022, std::move(environment)};
        for (const char *kind : {"home", "run"}) {
            const QString own =
                folder + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('-') + m_users[index];
            QDir().mkpath(own);
            (void)::chown(QFile::encodeName(own).constData(), user.uid, user.gid);
            ::chmod(QFile::encodeName(own).constData(), 0700);
            user.environment.emplace_back(*kind == 'h' ? "HOME" : "XDG_RUNTIME_DIR", own.toStdString());
        }
        return user;
    }

private:
    QString m_group;
    bool m_groupMade = false;
    QStringList m_users;
};

struct Made {
    mode_t mode;
    gid_t group;
};

Made made(const QString &path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {mode_t(-1), gid_t(-1)};
    return {st.st_mode & 07777, st.st_gid};
}

std::string octal(mode_t mode)
{
    return QString::number(mode, 8).toStdString();
}

class SharedFolderUsers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "makes two users and a group: run as root (as CI does)";
        ASSERT_TRUE(m_users.isValid()) << "groupadd or useradd failed";
        ASSERT_TRUE(m_station.isValid() && m_readout.isValid());
        // The shared folder as the administrator makes it, and the way to it for everyone.
        m_shared = m_station.dataFolder();
        ASSERT_EQ(::chown(QFile::encodeName(m_shared).constData(), 0, m_users.groupId()), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(m_shared).constData(), 02775), 0);
        for (const QString &root : {m_station.path(), m_readout.path()})
            ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0755), 0);
        // VarnisRM's install.log names the same folder.
        QFile log(m_readout.programFolder() + QStringLiteral("/install.log"));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        log.write("[install]\r\nAppDataPath=" + QFile::encodeName(m_shared) + "\r\n");
        log.close();
        for (ProgramFolder *folder : {&m_station, &m_readout}) {
            sim::Simulator &sim = folder->attachInstrument({}, 0, "FT232R KR7702");
            ASSERT_EQ(::chmod(sim.slavePath().c_str(), 0666), 0); // the users' converter
        }
    }

    ProgramProcess::User user(int index, const ProgramFolder &folder) const
    {
        return m_users.processUser(index, m_station.path(),
                                   {{"VARNIS_DEV_DIR", (folder.path() + "/dev").toStdString()},
                                    {"VARNIS_SYS_DIR", (folder.path() + "/sys").toStdString()},
                                    {"VARNIS_ROOT_DIR", folder.systemRoot().toStdString()}});
    }

    // The dated files that Auto Save writes at a close (named by the moment in the locale's form).
    QStringList datedHistories() const
    {
        QStringList dated;
        for (const QString &name :
             QDir(m_shared + "/History").entryList({QStringLiteral("*.csv")}, QDir::Files))
            if (!name.startsWith(QLatin1String("autosave")))
                dated.append(name);
        return dated;
    }

    // Varnis2 as the user: a measurement kept by Auto Save in History/autosave.csv, then the close, which
    // writes the settings and the dated history file. The first run turns Auto Save on.
    void runStation(int index, bool turnAutoSaveOn)
    {
        const int datedBefore = int(datedHistories().size());
        ProgramProcess process(m_station, QStringLiteral(VARNIS2_PROGRAM),
                               QStringLiteral(VARNIS_OPERATOR_PLUGIN_DIR));
        process.runAs(user(index, m_station));
        ASSERT_TRUE(process.start());
        ASSERT_TRUE(process.waitForLine("shown Form1", ProgramLimitMs)) << process.output();
        if (turnAutoSaveOn) {
            process.send("choose Auto Save");
            ASSERT_TRUE(waitUntil([&] { return QFile(m_station.iniPath()).size() > 0; }, ProgramLimitMs));
        }
        process.send("click MButton");
        ASSERT_TRUE(
            waitUntil([&] { return QFileInfo::exists(m_shared + "/History/autosave.csv"); }, ProgramLimitMs))
            << "no measurement was kept: " << process.output();
        process.send("close");
        ASSERT_TRUE(process.waitForExit(ProgramLimitMs))
            << "the close did not end the program: " << process.output();
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(datedHistories().size(), datedBefore + 1);
    }

    // VarnisRM as the user: a reading, then the close, which writes the settings and, answered "Yes",
    // saves the readings into the History folder.
    void runReadout(int index, const QString &readings)
    {
        ProgramProcess process(m_readout, QStringLiteral(VARNISRM_PROGRAM),
                               QStringLiteral(VARNIS_OPERATOR_PLUGIN_DIR));
        process.runAs(user(index, m_readout));
        ASSERT_TRUE(process.start());
        ASSERT_TRUE(process.waitForLine("shown Form1", ProgramLimitMs)) << process.output();
        process.send("watch LabelR1");
        process.send("click MButton");
        ASSERT_TRUE(process.waitForLine("changed LabelR1", ProgramLimitMs)) << process.output();
        process.send("close");
        process.send("answer Yes");
        process.send("save-as " + readings.toStdString());
        ASSERT_TRUE(process.waitForExit(ProgramLimitMs))
            << "the close did not end the program: " << process.output();
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_TRUE(QFileInfo::exists(readings)) << readings.toStdString();
    }

    // Everything in the shared folder is the group's and writable by it.
    void expectAllSharedByTheGroup()
    {
        const gid_t lab = m_users.groupId();
        for (const QString &folder : {m_shared + "/History"}) {
            const Made m = made(folder);
            EXPECT_EQ(octal(m.mode), octal(02775)) << folder.toStdString();
            EXPECT_EQ(m.group, lab) << folder.toStdString();
        }
        QStringList files = {m_shared + "/Varnis2.INI", m_shared + "/VarnisRM.INI"};
        for (const QString &name : QDir(m_shared + "/History").entryList(QDir::Files | QDir::Hidden))
            files.append(m_shared + "/History/" + name);
        for (const QString &file : files) {
            const Made m = made(file);
            EXPECT_EQ(octal(m.mode), octal(0664)) << file.toStdString();
            EXPECT_EQ(m.group, lab) << file.toStdString();
        }
    }

    LabUsers m_users;
    ProgramFolder m_station{QStringLiteral("Varnis2")};
    ProgramFolder m_readout{QStringLiteral("VarnisRM")};
    QString m_shared;
};

TEST_F(SharedFolderUsers, EachUserMeasuresAndSavesOverTheOthersFilesInBothPrograms)
{
    runStation(0, true);
    runReadout(0, m_shared + "/History/readings a.txt");
    expectAllSharedByTheGroup();

    runStation(1, false); // replaces the first user's settings and reuses the History folder's lock file
    runReadout(1, m_shared + "/History/readings b.txt");
    expectAllSharedByTheGroup();

    runStation(0, false); // and back over the second user's files
    expectAllSharedByTheGroup();
    EXPECT_EQ(datedHistories().size(), 3);
}

} // namespace
} // namespace varnis::test
