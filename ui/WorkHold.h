// Long work behind a progress window: the operator's input to the windows that were open when it began
// waits for the work's end, as a modal window would make it wait; but a close request from the window
// manager (a close box, Alt+F4, a logout) is not lost, as it is for a window a modal one blocks: it is
// noted, and carried out once the work has ended.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace varnis
{

class WorkHold : public QObject
{
    Q_OBJECT
public:
    // `progress`: the work's own window, whose input and close box go to it (its Cancel button); windows
    // opened while the work runs (a question, an error) get theirs too.
    explicit WorkHold(QWidget *progress);
    // Hands the noted close requests to their windows, from the event loop, once the work is over (once
    // the outermost of nested works is).
    ~WorkHold() override;
    WorkHold(const WorkHold &) = delete;
    WorkHold &operator=(const WorkHold &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool held(QObject *receiver) const;

    WorkHold *m_outer; // a hold whose work runs around this one: it takes over the noted requests
    QPointer<QWidget> m_progress;
    QList<QPointer<QWidget>> m_heldWindows;   // open when the work began
    QList<QPointer<QWidget>> m_closeRequests; // in the order they came
};

} // namespace varnis
