// varnis-sim: runs the simulated instrument until SIGINT or SIGTERM.
#include "sim/SimOptions.h"
#include "sim/Simulator.h"

#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <string>
#include <vector>

// Parses the options and starts the simulator with the requested fault. It prints the slave path
// on stdout, plus the fixture environment settings when a fixture directory is given, then blocks
// until SIGINT or SIGTERM. Exit code 2 means bad options, 1 a failure while running, and 0 a
// normal stop.
int main(int argc, char **argv)
{
    using namespace varnis::sim;
    SimOptions options;
    try {
        options = parseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception &e) {
        std::cerr << "varnis-sim: " << e.what() << "\n" << simUsage();
        return 2;
    }
    if (options.help) {
        std::cout << simUsage();
        return 0;
    }

    // Blocked before the simulator's thread starts, so that only sigwait below takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        Simulator simulator(options.config);
        simulator.setFault(options.fault, options.faultArg, options.faultText);
        std::cout << simulator.slavePath() << '\n';
        if (!options.fixtureDir.empty()) {
            // Made absolute so that the printed VARNIS_DEV_DIR and VARNIS_SYS_DIR stay valid
            // whatever the host's working directory is.
            const std::filesystem::path dir = std::filesystem::absolute(options.fixtureDir);
            addFixtureDevice(dir.string(), 0, simulator.slavePath(), "FT232R " + options.config.model,
                             "VS000001");
            std::cout << "VARNIS_DEV_DIR=" << (dir / "dev").string() << '\n'
                      << "VARNIS_SYS_DIR=" << (dir / "sys").string() << '\n';
        }
        // Flushed so that a parent reading the pipe gets the path and the settings before this
        // process blocks in sigwait.
        std::cout.flush();
        int received = 0;
        // Leaving the try block on a signal destroys the simulator before main returns 0.
        sigwait(&signals, &received);
    } catch (const std::exception &e) {
        std::cerr << "varnis-sim: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
