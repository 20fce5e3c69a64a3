// VarnisRM's status pane at the window's default width: a refused port's reason is shown whole, with the
// device path shortened in its middle, and the whole text is the pane's tool tip.
#include "ReadoutWindowFixture.h"

#include "support/RefusedPort.h"

#include <QFontMetrics>

namespace varnis::test
{
namespace
{

TEST_F(ReadoutWindowTest, ARefusedPortsReasonIsShownWholeAtTheDefaultWidth)
{
    sim::Simulator &sim = attachInstrument(exampleCooler());
    const QString devLink = ComPort::deviceForComNumber(1);
    RefusedPort refusal(Refusal::Permission, sim.slavePath(), devLink);
    ASSERT_TRUE(refusal.isValid());
    readout::TForm1 &f = start();
    f.show();
    ASSERT_TRUE(waitUntil([&] { return f.centralWidget()->width() == 290; }));
    QApplication::processEvents();

    const StatusPane *pane = f.RzStatusPane;
    const QString whole = QStringLiteral("Cannot open COM1 (%1): %2").arg(devLink, refusal.reason());
    ASSERT_EQ(pane->text(), whole);
    ASSERT_GT(QFontMetrics(pane->font()).horizontalAdvance(whole), pane->contentsRect().width())
        << "the fixture's device path is too short to need shortening";
    const QString shown = pane->displayedText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Cannot open COM1 ("))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/ttyUSB0): ") + refusal.reason())) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(QFontMetrics(pane->font()).horizontalAdvance(shown), pane->contentsRect().width());
    EXPECT_TRUE(pane->shownToolTip().startsWith(whole)) << pane->shownToolTip().toStdString();
    EXPECT_EQ(f.width(), 290); // the reason does not widen the window
}

} // namespace
} // namespace varnis::test
