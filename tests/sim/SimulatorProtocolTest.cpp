// The simulator's side of the handshake, its replies, its sample packets and its heater, seen from the host.
#include "PtyHost.h"
#include "sim/Simulator.h"

#include <cmath>
#include <gtest/gtest.h>

using varnis::sim::SimConfig;
using varnis::sim::Simulator;
using varnis::test::parsePackets;
using varnis::test::PtyHost;

namespace
{

// The amplitude the transient must have for a figure of merit Z: Ua / ((Ta + 273.15) * I*R) * 1000 = Z.
double amplitudeFor(const SimConfig &c, double currentMa)
{
    // Solves the comment's equation for Ua. For example, Z = 3, Ta = 25, 20 mA and R = 1.5 give 3
    // * 298.15 * 20 * 1.5 / 1000 = 26.8335.
    return c.Z * (c.Ta + 273.15) * currentMa * c.R / 1000.0;
}

} // namespace

TEST(SimulatorProtocol, PromptOnCarriageReturnAndEchoOfEachByte)
{
    Simulator sim;
    PtyHost host(sim.slavePath());
    host.send("\r");
    ASSERT_TRUE(host.waitFor(">"));
    EXPECT_EQ(host.log(), ">");
    host.send("g");
    ASSERT_TRUE(host.waitFor("g"));
    host.send("a");
    ASSERT_TRUE(host.waitFor("a"));
    EXPECT_EQ(host.log(), ">ga");
    // The simulator keeps the bytes exactly as they arrived, the first CR included.
    EXPECT_EQ(sim.rawReceived(), "\rga");
    EXPECT_TRUE(sim.commands().empty()) << "a line counts only once its CR arrives";
}

// Each row has its own configuration, so replies can be checked for values other than the
// defaults.
struct ReplyCase {
    const char *name;
    SimConfig config;
    const char *command;
    const char *expected; // everything after the command's closing CR, prompt included
};

class SimulatorReply : public ::testing::TestWithParam<ReplyCase>
{
};

TEST_P(SimulatorReply, ReplyThenPrompt)
{
    const ReplyCase &c = GetParam();
    Simulator sim(c.config);
    PtyHost host(sim.slavePath());
    ASSERT_TRUE(host.sendCommand(c.command));
    // Taken after the handshake, so the expected text leaves out the echoed command.
    const std::size_t afterCommand = host.position();
    ASSERT_TRUE(host.waitFor(">"));
    EXPECT_EQ(host.log().substr(afterCommand), c.expected);
}

// These helpers set only the named fields and keep the rest at their defaults.
SimConfig withModel(std::string model, std::string firmware)
{
    SimConfig c;
    c.model = std::move(model);
    c.firmware = std::move(firmware);
    return c;
}
SimConfig withTaR(double ta, double r)
{
    SimConfig c;
    c.Ta = ta;
    c.R = r;
    return c;
}
SimConfig withConnector(int connector)
{
    SimConfig c;
    c.connector = connector;
    return c;
}

