// The simulator's pseudo-terminal and its I/O thread: reads the host's bytes, writes replies, paces samples.
#include "sim/Simulator.h"

#include "sim/Instrument.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace varnis::sim
{

namespace
{

using Clock = std::chrono::steady_clock;

// How long a hang-up fault waits for the host to read what was sent before it.
constexpr auto HangUpDrainLimit = std::chrono::seconds(2);

struct Pending {
    std::string bytes;
    Clock::time_point notBefore;
};

void makeRaw(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
}

int msUntil(Clock::time_point when, Clock::time_point now)
{
    if (when <= now)
        return 0;
    return int(std::chrono::ceil<std::chrono::milliseconds>(when - now).count());
}

} // namespace

struct Simulator::Impl {
    explicit Impl(const SimConfig &config) : instrument(config) {}
    ~Impl()
    {
        for (int fd : {master, slave, wakeRead, wakeWrite})
            if (fd >= 0)
                ::close(fd);
    }

    void run();
    void enqueue(Output &chunks);
    bool writeReady(Clock::time_point now);
    void hangUpNow();
    void drainBeforeHangUp();
    void wake() const
    {
        const char b = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeWrite, &b, 1);
    }

    mutable std::mutex mutex;
    std::condition_variable hungUpCv;
    Instrument instrument; // guarded by mutex
    bool stopping = false;
    bool hangUpRequested = false;
    bool hungUp = false;

    // Owned by the I/O thread once it runs.
    std::deque<Pending> out;
    unsigned seriesSeen = 0;
    Clock::time_point seriesStart;

    int master = -1;
    int slave = -1; // kept open so that the host may close and reopen without a hang-up
    int wakeRead = -1;
    int wakeWrite = -1;
    std::string slavePath;
    std::thread thread;
};

Simulator::Simulator(SimConfig config) : d(std::make_unique<Impl>(config))
{
    d->master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (d->master < 0 || grantpt(d->master) != 0 || unlockpt(d->master) != 0)
        throw std::runtime_error("cannot create a pseudo-terminal");
    char name[128];
    if (ptsname_r(d->master, name, sizeof name) != 0)
        throw std::runtime_error("cannot name the pseudo-terminal");
    d->slavePath = name;
    d->slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (d->slave < 0)
        throw std::runtime_error("cannot open " + d->slavePath);
    // Raw on both sides: the line discipline must neither echo nor translate CR.
    makeRaw(d->slave);
    makeRaw(d->master);
    int pipeFds[2];
    if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create the wake-up pipe");
    d->wakeRead = pipeFds[0];
    d->wakeWrite = pipeFds[1];
    d->thread = std::thread([impl = d.get()] { impl->run(); });
}

Simulator::~Simulator()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->wake();
    d->thread.join();
}

std::string Simulator::slavePath() const
{
    return d->slavePath;
}

void Simulator::setFault(Fault f, int faultArg, std::string faultText)
{
    std::lock_guard lock(d->mutex);
    d->instrument.setFault(f, faultArg, std::move(faultText));
}

std::vector<std::string> Simulator::commands() const
{
    std::lock_guard lock(d->mutex);
    return d->instrument.commands();
}

std::string Simulator::rawReceived() const
{
    std::lock_guard lock(d->mutex);
    return d->instrument.rawReceived();
}

bool Simulator::heaterOn() const
{
    std::lock_guard lock(d->mutex);
    return d->instrument.heaterOn();
}

void Simulator::hangUp()
{
    std::unique_lock lock(d->mutex);
    d->hangUpRequested = true;
    d->wake();
    d->hungUpCv.wait(lock, [this] { return d->hungUp; });
}

void Simulator::setConfig(const SimConfig &c)
{
    std::lock_guard lock(d->mutex);
    d->instrument.setConfig(c);
    d->wake(); // pacing may have changed
}

SimConfig Simulator::config() const
{
    std::lock_guard lock(d->mutex);
    return d->instrument.config();
}

void Simulator::Impl::enqueue(Output &chunks)
{
    const Clock::time_point now = Clock::now();
    for (OutChunk &chunk : chunks) {
        const auto delay = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::milli>(chunk.delayMs > 0 ? chunk.delayMs : 0));
        out.push_back({std::move(chunk.bytes), now + delay});
    }
    chunks.clear();
}

