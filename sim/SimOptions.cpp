// Parsing of the varnis-sim command line.
#include "sim/SimOptions.h"

#include <charconv>
#include <stdexcept>
#include <utility>

namespace varnis::sim
{

namespace
{

// Keys are lowercase with no separators, the form faultFromName reduces any input to before
// comparing.
const std::pair<const char *, Fault> FaultNames[] = {
    {"none", Fault::None},
    {"noprompt", Fault::NoPrompt},
    {"noecho", Fault::NoEcho},
    {"uppercaseecho", Fault::UpperCaseEcho},
    {"resistancefails", Fault::ResistanceFails},
    {"tinyresistance", Fault::TinyResistance},
    {"overload", Fault::Overload},
    {"nonpositiveu", Fault::NonPositiveU},
    {"garbage", Fault::Garbage},
    {"noreplyend", Fault::NoReplyEnd},
    {"refusecommand", Fault::RefuseCommand},
    {"hangup", Fault::HangUp},
};

// Uses std::from_chars, which is locale independent and skips no whitespace, and the whole text
// must be consumed. So "1.5x", " 2" and "" throw, and "-1" fails for an unsigned seed.
template <typename T> T parseNumber(const std::string &option, const std::string &text)
{
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument(option + ": not a number: " + text);
    return value;
}

// Splits "NAME[:ARG[:TEXT]]" on the first two colons only. "refusecommand::go" keeps the earlier
// faultArg and sets the text to "go", while "refusecommand:0:a:b" gives the text "a:b".
void parseFault(const std::string &text, SimOptions &options)
{
    const auto firstColon = text.find(':');
    const std::string name = text.substr(0, firstColon);
    std::optional<Fault> fault = faultFromName(name);
    if (!fault)
        throw std::invalid_argument("--fault: unknown fault: " + name);
    options.fault = *fault;
    if (firstColon == std::string::npos)
        return;
    const auto secondColon = text.find(':', firstColon + 1);
    // Without a second colon the length wraps to a huge value, which substr clamps to the rest of
    // the string.
    const std::string arg = text.substr(firstColon + 1, secondColon - firstColon - 1);
    if (!arg.empty())
        options.faultArg = parseNumber<int>("--fault", arg);
    // faultArg and faultText are left alone when absent. So "--fault noecho:2 --fault hangup" ends
    // with HangUp and an argument of 2.
    if (secondColon != std::string::npos)
        options.faultText = text.substr(secondColon + 1);
}

} // namespace

// Drops '-' and '_' and lowercases ASCII letters, so "Upper-Case_Echo" becomes "uppercaseecho"
// before the table is scanned.
std::optional<Fault> faultFromName(const std::string &name)
{
    std::string key;
    for (char c : name) {
        if (c == '-' || c == '_')
            continue;
        key += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    for (const auto &[text, fault] : FaultNames)
        if (key == text)
            return fault;
    return std::nullopt;
}

// Options are read left to right, so a repeated option keeps its last value.
SimOptions parseSimOptions(const std::vector<std::string> &args)
{
    SimOptions options;
    SimConfig &c = options.config;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::optional<std::string> inlineValue;
        // "--name=value" is split only for options starting with "--". A flag given an inline
        // value, as in "--realtime=0", still just sets the flag, and the value is ignored.
        if (const auto eq = option.find('='); option.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = option.substr(eq + 1);
            option.erase(eq);
        }
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        if (option == "--realtime") {
            c.realTime = true;
            continue;
        }
        // The value is taken from the inline part, otherwise from the next argument, which
        // advances i. An option at the end with no value left throws.
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size())
                throw std::invalid_argument(option + ": value missing");
            return args[++i];
        };
        if (option == "--model")
            c.model = value();
        else if (option == "--firmware")
            c.firmware = value();
        else if (option == "--r")
            c.R = parseNumber<double>(option, value());
        else if (option == "--ta")
            c.Ta = parseNumber<double>(option, value());
        else if (option == "--z")
            c.Z = parseNumber<double>(option, value());
        else if (option == "--tau")
            c.tau = parseNumber<double>(option, value());
        else if (option == "--noise")
            c.noise = parseNumber<double>(option, value());
        else if (option == "--seed")
            c.seed = parseNumber<unsigned>(option, value());
        else if (option == "--connector")
            c.connector = parseNumber<int>(option, value());
        else if (option == "--heater-effect")
            c.heaterEffect = parseNumber<double>(option, value());
        else if (option == "--prompt-delay")
            c.promptDelayMs = parseNumber<double>(option, value());
        else if (option == "--fault")
            parseFault(value(), options);
        else if (option == "--fixture")
            options.fixtureDir = value();
        else
            throw std::invalid_argument("unknown option: " + args[i]);
    }
    // "--help" does not stop parsing, so a later bad argument still throws.
    return options;
}

std::string simUsage()
{
    // The defaults shown in parentheses are plain text; nothing here reads them from SimConfig.
    return "Usage: varnis-sim [options]\n"
           "Simulated instrument on a pseudo-terminal; prints the terminal's path, runs until "
           "SIGINT/SIGTERM.\n"
           "  --model CODE          identification model code (KR7750)\n"
           "  --firmware VER        firmware version (1.11)\n"
           "  --r OHM               cooler resistance (1.5)\n"
           "  --ta DEGC             ambient temperature (25)\n"
           "  --z Z                 figure of merit, 1000/K (2.5)\n"
           "  --tau S               time constant (2)\n"
           "  --noise MV            Gaussian noise on U and Ua (0)\n"
           "  --seed N              noise seed (1)\n"
           "  --realtime            pace samples by the time step\n"
           "  --connector N         reply to \"km\": 1 internal, 0 external (1)\n"
           "  --heater-effect MV_S  Ua slope while the heater is on (0.2)\n"
           "  --prompt-delay MS     delay before each prompt (0)\n"
           "  --fault NAME[:ARG[:TEXT]]  noprompt, noecho, uppercaseecho, resistancefails, tinyresistance,\n"
           "                        overload, nonpositiveu, garbage, noreplyend, refusecommand, hangup\n"
           "  --fixture DIR         lay out DIR/dev and DIR/sys naming the terminal as an FTDI device on "
           "COM1\n";
}

} // namespace varnis::sim
