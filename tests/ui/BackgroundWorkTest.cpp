// Work off the window's thread: the progress window shows rows done of all while the work runs, its Cancel
// and close box reach the work, and the work's exception reaches the caller.
#include "ui/BackgroundWork.h"
#include "support/WhenShown.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace varnis
{
namespace
{

BackgroundWorkOptions RowOptions(bool cancellable)
{
    BackgroundWorkOptions options;
    options.title = QStringLiteral("Report");
    options.text = QStringLiteral("Exporting");
    options.unit = QStringLiteral("rows");
    options.delayMs = 0;
    options.cancellable = cancellable;
    return options;
}

// Handles events until `done` holds, under a bound that is no speed figure.
bool ServeEventsUntil(const std::function<bool()> &done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Work that reports 3 of 10 rows, then waits until the window's side lets it go or asks it to cancel.
struct GatedWork {
    std::atomic<bool> release{false};
    std::atomic<bool> sawCancel{false};
    void operator()(WorkProgress &progress)
    {
        progress.report(3, 10);
        while (!release.load() && !progress.cancelRequested())
            std::this_thread::yield();
        sawCancel = progress.cancelRequested();
    }
};

TEST(BackgroundWorkTest, ProgressShowsRowsDoneOfAllWhileTheEventLoopRuns)
{
    GatedWork work;
    QString label, title;
    bool cancelShown = true;
    test::WhenShown<QProgressDialog> look([&](QProgressDialog &dialog) {
        // The label is refreshed by the window's thread while the work still runs.
        ServeEventsUntil([&] { return dialog.labelText().contains(QStringLiteral("3 of 10 rows")); });
        label = dialog.labelText();
        title = dialog.windowTitle();
        cancelShown = dialog.findChild<QPushButton *>() != nullptr;
        work.release = true;
    });
    EXPECT_TRUE(RunBackgroundWork(nullptr, RowOptions(false), std::ref(work)));
    EXPECT_EQ(label, QStringLiteral("Exporting\n3 of 10 rows"));
    EXPECT_EQ(title, QStringLiteral("Report"));
    EXPECT_FALSE(cancelShown);
    EXPECT_FALSE(work.sawCancel);
}

TEST(BackgroundWorkTest, CancelReachesTheWorkAndIsReported)
{
    GatedWork work;
    test::WhenShown<QProgressDialog> cancel([](QProgressDialog &dialog) {
        auto *button = dialog.findChild<QPushButton *>();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QStringLiteral("Cancel"));
        button->click();
    });
    EXPECT_FALSE(RunBackgroundWork(nullptr, RowOptions(true), std::ref(work)));
    EXPECT_TRUE(work.sawCancel);
}

TEST(BackgroundWorkTest, CloseBoxKeepsTheWindowAndIsToldToTheCaller)
{
    for (const bool cancellable : {false, true}) {
        SCOPED_TRACE(cancellable);
        GatedWork work;
        int told = 0;
        bool visibleAfterClose = false;
        BackgroundWorkOptions options = RowOptions(cancellable);
        options.closeRequested = [&] { ++told; };
        test::WhenShown<QProgressDialog> closeBox([&](QProgressDialog &dialog) {
            QCloseEvent event;
            QApplication::sendEvent(&dialog, &event);
            visibleAfterClose = dialog.isVisible();
            work.release = true;
        });
        EXPECT_EQ(RunBackgroundWork(nullptr, options, std::ref(work)), !cancellable);
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(visibleAfterClose);
        EXPECT_EQ(work.sawCancel.load(), cancellable);
    }
}

TEST(BackgroundWorkTest, TheWorksExceptionReachesTheCaller)
{
    BackgroundWorkOptions options = RowOptions(false);
    for (const int delay : {0, 60000}) {
        options.delayMs = delay;
        EXPECT_THROW(
            RunBackgroundWork(nullptr, options, [](WorkProgress &) { throw std::runtime_error("disk"); }),
            std::runtime_error);
    }
}

} // namespace
} // namespace varnis