// Writes what is due; true when everything queued has gone out.
bool Simulator::Impl::writeReady(Clock::time_point now)
{
    while (!out.empty() && out.front().notBefore <= now) {
        std::string &bytes = out.front().bytes;
        const ssize_t n = ::write(master, bytes.data(), bytes.size());
        if (n < 0)
            return false; // full (EAGAIN) or interrupted: try again when writable
        bytes.erase(0, std::size_t(n));
        if (bytes.empty())
            out.pop_front();
    }
    return out.empty();
}

// Lets the host read what went before a hang-up fault: closing the master flushes the host's input.
void Simulator::Impl::drainBeforeHangUp()
{
    const Clock::time_point limit = Clock::now() + HangUpDrainLimit;
    while (Clock::now() < limit) {
        writeReady(Clock::now());
        // Polling the slave side first moves bytes still in flight to where the host reads them.
        pollfd pending{slave, POLLIN, 0};
        if (out.empty() && ::poll(&pending, 1, 0) == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void Simulator::Impl::hangUpNow()
{
    // Our own slave side goes too, so the host sees the hang-up rather than a quiet line.
    ::close(master);
    ::close(slave);
    master = -1;
    slave = -1;
    out.clear();
    std::lock_guard lock(mutex);
    hungUp = true;
    hungUpCv.notify_all();
}

void Simulator::Impl::run()
{
    Output chunks;
    char buffer[256];
    for (;;) {
        bool hangUpAsked = false;
        bool streaming = false;
        bool realTime = false;
        int stepMs = 20;
        int packetsSent = 0;
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return;
            hangUpAsked = hangUpRequested && !hungUp;
            streaming = instrument.streaming();
            realTime = instrument.realTime();
            stepMs = instrument.stepMs();
            packetsSent = instrument.packetsSent();
        }
        if (hangUpAsked)
            hangUpNow();
        streaming = streaming && master >= 0;

        Clock::time_point now = Clock::now();
        int timeout = -1;
        bool wantWrite = false;
        if (!out.empty()) {
            if (out.front().notBefore <= now)
                wantWrite = true;
            else
                timeout = msUntil(out.front().notBefore, now);
        }
        // A packet is made only when all before it has gone out, so echoes never wait behind a backlog.
        Clock::time_point packetDue = now;
        if (streaming && out.empty()) {
            if (realTime)
                packetDue = seriesStart + std::chrono::milliseconds(std::int64_t(stepMs) * (packetsSent + 1));
            const int wait = msUntil(packetDue, now);
            timeout = timeout < 0 ? wait : std::min(timeout, wait);
        }

        pollfd fds[2] = {{wakeRead, POLLIN, 0}, {master, short(POLLIN | (wantWrite ? POLLOUT : 0)), 0}};
        const int nfds = master >= 0 ? 2 : 1;
        if (::poll(fds, nfds_t(nfds), timeout) < 0 && errno != EINTR)
            continue;
        if (fds[0].revents & POLLIN)
            while (::read(wakeRead, buffer, sizeof buffer) > 0) {
            }
        if (master < 0)
            continue;

        bool hangUpDue = false;
        if (fds[1].revents & POLLIN) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard lock(mutex);
                for (ssize_t i = 0; i < n && !instrument.hangUpDue(); ++i)
                    instrument.receive(buffer[i], chunks);
                if (instrument.seriesId() != seriesSeen) {
                    seriesSeen = instrument.seriesId();
                    seriesStart = Clock::now();
                }
                hangUpDue = instrument.hangUpDue();
            }
        } else if (fds[1].revents & (POLLHUP | POLLERR)) {
            // Not expected while our own slave side is open; do not spin on it.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        enqueue(chunks);
        now = Clock::now();
        const bool idle = writeReady(now);

        if (!hangUpDue && streaming && idle && now >= packetDue) {
            std::lock_guard lock(mutex);
            instrument.nextPacket(chunks);
            hangUpDue = instrument.hangUpDue();
        }
        enqueue(chunks);
        writeReady(Clock::now());

        if (hangUpDue) {
            drainBeforeHangUp();
            hangUpNow();
        }
    }
}

} // namespace varnis::sim
