// The device-search splash TForm_Dlg: one large label in front of everything while the instrument is
// searched.
#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

class QLabel;

namespace varnis
{

class TForm_Dlg : public QDialog
{
    Q_OBJECT
public:
    // centreOver: the window to centre on; null or not visible: the primary screen.
    explicit TForm_Dlg(const QString &initialText, QWidget *centreOver = nullptr);
    ~TForm_Dlg() override;

    QLabel *SLabel;

    // Places the splash over the given window, or on the screen when there is none yet.
    void centre(QWidget *over);

protected:
    // Steps aside while a question to the operator is open (the port choice when the search opens COM 0,
    // an error box): on top of everything, it would cover the window that waits for the answer.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void questionClosed(QWidget *question);

    QList<QPointer<QWidget>> m_questions; // open modal windows the splash stands aside for
    bool m_standingAside = false;
};

} // namespace varnis
