// Varnis2 entry: application set-up and the main window.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnis 2"));
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Varnis II "));
    w.show();
    return app.exec();
}