// gaOther shows Ta rounded to two decimals (-3.456 to -3.46) and R to four; a setting command and
// an unknown command both get only the prompt.
INSTANTIATE_TEST_SUITE_P(
    Commands, SimulatorReply,
    ::testing::Values(ReplyCase{"id", SimConfig{}, "id", " KR7750 VER 1.11\r>"},
                      ReplyCase{"idOtherModel", withModel("KR7702", "1.9"), "id", " KR7702 VER 1.9\r>"},
                      ReplyCase{"ga", SimConfig{}, "ga", "[ 25.00 1.5000 ]>"},
                      ReplyCase{"gaOther", withTaR(-3.456, 0.0123), "ga", "[ -3.46 0.0123 ]>"},
                      ReplyCase{"kmInternal", SimConfig{}, "km", " 1\r>"},
                      ReplyCase{"kmExternal", withConnector(0), "km", " 0\r>"},
                      ReplyCase{"configOnly", SimConfig{}, "sc 40", ">"},
                      ReplyCase{"unknownIgnored", SimConfig{}, "zz 9", ">"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SimulatorProtocol, RecordsCompleteCommandLinesInOrder)
{
    Simulator sim;
    PtyHost host(sim.slavePath());
    for (const char *cmd : {"st", "id", "go12"})
        ASSERT_TRUE(host.sendCommand(cmd));
    // Waiting for the last prompt makes sure all four lines have been handled before commands() is
    // read.
    ASSERT_TRUE(host.sendCommand("st"));
    ASSERT_TRUE(host.waitFor(">"));
    const std::vector<std::string> expected{"st", "id", "go12", "st"};
    EXPECT_EQ(sim.commands(), expected);
}

TEST(SimulatorProtocol, SeriesOfFivePacketsFollowsTheCoolerModel)
{
    SimConfig config;
    config.tau = 0.3;
    Simulator sim(config);
    PtyHost host(sim.slavePath());
    // sc 20 and di 1 appear in every packet as I = 20 and d = 1, as checked below.
    for (const char *cmd : {"sf 4", "sc 20", "di 1", "go5"})
        ASSERT_TRUE(host.sendCommand(cmd));
    const std::size_t start = host.position();
    ASSERT_TRUE(host.waitForPackets(start, 5));
    // Nothing follows the fifth packet: a later command's reply comes with no packet before it.
    ASSERT_TRUE(host.sendCommand("km"));
    ASSERT_TRUE(host.waitFor(" 1\r>"));
    const std::string stream = host.log().substr(start);
    const auto packets = parsePackets(stream);
    ASSERT_EQ(packets.size(), 5u) << stream;
    for (const auto &p : packets) {
        EXPECT_EQ(p.I, 20);
        EXPECT_EQ(p.d, 1);
        // The gap between U and Ua is the drop I*R, here 20 * R, within 2e-4.
        EXPECT_NEAR(p.U - p.Ua, 20 * config.R, 2e-4) << p.text;
        // A packet is "{ " + text + " }", four bytes beyond the text counted from the '{' at
        // offset, so CR LF must follow immediately.
        EXPECT_EQ(stream.compare(p.offset + 4 + p.text.size(), 2, "\r\n"), 0) << "packets end with CR LF";
    }
    // t_k = k * 100 ms; Ua(2t)/Ua(t) - 1 = exp(-t/tau).
    const double q = packets[1].Ua / packets[0].Ua - 1.0;
    const double tau = -0.1 / std::log(q);
    // Ua(t) = A(1 - q), so dividing the first packet by (1 - q) gives back the amplitude A.
    const double amplitude = packets[0].Ua / (1.0 - q);
    EXPECT_NEAR(tau, config.tau, config.tau * 2e-3);
    EXPECT_NEAR(amplitude, amplitudeFor(config, 20), amplitudeFor(config, 20) * 2e-3);
    // The fifth packet is at t = 0.5 s on the same curve.
    EXPECT_NEAR(packets[4].Ua, amplitude * (1 - std::exp(-0.5 / config.tau)), 2e-4);
}

TEST(SimulatorProtocol, StreamsUntilStopAndKeepsAnsweringMeanwhile)
{
    Simulator sim;
    PtyHost host(sim.slavePath());
    ASSERT_TRUE(host.sendCommand("go"));
    const std::size_t start = host.position();
    // A plain go has no count, so the stream keeps going past 50 packets until st.
    ASSERT_TRUE(host.waitForPackets(start, 50));
    ASSERT_TRUE(host.sendCommand("st"));
    ASSERT_TRUE(host.waitFor(">"));
    const std::size_t stopped = host.position();
    ASSERT_TRUE(host.sendCommand("km"));
    ASSERT_TRUE(host.waitFor(" 1\r>"));
    // No '{' may appear after the position reached once st's prompt has come.
    EXPECT_EQ(host.log().find('{', stopped), std::string::npos) << "a packet after st was acknowledged";
    EXPECT_GE(parsePackets(host.log().substr(start)).size(), 50u);
}

TEST(SimulatorProtocol, CountedSeriesRestartsItsTimeAtEachGo)
{
    Simulator sim;
    PtyHost host(sim.slavePath());
    ASSERT_TRUE(host.sendCommand("go3"));
    std::size_t first = host.position();
    ASSERT_TRUE(host.waitForPackets(first, 3));
    ASSERT_TRUE(host.sendCommand("go3"));
    std::size_t second = host.position();
    ASSERT_TRUE(host.waitForPackets(second, 3));
    // The slice between the two positions holds only the first series; equal texts show that the
    // time restarts at each go.
    const auto a = parsePackets(host.log().substr(first, second - first));
    const auto b = parsePackets(host.log().substr(second));
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a[i].text, b[i].text);
}

TEST(SimulatorProtocol, HostMayCloseAndReopenThePort)
{
    Simulator sim;
    {
        PtyHost host(sim.slavePath());
        ASSERT_TRUE(host.sendCommand("st"));
        ASSERT_TRUE(host.waitFor(">"));
    }
    PtyHost again(sim.slavePath());
    ASSERT_TRUE(again.sendCommand("id"));
    EXPECT_TRUE(again.waitFor(" KR7750 VER 1.11\r"));
}

TEST(SimulatorProtocol, ConfigChangeTakesEffectAtTheNextCommand)
{
    Simulator sim;
    PtyHost host(sim.slavePath());
    SimConfig changed = sim.config();
    changed.model = "KR7755";
    changed.connector = 0;
    // The new model and connector apply from the next command, as the id and km replies show.
    sim.setConfig(changed);
    EXPECT_EQ(sim.config().model, "KR7755");
    ASSERT_TRUE(host.sendCommand("id"));
    ASSERT_TRUE(host.waitFor(" KR7755 VER 1.11\r>"));
    ASSERT_TRUE(host.sendCommand("km"));
    EXPECT_TRUE(host.waitFor(" 0\r>"));
}

TEST(SimulatorProtocol, NoiseIsSeeded)
{
    // Each run builds a new simulator with the given seed and joins its 20 packet texts with '|'.
    auto run = [](unsigned seed) {
        SimConfig c;
        c.noise = 0.05;
        c.seed = seed;
        Simulator sim(c);
        PtyHost host(sim.slavePath());
        EXPECT_TRUE(host.sendCommand("go20"));
        const std::size_t start = host.position();
        EXPECT_TRUE(host.waitForPackets(start, 20));
        std::string texts;
        for (const auto &p : parsePackets(host.log().substr(start)))
            texts += p.text + "|";
        return texts;
    };
    const std::string first = run(7);
    EXPECT_EQ(first, run(7));
    // A different seed must give different noise.
    EXPECT_NE(first, run(8));
}

TEST(SimulatorProtocol, RealTimePacingStillDeliversTheSeries)
{
    SimConfig c;
    c.realTime = true;
    c.promptDelayMs = 5;
    Simulator sim(c);
    PtyHost host(sim.slavePath());
    ASSERT_TRUE(host.sendCommand("go4"));
    const std::size_t start = host.position();
    ASSERT_TRUE(host.waitForPackets(start, 4));
    ASSERT_TRUE(host.sendCommand("km"));
    ASSERT_TRUE(host.waitFor(" 1\r>"));
    EXPECT_EQ(parsePackets(host.log().substr(start)).size(), 4u);
}

struct HeaterCase {
    const char *name;
    double effect;   // mV/s
    int direction;   // the heater acts on the "+" direction only
    double expected; // slope seen in Ua, mV/s
};

class SimulatorHeater : public ::testing::TestWithParam<HeaterCase>
{
};

TEST_P(SimulatorHeater, UaSlopeWhileHeaterIsOn)
{
    const HeaterCase &hc = GetParam();
    SimConfig c;
    // With tau this small, every packet of the series has Ua at the full amplitude, so a slope
    // comes only from the heater.
    c.tau = 0.001; // the transient has settled by the first packet
    c.heaterEffect = hc.effect;
    Simulator sim(c);
    PtyHost host(sim.slavePath());
    ASSERT_TRUE(host.sendCommand("sc 10"));
    ASSERT_TRUE(host.sendCommand("di " + std::to_string(hc.direction)));
    ASSERT_TRUE(host.sendCommand("go"));
    const std::size_t seriesStart = host.position();
    // The 20 packets before the heater set the flat baseline checked below.
    ASSERT_TRUE(host.waitForPackets(seriesStart, 20));
    ASSERT_TRUE(host.sendCommand("ht 1"));
    ASSERT_TRUE(host.waitFor(">"));
    const std::size_t heaterOn = host.position();
    EXPECT_TRUE(sim.heaterOn());
    ASSERT_TRUE(host.waitForPackets(heaterOn, 200));
    // The log size before "ht 0" is sent marks the end of the heater period.
    const std::size_t heaterOff = host.log().size();
    ASSERT_TRUE(host.sendCommand("ht 0"));
    ASSERT_TRUE(host.waitFor(">"));
    EXPECT_FALSE(sim.heaterOn());
    ASSERT_TRUE(host.sendCommand("st"));
    ASSERT_TRUE(host.waitFor(">"));

    const double amplitude = amplitudeFor(c, 10);
    const auto packets = parsePackets(host.log().substr(seriesStart));
    // At least the 20 baseline packets plus the 200 from the heater period.
    ASSERT_GE(packets.size(), 220u);
    for (int k = 0; k < 20; ++k)
        EXPECT_NEAR(packets[k].Ua, amplitude, 1e-4) << "before the heater, packet " << k + 1;
    // Packets wholly inside the heater period, numbered from the start of the series (t = k * 20 ms).
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        // Packet offsets are relative to the series slice; adding seriesStart turns them into log
        // positions comparable with heaterOn and heaterOff.
        const std::size_t at = seriesStart + packets[i].offset;
        if (at >= heaterOn && at < heaterOff) {
            first = first < 0 ? int(i) : first;
            last = int(i);
        }
    }
    ASSERT_GT(last - first, 100);
    // Packets are 20 ms apart. For example, a rise of 0.6 over 150 packets gives 0.6 / (150 *
    // 0.020) = 0.2.
    const double slope = (packets[last].Ua - packets[first].Ua) / ((last - first) * 0.020);
    // The tolerance is 1% of the effect plus 1e-3, so the zero-effect row still gets a small
    // margin.
    EXPECT_NEAR(slope, hc.expected, std::abs(hc.effect) * 0.01 + 1e-3);
    EXPECT_NEAR(packets[last].U - packets[last].Ua, 10 * c.R, 2e-4)
        << "the heater moves Ua, not the drop I*R";
}

// di 0 is the direction the heater acts on; with di 1, Ua stays flat although the heater is on.
INSTANTIATE_TEST_SUITE_P(Polarity, SimulatorHeater,
                         ::testing::Values(HeaterCase{"raises", 0.2, 0, 0.2},
                                           HeaterCase{"reversedLowers", -0.5, 0, -0.5},
                                           HeaterCase{"minusSeriesUntouched", 0.2, 1, 0.0}),
                         [](const auto &info) { return std::string(info.param.name); });
