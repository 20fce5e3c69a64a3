// Protocol of the simulated instrument: echo and prompt, command execution, replies and sample packets.
#include "sim/Instrument.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace varnis::sim
{

namespace
{

// Longest command line kept; further bytes are still echoed but dropped.
constexpr std::size_t MaxLine = 256;

// A number in fixed notation, independent of the process locale.
std::string fixed(double value, int decimals)
{
    // Formats with exactly the given number of decimals using std::to_chars, so the decimal point
    // is always '.' regardless of locale; any conversion error gives "0".
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "0";
    std::string text(buffer, end);
    // A negative value that rounds to zero loses its sign, e.g. fixed(-0.00001, 4) gives
    // "-0.0000", which contains only '-', '0' and '.', so it becomes "0.0000".
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1); // no "-0.0000"
    return text;
}

// Shortest text that reads back to the same double, e.g. 10.0 gives "10" and 2.5 gives "2.5"; used
// for the current in sample packets.
std::string shortest(double value)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Strips only spaces, not tabs or CR: "  ab  " gives "ab", and a string of spaces gives an empty
// one.
std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Trims the text, then accepts it only if the whole remainder parses: " 5 " gives 5, while "5x" or
// "" give nullopt.
template <typename T> std::optional<T> number(const std::string &text)
{
    const std::string t = trimmed(text);
    T value{};
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    return value;
}

bool startsWith(const std::string &text, const std::string &prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// ASCII-only case mapping, so results do not depend on the process locale.
char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

Instrument::Instrument(const SimConfig &config) : m_config(config), m_pending(config), m_rng(config.seed) {}

void Instrument::setConfig(const SimConfig &config)
{
    // Only m_pending changes here; execute() copies it into m_config before each command, so
    // packets of a running series keep the old settings until the host sends another line.
    m_pending = config;
}

void Instrument::setFault(Fault fault, int faultArg, std::string faultText)
{
    m_fault = fault;
    m_faultArg = faultArg;
    m_faultText = std::move(faultText);
}

// Every byte is logged in m_raw first. CR ends the line, and a bare CR still gets a prompt but is
// not logged as a command.
void Instrument::receive(char byte, Output &out)
{
    m_raw += byte;
    if (byte == '\r') {
        if (!m_line.empty()) {
            m_commands.push_back(m_line);
            // With an argument of 0 or less, the hang-up fires on the first non-empty line. That
            // line is logged but neither executed nor prompted, and m_line is left uncleared.
            if (m_fault == Fault::HangUp && m_faultArg <= 0) {
                m_hangUpDue = true;
                return;
            }
            // A refused line is still recorded in m_commands but is never executed.
            if (!m_lineRefused)
                execute(m_line, out);
        }
        m_line.clear();
        m_lineRefused = false;
        if (m_fault != Fault::NoPrompt)
            out.push_back({">", m_config.promptDelayMs});
        return;
    }

    // Position of this byte in the line, counted before it is appended. Past MaxLine it stays at
    // 256 for every further byte.
    const std::size_t index = m_line.size();
    if (m_line.size() < MaxLine)
        m_line += byte;
    // The match is on the raw, case-sensitive line. Bytes up to the one that completes the match
    // are echoed; from then on nothing is echoed. With text "go", 'g' is echoed and 'o' is not.
    if (m_fault == Fault::RefuseCommand && !m_faultText.empty() && startsWith(m_line, m_faultText))
        m_lineRefused = true;
    if (m_lineRefused)
        return;
    // NoEcho drops the echo of one position per line: an argument of 2 drops the third character,
    // and a negative argument drops the first.
    if (m_fault == Fault::NoEcho && index == std::size_t(std::max(m_faultArg, 0)))
        return;
    out.push_back({std::string(1, m_fault == Fault::UpperCaseEcho ? upper(byte) : byte)});
}

// The Garbage fault prefixes every reply, sample packets included, since nextPacket also goes
// through here.
void Instrument::reply(std::string bytes, Output &out) const
{
    if (m_fault == Fault::Garbage)
        bytes.insert(0, GarbageBytes);
    out.push_back({std::move(bytes)});
}

void Instrument::execute(const std::string &line, Output &out)
{
    // The generator is reseeded only when the seed actually changes, so repeated commands with the
    // same seed continue one noise sequence.
    if (m_pending.seed != m_config.seed)
        m_rng.seed(m_pending.seed);
    m_config = m_pending;

    // Commands are trimmed and lowercased, so "GA " matches "ga". Arguments are parsed from the
    // lowercased text.
    std::string cmd = trimmed(line);
    for (char &c : cmd)
        c = lower(c);

    if (cmd == "st") {
        stopSeries();
    } else if (cmd == "id") {
        reply(" " + m_config.model + " VER " + m_config.firmware + "\r", out);
    } else if (cmd == "ga") {
        // For example, R 1.5 and Ta 25 reply "[ 25.00 1.5000 ]", or "[ 25,00 1,5000 ]" with
        // decimalComma. This reply carries no CR.
        std::string r = fixed(m_fault == Fault::TinyResistance ? 0.004 : m_config.R, 4);
        if (m_fault == Fault::ResistanceFails)
            r = "*R";
        std::string ta = fixed(m_config.Ta, 2);
        if (m_config.decimalComma) {
            std::replace(ta.begin(), ta.end(), '.', ',');
            std::replace(r.begin(), r.end(), '.', ',');
        }
        reply("[ " + ta + " " + r + (m_fault == Fault::NoReplyEnd ? "" : " ]"), out);
    } else if (cmd == "km") {
        reply(" " + std::to_string(m_config.connector) + "\r", out);
    } else if (startsWith(cmd, "sf ")) {
        // "sf n" with n from 0 to 999 sets the step to 20 + 20n ms: "sf 0" gives 20 and "sf 4"
        // gives 100. Anything else is ignored.
        if (auto n = number<int>(cmd.substr(3)); n && *n >= 0 && *n < 1000)
            m_stepMs = 20 + 20 * *n;
    } else if (startsWith(cmd, "sc ")) {
        if (auto i = number<double>(cmd.substr(3)); i && *i >= 0)
            m_current = *i;
    } else if (startsWith(cmd, "di ")) {
        if (auto dir = number<int>(cmd.substr(3)))
            m_direction = *dir;
    } else if (cmd == "ht 1") {
        m_heater = true;
        // Heater time is measured from now within the series, so the added slope starts at zero.
        m_heaterOnSeconds = m_streaming ? seriesSeconds(m_packet) : 0.0;
    } else if (cmd == "ht 0") {
        m_heater = false;
    } else if (startsWith(cmd, "go")) {
        // "go" streams until "st", and "go 5" (or "go5") sends five packets. "go 0" stops
        // streaming; "gox" is ignored.
        const std::string rest = trimmed(cmd.substr(2));
        if (rest.empty())
            startSeries(-1);
        else if (auto n = number<long long>(rest); n && *n >= 0)
            startSeries(*n);
    }
    // Anything else is not a command of this instrument: echoed, otherwise ignored.
}

void Instrument::startSeries(long long count)
{
    // A new id even for a count of 0, so the caller resets its pacing clock on every "go".
    ++m_seriesId;
    m_packet = 0;
    m_remaining = count;
    m_streaming = count != 0;
    m_heaterOnSeconds = 0;
}

void Instrument::nextPacket(Output &out)
{
    if (!m_streaming)
        return;
    const int k = ++m_packet;
    if (m_fault == Fault::Overload && k == std::max(m_faultArg, 1)) {
        reply("{ *U }\r\n", out);
        stopSeries();
        return;
    }

    const double t = seriesSeconds(k);
    const double dU = m_current * m_config.R; // mA * Ohm = mV
    // With 10 mA, R 1.5, Z 2.5 and Ta 25, dU is 15 mV and the amplitude is 2.5·298.15·15/1000 ≈
    // 11.18 mV. At packet 1 with tau 2 and a 20 ms step, ua ≈ 11.18·(1−e^−0.01) ≈ 0.111.
    const double amplitude = m_config.Z * (m_config.Ta + 273.15) * dU / 1000.0;
    double ua = m_config.tau > 0 ? amplitude * (1.0 - std::exp(-t / m_config.tau)) : amplitude;
    // The heater adds heaterEffect mV per second since it went on, but only while the direction is
    // 0.
    if (m_heater && m_direction == 0)
        ua += m_config.heaterEffect * (t - m_heaterOnSeconds);
    double u = dU + ua;
    // Both draws happen for every packet, so a sequence does not depend on which packets are faulted.
    const double noiseU = m_gauss(m_rng) * m_config.noise;
    const double noiseUa = m_gauss(m_rng) * m_config.noise;
    u += noiseU;
    ua += noiseUa;
    // With an argument above 0, only every n-th packet has U zeroed: 3 hits packets 3, 6 and 9. Ua
    // keeps its noisy value.
    if (m_fault == Fault::NonPositiveU && (m_faultArg <= 0 || k % m_faultArg == 0))
        u = 0.0;

    reply("{ " + shortest(m_current) + " " + std::to_string(m_direction) + " " + fixed(u, 4) + " " +
              fixed(ua, 4) + " }\r\n",
          out);

    if (m_fault == Fault::HangUp && m_faultArg > 0 && k == m_faultArg) {
        m_hangUpDue = true;
        stopSeries();
    }
    // m_remaining of -1 never ends the series here; only "st" or a fault does.
    if (m_remaining > 0 && k >= m_remaining)
        stopSeries();
}

} // namespace varnis::sim
