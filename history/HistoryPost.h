// WM_HISTORYPOST: the history window asks the application to commit the table's pending edit, after the
// grid has finished its own handling of a click. Posted to the application object; the main window's
// message hook handles it.
#pragma once

#include "history/HistoryTable.h"

#include <QEvent>
#include <QPointer>

namespace varnis
{

inline constexpr int WM_HISTORYPOST = 1124; // WM_USER + 100

class HistoryPostEvent : public QEvent
{
public:
    explicit HistoryPostEvent(HistoryTable *table)
        : QEvent(static_cast<QEvent::Type>(WM_HISTORYPOST)), m_table(table)
    {
    }
    HistoryTable *table() const { return m_table; }

private:
    QPointer<HistoryTable> m_table; // null once the table is gone
};

} // namespace varnis
