// Each misbehaviour of the simulator, checked byte by byte from the host side.
#include "PtyHost.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>

using varnis::sim::Fault;
using varnis::sim::GarbageBytes;
using varnis::sim::Simulator;
using varnis::test::parsePackets;
using varnis::test::PtyHost;

namespace
{

// Bytes after the command's closing CR up to and including the next prompt.
std::string replyTo(PtyHost &host, const char *command)
{
    // A failed handshake or a missing prompt returns a marker string instead of a partial log, so
    // the caller's EXPECT_EQ shows why it failed.
    if (!host.sendCommand(command))
        return "<handshake failed>";
    // Taken after sendCommand has seen the echo and the CR, so the slice below starts at the first
    // reply byte and leaves out the echoed command.
    const std::size_t from = host.position();
    if (!host.waitFor(">"))
        return "<no prompt>";
    // The slice runs through the prompt, which is why each expected reply string ends with '>'.
    return host.log().substr(from);
}

} // namespace

TEST(SimulatorFault, NoPromptStillEchoes)
{
    Simulator sim;
    // With this fault a CR gets no '>' back, while each byte is still echoed.
    sim.setFault(Fault::NoPrompt);
    PtyHost host(sim.slavePath());
    host.send("\r");
    host.send("x");
    ASSERT_TRUE(host.waitFor("x"));
    // The echo of a later byte has come, so a prompt sent for the CR would have come before it.
    EXPECT_EQ(host.log(), "x");
}

TEST(SimulatorFault, NoEchoAtTheGivenIndexOnly)
{
    Simulator sim;
    // With index 1, the 'a' of "gab" gets no echo while 'g' and 'b' do, which gives ">gb" after
    // the prompt.
    sim.setFault(Fault::NoEcho, 1);
    PtyHost host(sim.slavePath());
    host.send("\r");
    // The lone CR's prompt is awaited first, so it sits ahead of the echoes in the log.
    ASSERT_TRUE(host.waitFor(">"));
    for (char c : std::string("gab"))
        host.send(std::string(1, c));
    // Echoes come in order, so once 'b' has arrived, an echo of 'a' would already be in the log.
    ASSERT_TRUE(host.waitFor("b"));
    EXPECT_EQ(host.log(), ">gb");
}

TEST(SimulatorFault, UpperCaseEchoAnswersTheHandshake)
{
    Simulator sim;
    // sendCommand still succeeds although the echo reads "GA", and the reply that follows is the
    // normal ga reply.
    sim.setFault(Fault::UpperCaseEcho);
    PtyHost host(sim.slavePath());
    ASSERT_TRUE(host.sendCommand("ga"));
    EXPECT_EQ(host.log(), ">GA");
    ASSERT_TRUE(host.waitFor("[ 25.00 1.5000 ]>"));
}

// One row per fault: the fault, and the exact text after ga's CR, prompt included; the name
// becomes the case's name.
struct GaCase {
    const char *name;
    Fault fault;
    const char *expected;
};

class SimulatorGaFault : public ::testing::TestWithParam<GaCase>
{
};

TEST_P(SimulatorGaFault, Reply)
{
    Simulator sim;
    sim.setFault(GetParam().fault);
    PtyHost host(sim.slavePath());
    EXPECT_EQ(replyTo(host, "ga"), GetParam().expected);
}

