// The e-mail dialog on a small screen: a problem line about a long address wraps, Send and Cancel stay on
// the screen, and the dialog is back to its size once the address is mended.
#include "PrintQString.h"

#include "report/dialogs/MailDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

namespace varnis
{
namespace
{

void settle()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

// The widget's rectangle on the screen.
QRect onScreen(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The visible label that says what is wrong (none while nothing is).
const QLabel *problemLabel(const MailDialog &dialog)
{
    for (const QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->isVisible() && label->text().contains(QStringLiteral("refused")))
            return label;
    }
    return nullptr;
}

struct SizeCase {
    const char *name;
    QString address;
};

void PrintTo(const SizeCase &c, std::ostream *os)
{
    *os << c.name;
}

class MailDialogSizeTest : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(MailDialogSizeTest, KeepsToTheScreenAndShrinksBackOnceMended)
{
    MailRequest initial;
    initial.To = QStringLiteral("qa@lab.example");
    initial.Account.Server = QStringLiteral("mail.lab.example");
    initial.Account.From = QStringLiteral("station@lab.example");
    MailDialog dialog(initial);
    dialog.show();
    settle();
    const QRect screen = dialog.screen()->availableGeometry();
    const QSize mended = dialog.size();
    ASSERT_LE(dialog.frameGeometry().width(), screen.width());

    dialog.address()->setText(GetParam().address);
    settle();
    ASSERT_FALSE(dialog.problem().isEmpty());
    EXPECT_LE(dialog.frameGeometry().width(), screen.width());
    EXPECT_LE(dialog.frameGeometry().height(), screen.height());
    const QLabel *label = problemLabel(dialog);
    ASSERT_TRUE(label);
    // Wrapped, not cut: the label has the height its lines need at its width, and lies within the dialog.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_TRUE(dialog.rect().contains(QRect(label->mapTo(&dialog, QPoint(0, 0)), label->size())));
    const auto *buttons = dialog.findChild<QDialogButtonBox *>();
    ASSERT_TRUE(buttons);
    for (QDialogButtonBox::StandardButton which : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel}) {
        const QPushButton *button = buttons->button(which);
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(screen.contains(onScreen(button))) << button->text().toStdString();
        EXPECT_TRUE(onScreen(&dialog).contains(onScreen(button))) << button->text().toStdString();
    }

    dialog.address()->setText(QStringLiteral("qa@lab.example"));
    settle();
    EXPECT_TRUE(dialog.problem().isEmpty());
    EXPECT_EQ(dialog.size(), mended);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, MailDialogSizeTest,
    ::testing::Values(
        SizeCase{"ThousandsOfCharacters",
                 QString(3000, QLatin1Char('v')) + QStringLiteral("@lab.example.org")},
        SizeCase{"LongAddress", QString(280, QLatin1Char('q')) + QStringLiteral("@lab.example.org")},
        SizeCase{"LongListWithAWrongOne",
                 QStringLiteral("qa@lab.example, ") + QString(120, QLatin1Char('b')) +
                     QStringLiteral("@lab.example; ") + QString(150, QLatin1Char('c')) + QLatin1Char('@')},
        SizeCase{"LineBreakInALongAddress", QString(150, QLatin1Char('d')) + QStringLiteral("\r\n") +
                                                QString(150, QLatin1Char('e')) +
                                                QStringLiteral("@lab.example")}),
    [](const ::testing::TestParamInfo<SizeCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace varnis
