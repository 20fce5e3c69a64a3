// SendCommand: the prompt-and-echo handshake, one command at a time from any thread.
#pragma once

#include <QByteArray>
#include <mutex>
#include <thread>

namespace varnis {

class ComPort;

class CommandChannel {
public:
    explicit CommandChannel(ComPort &port);

    // True when the prompt and every echo arrived. A command asked for on a thread that is already
    // inside a handshake (a timer running within a GUI-thread wait) is refused with false; a command of
    // another thread waits until the running one has finished.
    bool SendCommand(const QByteArray &command);
    // True while some thread is inside a handshake.
    bool busy() const;

private:
    ComPort &m_port;
    mutable std::mutex m_mutex;
    std::thread::id m_owner;
    bool m_busy = false;
};

// Waits the given milliseconds on a steady clock, handling pending events the whole time (at least once).
void WaitMs(int milliseconds);

} // namespace varnis
