// The cooler base editor opened from the connected main window on a base folder it may not write: the
// operator is told the file and the reason, and keeps the instrument and what was typed.
#include "MainWindowFixture.h"

#include "mainwin/Addtype.h"
#include "mainwin/NumericEdit.h"
#include "support/PermissionsEnforced.h"
#include "support/WhenModal.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <cstring>

namespace varnis::test
{
namespace
{

using BaseEditorTest = MainWindowTest;

// Connects the simulated instrument and writes a base file, then takes away the folder's write
// permission before the editor opens, so the save fails on the folder rather than on the file.
TEST_F(BaseEditorTest, AReadOnlyBaseFolderIsToldAndTheInstrumentStays)
{
    attachInstrument();
    const QString base = dataFolder() + QStringLiteral("/base");
    QDir(dataFolder()).mkpath(QStringLiteral("base"));
    // One [1stage] record keyed Default. At the end the file is compared byte for byte, which
    // shows the failed save left it unchanged.
    const QByteArray record = "[1stage]\r\nDefault=12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2 0.39\r\n";
    writeFile(base + QStringLiteral("/nvxltd.tec"), record);
    foundWaitMs = 1000; // room for the identification reply on a busy machine
    start();
    const QString id = QStringLiteral("KR7750-111 s/n VS000042");
    // Waiting for the identification in the status label makes sure the instrument is connected
    // before the folder loses its write bit. On failure the label's text is printed.
    ASSERT_TRUE(waitUntil([&] { return form().Status_ID_Label->text() == id; }))
        << form().Status_ID_Label->text().toStdString();
    ASSERT_TRUE(form().MButton->isEnabled());

    // The owner keeps read and enter permission but loses write, so the file stays readable while
    // nothing new can be created beside it.
    QFile::setPermissions(base, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const PermissionsEnforced asOperator;
    QStringList typed, after;
    QString idAfter;
    WhenModal<TTypeForm> editor([&](TTypeForm &f) {
        f.ID->lineEdit()->clear();
        QTest::keyClicks(f.ID->lineEdit(), QStringLiteral("X1"));
        // Each edit is cleared and then typed into. typed records what each edit shows; after is
        // read once Add has failed and must match it field for field.
        const std::pair<NumericEdit *, const char *> entries[] = {
            {f.A, "12"}, {f.B, "12"}, {f.A1, "14"}, {f.B1, "14"}, {f.H, "1"}, {f.C, "254"}, {f.E, "1"},
            {f.F, "1"},  {f.D, "2"},  {f.TR, "2"},  {f.L, "30"},  {f.T, "1"}, {f.TC, "390"}};
        for (const auto &[edit, text] : entries) {
            edit->clear();
            QTest::keyClicks(edit, QString::fromLatin1(text));
            typed.append(edit->text());
        }
        f.TypeAddBtn->click();
        for (const auto &[edit, text] : entries)
            after.append(edit->text());
        idAfter = f.ID->currentText();
        f.RzButton2->click();
    });
    form().TECBase2->trigger();
    // Write permission is given back before any ASSERT can return early, so the temporary folder
    // is never left read-only.
    QFile::setPermissions(base, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Error."));
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Stop);
    const QString text = dialogs.shown[0].text;
    // The reason is strerror(EACCES) in the local 8-bit encoding, so the expected text follows the
    // system's own wording for a denied permission.
    EXPECT_EQ(text.toStdString(),
              QStringLiteral("Cannot save %1/nvxltd.tec: no temporary file can be made in the folder %1: %2")
                  .arg(base, QString::fromLocal8Bit(std::strerror(EACCES)))
                  .toStdString());
    EXPECT_EQ(after, typed);
    EXPECT_EQ(idAfter.toStdString(), "X1");
    EXPECT_EQ(readFile(base + QStringLiteral("/nvxltd.tec")), record);
    // Once pending events are processed, the status label and Measure must still show the
    // connected instrument.
    settle();
    EXPECT_EQ(form().Status_ID_Label->text(), id);
    EXPECT_TRUE(form().MButton->isEnabled());
}

} // namespace
} // namespace varnis::test
