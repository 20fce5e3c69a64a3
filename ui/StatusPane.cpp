// The status pane that elides a path in the middle.
#include "ui/StatusPane.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QToolTip>

namespace varnis
{

QString ElideStatusText(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // A path ends at a blank, a bracket or the ":" before a reason.
    static const QRegularExpression pathPattern(QStringLiteral("/[^\\s()]*[^\\s():,.]"));
    QRegularExpressionMatch longest;
    for (auto it = pathPattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!longest.hasMatch() || m.capturedLength() > longest.capturedLength())
            longest = m;
    }
    if (longest.hasMatch()) {
        const QString before = text.left(longest.capturedStart());
        const QString after = text.mid(longest.capturedEnd());
        const int room = width - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
        // At least the ellipsis and a character on each side, or the path says nothing.
        // The file's own name (the device) stays whole where it can; the folders above it give way first.
        const QString path = longest.captured();
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QString name = path.mid(slash);
        const int folderRoom = room - metrics.horizontalAdvance(name);
        if (slash > 0 && folderRoom >= metrics.horizontalAdvance(QStringLiteral("…"))) {
            const QString folders = metrics.elidedText(path.left(slash), Qt::ElideMiddle, folderRoom);
            if (!folders.isEmpty())
                return before + folders + name + after;
        }
        if (room >= metrics.horizontalAdvance(QStringLiteral("/…/"))) {
            const QString shortened = metrics.elidedText(path, Qt::ElideMiddle, room);
            if (!shortened.isEmpty())
                return before + shortened + after;
        }
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

StatusPane::StatusPane(QWidget *parent) : QLabel(parent) {}

QString StatusPane::displayedText() const
{
    return ElideStatusText(text(), fontMetrics(), contentsRect().width());
}

QString StatusPane::shownToolTip() const
{
    if (!toolTip().isEmpty())
        return toolTip();
    return displayedText() == text() ? QString() : text();
}

QSize StatusPane::minimumSizeHint() const
{
    return QSize(1, QLabel::minimumSizeHint().height());
}

void StatusPane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), displayedText(),
                          foregroundRole());
}

bool StatusPane::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString tip = shownToolTip();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), tip, this);
        return true;
    }
    return QLabel::event(event);
}

} // namespace varnis
