// Tab through the main window: every stop is a control the operator works with, never the chart.
#include "MainWindowFixture.h"

#include <QChartView>
#include <QPushButton>
#include <QSet>
#include <QtTest/QTest>

namespace varnis::test
{
namespace
{

TEST_F(MainWindowTest, TabNeverStopsOnTheChart)
{
    attachInstrument();
    TForm1 &f = start();
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.MButton->setFocus();

    QSet<QWidget *> stops;
    for (int i = 0; i < 100; ++i) {
        QWidget *now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        if (stops.contains(now))
            break; // round the whole chain
        stops.insert(now);
        QTest::keyClick(now, Qt::Key_Tab);
    }
    EXPECT_GT(stops.size(), 1);
    for (QWidget *w : stops)
        EXPECT_FALSE(w == f.Chart1 || f.Chart1->isAncestorOf(w)) << w->metaObject()->className();
}

} // namespace
} // namespace varnis::test
