// The close question on the screen: Escape and the box's own close button keep the window and its readings.
#include "ReadoutWindowFixture.h"

#include "support/WhenModal.h"

#include <QKeyEvent>
#include <QMessageBox>

namespace varnis::test
{
namespace
{

using ReadoutCloseEscapeTest = ReadoutWindowTest;

TEST_F(ReadoutCloseEscapeTest, EscapeOrClosingTheQuestionKeepsTheReadings)
{
    attachInstrument(exampleCooler());
    start(true);
    waitForIdentity();
    measure();
    form().show();

    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "the box's close button");
        QString asked;
        bool boxClosed = false;
        WhenModal<QMessageBox> question([&](QMessageBox &box) {
            asked = box.text();
            if (escape) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(&box, &press);
            } else {
                box.close();
            }
            boxClosed = !box.isVisible();
            if (!boxClosed) // the box ignored the key: it must not leave the test waiting
                box.done(QMessageBox::Cancel);
        });
        EXPECT_FALSE(form().close());
        EXPECT_EQ(asked, QStringLiteral("Save history to the file?"));
        EXPECT_TRUE(boxClosed);
        EXPECT_TRUE(form().isVisible());
        EXPECT_FALSE(history().isSaved());
        EXPECT_EQ(row(1), (QStringList{"1", "23.4", "1.23", "20.0", "1.21"}));
        EXPECT_TRUE(form().link().comPort->isOpen());
    }
}

} // namespace
} // namespace varnis::test
