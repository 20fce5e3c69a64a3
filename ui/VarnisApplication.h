// The application object of Varnis2: routes an error that escapes any event handler to one place.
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
    // Applies the visual style "Iceberg Classico"; reports a style that cannot be loaded.
    bool applyIcebergClassico();

    bool notify(QObject *receiver, QEvent *event) override;

private:
    std::function<void(std::exception_ptr)> m_handler;
};

} // namespace varnis
