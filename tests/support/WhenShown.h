// Acts on the window of type D that the code under test shows, modal or not: a timer looks for it every
// 10 ms while the code's own event loop runs, and hands the first visible one to `act`.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

namespace varnis::test
{

template <typename D> class WhenShown
{
public:
    explicit WhenShown(std::function<void(D &)> act) : m_act(std::move(act))
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *window = qobject_cast<D *>(w); window && window->isVisible()) {
                    m_poll.stop();
                    m_act(*window);
                    return;
                }
            }
        });
        m_poll.start();
    }

private:
    std::function<void(D &)> m_act;
    QTimer m_poll;
};

} // namespace varnis::test
