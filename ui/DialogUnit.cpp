// The device-search splash: no title, no buttons, on top, centred, sized to its label; it steps aside while
// the operator answers a question.
#include "ui/DialogUnit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace varnis
{

namespace
{

// The splash's label: its texts are drawn in the designed size when they fit, and smaller when a long one
// ("DEVICE NOT FOUND") would reach the window's edges, so that no letter is cut.
class FittingLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QFrame::paintEvent(event); // frame and background as the style draws them
        QPainter painter(this);
        const QRect room = contentsRect().adjusted(SideMargin, 0, -SideMargin, 0);
        QFont f = font();
        while (f.pixelSize() > MinimumPixels && QFontMetrics(f).horizontalAdvance(text()) > room.width())
            f.setPixelSize(f.pixelSize() - 1);
        painter.setFont(f);
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(room, int(alignment()), text());
    }

private:
    static constexpr int SideMargin = 6;
    static constexpr int MinimumPixels = 8;
};

} // namespace

TForm_Dlg::TForm_Dlg(const QString &initialText, QWidget *centreOver)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form_Dlg"));
    setWindowTitle(QString());
    setModal(false);
    // A splash left on the screen must never keep the program running once its main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    SLabel = new FittingLabel(initialText, this);
    SLabel->setObjectName(QStringLiteral("SLabel"));
    SLabel->setGeometry(0, 0, 262, 105);
    SLabel->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(27);
    f.setBold(false);
    SLabel->setFont(f);
    setFixedSize(262, 105);
    centre(centreOver);
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TForm_Dlg::~TForm_Dlg()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool TForm_Dlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched->isWidgetType() && watched != this) {
        auto *widget = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && widget->isWindow() && widget->isModal() &&
            !m_questions.contains(widget)) {
            m_questions.append(widget);
            connect(widget, &QObject::destroyed, this, [this, widget] { questionClosed(widget); });
            if (isVisible()) {
                m_standingAside = true;
                hide();
            }
        } else if (event->type() == QEvent::Hide && m_questions.contains(widget)) {
            questionClosed(widget);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_Dlg::questionClosed(QWidget *question)
{
    m_questions.removeAll(question);
    m_questions.removeAll(nullptr); // the ones already destroyed
    if (m_questions.isEmpty() && m_standingAside) {
        m_standingAside = false;
        show();
    }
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
