// The close request of a window manager (the close box, Alt+F4) as the platform delivers it: a spontaneous
// close event to the window's platform window, from where Qt hands it to the widget. Unlike QWidget::close()
// it runs the path on which an accepted close ends the program when no other window is left.
#pragma once

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

namespace varnis::test
{

// Whether the window accepted the close. The window must be shown (it has a platform window then).
inline bool pressCloseBox(QWidget &window)
{
    QWindow *handle = window.windowHandle();
    if (!handle)
        return false;
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QCoreApplication::instance()->notify(handle, &close);
    return close.isAccepted();
}

} // namespace varnis::test
