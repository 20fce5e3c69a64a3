// Answers the modal dialog that the code under test opens with the dialogs on the screen: a timer looks
// for it every 10 ms while the code's own event loop runs, and hands the first one of type D to `answer`,
// which must close it.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>
#include <utility>

namespace varnis::test
{

template <typename D> class WhenModal
{
public:
    explicit WhenModal(std::function<void(D &)> answer) : m_answer(std::move(answer))
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            m_poll.stop();
            m_answer(*dialog);
        });
        m_poll.start();
    }

private:
    std::function<void(D &)> m_answer;
    QTimer m_poll;
};

} // namespace varnis::test
