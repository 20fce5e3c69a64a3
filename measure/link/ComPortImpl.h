// Private state of ComPort and DataPacket: the device, the reader thread, the input queue and the framers.
#pragma once

#include "measure/link/ComPort.h"

#include <QByteArray>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace varnis
{

// Compares ASCII letters without regard to case; every other byte exactly.
inline char foldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
inline bool sameChar(char a, char b, bool ignoreCase)
{
    return ignoreCase ? foldAscii(a) == foldAscii(b) : a == b;
}

struct DataPacket::State {
    ComPort *port = nullptr;
    QByteArray startString;
    QByteArray endString;
    int timeOut = 0;
    bool autoEnable = false;
    bool enabled = false;

    // Matching state, touched only on the owning thread.
    QByteArray window;       // the last bytes seen while waiting, at most the start string's length
    bool collecting = false; // start string complete, end string not yet
    QByteArray data;         // bytes after the start string, end string included once it completes
    qint64 startTick = 0;

    void dropPartial()
    {
        window.clear();
        data.clear();
        collecting = false;
    }
};

struct ComPort::Impl {
    explicit Impl(ComPort *owner);

    ComPort *q;
    int comNumber = 0;
    bool autoOpen = false;
    Dialogs *portPrompt = nullptr;
    std::function<void(std::exception_ptr)> exceptionHandler;
    QList<DataPacket *> packets;

    // Device and reader thread. ioMutex guards the descriptor's life against writes and flushes from
    // other threads; it is taken before queueMutex when both are needed.
    std::mutex ioMutex;
    int fd = -1;
    int wakeFd = -1;
    std::thread reader;
    std::atomic<bool> open{false};

    // Input queue shared with the reader thread and the waits.
    std::mutex queueMutex;
    std::condition_variable queueCv;
    QByteArray queue;
    qsizetype head = 0;
    bool hungUp = false;          // the device hung up: no further byte will come
    bool dispatchPending = false; // one dispatch is queued to the owning thread
    int holdCount = 0;            // running waits; while non-zero, framers get nothing and do not time out

    // Owning thread only.
    bool inHandler = false;
    QTimer timeoutTimer;

    bool hasQueuedLocked() const { return head < queue.size(); }
    bool popLocked(char &c);
    void clearQueueLocked();

    void hold();
    void release();
    void ensureOpen();
    void readerLoop(int deviceFd, int stopFd);
    void postDispatch();
    void dispatch();
    DataPacket *feed(char c, QByteArray &text);
    void deliver(DataPacket *packet, const QByteArray &text);
    void checkTimeouts();
    void dropPartialPackets();
};

// The steady-clock moment at which the tick count reaches the given value.
inline std::chrono::steady_clock::time_point tickStart(qint64 tick)
{
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(tick * 55));
}

} // namespace varnis
