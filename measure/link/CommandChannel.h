// SendCommand: the prompt-and-echo handshake, one command at a time from any thread.
#pragma once

#include <QByteArray>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace varnis
{

class ComPort;

class CommandChannel
{
public:
    // Waits of the handshake, in ticks of 55 ms.
    static constexpr int kPromptTicks = 30; // for the prompt ">"
    static constexpr int kEchoTicks = 100;  // for each character's echo

    explicit CommandChannel(ComPort &port);

    // True when the prompt and every echo arrived. A command asked for on a thread that is already
    // inside a handshake (a timer running within a GUI-thread wait) is refused with false; a command of
    // another thread waits until the running one has finished.
    bool SendCommand(const QByteArray &command);
    // True while some thread is inside a handshake.
    bool busy() const;

    // The handshake's waits; tests shorten them.
    void setTimeouts(int promptTicks, int echoTicks);
    int promptTicks() const { return m_promptTicks; }
    int echoTicks() const { return m_echoTicks; }

private:
    bool acquire();
    void release();

    ComPort &m_port;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::thread::id m_owner;
    bool m_busy = false;
    int m_promptTicks = kPromptTicks;
    int m_echoTicks = kEchoTicks;
};

// Waits the given milliseconds on a steady clock, handling pending events the whole time (at least once).
void WaitMs(int milliseconds);
// The same wait, ended early once `stop` returns true (it is asked every few milliseconds); false when it
// ended so.
bool WaitMs(int milliseconds, const std::function<bool()> &stop);

// The pause of a device search between "st" and "id" that the instrument needs. The window is served
// meanwhile (timers, painting, the operator's input), while replies are held back from the framers as in
// a handshake wait: nothing that arrives during it is handled before "id" has gone out. Ends early, with
// false, once `stop` returns true.
inline constexpr int IdentifyDelayMs = 500;
bool IdentifyPause(ComPort &port, const std::function<bool()> &stop = {});

} // namespace varnis
