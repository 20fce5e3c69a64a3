// The heater worker of the polarity check: its passes, the stop request and the hand-back to the GUI thread.
#include "measure/sequence/HeaterWorker.h"

#include "measure/link/CommandChannel.h"

#include <QMetaObject>
#include <QObject>
#include <chrono>

namespace varnis
{

HeaterWorker::HeaterWorker(CommandChannel &channel, ManualResetEvent &heaterOnEvent,
                           ManualResetEvent &heaterOffEvent, QObject *guiContext,
                           std::function<void()> heaterOn, std::function<void()> seriesEnd)
    : m_channel(channel), m_on(heaterOnEvent), m_off(heaterOffEvent), m_context(guiContext),
      m_heaterOn(std::move(heaterOn)), m_seriesEnd(std::move(seriesEnd))
{
}

HeaterWorker::~HeaterWorker()
{
    stop(true);
}

void HeaterWorker::start()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_active && !m_leaving) {
            // Still inside its passes: it serves the new measurement through the same two events.
            m_stopRequested = false;
            return;
        }
    }
    // Either none ever ran, or the old one is past its last command and ends at once.
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    m_active = true;
    m_leaving = false;
    m_stopRequested = false;
    m_thread = std::thread(&HeaterWorker::HTThreadExecute, this);
}

void HeaterWorker::stop(bool waitForEnd)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_active)
            m_stopRequested = true;
    }
    if (waitForEnd && m_thread.joinable())
        m_thread.join();
}

bool HeaterWorker::running() const
{
    std::lock_guard lock(m_mutex);
    return m_active;
}

void HeaterWorker::HTThreadExecute()
{
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopRequested) {
                m_leaving = true;
                break;
            }
        }
        try {
            pass();
        } catch (...) {
            // Nothing may leave the thread; a failed pass is simply tried again.
        }
    }
    std::lock_guard lock(m_mutex);
    m_active = false;
}

void HeaterWorker::pass()
{
    using std::chrono::milliseconds;
    bool failed = false;
    // Heater off, stop, end of the "+" series. A heater-on request not yet served by then is dropped:
    // the heater period is over, and the heater must never come on after "st".
    if (m_off.wait(milliseconds(PassWaitMs))) {
        m_on.reset();
        if (send("ht 0")) {
            std::this_thread::sleep_for(milliseconds(HeaterOffToStopMs));
            if (send("st")) {
                m_off.reset();
                handBack(m_seriesEnd);
            } else {
                failed = true;
            }
        } else {
            failed = true;
        }
    }
    if (m_on.wait(milliseconds(PassWaitMs))) {
        if (send("ht 1")) {
            m_on.reset();
            handBack(m_heaterOn);
        } else {
            failed = true;
        }
    }
    // A closed port fails at once; the retry still waits its turn instead of spinning.
    if (failed)
        std::this_thread::sleep_for(milliseconds(PassWaitMs));
}

bool HeaterWorker::stopRequested() const
{
    std::lock_guard lock(m_mutex);
    return m_stopRequested;
}

bool HeaterWorker::send(const QByteArray &command)
{
    // Wait for a running handshake here rather than inside the channel, so that a stop request still
    // ends the worker while the GUI thread is held up (a close query inside one of its own waits).
    while (m_channel.busy()) {
        if (stopRequested())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    try {
        return m_channel.SendCommand(command);
    } catch (...) {
        // A closed port is a command that did not go out; the step stays pending.
        return false;
    }
}

void HeaterWorker::handBack(const std::function<void()> &step)
{
    // Queued calls to one object run in the order they were posted.
    QMetaObject::invokeMethod(m_context, step, Qt::QueuedConnection);
}

} // namespace varnis
