// SendCommand's handshake and its one-at-a-time rule, WaitMs and the search pause.
#include "measure/link/CommandChannel.h"

#include "measure/link/ComPort.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <limits>

namespace varnis
{

namespace
{

bool onOwnerThread(const QObject &object)
{
    return QCoreApplication::instance() && QThread::currentThread() == object.thread();
}

} // namespace

CommandChannel::CommandChannel(ComPort &port) : m_port(port) {}

void CommandChannel::setTimeouts(int promptTicks, int echoTicks)
{
    m_promptTicks = promptTicks;
    m_echoTicks = echoTicks;
}

bool CommandChannel::busy() const
{
    std::lock_guard lock(m_mutex);
    return m_busy;
}

// One handshake at a time. A request from the thread that already owns the handshake can only come
// from a timer or operator input running inside that thread's own wait; it cannot wait for itself, so
// it is refused with false. A request from another thread waits for the handshake to end: the GUI
// thread keeps handling events meanwhile (so the window stays alive while the heater worker sends),
// other threads simply block.
bool CommandChannel::acquire()
{
    using namespace std::chrono;
    const auto self = std::this_thread::get_id();
    const bool onGui = onOwnerThread(m_port);
    std::unique_lock lock(m_mutex);
    if (m_busy && m_owner == self)
        return false;
    while (m_busy) {
        if (onGui) {
            lock.unlock();
            QCoreApplication::processEvents();
            lock.lock();
            m_released.wait_for(lock, milliseconds(2), [this] { return !m_busy; });
        } else {
            m_released.wait(lock, [this] { return !m_busy; });
        }
    }
    m_busy = true;
    m_owner = self;
    return true;
}

void CommandChannel::release()
{
    {
        std::lock_guard lock(m_mutex);
        m_busy = false;
        m_owner = {};
    }
    m_released.notify_all();
}

bool CommandChannel::SendCommand(const QByteArray &command)
{
    if (!acquire())
        return false;
    struct Release {
        CommandChannel &channel;
        ~Release() { channel.release(); }
    } releaseAtEnd{*this};
    // Every reply byte of the handshake belongs to its waits; framers see only what comes after.
    const ComPort::DeliveryHold hold(m_port);

    m_port.FlushInBuffer();
    m_port.FlushOutBuffer();
    m_port.PutChar('\r');
    if (!m_port.WaitForString(QByteArrayLiteral(">"), m_promptTicks))
        return false;
    for (const char c : command) {
        m_port.FlushInBuffer();
        m_port.FlushOutBuffer();
        m_port.PutChar(c);
        // The rest of the command and its line end go only after this echo.
        if (!m_port.WaitForString(QByteArray(1, c), m_echoTicks))
            return false;
    }
    m_port.PutChar('\r');
    return true;
}

void WaitMs(int milliseconds)
{
    WaitMs(milliseconds, {});
}

bool WaitMs(int milliseconds, const std::function<bool()> &stop)
{
    using namespace std::chrono;
    // How often a stop request is looked at: well below what an operator notices.
    constexpr auto stopCheck = std::chrono::milliseconds(10);
    const auto stopped = [&stop] { return stop && stop(); };
    const auto end = steady_clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    QCoreApplication::processEvents();
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        while (!stopped() && steady_clock::now() < end)
            std::this_thread::sleep_until(stop ? std::min(end, steady_clock::now() + stopCheck) : end);
        return !stopped();
    }
    for (auto now = steady_clock::now(); now < end; now = steady_clock::now()) {
        if (stopped())
            return false;
        auto remaining = duration_cast<std::chrono::milliseconds>(end - now) + std::chrono::milliseconds(1);
        if (stop)
            remaining = std::min(remaining, stopCheck);
        // Sleep in the event loop: timers, posted calls and operator input run; the timer ends the pass.
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int(std::min<qint64>(remaining.count(), std::numeric_limits<int>::max())));
        if (loop.exec() != 0) {
            // The application is quitting and nested loops return at once: wait without spinning.
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::min(remaining, std::chrono::milliseconds(5)));
        }
    }
    return !stopped();
}

bool IdentifyPause(ComPort &port, const std::function<bool()> &stop)
{
    const ComPort::DeliveryHold hold(port);
    return WaitMs(IdentifyDelayMs, stop);
}

} // namespace varnis
