// The built programs started as processes the way a shell starts them: --help, --version and an unknown
// option answer without a display, and Varnis2's port number still reaches its device search.
#include "VersionInfo.h"
#include "sim/Simulator.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace varnis::test
{
namespace
{

constexpr int ProcessLimitMs = 60000; // generous: the programs are sanitizer builds on a shared machine

// The environment of a shell without a graphical session: no display, Qt's platform left to its default
// (xcb) or named.
QProcessEnvironment withoutDisplay(const QString &platform)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    return env;
}

struct ProcessRun {
    int status = -1;
    QString out;
    QString err;
};

ProcessRun run(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    ChildProcess p(program, args, env);
    ProcessRun r;
    if (!p.finish(ProcessLimitMs)) {
        r.err = QStringLiteral("did not end");
        return r;
    }
    r.status = p.status();
    r.out = QString::fromUtf8(p.standardOutput());
    r.err = QString::fromUtf8(p.standardError());
    return r;
}

struct Case {
    const char *name;
    const char *program;  // Varnis2 or VarnisRM
    const char *platform; // QT_QPA_PLATFORM, "" for unset
};

class ProgramCommandLine : public ::testing::TestWithParam<Case>
{
protected:
    QString program() const
    {
        return QStringLiteral(VARNIS_PROGRAM_DIR "/") + QString::fromLatin1(GetParam().program);
    }
    QProcessEnvironment env() const { return withoutDisplay(QString::fromLatin1(GetParam().platform)); }
    QString name() const { return QString::fromLatin1(GetParam().program); }
};

TEST_P(ProgramCommandLine, HelpPrintsTheUsageAndEnds)
{
    const ProcessRun r = run(program(), {QStringLiteral("--help")}, env());
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Usage: ") + name() + QStringLiteral(" [OPTION]...")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("--version"))) << r.out.toStdString();
    EXPECT_EQ(r.err, QString());
}

TEST_P(ProgramCommandLine, VersionPrintsTheVersionAndEnds)
{
    const ProcessRun r = run(program(), {QStringLiteral("--version")}, env());
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, name() + QLatin1Char(' ') + QLatin1String(version::FileVersion) + QLatin1Char('\n'));
    EXPECT_EQ(r.err, QString());
}

TEST_P(ProgramCommandLine, UnknownOptionPrintsTheUsageToStandardErrorAndEndsWithStatus2)
{
    const ProcessRun r = run(program(), {QStringLiteral("--no-such-option")}, env());
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_TRUE(r.err.contains(QStringLiteral("unknown option '--no-such-option'"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Usage: ") + name())) << r.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramCommandLine,
                         ::testing::Values(Case{"Varnis2", "Varnis2", ""}, Case{"VarnisRM", "VarnisRM", ""},
                                           Case{"Varnis2_xcb", "Varnis2", "xcb"},
                                           Case{"VarnisRM_xcb", "VarnisRM", "xcb"}),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

// The port number given after Qt's own options reaches the search: with no FTDI device present, only the
// argument names the port of the simulated instrument, so its identification request comes from there.
TEST(ProgramPortArgument, ReachesTheDeviceSearchBehindQtsOptions)
{
    sim::Simulator instrument;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dev = dir.filePath(QStringLiteral("dev"));
    const QString sys = dir.filePath(QStringLiteral("sys"));
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString bin = dir.filePath(QStringLiteral("bin"));
    for (const QString &folder : {dev, sys, home, bin})
        ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(
        QFile::link(QString::fromStdString(instrument.slavePath()), dev + QStringLiteral("/ttyUSB6")));
    // A copy of the program keeps whatever it makes beside itself out of the build folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VARNIS_PROGRAM_DIR "/Varnis2"), bin + QStringLiteral("/Varnis2")));

    QProcessEnvironment env = withoutDisplay(QString());
    env.insert(QStringLiteral("VARNIS_DEV_DIR"), dev);
    env.insert(QStringLiteral("VARNIS_SYS_DIR"), sys);
    env.insert(QStringLiteral("HOME"), home);
    ChildProcess p(bin + QStringLiteral("/Varnis2"),
                   {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("7")}, env,
                   ChildProcess::Output::Forwarded);
    ASSERT_TRUE(p.started());

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ProcessLimitMs);
    auto asked = [&] {
        const std::vector<std::string> commands = instrument.commands();
        return std::find(commands.begin(), commands.end(), "id") != commands.end();
    };
    while (!asked() && p.running() && std::chrono::steady_clock::now() < end)
        QThread::msleep(20);
    const bool running = p.running(); // the child is killed at the end of the test
    EXPECT_TRUE(asked()) << "the program " << (running ? "did not search COM7" : "ended");
}

} // namespace
} // namespace varnis::test
