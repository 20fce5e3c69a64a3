// The device-search splash TForm_Dlg: one large label in front of everything while the instrument is
// searched.
#pragma once

#include <QDialog>

class QLabel;

namespace varnis
{

class TForm_Dlg : public QDialog
{
    Q_OBJECT
public:
    // centreOver: the window to centre on; null or not visible: the primary screen.
    explicit TForm_Dlg(const QString &initialText, QWidget *centreOver = nullptr);

    QLabel *SLabel;

    // Places the splash over the given window, or on the screen when there is none yet.
    void centre(QWidget *over);
};

} // namespace varnis
