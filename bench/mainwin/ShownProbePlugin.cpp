// A generic Qt plugin that the start-up benchmark loads into an unchanged Varnis2 (QT_QPA_GENERIC_PLUGINS):
// once the main window "Form1" has painted for the first time, it writes "shown <ns>" with the monotonic
// clock to standard output.
#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace
{

class ShownProbe : public QObject
{
public:
    explicit ShownProbe(QObject *parent) : QObject(parent)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->objectName() == QLatin1String("Form1")) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget->isWindow()) {
                m_seen = true;
                // Once the paint that is starting now has ended.
                QTimer::singleShot(0, this, [] {
                    timespec now{};
                    clock_gettime(CLOCK_MONOTONIC, &now);
                    std::printf("shown %lld\n",
                                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                    std::fflush(stdout);
                });
            }
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

class ShownProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "ShownProbe.json")
public:
    QObject *create(const QString &, const QString &) override
    {
        return new ShownProbe(QCoreApplication::instance());
    }
};

#include "ShownProbePlugin.moc"
