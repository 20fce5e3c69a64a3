// The heater worker of the polarity check: a thread that switches the instrument's heater on and off.
//
// It waits on the two heater events that the sample handler signals, sends "ht 1", "ht 0" and "st"
// through the command channel, and hands the step that follows each command back to the GUI thread as a
// queued call on the context object, in the order the commands succeeded. It updates no window itself.
#pragma once

#include "core/ManualResetEvent.h"

#include <QByteArray>
#include <functional>
#include <mutex>
#include <thread>

class QObject;

namespace varnis
{

class CommandChannel;

class HeaterWorker
{
public:
    static constexpr int PassWaitMs = 100;        // each of the two event waits of one pass
    static constexpr int HeaterOffToStopMs = 200; // between "ht 0" and "st"

    // heaterOn runs on the GUI thread after "ht 1", seriesEnd after "ht 0" and "st".
    HeaterWorker(CommandChannel &channel, ManualResetEvent &heaterOnEvent, ManualResetEvent &heaterOffEvent,
                 QObject *guiContext, std::function<void()> heaterOn, std::function<void()> seriesEnd);
    ~HeaterWorker(); // asks the worker to stop and waits for it

    HeaterWorker(const HeaterWorker &) = delete;
    HeaterWorker &operator=(const HeaterWorker &) = delete;

    // Starts the worker. A running worker goes on serving (a pending stop request is withdrawn); one that
    // is already leaving is waited for and a new one started, so a start is never lost.
    void start();
    // Asks the worker to stop at the top of its next pass; with waitForEnd, waits until it has ended.
    void stop(bool waitForEnd);
    bool running() const;

private:
    void HTThreadExecute();
    void pass();
    bool send(const QByteArray &command);
    bool stopRequested() const;
    void handBack(const std::function<void()> &step);

    CommandChannel &m_channel;
    ManualResetEvent &m_on;
    ManualResetEvent &m_off;
    QObject *m_context;
    std::function<void()> m_heaterOn;
    std::function<void()> m_seriesEnd;

    mutable std::mutex m_mutex;
    std::thread m_thread;
    bool m_active = false;  // the thread runs its passes
    bool m_leaving = false; // it has seen a stop request and ends without another command
    bool m_stopRequested = false;
};

} // namespace varnis
