// The base editor from the keyboard: Enter in any field does what "Add/Modify" does, Escape cancels.
#include "CoolerFixture.h"

#include "mainwin/Addtype.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QtTest/QTest>
#include <memory>

namespace varnis::test
{
namespace
{

// Opens the editor on a base holding only Default and drives it with real key events, which reach
// only the focused widget of the active window.
class AddtypeKeys : public DataFolderTest
{
protected:
    std::unique_ptr<TTypeForm> open()
    {
        // open() writes the base again each time, so each round of the Enter test starts from the
        // same file.
        writeFile(basePath("nvxltd.tec"), "[1stage]\r\nDefault=" + DefaultRecord + "\r\n");
        CoolerEditorSetup setup;
        setup.baseFilePath = basePath("nvxltd.tec");
        setup.dialogs = &dialogs;
        // Errors are collected rather than thrown, so each test can check that none occurred.
        setup.onError = [this](std::exception_ptr e) { errors.push_back(e); };
        auto form = std::make_unique<TTypeForm>(setup);
        form->show();
        form->activateWindow();
        // Key events reach the focus widget only once the window is active, so typing waits for
        // that.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return form;
    }

    // Types the example record under the ID, every field through the keyboard.
    static void enterExample(TTypeForm &form, const QString &id)
    {
        form.ID->lineEdit()->clear();
        QTest::keyClicks(form.ID->lineEdit(), id);
        // The example in record order; the typed TR, T and TC are stored converted, as Written
        // shows.
        const std::pair<NumericEdit *, const char *> entries[] = {
            {form.A, "12"},  {form.B, "12"},    {form.A1, "14"}, {form.B1, "14"}, {form.H, "0.7"},
            {form.C, "254"}, {form.E, "1"},     {form.F, "1"},   {form.D, "1.5"}, {form.TR, "1.7"},
            {form.L, "30"},  {form.T, "0.031"}, {form.TC, "390"}};
        for (const auto &[edit, text] : entries) {
            // The focus moves from edit to edit as the operator's would, so each edit is left
            // before the next one is typed.
            edit->setFocus();
            edit->clear();
            QTest::keyClicks(edit, QString::fromLatin1(text));
        }
    }

    FakeDialogs dialogs;
    std::vector<std::exception_ptr> errors;
};

// The typed 1.7, 0.031 and 390 are stored as 1.7E-5, 0.20 and 0.39.
const QByteArray Written =
    "[1stage]\r\nDefault=" + DefaultRecord + "\r\nK1=12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.20 0.39\r\n";

TEST_F(AddtypeKeys, EnterInAnyFieldAddsTheRecord)
{
    // Enter is tried from the last field, from the ID box's own line edit and from the first
    // numeric field, each time on a fresh form and file.
    for (const char *field : {"TC", "ID", "A"}) {
        SCOPED_TRACE(field);
        dialogs.shown.clear();
        auto form = open();
        enterExample(*form, QStringLiteral("K1"));
        QWidget *target = QByteArray(field) == "ID"  ? static_cast<QWidget *>(form->ID->lineEdit())
                          : QByteArray(field) == "A" ? static_cast<QWidget *>(form->A)
                                                     : static_cast<QWidget *>(form->TC);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);

        EXPECT_EQ(readFile(basePath("nvxltd.tec")), Written);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].text, "Completed!");
        EXPECT_TRUE(form->isVisible()) << "the editor stays open for the next record";
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(AddtypeKeys, EscapeCancelsWithoutWriting)
{
    auto form = open();
    const QByteArray before = readFile(basePath("nvxltd.tec"));
    enterExample(*form, QStringLiteral("K1"));
    // Escape rejects the dialog and hides it, writes nothing and shows no message.
    QTest::keyClick(form->TC, Qt::Key_Escape);

    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(readFile(basePath("nvxltd.tec")), before);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

} // namespace
} // namespace varnis::test
