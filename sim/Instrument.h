// The simulated instrument's protocol and cooler model, without any I/O: bytes in, reply chunks out.
#pragma once

#include "sim/Simulator.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace varnis::sim
{

// Bytes to send; a chunk with a delay is held (with everything behind it) that long after it was queued.
struct OutChunk {
    std::string bytes;
    double delayMs = 0;
};
using Output = std::vector<OutChunk>;

class Instrument
{
public:
    explicit Instrument(const SimConfig &config);

    void setConfig(const SimConfig &config); // applied when the next command line is executed
    SimConfig config() const { return m_pending; }
    void setFault(Fault fault, int faultArg, std::string faultText);

    // One byte from the host; appends the echo, the prompt and any reply.
    void receive(char byte, Output &out);
    // The next sample packet of the running series; ends the series after its last one.
    void nextPacket(Output &out);

    bool streaming() const { return m_streaming; }
    bool realTime() const { return m_config.realTime; }
    int stepMs() const { return m_stepMs; }
    int packetsSent() const { return m_packet; }
    // Changes whenever a series starts, so the caller can restart its pacing clock.
    unsigned seriesId() const { return m_seriesId; }
    // Set by Fault::HangUp; the caller closes the line.
    bool hangUpDue() const { return m_hangUpDue; }

    const std::vector<std::string> &commands() const { return m_commands; }
    const std::string &rawReceived() const { return m_raw; }
    bool heaterOn() const { return m_heater; }

private:
    void execute(const std::string &line, Output &out);
    void reply(std::string bytes, Output &out) const;
    void startSeries(long long count);
    void stopSeries() { m_streaming = false; }
    double seriesSeconds(int packet) const { return packet * m_stepMs / 1000.0; }

    SimConfig m_config;  // in effect
    SimConfig m_pending; // latest set, applied at the next command
    Fault m_fault = Fault::None;
    int m_faultArg = 0;
    std::string m_faultText;

    std::string m_line;
    bool m_lineRefused = false;
    std::vector<std::string> m_commands;
    std::string m_raw;

    int m_stepMs = 20;
    double m_current = 10.0; // mA, until "sc" sets it
    int m_direction = 0;
    bool m_heater = false;
    double m_heaterOnSeconds = 0; // series time at which the heater went on

    bool m_streaming = false;
    long long m_remaining = -1; // packets left in the series; -1 until "st"
    int m_packet = 0;           // packets sent in the running series
    unsigned m_seriesId = 0;
    bool m_hangUpDue = false;

    std::mt19937 m_rng;
    std::normal_distribution<double> m_gauss{0.0, 1.0};
};

} // namespace varnis::sim
