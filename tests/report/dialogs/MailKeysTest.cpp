// The e-mail dialog from the keyboard, and the message text of a sending that did not go, offered again.
#include "ReportFixture.h"
#include "SmtpServer.h"

#include "core/Dialogs.h"
#include "report/dialogs/MailDialog.h"
#include "report/dialogs/ReportActions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace varnis
{
namespace
{

// The field that has the keyboard: a spin box and a combo box take it through their inner line edit.
QWidget *focused()
{
    QWidget *w = QApplication::focusWidget();
    while (w && w->parentWidget() &&
           (qobject_cast<QSpinBox *>(w->parentWidget()) || qobject_cast<QComboBox *>(w->parentWidget())))
        w = w->parentWidget();
    return w;
}

TEST(MailDialogKeys, TabVisitsEveryFieldInOrderAndLeavesTheTextAsTyped)
{
    MailRequest initial;
    initial.Account.Server = QStringLiteral("mail.lab.example");
    initial.Account.From = QStringLiteral("station@lab.example");
    initial.To = QStringLiteral("qa@lab.example");
    MailDialog dialog(initial);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.address()->setFocus();

    QPushButton *send = nullptr, *cancel = nullptr;
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        (b->text() == QStringLiteral("Send") ? send : cancel) = b;
    ASSERT_TRUE(send && cancel);
    const QList<QWidget *> expected = {dialog.subject(), dialog.text(), dialog.format(), dialog.from(),
                                       dialog.server(),  dialog.port(), dialog.user(),   dialog.password(),
                                       dialog.useTls(),  send,          cancel,          dialog.address()};
    QList<QWidget *> visited;
    for (int i = 0; i < expected.size(); ++i) {
        if (focused() == dialog.text())
            QTest::keyClicks(dialog.text(), QStringLiteral("Kept"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focused();
    }
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(dialog.text()->toPlainText(), QStringLiteral("Kept"));
}

class QuietDialogs : public Dialogs
{
public:
    MsgResult messageBox(const QString &text, const QString &, MsgButtons, MsgIcon) override
    {
        shown << text;
        return MsgResult::Ok;
    }
    std::optional<int> choosePort(const QList<int> &) override { return std::nullopt; }
    QStringList shown;
};

// Answers the e-mail dialog with the next of its prepared requests and notes what it was offered.
class ScriptedDevices : public ReportDevices
{
public:
    void showPreview(QWidget *, const std::function<void(QPrinter &)> &) override {}
    std::unique_ptr<QPrinter> choosePrinter(QWidget *) override { return nullptr; }
    std::optional<MailRequest> askMail(QWidget *, const MailRequest &initial) override
    {
        offered << initial.Text;
        if (answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    }
    bool openFile(const QString &) override { return true; }
    QList<std::optional<MailRequest>> answers;
    QStringList offered;
};

MailRequest mailTo(int port, const QString &text)
{
    MailRequest r;
    r.To = QStringLiteral("qa@lab.example");
    r.Subject = QStringLiteral("Batch 4");
    r.Text = text;
    r.Account.Server = QStringLiteral("127.0.0.1");
    r.Account.Port = port;
    r.Account.From = QStringLiteral("station@lab.example");
    return r;
}

TEST(MailText, AFailedSendingOffersItsTextAgainUntilAMessageGoes)
{
    QTemporaryDir dir;
    QuietDialogs dialogs;
    ScriptedDevices devices;
    ReportActions actions(dialogs, devices, dir.filePath(QStringLiteral("Varnis2.INI")));
    test::DroppingServer dropping;
    test::MailboxServer mailbox;
    ASSERT_TRUE(mailbox.ready());
    const QString text = QStringLiteral("Batch 4: two coolers\nout of range");

    devices.answers = {mailTo(dropping.port(), text), std::nullopt, mailTo(mailbox.port(), text + "!"),
                       std::nullopt};
    EXPECT_FALSE(actions.sendEmail(test::fixtureReport(), QStringLiteral("h.csv")));
    ASSERT_EQ(dialogs.shown.size(), 1);                                              // the failure was told
    EXPECT_FALSE(actions.sendEmail(test::fixtureReport(), QStringLiteral("h.csv"))); // dialog cancelled
    EXPECT_TRUE(actions.sendEmail(test::fixtureReport(), QStringLiteral("h.csv")));
    EXPECT_FALSE(actions.sendEmail(test::fixtureReport(), QStringLiteral("h.csv")));
    EXPECT_EQ(devices.offered, (QStringList{QString(), text, text, QString()}));
}

} // namespace
} // namespace varnis
