// startup_ms: from the start of the Varnis2 process to its main window's first paint (offscreen), with the
// simulated instrument found, less the fixed waits of the start-up (the pause between "st" and "id", the
// wait for the identification reply, the time the splash is held, and both handshakes at line speed);
// median of runs. The unchanged program is run from a throw-away program folder; a probe plugin loaded
// through QT_QPA_GENERIC_PLUGINS reports the paint.
#include "BenchStation.h"

#include "mainwin/Form1Unit.h"
#include "measure/link/CommandChannel.h"
#include "sim/Simulator.h"
#include "tests/support/ProgramFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

constexpr int Runs = 7;
constexpr int RunLimitMs = 30000;

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Starts the program and returns the nanoseconds from just before its start to its report; nullopt when
// it did not report in time.
std::optional<double> runOnce(const std::string &program)
{
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The offscreen platform's notices would only clutter the figures.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    char *const argv[] = {const_cast<char *>(program.c_str()), nullptr};

    pid_t child = -1;
    const long long start = monotonicNs();
    const int rc = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return std::nullopt;
    }

    std::optional<double> result;
    std::string text;
    const long long limit = start + RunLimitMs * 1000000LL;
    while (!result && monotonicNs() < limit) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, std::size_t(n));
        const auto at = text.find("shown ");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos)
            result = double(std::stoll(text.substr(at + 6)) - start) / 1e6;
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(out[0]);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    varnis::test::ProgramFolder folder(QStringLiteral("Varnis2"));
    if (!folder.isValid() ||
        !folder.writeDataFile(QStringLiteral("Varnis2.INI"), "[Parameters]\r\nIcur=40\r\n"))
        return 1;
    const QString program = folder.programPath();
    // A copy, so that the program finds install.log beside itself.
    if (!QFile::copy(QStringLiteral(VARNIS2_PROGRAM), program))
        return 1;

    varnis::sim::Simulator &instrument = folder.attachInstrument({}, 0, "FT232R KR7750", "VS000001");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_PLUGIN_PATH", VARNIS_PROBE_PLUGIN_DIR);
    qputenv("QT_QPA_GENERIC_PLUGINS", "varnisshownprobe");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());

    const varnis::TForm1Options defaults;
    const double fixedMs = varnis::IdentifyDelayMs + defaults.foundWaitMs + defaults.splashHoldMs +
                           varnis::bench::handshakeLineMs("st") + varnis::bench::handshakeLineMs("id");

    std::vector<double> figures;
    for (int r = 0; r < Runs; ++r) {
        const std::size_t before = instrument.commands().size();
        const std::optional<double> shownMs = runOnce(program.toStdString());
        const std::vector<std::string> all = instrument.commands();
        const std::vector<std::string> sent(all.begin() + std::ptrdiff_t(before), all.end());
        if (!shownMs) {
            std::fprintf(stderr, "the main window was not shown\n");
            return 1;
        }
        // Found means probed with "st" and asked for its identification.
        if (sent.size() < 2 || sent[0] != "st" || sent[1] != "id") {
            std::fprintf(stderr, "the simulated instrument was not found\n");
            return 1;
        }
        std::fprintf(stderr, "run %d: shown after %.1f ms, %.1f ms of it fixed waits\n", r + 1, *shownMs,
                     fixedMs);
        figures.push_back(*shownMs - fixedMs);
    }
    std::sort(figures.begin(), figures.end());
    std::printf("startup_ms %.1f ms\n", figures[figures.size() / 2]);
    return 0;
}
