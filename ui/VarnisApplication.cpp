// The application object: the exception event, the desktop entry with the window icon, the visual style.
#include "ui/VarnisApplication.h"

#include "core/ErrorText.h"

#include <QFile>
#include <QIcon>
#include <QMessageBox>

namespace varnis
{

VarnisApplication::VarnisApplication(int &argc, char **argv) : QApplication(argc, argv) {}

void VarnisApplication::setExceptionHandler(std::function<void(std::exception_ptr)> handler)
{
    m_handler = std::move(handler);
}

void VarnisApplication::showException(std::exception_ptr error)
{
    QMessageBox::critical(nullptr, applicationName(), ErrorText(error));
}

bool VarnisApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (m_handler)
            m_handler(std::current_exception());
        else
            showException(std::current_exception());
        return false;
    }
}

void VarnisApplication::setDesktopEntry(const QString &desktopId)
{
    setDesktopFileName(desktopId);
    // The sizes the package installs in the hicolor theme; the window manager picks the one it draws.
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/%2.png").arg(size).arg(desktopId), QSize(size, size));
    setWindowIcon(icon);
}

bool VarnisApplication::applyIcebergClassico()
{
    QFile file(QStringLiteral(":/styles/IcebergClassico.qss"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QMessageBox::critical(nullptr, applicationName(),
                              QStringLiteral("Style 'Iceberg Classico' could not be loaded."));
        return false;
    }
    setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}

} // namespace varnis
