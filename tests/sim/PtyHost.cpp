// Host side of the simulator tests: raw reads and writes on the slave pseudo-terminal.
#include "PtyHost.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace varnis::test
{

namespace
{

using Clock = std::chrono::steady_clock;

// Only ASCII letters are folded; any other byte, such as part of a UTF-8 character, must match
// exactly.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Clamped at 0 so that poll, given it, returns at once rather than waiting without limit as it
// would on a negative time-out.
int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

} // namespace

PtyHost::PtyHost(const std::string &path)
{
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal, and
    // O_NONBLOCK lets reads and writes return at once and leave the waiting to poll.
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        throw std::runtime_error("cannot open " + path);
    termios tio{};
    tcgetattr(m_fd, &tio);
    // Raw mode stops the host side from echoing, buffering lines or translating line ends, so the
    // log holds the bytes exactly as sent.
    cfmakeraw(&tio);
    tcsetattr(m_fd, TCSANOW, &tio);
}

PtyHost::~PtyHost()
{
    close();
}

void PtyHost::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // With the descriptor at -1 a second call, such as the one from the destructor, does nothing.
    m_fd = -1;
}

void PtyHost::send(std::string_view bytes)
{
    // Loops over partial writes; when the line is full (EAGAIN) it waits up to 100 ms for room and
    // tries again, and EINTR simply retries.
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR)
                throw std::runtime_error("write to the pseudo-terminal failed");
            pollfd pfd{m_fd, POLLOUT, 0};
            ::poll(&pfd, 1, 100);
            continue;
        }
        bytes.remove_prefix(std::size_t(n));
    }
}

bool PtyHost::readSome(int timeoutMs)
{
    if (m_fd < 0 || m_hungUp)
        return false;
    pollfd pfd{m_fd, POLLIN, 0};
    // A time-out or a poll error counts as "nothing yet", so the caller's deadline decides when to
    // give up.
    if (::poll(&pfd, 1, timeoutMs) <= 0)
        return true; // nothing yet
    char buffer[4096];
    const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
    if (n > 0) {
        m_log.append(buffer, std::size_t(n));
        return true;
    }
    // End of file or any error other than EAGAIN and EINTR means the other side is gone; m_hungUp
    // keeps that, so later calls return false without reading.
    if (n == 0 || (errno != EAGAIN && errno != EINTR) || (pfd.revents & POLLHUP)) {
        m_hungUp = true;
        return false;
    }
    return true;
}

bool PtyHost::waitFor(std::string_view text, bool ignoreCase, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The search starts at the read position, so text matched before is never matched again;
        // after a match on "ab>" from 0, the position becomes 3. An empty text matches at once and
        // leaves the position where it was.
        for (std::size_t i = m_pos; i + text.size() <= m_log.size(); ++i) {
            bool match = true;
            for (std::size_t j = 0; j < text.size() && match; ++j)
                match = ignoreCase ? lower(m_log[i + j]) == lower(text[j]) : m_log[i + j] == text[j];
            if (match) {
                m_pos = i + text.size();
                return true;
            }
        }
        // The deadline is checked before each read, so a busy line cannot keep the wait going past
        // it.
        if (Clock::now() >= deadline || !readSome(msLeft(deadline)))
            return false;
    }
}

bool PtyHost::sendCommand(std::string_view command)
{
    send("\r");
    if (!waitFor(">"))
        return false;
    // Each character waits for its echo, case ignored, before the next is sent.
    for (char c : command) {
        send(std::string_view(&c, 1));
        if (!waitFor(std::string_view(&c, 1), true))
            return false;
    }
    send("\r");
    return true;
}

bool PtyHost::waitForPackets(std::size_t from, std::size_t count, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The whole log after `from` is parsed again on each pass; a `from` beyond the log's end makes
    // substr throw std::out_of_range.
    while (parsePackets(m_log.substr(from)).size() < count) {
        if (Clock::now() >= deadline || !readSome(msLeft(deadline)))
            return false;
    }
    return true;
}

bool PtyHost::waitForHangUp(int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_hungUp && Clock::now() < deadline)
        readSome(msLeft(deadline));
    return m_hungUp;
}

std::vector<Packet> parsePackets(const std::string &bytes)
{
    std::vector<Packet> packets;
    std::size_t start = 0;
    while ((start = bytes.find("{ ", start)) != std::string::npos) {
        const std::size_t end = bytes.find(" }", start + 2);
        // A packet with no closing " }" yet ends the search, so an incomplete last packet is left
        // for a later call.
        if (end == std::string::npos)
            break;
        Packet p;
        p.offset = start;
        p.text = bytes.substr(start + 2, end - start - 2);
        std::istringstream fields(p.text);
        // The classic locale reads "." as the decimal point whatever the global locale is.
        fields.imbue(std::locale::classic());
        fields >> p.I >> p.d >> p.U >> p.Ua;
        packets.push_back(p);
        // The search goes on after the closing " }", so packets never overlap.
        start = end + 2;
    }
    return packets;
}

} // namespace varnis::test
