// File work and report work on a worker thread while the window's event loop keeps running, behind a
// progress window when the work lasts. One helper for every such job, so that each shows the same progress
// and none freezes the window.
#pragma once

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>

class QWidget;

namespace varnis
{

// What the work tells of its progress and what the operator asks of it; shared by the worker and the
// window's thread.
class WorkProgress
{
public:
    // From the worker: done of total units (rows, bytes) so far.
    void report(qint64 done, qint64 total)
    {
        m_total.store(total, std::memory_order_relaxed);
        m_done.store(done, std::memory_order_relaxed);
    }
    // The worker looks at this between units and stops early, leaving nothing half written behind.
    bool cancelRequested() const { return m_cancel.load(std::memory_order_relaxed); }
    void requestCancel() { m_cancel.store(true, std::memory_order_relaxed); }
    qint64 done() const { return m_done.load(std::memory_order_relaxed); }
    qint64 total() const { return m_total.load(std::memory_order_relaxed); }

private:
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
    std::atomic<bool> m_cancel{false};
};

struct BackgroundWorkOptions {
    // The progress window's caption (empty: the parent window's) and its text.
    QString title;
    QString text;
    // When set, the text is followed by a line "<done> of <total> <unit>" (for instance "rows").
    QString unit;
    // The progress window appears only when the work lasts longer than this (0: at once).
    int delayMs = 500;
    // Cancel button; its press, and the window's close box, ask the work to stop.
    bool cancellable = false;
    // Called on the window's thread when the operator uses the progress window's close box; the window
    // stays up until the work has ended.
    std::function<void()> closeRequested;
    QString objectName = QStringLiteral("FileProgress");
};

// Runs work on a worker thread and returns when it has ended; meanwhile the caller's thread serves its
// events (timers, the instrument, the progress window), and the operator's input to the other windows waits
// (WorkHold), so no other work starts; a close request for one of them is carried out after the work. An
// exception that the work throws is thrown again here. Returns false when the operator asked to cancel,
// whatever the work then did.
bool RunBackgroundWork(QWidget *parent, const BackgroundWorkOptions &options,
                       const std::function<void(WorkProgress &)> &work);

} // namespace varnis
