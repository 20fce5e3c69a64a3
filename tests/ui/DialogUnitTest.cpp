// The device-search splash and the operator's questions on the screen: a question asked while the splash
// stands is not covered by it.
#include "ui/DialogUnit.h"
#include "ui/QtDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace varnis
{
namespace
{

// The fields stay at their defaults unless the timer finds a modal widget, so a false `found`
// shows that the question never appeared and the other fields are not to be trusted.
struct Seen {
    bool found = false;
    QString title;
    bool questionVisible = false;
    bool splashVisible = true;
};

// Runs `ask` while a timer waits for the modal question, notes what is on the screen and lets `answer`
// close it.
Seen whileAsked(const TForm_Dlg &splash, const std::function<void()> &ask,
                const std::function<void(QWidget &)> &answer)
{
    Seen seen;
    // The timer runs on this thread. `ask()` waits in the question's own modal event loop, which
    // still delivers timer events, so the check fires while the question is open.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *question = QApplication::activeModalWidget();
        if (!question)
            return;
        // The timer is stopped before `answer` runs, so that a later tick cannot note some other
        // modal widget or answer twice.
        poll.stop();
        // The splash's visibility is read at the moment the question is open, which is what the
        // caller checks against.
        seen = {true, question->windowTitle(), question->isVisible(), splash.isVisible()};
        answer(*question);
    });
    poll.start();
    // `ask()` returns only after `answer` has closed the question, so `seen` is complete once this
    // call ends.
    ask();
    return seen;
}

struct QuestionCase {
    const char *name;
    std::function<void(Dialogs &)> ask;
    const char *title;
    std::function<void(QWidget &)> answer;
};

class SplashAndQuestion : public ::testing::TestWithParam<QuestionCase>
{
};

TEST_P(SplashAndQuestion, SplashStepsAsideWhileTheQuestionIsOpenAndComesBackAfter)
{
    const QuestionCase &c = GetParam();
    TForm_Dlg splash(QStringLiteral("SEARCH KR7702"));
    splash.show();
    // The position is kept so the test can show that the splash returns to the same place, not
    // only that it becomes visible again.
    const QPoint place = splash.pos();
    QtDialogs onScreen;
    const Seen seen = whileAsked(
        splash, [&] { c.ask(onScreen); }, c.answer);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.title, QString::fromUtf8(c.title));
    EXPECT_TRUE(seen.questionVisible);
    EXPECT_FALSE(seen.splashVisible);
    // Once answered, the search goes on behind the splash as before.
    EXPECT_TRUE(splash.isVisible());
    EXPECT_EQ(splash.pos(), place);
    EXPECT_EQ(splash.SLabel->text(), QStringLiteral("SEARCH KR7702"));
}

INSTANTIATE_TEST_SUITE_P(
    Questions, SplashAndQuestion,
    ::testing::Values(QuestionCase{"PortChoice",
                                   [](Dialogs &d) {
                                       // Ports 1 and 3 are offered. The answer picks the text
                                       // "COM3", which must come back as the number 3.
                                       const std::optional<int> port = d.choosePort({1, 3});
                                       EXPECT_EQ(port, std::optional<int>(3));
                                   },
                                   "Select port",
                                   [](QWidget &w) {
                                       // A reference `dynamic_cast` throws `std::bad_cast` if the
                                       // modal widget is of another type, which fails the test
                                       // instead of answering the wrong dialog.
                                       auto &dialog = dynamic_cast<QInputDialog &>(w);
                                       dialog.setTextValue(QStringLiteral("COM3"));
                                       dialog.accept();
                                   }},
                      QuestionCase{"ErrorBox",
                                   [](Dialogs &d) {
                                       // The expected window title is the second argument,
                                       // "Error.", not the first.
                                       d.messageBox(QStringLiteral("Port error"), QStringLiteral("Error."),
                                                    MsgButtons::Ok, MsgIcon::Stop);
                                   },
                                   "Error.", [](QWidget &w) { dynamic_cast<QMessageBox &>(w).accept(); }}),
    [](const ::testing::TestParamInfo<QuestionCase> &info) { return std::string(info.param.name); });

// Here the splash is never shown, so it is not brought back after the question; only a splash that
// was visible before reappears.
TEST(SplashHiddenByItsUser, StaysHiddenAfterTheQuestion)
{
    TForm_Dlg splash(QStringLiteral("SEARCH DEVICE"));
    QtDialogs onScreen;
    const Seen seen = whileAsked(
        splash, [&] { onScreen.choosePort({2}); }, [](QWidget &w) { dynamic_cast<QDialog &>(w).reject(); });
    ASSERT_TRUE(seen.found);
    EXPECT_FALSE(splash.isVisible());
}

} // namespace
} // namespace varnis
