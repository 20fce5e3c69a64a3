// The on-screen save dialog with its own confirm-button text and file-type label, answered by the test.
#include "ui/QtDialogs.h"
#include "support/WhenModal.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace varnis
{
namespace
{

// `view` starts as `List`, so the `Detail` expectation passes only if the dialog itself was
// switched to the details view.
struct SeenDialog {
    QString title, accept, fileType;
    QFileDialog::ViewMode view = QFileDialog::List;
    bool found = false;
};

// Runs `show` while a timer waits for the modal file dialog, records it and lets `answer` close it.
SeenDialog whileShown(const std::function<void()> &show, const std::function<void(QFileDialog &)> &answer)
{
    SeenDialog seen;
    // `answer` must close the dialog, because `show()` does not return while the modal save dialog
    // is open.
    test::WhenModal<QFileDialog> seeAndAnswer([&](QFileDialog &dialog) {
        seen = {dialog.windowTitle(), dialog.labelText(QFileDialog::Accept),
                dialog.labelText(QFileDialog::FileType), dialog.viewMode(), true};
        answer(dialog);
    });
    // This call blocks inside `saveFileName` until the callback above has recorded the dialog and
    // answered it.
    show();
    return seen;
}

struct LabelCase {
    const char *name;
    const char *title, *accept;
};

class SaveDialogLabelsTest : public ::testing::TestWithParam<LabelCase>
{
};

TEST_P(SaveDialogLabelsTest, ShowsTheGivenTextsInTheDetailsViewAndCancelGivesNoName)
{
    const LabelCase &c = GetParam();
    QTemporaryDir dir;
    QtDialogs onScreen;
    Dialogs &dialogs = onScreen; // as the windows call it
    // The non-empty start value means an empty optional afterwards can only come from
    // `saveFileName` returning no name on cancel.
    std::optional<QString> name = QStringLiteral("unchanged");
    const SeenDialog seen = whileShown(
        [&] {
            // The arguments are the title, the proposed path, the filter, the default suffix "csv"
            // and the labels whose texts the dialog must show.
            name = dialogs.saveFileName(
                QString::fromUtf8(c.title), dir.filePath(QStringLiteral("a.csv")),
                QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"),
                SaveDialogLabels{QString::fromUtf8(c.accept), QStringLiteral("history file")});
        },
        [](QFileDialog &d) { d.reject(); });
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.title, QString::fromUtf8(c.title));
    EXPECT_EQ(seen.accept, QString::fromUtf8(c.accept));
    EXPECT_EQ(seen.fileType, QStringLiteral("history file"));
    EXPECT_EQ(seen.view, QFileDialog::Detail);
    EXPECT_FALSE(name.has_value());
}

// Both a Cyrillic and a Latin title and button text must pass through unchanged. The UTF-8
// literals are read with `fromUtf8` before comparing.
INSTANTIATE_TEST_SUITE_P(Languages, SaveDialogLabelsTest,
                         ::testing::Values(LabelCase{"Russian", "Сохранить как...", "Сохранить"},
                                           LabelCase{"English", "Save As...", "Save"}),
                         [](const ::testing::TestParamInfo<LabelCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(QtDialogsSaveTest, ConfirmedNameTypedWithoutExtensionGetsTheDefaultSuffix)
{
    QTemporaryDir dir;
    QtDialogs onScreen;
    Dialogs &dialogs = onScreen; // as the windows call it
    std::optional<QString> name;
    const SeenDialog seen = whileShown(
        [&] {
            name = dialogs.saveFileName(
                QStringLiteral("Save As..."), dir.filePath(QStringLiteral("a.csv")),
                QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"),
                SaveDialogLabels{QStringLiteral("Save"), QStringLiteral("history file")});
        },
        [&](QFileDialog &d) {
            d.selectFile(dir.filePath(QStringLiteral("typed")));
            QMetaObject::invokeMethod(&d, "accept"); // the dialog's own check of the typed name
        });
    ASSERT_TRUE(seen.found);
    ASSERT_TRUE(name.has_value());
    // "typed" carries no extension, so the default suffix is added: `dir/typed` becomes
    // `dir/typed.csv`.
    EXPECT_EQ(*name, dir.filePath(QStringLiteral("typed.csv")));
}

TEST(QtDialogsSaveTest, ProposedFolderIsWhereTheDialogOpensWithNoNameOffered)
{
    QTemporaryDir dir;
    QtDialogs onScreen;
    Dialogs &dialogs = onScreen;
    // The placeholder stays if no `fileNameEdit` child is found, so the empty-name expectation
    // fails rather than passing by default.
    QString folder, offeredName = QStringLiteral("(no name box)");
    const SeenDialog seen = whileShown(
        [&] {
            // The proposed path is the folder itself, with no file name in it.
            dialogs.saveFileName(QStringLiteral("Save As..."), dir.path(), QStringLiteral("Text (*.txt)"),
                                 QStringLiteral("txt"));
        },
        [&](QFileDialog &d) {
            folder = d.directory().absolutePath();
            if (auto *edit = d.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                offeredName = edit->text();
            d.reject();
        });
    ASSERT_TRUE(seen.found);
    // Both sides are made absolute so that differently written forms of the same folder still
    // compare equal.
    EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(offeredName, QString());
}

} // namespace
} // namespace varnis
