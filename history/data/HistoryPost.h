// WM_HISTORYPOST: the history window asks the application to commit the table's pending edit, after the
// grid has finished its own handling of a click. Posted to the application object; the application's
// message hook, which the main window installs, handles it.
#pragma once

#include "history/data/HistoryTable.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

namespace varnis
{

inline constexpr int WM_HISTORYPOST = 1124; // WM_USER + 100: the number asked for at registration

// The event type of WM_HISTORYPOST, registered once with the application's event types so that no other
// event can carry its number.
inline QEvent::Type HistoryPostEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType(WM_HISTORYPOST));
    return type;
}

class HistoryPostEvent : public QEvent
{
public:
    explicit HistoryPostEvent(HistoryTable *table) : QEvent(HistoryPostEventType()), m_table(table) {}
    HistoryTable *table() const { return m_table; }

private:
    QPointer<HistoryTable> m_table; // null once the table is gone
};

// Commits the pending edit of the table that a WM_HISTORYPOST carries and sets `handled`; any other event,
// and one without a table, is left to normal dispatch (`handled` unchanged).
inline void AppMessageHook(QEvent *message, bool &handled)
{
    const auto *post = dynamic_cast<const HistoryPostEvent *>(message);
    if (!post || !post->table())
        return;
    if (post->table()->isEditing())
        post->table()->post();
    handled = true;
}

// The application's message hook: installed on the application object, it looks at WM_HISTORYPOST only.
class AppMessageHookFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != HistoryPostEventType())
            return false;
        bool handled = false;
        AppMessageHook(event, handled);
        return handled;
    }
};

} // namespace varnis
