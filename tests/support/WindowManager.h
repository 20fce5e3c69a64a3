// The window manager's close request (a close box, Alt+F4, a logout) as Qt receives it from the platform:
// a spontaneous close event to the window's platform window, which Qt drops without a word while a modal
// window blocks that window. Blocking is read from Qt's own notices (WindowBlocked, WindowUnblocked), so the
// helper must exist before the windows it closes are blocked.
#pragma once

#include <QCloseEvent>
#include <QCoreApplication>
#include <QSet>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

namespace varnis::test
{

class WindowManager : public QObject
{
public:
    WindowManager() { QCoreApplication::instance()->installEventFilter(this); }
    ~WindowManager() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Whether the window accepted the request; false also when Qt dropped it or the window is not shown.
    bool pressCloseBox(QWidget &window)
    {
        QWindow *handle = window.windowHandle();
        if (!handle || !window.isVisible() || m_blocked.contains(handle))
            return false;
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        QCoreApplication::instance()->notify(handle, &close);
        return close.isAccepted();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched->isWindowType()) {
            if (event->type() == QEvent::WindowBlocked)
                m_blocked.insert(static_cast<QWindow *>(watched));
            else if (event->type() == QEvent::WindowUnblocked)
                m_blocked.remove(static_cast<QWindow *>(watched));
        }
        return false;
    }

private:
    QSet<QWindow *> m_blocked;
};

} // namespace varnis::test
