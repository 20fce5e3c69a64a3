#include "ui/BackgroundWork.h"

#include "ui/WorkHold.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <chrono>
#include <future>

namespace varnis
{

namespace
{

// Steps of the progress bar.
constexpr int ProgressSteps = 1000;
// How often the progress window takes the worker's figures; painting more often shows nothing more.
constexpr int RefreshMs = 30;

// A progress window whose close box neither hides it (it would come back at the next step) nor ends the
// work by itself: it is told to the caller, and counts as Cancel where the work can stop.
class WorkProgressDialog : public QProgressDialog
{
public:
    using QProgressDialog::QProgressDialog;
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        if (onClose)
            onClose();
    }
};

QString ProgressText(const BackgroundWorkOptions &options, const WorkProgress &progress)
{
    if (options.unit.isEmpty())
        return options.text;
    const QLocale locale;
    return QStringLiteral("%1\n%2 of %3 %4")
        .arg(options.text, locale.toString(progress.done()), locale.toString(progress.total()), options.unit);
}

} // namespace

bool RunBackgroundWork(QWidget *parent, const BackgroundWorkOptions &options,
                       const std::function<void(WorkProgress &)> &work)
{
    WorkProgress progress;
    std::future<void> result = std::async(std::launch::async, [&] { work(progress); });
    const int delay = std::max(options.delayMs, 0);
    if (delay > 0 && result.wait_for(std::chrono::milliseconds(delay)) == std::future_status::ready) {
        result.get();
        return !progress.cancelRequested();
    }

    WorkProgressDialog dialog(ProgressText(options, progress), QString(), 0, ProgressSteps, parent);
    dialog.setObjectName(options.objectName);
    dialog.setWindowTitle(!options.title.isEmpty() ? options.title
                          : parent                 ? parent->window()->windowTitle()
                                                   : QString());
    if (options.cancellable)
        dialog.setCancelButtonText(QStringLiteral("Cancel"));
    else
        dialog.setCancelButton(nullptr);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(0);
    dialog.setValue(0);
    QObject::connect(&dialog, &QProgressDialog::canceled, [&progress] { progress.requestCancel(); });
    dialog.onClose = [&] {
        if (options.cancellable)
            progress.requestCancel();
        if (options.closeRequested)
            options.closeRequested();
    };
    // The operator's input to the other windows waits for the work, as a modal window would make it; a
    // close request for one of them, which a modal window would lose, follows the work's end.
    const WorkHold hold(&dialog);
    dialog.show();

    QEventLoop loop;
    QTimer refresh;
    refresh.setInterval(RefreshMs);
    QObject::connect(&refresh, &QTimer::timeout, &loop, [&] {
        if (result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            loop.quit();
            return;
        }
        if (dialog.wasCanceled())
            progress.requestCancel();
        const qint64 total = progress.total();
        if (total > 0)
            dialog.setValue(int(std::min(progress.done(), total) * ProgressSteps / total));
        if (!options.unit.isEmpty())
            dialog.setLabelText(ProgressText(options, progress));
    });
    refresh.start();
    loop.exec();
    refresh.stop();
    result.get(); // waits for the work when the loop was ended from outside, as a quitting program does
    return !progress.cancelRequested();
}

} // namespace varnis
