// The fixture tree, the device lookup finding the simulator through it, and the varnis-sim program.
#include "PtyHost.h"
#include "measure/ftdi/Uftdi.h"
#include "sim/SimOptions.h"
#include "sim/Simulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace varnis::sim;
using varnis::test::PtyHost;

namespace
{

// Creates a uniquely named directory under the system temporary path and removes it, with
// everything in it, on destruction; throws when mkdtemp fails.
struct TempDir {
    TempDir()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern has to be a writable
        // buffer.
        std::string pattern = (fs::temp_directory_path() / "varnis-sim-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when the removal fails.
        fs::remove_all(path, ec);
    }
    fs::path path;
};

} // namespace

TEST(SimulatorFixture, LookupFindsTheSimulatorAndItsPortAnswers)
{
    Simulator sim;
    TempDir root;
    // Index 0 is added as port number 1, the number the lookup reports below.
    EXPECT_EQ(addFixtureDevice(root.path, 0, sim.slavePath(), "FT232R KR7750", "VS000001"), 1);
    // Points the device lookup at the fixture's sys tree; the variable is unset afterwards so
    // later tests see no trace of it.
    setenv("VARNIS_SYS_DIR", (root.path / "sys").c_str(), 1);
    EXPECT_EQ(varnis::FindDeviceComPort(), 1);
    EXPECT_EQ(varnis::FindSerialByComPort(1), QStringLiteral("VS000001"));
    unsetenv("VARNIS_SYS_DIR");

    // The fixture's dev/ttyUSB0 is a symlink to the simulator's pty slave, so opening it reaches
    // the simulator.
    EXPECT_EQ(fs::read_symlink(root.path / "dev" / "ttyUSB0"), sim.slavePath());
    PtyHost host((root.path / "dev" / "ttyUSB0").string());
    ASSERT_TRUE(host.sendCommand("id"));
    EXPECT_TRUE(host.waitFor(" KR7750 VER 1.11\r"));
}

TEST(SimulatorOptions, EveryFieldAndTheFault)
{
    // Both "--name value" and "--name=value" forms are used, and the fault value splits at ':'
    // into name, argument and text, the text keeping its space.
    const SimOptions o = parseSimOptions({"--model",
                                          "KR7702",
                                          "--firmware=1.9",
                                          "--r",
                                          "2.5",
                                          "--ta",
                                          "21.5",
                                          "--z",
                                          "3",
                                          "--tau",
                                          "0.7",
                                          "--noise",
                                          "0.01",
                                          "--seed",
                                          "9",
                                          "--realtime",
                                          "--connector",
                                          "0",
                                          "--heater-effect",
                                          "-0.3",
                                          "--prompt-delay",
                                          "4",
                                          "--fault",
                                          "RefuseCommand:0:ht 0",
                                          "--fixture",
                                          "fx"});
    EXPECT_EQ(o.config.model, "KR7702");
    EXPECT_EQ(o.config.firmware, "1.9");
    EXPECT_EQ(o.config.R, 2.5);
    EXPECT_EQ(o.config.Ta, 21.5);
    EXPECT_EQ(o.config.Z, 3.0);
    EXPECT_EQ(o.config.tau, 0.7);
    EXPECT_EQ(o.config.noise, 0.01);
    EXPECT_EQ(o.config.seed, 9u);
    EXPECT_TRUE(o.config.realTime);
    EXPECT_EQ(o.config.connector, 0);
    EXPECT_EQ(o.config.heaterEffect, -0.3);
    EXPECT_EQ(o.config.promptDelayMs, 4.0);
    EXPECT_EQ(o.fault, Fault::RefuseCommand);
    EXPECT_EQ(o.faultArg, 0);
    EXPECT_EQ(o.faultText, "ht 0");
    EXPECT_EQ(o.fixtureDir, "fx");

    // Fault names are also taken in lower case, and with dashes as in "no-echo".
    const SimOptions overload = parseSimOptions({"--fault", "overload:3"});
    EXPECT_EQ(overload.fault, Fault::Overload);
    EXPECT_EQ(overload.faultArg, 3);
    EXPECT_EQ(parseSimOptions({"--fault=no-echo"}).fault, Fault::NoEcho);
}

TEST(SimulatorOptions, BadArgumentsAreRefused)
{
    // Rows: an unknown fault name, a comma as the decimal sign, an option with no value, a
    // non-numeric fault argument and an unknown option; args.front() names the failing row.
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"--fault", "sometimes"},
                                               {"--r", "1,5"},
                                               {"--r"},
                                               {"--fault", "overload:x"},
                                               {"--colour", "red"}})
        EXPECT_THROW(parseSimOptions(args), std::invalid_argument) << args.front();
}

TEST(SimulatorProgram, FixtureRunAnswersAndEndsOnSigterm)
{
    TempDir root;
    const fs::path fixture = root.path / "fx";
    const std::string fixtureArg = fixture.string();
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child's standard output goes into the pipe so the test can read the lines the
        // program prints.
        dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        execl(VARNIS_SIM_EXE, VARNIS_SIM_EXE, "--model", "KR7702", "--fixture", fixtureArg.c_str(),
              (char *)nullptr);
        // _exit, not exit, so a failed exec does not run the test process's exit handlers in the
        // child; the parent then reads end of file.
        _exit(127);
    }
    // Ends the program should a check below stop the test early.
    struct Reaper {
        pid_t pid;
        ~Reaper()
        {
            // Set to 0 once the child has been reaped normally, so the destructor neither kills
            // nor waits a second time.
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } reaper{pid};
    ::close(out[1]);
    FILE *lines = fdopen(out[0], "r");
    ASSERT_NE(lines, nullptr);
    auto readLine = [&] {
        // Zeroed, and lines longer than the buffer would come back in pieces.
        char buffer[512] = {};
        if (!fgets(buffer, sizeof buffer, lines))
            return std::string();
        std::string text(buffer);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    };
    // The program prints three lines in order: the slave pty path, then the dev and sys directory
    // settings.
    const std::string slave = readLine();
    const std::string devLine = readLine();
    const std::string sysLine = readLine();
    // rfind from position 0 succeeds only on a prefix match, so this checks that the path starts
    // with "/dev/pts/".
    EXPECT_EQ(slave.rfind("/dev/pts/", 0), 0u) << slave;
    EXPECT_EQ(devLine, "VARNIS_DEV_DIR=" + (fixture / "dev").string());
    EXPECT_EQ(sysLine, "VARNIS_SYS_DIR=" + (fixture / "sys").string());

    setenv("VARNIS_SYS_DIR", (fixture / "sys").c_str(), 1);
    EXPECT_EQ(varnis::FindDeviceComPort(), 1);
    EXPECT_EQ(varnis::FindSerialByComPort(1), QStringLiteral("VS000001"));
    unsetenv("VARNIS_SYS_DIR");
    {
        // Scoped so the port is closed before SIGTERM is sent.
        PtyHost host((fixture / "dev" / "ttyUSB0").string());
        ASSERT_TRUE(host.sendCommand("id"));
        EXPECT_TRUE(host.waitFor(" KR7702 VER 1.11\r"));
    }

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    reaper.pid = 0;
    fclose(lines);
    ASSERT_TRUE(WIFEXITED(status));
    // SIGTERM must lead to a normal exit with code 0, not to death by the signal.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
