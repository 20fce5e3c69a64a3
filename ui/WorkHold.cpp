// Holding the operator's input during long work, and keeping the close requests that come meanwhile.
#include "ui/WorkHold.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QWidget>

namespace varnis
{

namespace
{
WorkHold *innermost = nullptr; // holds live on the GUI thread only
}

WorkHold::WorkHold(QWidget *progress) : m_outer(innermost), m_progress(progress)
{
    innermost = this;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != progress && w->isVisible())
            m_heldWindows.append(w);
    qApp->installEventFilter(this);
}

WorkHold::~WorkHold()
{
    qApp->removeEventFilter(this);
    innermost = m_outer;
    if (m_outer) {
        for (const QPointer<QWidget> &w : m_closeRequests)
            if (w && !m_outer->m_closeRequests.contains(w))
                m_outer->m_closeRequests.append(w);
        return;
    }
    for (const QPointer<QWidget> &w : m_closeRequests) {
        // A window that closed in the meantime (by the work's own end, for one) is not closed again.
        if (w && w->isVisible())
            QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
    }
}

bool WorkHold::held(QObject *receiver) const
{
    if (qobject_cast<QAction *>(receiver))
        return true; // a shortcut of a held window's menu
    if (!receiver->isWidgetType())
        return false;
    QWidget *window = static_cast<QWidget *>(receiver)->window();
    return window != m_progress && m_heldWindows.contains(window);
}

bool WorkHold::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Close: {
        // The window manager's request arrives as a spontaneous close event; the program's own closes
        // (the work's window going away) are not.
        if (!event->spontaneous() || !watched->isWidgetType() || !static_cast<QWidget *>(watched)->isWindow())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        // The progress window's own close box is its business; a question or an error that came up
        // meanwhile closes as it always does.
        if (!m_heldWindows.contains(window))
            return false;
        event->ignore();
        if (!m_closeRequests.contains(window))
            m_closeRequests.append(window);
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Drop:
        return held(watched);
    default:
        return false;
    }
}

} // namespace varnis
