// A generic Qt plugin that tests load into an unchanged program (QT_QPA_GENERIC_PLUGINS=varnisoperator) to
// act as the operator and the window manager from outside the process. It reads one command a line from
// standard input:
//   choose <text>  triggers the menu item with that text, as a click on it does;
//   click <name>   clicks the enabled button of that object name (MButton, for instance);
//   close          asks the main window "Form1" to close as a window manager does when its close box is
//                  pressed: a spontaneous close event to its platform window, which goes no further while
//                  a modal window blocks it.
//   read <name>    writes "text <name> <text>" with the text of the label or button of that object name;
//   dismiss        closes the modal dialog on top (a message box's only button), as Escape does.
// It writes "shown <name>" to standard output when a top-level window first appears, "hidden <name>"
// whenever one goes (the device-search splash going tells a test that the search has ended), and
// "message <text>" whenever a message box appears (its line breaks written as "\n").
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGenericPlugin>
#include <QLabel>
#include <QMessageBox>
#include <QSet>
#include <QSocketNotifier>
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
                this, [this, line] { perform(line); }, Qt::QueuedConnection);
        }
    }

    void perform(const QString &line)
    {
        if (line.startsWith(QLatin1String("choose "))) {
            const QString text = line.mid(7);
            for (QWidget *window : QApplication::topLevelWidgets())
                for (QAction *action : window->findChildren<QAction *>())
                    if (action->text() == text && action->isEnabled()) {
                        action->trigger();
                        return;
                    }
        } else if (line.startsWith(QLatin1String("click "))) {
            const QString name = line.mid(6);
            for (QWidget *window : QApplication::topLevelWidgets())
                for (QAbstractButton *button : window->findChildren<QAbstractButton *>(name))
                    if (button->isEnabled()) {
                        button->click();
                        return;
                    }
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
                    return;
                QCloseEvent close;
                QSpontaneKeyEvent::setSpontaneous(&close);
                QCoreApplication::instance()->notify(handle, &close);
                return;
            }
        }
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
