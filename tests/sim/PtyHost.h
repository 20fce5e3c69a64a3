// Host side of the simulator tests: the slave pseudo-terminal driven with raw file descriptors.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varnis::test
{

// Generous upper bound for anything the simulator should answer; never a speed check.
inline constexpr int ReplyTimeoutMs = 10000;

class PtyHost
{
public:
    explicit PtyHost(const std::string &path);
    ~PtyHost();
    PtyHost(const PtyHost &) = delete;
    PtyHost &operator=(const PtyHost &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    void close();
    void send(std::string_view bytes);

    // Reads until `text` appears after the read position and moves the position behind it.
    // False on time-out or hang-up; ignoreCase compares ASCII letters without regard to case.
    bool waitFor(std::string_view text, bool ignoreCase = false, int timeoutMs = ReplyTimeoutMs);
    // The handshake of the real program: CR, prompt, each character and its echo, CR.
    bool sendCommand(std::string_view command);
    // Reads until at least `count` complete sample packets lie after `from` in the log.
    bool waitForPackets(std::size_t from, std::size_t count, int timeoutMs = ReplyTimeoutMs);
    // Reads until the line hangs up; true when it did (read error EIO or end of file, or POLLHUP).
    bool waitForHangUp(int timeoutMs = ReplyTimeoutMs);

    const std::string &log() const { return m_log; } // every byte received
    std::size_t position() const { return m_pos; }   // end of the last match
    std::string sinceMark() const { return m_log.substr(m_pos); }
    bool hungUp() const { return m_hungUp; }

private:
    // Reads what is there, waiting up to timeoutMs for something; false when nothing more can come.
    bool readSome(int timeoutMs);

    int m_fd = -1;
    std::string m_log;
    std::size_t m_pos = 0;
    bool m_hungUp = false;
};

struct Packet {
    std::string text; // between "{ " and " }"
    double I = 0;
    int d = 0;
    double U = 0;
    double Ua = 0;
    std::size_t offset = 0; // of its "{ " in the text searched
};

// Every complete "{ ... }" packet of `bytes`, in order; U and Ua stay 0 for a text such as "*U".
std::vector<Packet> parsePackets(const std::string &bytes);

} // namespace varnis::test
