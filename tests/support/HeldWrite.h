// Holds the program's next file write on its worker thread until an action has run on the window's thread
// from the event loop that serves the window during the write: a measurement that ends in the middle of a
// save, at a moment no host's speed can move.
#pragma once

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>

namespace varnis::test
{

class HeldWrite
{
public:
    // The hook to hand to the window; holds only the first write after arm().
    std::function<void(const QString &)> hook()
    {
        return [this](const QString &path) {
            if (!m_armed.exchange(false))
                return;
            {
                const std::lock_guard lock(m_mutex);
                m_path = path;
            }
            // Bounded only so that a program whose window does not serve events fails instead of hanging.
            m_released.wait_for(std::chrono::minutes(2));
        };
    }

    // `action` runs at the next turn of the event loop, then the held write goes on.
    void arm(std::function<void()> action)
    {
        m_promise = std::promise<void>();
        m_released = m_promise.get_future().share();
        m_ranDuringWrite = false;
        {
            const std::lock_guard lock(m_mutex);
            m_path.clear();
        }
        m_armed = true;
        QTimer::singleShot(0, qApp, [this, action = std::move(action)] {
            m_ranDuringWrite = !path().isEmpty() && progressShown();
            action();
            m_promise.set_value();
        });
    }

    // Whether the action ran while the write was held and its progress window showed.
    bool ranDuringWrite() const { return m_ranDuringWrite; }
    // The file the held write was about.
    QString path() const
    {
        const std::lock_guard lock(m_mutex);
        return m_path;
    }

    static bool progressShown()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QProgressDialog *>(w); dialog && dialog->isVisible())
                return true;
        return false;
    }

private:
    std::atomic<bool> m_armed{false};
    std::promise<void> m_promise;
    std::shared_future<void> m_released;
    mutable std::mutex m_mutex;
    QString m_path;
    bool m_ranDuringWrite = false;
};

} // namespace varnis::test
