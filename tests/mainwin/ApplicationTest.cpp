// The application object of both programs: errors escaping event handlers reach its exception event, the
// visual style is carried among the program's resources, and the windows carry the desktop entry's icon.
#include "support/TestEnv.h"
#include "ui/VarnisApplication.h"

#include <QIcon>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <stdexcept>

namespace varnis::test
{
namespace
{

class ThrowingObject : public QObject
{
public:
    int handled = 0;
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("boom");
        if (e->type() == QEvent::Type(QEvent::User + 1)) {
            ++handled;
            return true;
        }
        return QObject::event(e);
    }
};

QString messageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromLatin1(e.what());
    } catch (...) {
        return QStringLiteral("?");
    }
}

TEST(VarnisApplication, ErrorEscapingAnEventHandlerReachesTheExceptionEvent)
{
    auto *app = qobject_cast<VarnisApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    QStringList seen;
    app->setExceptionHandler([&](std::exception_ptr error) { seen.append(messageOf(error)); });

    ThrowingObject target;
    QEvent sent(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&target, &sent));
    EXPECT_EQ(seen, QStringList{QStringLiteral("boom")});

    // Posted events and timers go through the same door, and the loop goes on afterwards.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&target, new QEvent(QEvent::Type(QEvent::User + 1)));
    QTimer::singleShot(0, [] { throw std::logic_error("from a timer"); });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("boom"), QStringLiteral("boom"), QStringLiteral("from a timer")}));
    EXPECT_EQ(target.handled, 1);
    app->setExceptionHandler({});
}

TEST(VarnisApplication, IcebergClassicoIsAmongTheResources)
{
    auto *app = qobject_cast<VarnisApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(app->applyIcebergClassico());
    EXPECT_TRUE(app->styleSheet().contains(QStringLiteral("Iceberg Classico")));
    EXPECT_TRUE(app->styleSheet().contains(QStringLiteral("QGroupBox")));
    app->setStyleSheet(QString());
}

// The desktop matches the windows to the entry of that name, and every window shows the icon that the package
// installs under it, at each of its sizes.
TEST(VarnisApplication, DesktopEntryNamesTheWindowsAndGivesThemTheInstalledIcon)
{
    auto *app = qobject_cast<VarnisApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    for (const QString &id : {QStringLiteral("org.varnis.Varnis2"), QStringLiteral("org.varnis.VarnisRM")}) {
        app->setDesktopEntry(id);
        EXPECT_EQ(QGuiApplication::desktopFileName(), id);
        QWidget window;
        const QIcon icon = window.windowIcon();
        QList<QSize> sizes;
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            sizes.append(QSize(size, size));
            const QString installed =
                QStringLiteral(VARNIS_SOURCE_DIR "/resources/icons/%1x%1/%2.png").arg(size).arg(id);
            const QImage expected = QImage(installed).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            ASSERT_FALSE(expected.isNull()) << installed.toStdString();
            EXPECT_EQ(
                icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                expected)
                << id.toStdString() << " " << size;
        }
        EXPECT_EQ(icon.availableSizes(), sizes) << id.toStdString();
    }
    QGuiApplication::setDesktopFileName(QString());
    QApplication::setWindowIcon(QIcon());
}

} // namespace
} // namespace varnis::test

int main(int argc, char **argv)
{
    varnis::test::prepareEnvironment();
    varnis::VarnisApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
