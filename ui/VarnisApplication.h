// The application object of both programs: routes an error that escapes any event handler to one place, and
// ties the windows to the program's desktop entry and icon.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>

namespace varnis
{

class VarnisApplication : public QApplication
{
    Q_OBJECT
public:
    VarnisApplication(int &argc, char **argv);

    // The application's exception event; without one an escaping error is shown in a message box.
    void setExceptionHandler(std::function<void(std::exception_ptr)> handler);
    // The standard display of an error: a message box with its text, the application title as caption.
    void showException(std::exception_ptr error);
    // The program's desktop entry (its file name without ".desktop", such as "org.varnis.Varnis2"): the
    // desktop matches the windows to it, and every window shows the program's icon of that name.
    void setDesktopEntry(const QString &desktopId);
    // Applies the visual style "Iceberg Classico"; reports a style that cannot be loaded.
    bool applyIcebergClassico();

    bool notify(QObject *receiver, QEvent *event) override;

private:
    std::function<void(std::exception_ptr)> m_handler;
};

} // namespace varnis
