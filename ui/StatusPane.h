// A status bar pane that shows a long reason whole within its width: a path in the text is shortened in
// its middle first ("Cannot open COM1 (/tmp/…/dev/ttyUSB0): Permission denied"), and the whole text is
// the pane's tool tip whenever anything is cut. The pane never widens its window.
#pragma once

#include <QLabel>

class QFontMetrics;

namespace varnis
{

// `text` as it fits into `width` pixels: whole when it fits; else with its longest path (a word that
// starts with "/") elided in the middle, the words around it and, where there is room, the file's own
// name kept; else elided at its end.
QString ElideStatusText(const QString &text, const QFontMetrics &metrics, int width);

class StatusPane : public QLabel
{
public:
    explicit StatusPane(QWidget *parent = nullptr);

    // The text as the pane draws it at its present width.
    QString displayedText() const;
    // The tool tip the pane shows: its own when one was set, else the whole text when it is cut.
    QString shownToolTip() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};

} // namespace varnis