// ResistanceFails puts *R where the resistance goes, TinyResistance reports 0.0040, NoReplyEnd
// drops the closing " ]" and Garbage puts a fixed byte run before the normal reply.
INSTANTIATE_TEST_SUITE_P(
    Faults, SimulatorGaFault,
    ::testing::Values(GaCase{"resistanceFails", Fault::ResistanceFails, "[ 25.00 *R ]>"},
                      GaCase{"tinyResistance", Fault::TinyResistance, "[ 25.00 0.0040 ]>"},
                      GaCase{"noReplyEnd", Fault::NoReplyEnd, "[ 25.00 1.5000>"},
                      GaCase{"garbage", Fault::Garbage, "\x01#?~{x[*\x7f[ 25.00 1.5000 ]>"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SimulatorFault, GarbageGoesBeforeEveryReplyAndPacket)
{
    Simulator sim;
    sim.setFault(Fault::Garbage);
    PtyHost host(sim.slavePath());
    // The byte run also comes before the id reply, and the reply itself is unchanged.
    EXPECT_EQ(replyTo(host, "id"), std::string(GarbageBytes) + " KR7750 VER 1.11\r>");
    ASSERT_TRUE(host.sendCommand("go2"));
    // Packets are counted from after go2's handshake, so the garbage that went before the id reply
    // is not in the stream.
    const std::size_t start = host.position();
    ASSERT_TRUE(host.waitFor(">"));
    ASSERT_TRUE(host.waitForPackets(start, 2));
    const std::string stream = host.log().substr(start);
    const auto packets = parsePackets(stream);
    ASSERT_EQ(packets.size(), 2u);
    const std::string garbage(GarbageBytes);
    for (const auto &p : packets) {
        // Makes sure the subtraction below cannot wrap around as a size_t when a packet starts
        // within the garbage length of the stream's start.
        ASSERT_GE(p.offset, garbage.size());
        // The bytes directly in front of each packet's '{' must be the whole garbage run.
        EXPECT_EQ(stream.substr(p.offset - garbage.size(), garbage.size()), garbage);
    }
}

TEST(SimulatorFault, OverloadPacketEndsTheSeries)
{
    Simulator sim;
    // With 3, the third packet is "{ *U }" and the series stops there, although go5 asked for
    // five.
    sim.setFault(Fault::Overload, 3);
    PtyHost host(sim.slavePath());
    ASSERT_TRUE(host.sendCommand("go5"));
    const std::size_t start = host.position();
    ASSERT_TRUE(host.waitFor("{ *U }\r\n"));
    // km's reply comes after the overload packet with no packet between them, so the series has
    // ended; the count of three confirms it.
    ASSERT_TRUE(host.sendCommand("km"));
    ASSERT_TRUE(host.waitFor(" 1\r>"));
    const auto packets = parsePackets(host.log().substr(start));
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_GT(packets[0].U, 0);
    EXPECT_GT(packets[1].U, 0);
    EXPECT_EQ(packets[2].text, "*U");
}

TEST(SimulatorFault, NonPositiveUOnEveryNthPacketOrAll)
{
    // With every = 2, packets 2 and 4 are faulted; with every = 0, all four are.
    for (int every : {2, 0}) {
        Simulator sim;
        sim.setFault(Fault::NonPositiveU, every);
        PtyHost host(sim.slavePath());
        ASSERT_TRUE(host.sendCommand("go4"));
        const std::size_t start = host.position();
        ASSERT_TRUE(host.waitForPackets(start, 4));
        const auto packets = parsePackets(host.log().substr(start));
        ASSERT_EQ(packets.size(), 4u);
        for (int k = 1; k <= 4; ++k) {
            // k counts from 1: with every = 2, k = 1 and 3 are normal and k = 2 and 4 are faulted.
            const bool faulted = every == 0 || k % every == 0;
            if (faulted)
                EXPECT_LE(packets[k - 1].U, 0.0) << "every " << every << ", packet " << k;
            else
                EXPECT_GT(packets[k - 1].U, 0.0) << "every " << every << ", packet " << k;
            // Only U is made non-positive; Ua stays positive in faulted packets too.
            EXPECT_GT(packets[k - 1].Ua, 0.0) << "Ua is still reported";
        }
    }
}

TEST(SimulatorFault, RefusedCommandGetsNoEchoAndIsNotExecuted)
{
    Simulator sim;
    // Only the line "ht 0" is refused.
    sim.setFault(Fault::RefuseCommand, 0, "ht 0");
    PtyHost host(sim.slavePath());
    ASSERT_TRUE(host.sendCommand("ht 1"));
    ASSERT_TRUE(host.waitFor(">"));
    // "ht 1" is not the refused text, so it runs and the heater is on.
    EXPECT_TRUE(sim.heaterOn());
    // The host's handshake stops at the missing echo; its next command's CR then ends the refused line,
    // and the prompt for that CR shows that no echo of "0" was sent before it.
    const std::size_t before = host.position();
    host.send("\r");
    ASSERT_TRUE(host.waitFor(">"));
    for (char c : std::string("ht ")) {
        host.send(std::string(1, c));
        ASSERT_TRUE(host.waitFor(std::string(1, c)));
    }
    // No echo is awaited for "0". The expected ">ht >" is the bare CR's prompt, the echoed "ht "
    // and the final prompt, with nothing for "0" between them.
    host.send("0");
    host.send("\r");
    ASSERT_TRUE(host.waitFor(">"));
    EXPECT_EQ(host.log().substr(before), ">ht >");
    // The heater is still on after the refused "ht 0", so that line was not executed.
    EXPECT_EQ(replyTo(host, "km"), " 1\r>");
    EXPECT_TRUE(sim.heaterOn());
    // The refused line is recorded, while the empty line from the bare CR is not.
    const std::vector<std::string> expected{"ht 1", "ht 0", "km"};
    EXPECT_EQ(sim.commands(), expected);
    // Other commands that start alike are served.
    ASSERT_TRUE(host.sendCommand("ht 1"));
    ASSERT_TRUE(host.waitFor(">"));
}

TEST(SimulatorFault, HangUpAtTheNextCommand)
{
    Simulator sim;
    // Without an argument, the hang-up comes at the next command, and that command is still
    // recorded.
    sim.setFault(Fault::HangUp);
    PtyHost host(sim.slavePath());
    ASSERT_TRUE(host.sendCommand("st"));
    EXPECT_TRUE(host.waitForHangUp());
    EXPECT_EQ(sim.commands(), std::vector<std::string>{"st"});
}

TEST(SimulatorFault, HangUpAfterTheNthPacketLetsTheHostReadThemFirst)
{
    Simulator sim;
    // With 3, the host reads three of go10's packets before the line is hung up.
    sim.setFault(Fault::HangUp, 3);
    PtyHost host(sim.slavePath());
    ASSERT_TRUE(host.sendCommand("go10"));
    const std::size_t start = host.position();
    EXPECT_TRUE(host.waitForHangUp());
    EXPECT_EQ(parsePackets(host.log().substr(start)).size(), 3u);
}

TEST(SimulatorFault, ExplicitHangUpWhileStreaming)
{
    Simulator sim;
    PtyHost host(sim.slavePath());
    ASSERT_TRUE(host.sendCommand("go"));
    ASSERT_TRUE(host.waitForPackets(host.position(), 5));
    sim.hangUp();
    EXPECT_TRUE(host.waitForHangUp());
    sim.hangUp(); // a second hang-up is harmless
    // The command record can still be read after the hang-up.
    EXPECT_FALSE(sim.commands().empty());
}
