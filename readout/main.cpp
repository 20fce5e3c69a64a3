// VarnisRM entry: application set-up and an empty main window until the readout lands.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VarnisRM"));
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("VarnisRM"));
    w.show();
    return app.exec();
}
