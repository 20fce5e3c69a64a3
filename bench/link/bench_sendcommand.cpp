// Handshake cost: SendCommand of a 20-character command against an instantly echoing instrument.
#include "measure/link/ComPort.h"
#include "measure/link/CommandChannel.h"
#include "support/PtyPeer.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    varnis::test::DevDir dev;
    // The peer answers on port number 1 under dev's path, the number the port is set to and opens
    // next.
    varnis::test::PtyPeer peer(dev.path(), 1);
    varnis::ComPort port;
    port.setComNumber(1);
    port.open();
    varnis::CommandChannel channel(port);

    const QByteArray command = "sc 40 di 1 go 123456";
    constexpr int kRuns = 15;
    constexpr int kCommandsPerRun = 20;
    std::vector<double> perChar;
    for (int run = 0; run < kRuns; ++run) {
        // What the peer has received is emptied before each run.
        peer.clearReceived();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCommandsPerRun; ++i) {
            // A single failed handshake ends the benchmark with exit 1 and no figure.
            if (!channel.SendCommand(command)) {
                std::fprintf(stderr, "handshake failed\n");
                return 1;
            }
        }
        const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
        // Each run sends 20 commands of 20 characters, so the elapsed microseconds are divided by
        // 400 to give the cost of one character.
        perChar.push_back(elapsed.count() / (kCommandsPerRun * command.size()));
    }
    std::sort(perChar.begin(), perChar.end());
    // Of 15 sorted runs, index 7 is the median.
    std::printf("sendcommand_per_char %.1f us\n", perChar[perChar.size() / 2]);
    return 0;
}
