// Command line of the varnis-sim program: every simulator setting, a fault and the fixture folder.
#pragma once

#include "sim/Simulator.h"

#include <optional>
#include <string>
#include <vector>

namespace varnis::sim
{

struct SimOptions {
    SimConfig config;
    Fault fault = Fault::None;
    int faultArg = 0;
    std::string faultText;
    std::string fixtureDir; // empty: no fixture tree
    bool help = false;
};

// Parses the arguments after the program name; throws std::invalid_argument naming the bad one.
SimOptions parseSimOptions(const std::vector<std::string> &args);
// A fault by its name, letters in any case ("NoEcho", "noecho"); nullopt when unknown.
std::optional<Fault> faultFromName(const std::string &name);
std::string simUsage();

} // namespace varnis::sim
