// A generic Qt plugin that tests load into an unchanged program (QT_QPA_GENERIC_PLUGINS=varnisoperator) to
// act as the operator and the window manager from outside the process. It reads one command a line from
// standard input:
//   choose <text>  triggers the menu item with that text, as a click on it does;
//   close          asks the main window "Form1" to close as a window manager does when its close box is
//                  pressed: a spontaneous close event to its platform window, which goes no further while
//                  a modal window blocks it;
//   read <name>    writes "text <name> <text>" with the text of the label or button of that object name;
//   dismiss        closes the modal dialog on top (a message box's only button), as Escape does;
//   click <name>   clicks the enabled button of that object name, as the operator's click does;
//   watch <name>   writes "changed <name>" once the text of the label of that object name has changed;
//   answer <text>  presses the button with that text (without its "&") in the modal window;
//   save-as <path> chooses the file in the open file dialog and accepts it.
// click, answer and save-as wait until their button or dialog is there, so that a command may be sent
// ahead of the window it acts on.
// It writes "shown <name>" to standard output when a top-level window first appears, "hidden <name>"
// whenever one goes (the device-search splash going tells a test that the search has ended), and
// "message <text>" whenever a message box appears (its line breaks written as "\n").
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QGenericPlugin>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <cstdio>
#include <unistd.h>

namespace
{

class Operator : public QObject
{
public:
    Operator() : m_input(STDIN_FILENO, QSocketNotifier::Read, this)
    {
        QCoreApplication::instance()->installEventFilter(this);
        connect(&m_input, &QSocketNotifier::activated, this, [this] { readInput(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (auto *box = qobject_cast<QMessageBox *>(widget)) {
                QString text = box->text();
                text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
                std::printf("message %s\n", qPrintable(text));
                std::fflush(stdout);
            }
            if (widget->isWindow() && !m_shown.contains(widget->objectName())) {
                m_shown.insert(widget->objectName());
                std::printf("shown %s\n", qPrintable(widget->objectName()));
                std::fflush(stdout);
            }
        } else if (event->type() == QEvent::Hide && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow()) {
                std::printf("hidden %s\n", qPrintable(widget->objectName()));
                std::fflush(stdout);
            }
        }
        return false;
    }

private:
    void readInput()
    {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            m_input.setEnabled(false);
            return;
        }
        m_pending.append(buffer, n);
        for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            // Carried out from the event loop, as input from the window system is, not inside this handler.
            QMetaObject::invokeMethod(
                this, [this, line] { performWhenReady(line); }, Qt::QueuedConnection);
        }
    }

    void performWhenReady(const QString &line)
    {
        if (!perform(line))
            QTimer::singleShot(20, this, [this, line] { performWhenReady(line); });
    }

    // False when a button or dialog that the command waits for is not there yet.
    bool perform(const QString &line)
    {
        if (line.startsWith(QLatin1String("choose "))) {
            const QString text = line.mid(7);
            for (QWidget *window : QApplication::topLevelWidgets())
                for (QAction *action : window->findChildren<QAction *>())
                    if (action->text() == text && action->isEnabled()) {
                        action->trigger();
                        return true;
                    }
        } else if (line.startsWith(QLatin1String("click "))) {
            for (QWidget *window : QApplication::topLevelWidgets())
                for (QAbstractButton *button : window->findChildren<QAbstractButton *>(line.mid(6)))
                    if (button->isEnabled() && button->isVisible()) {
                        button->click();
                        return true;
                    }
            return false;
        } else if (line.startsWith(QLatin1String("answer "))) {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return false;
            for (QAbstractButton *button : modal->findChildren<QAbstractButton *>())
                if (button->text().remove(QLatin1Char('&')) == line.mid(7) && button->isEnabled()) {
                    button->click();
                    return true;
                }
            return false;
        } else if (line.startsWith(QLatin1String("save-as "))) {
            for (QWidget *window : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QFileDialog *>(window); dialog && dialog->isVisible()) {
                    dialog->selectFile(line.mid(8));
                    QMetaObject::invokeMethod(dialog, "accept"); // a slot, protected in QFileDialog
                    return true;
                }
            return false;
        } else if (line.startsWith(QLatin1String("watch "))) {
            const QString name = line.mid(6);
            for (QWidget *window : QApplication::topLevelWidgets())
                for (QLabel *label : window->findChildren<QLabel *>(name)) {
                    // Polled: a label tells no one of a new text.
                    auto *timer = new QTimer(this);
                    connect(timer, &QTimer::timeout, this,
                            [label = QPointer<QLabel>(label), timer, name, text = label->text()] {
                                if (!label || label->text() == text)
                                    return;
                                timer->stop();
                                std::printf("changed %s\n", qPrintable(name));
                                std::fflush(stdout);
                            });
                    timer->start(20);
                    return true;
                }
            return false;
        } else if (line.startsWith(QLatin1String("read "))) {
            const QString name = line.mid(5);
            QString text;
            for (QWidget *window : QApplication::topLevelWidgets())
                for (QWidget *widget : window->findChildren<QWidget *>(name)) {
                    if (auto *label = qobject_cast<QLabel *>(widget))
                        text = label->text();
                    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
                        text = button->text();
                }
            std::printf("text %s %s\n", qPrintable(name), qPrintable(text));
            std::fflush(stdout);
        } else if (line == QLatin1String("dismiss")) {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        } else if (line == QLatin1String("close")) {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                QWindow *handle = window->windowHandle();
                if (window->objectName() != QLatin1String("Form1") || !handle)
                    continue;
                QWindow *modal = QGuiApplication::modalWindow();
                if (modal && modal != handle)
                    return true;
                QCloseEvent close;
                QSpontaneKeyEvent::setSpontaneous(&close);
                QCoreApplication::instance()->notify(handle, &close);
                return true;
            }
        }
        return true;
    }

    QSocketNotifier m_input;
    QByteArray m_pending;
    QSet<QString> m_shown;
};

} // namespace

class OperatorPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "OperatorPlugin.json")
public:
    // The application deletes the object at its end (it holds every generic plugin's object).
    QObject *create(const QString &, const QString &) override { return new Operator; }
};

#include "OperatorPlugin.moc"
