// Simulated instrument on a pseudo-terminal: prompt and echo handshake, replies, sample streaming, faults.
//
// The host opens slavePath() like a serial port. The simulator answers in its own thread, is seeded and
// deterministic, and streams samples as fast as the host reads them unless realTime is set.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace varnis::sim
{

struct SimConfig {
    std::string model = "KR7750";  // identification model code
    std::string firmware = "1.11"; // "VER" part of the identification
    double R = 1.5;                // cooler resistance, Ohm
    double Ta = 25.0;              // ambient temperature, degC
    double Z = 2.5;                // figure of merit, 1000/K (sets the transient amplitude)
    double tau = 2.0;              // time constant, s
    double noise = 0.0;            // std dev of Gaussian noise on U and Ua, mV (seeded)
    unsigned seed = 1;
    bool realTime = false;     // pace samples by the time step; false: as fast as possible
    int connector = 1;         // reply to "km": 1 internal, 0 external
    double heaterEffect = 0.2; // mV/s slope added to Ua while the heater is on (negative: reversed polarity)
    double promptDelayMs = 0;  // optional delays to look like a real device in the run demo
    bool decimalComma = false; // the "ga" reply writes its numbers with "," for the decimal point
};

// Misbehaviours. faultArg and faultText refine some of them:
// - NoEcho: the character at index faultArg (from 0) of every command line gets no echo;
// - Overload: the faultArg-th sample packet of a series (from 1; 0 means 1) is "{ *U }" and ends the series;
// - NonPositiveU: every faultArg-th packet of a series reports U = 0, or every packet when faultArg is 0;
// - Garbage: bytes that belong to no reply (GarbageBytes) go out before every reply and sample packet;
// - RefuseCommand: a command line starting with faultText gets no echo from the character that completes
//   that start on, and is not executed when its line ends;
// - HangUp: the master side closes after the faultArg-th sample packet of a series (once the host has read
//   it), or at the next command line when faultArg is 0.
enum class Fault {
    None,
    NoPrompt,
    NoEcho,
    UpperCaseEcho,
    ResistanceFails,
    TinyResistance,
    Overload,
    NonPositiveU,
    Garbage,
    NoReplyEnd,
    RefuseCommand,
    HangUp,
};

// Sent ahead of every reply under Fault::Garbage: no blank, CR, digit, prompt or command letter, and
// partial starts of the reply framers that do not complete.
inline constexpr char GarbageBytes[] = "\x01#?~{x[*\x7f";

class Simulator
{
public:
    explicit Simulator(SimConfig config = {});
    ~Simulator(); // stops the thread, closes the pty

    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    std::string slavePath() const; // /dev/pts/N
    void setFault(Fault f, int faultArg = 0, std::string faultText = {});
    std::vector<std::string> commands() const; // complete command lines received (without CR), in order
    std::string rawReceived() const;           // every byte received from the host
    bool heaterOn() const;
    void hangUp();                      // closes the master side
    void setConfig(const SimConfig &c); // takes effect at the next command
    SimConfig config() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Lays out <root>/dev/ttyUSB<k> -> slavePath and <root>/sys/bus/usb-serial/devices/ttyUSB<k> as a sysfs tree
// whose USB device has idVendor `idVendor`, product `product` and serial `serial`. Returns COM number k+1.
// Callable repeatedly for several devices. Set VARNIS_DEV_DIR=<root>/dev and VARNIS_SYS_DIR=<root>/sys to
// use it. Throws std::filesystem::filesystem_error when the tree cannot be written.
int addFixtureDevice(const std::string &root, int k, const std::string &slavePath, const std::string &product,
                     const std::string &serial, const std::string &idVendor = "0403");

} // namespace varnis::sim
