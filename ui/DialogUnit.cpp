// The device-search splash: no title, no buttons, on top, centred, sized to its label.
#include "ui/DialogUnit.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace varnis
{

TForm_Dlg::TForm_Dlg(const QString &initialText, QWidget *centreOver)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form_Dlg"));
    setWindowTitle(QString());
    setModal(false);
    SLabel = new QLabel(initialText, this);
    SLabel->setObjectName(QStringLiteral("SLabel"));
    SLabel->setGeometry(0, 0, 262, 105);
    SLabel->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(27);
    f.setBold(false);
    SLabel->setFont(f);
    setFixedSize(262, 105);
    centre(centreOver);
}

void TForm_Dlg::centre(QWidget *over)
{
    QRect area;
    if (over && over->isVisible())
        area = over->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
}

} // namespace varnis
