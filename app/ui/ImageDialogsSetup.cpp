/*
 * Fills the application's callbacks with windows of the main frame and empties them again. Work
 * shows its progress in three ways: work on the window's thread pumps its own progress window,
 * image work moves to a worker thread while a local event loop watches it, and each mesh tool job
 * gets a small window that blocks nothing. The callbacks hold plain references to the frame and
 * the application, so they must not run once either is gone.
 */
#include "app/ui/ImageDialogsSetup.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QProgressDialog>
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "app/CKorvoApp.h"
#include "batch/PeltraJobs.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CProgressWnd.h"
#include "app/ui/QtDialogHost.h"
#include "images/draw/AviFramePainter.h"
#include "platform/Prompts.h"

namespace {

// A progress window for work that reports (done, total) from the window's thread: made at the
// first report, moved and pumped at each, closed at the end or on Cancel. Answers whether to
// go on.
std::function<bool(const QString&, const QString&, int, int)> PumpedProgress(CMainFrame& frame, CKorvoApp& app) {
    // std::function needs a callable that can be copied, which a captured unique_ptr would
    // prevent. Through the shared_ptr all copies work on the same window.
    auto window = std::make_shared<std::unique_ptr<CProgressWnd>>();
    return [&frame, &app, window](const QString& title, const QString& text, int done, int total) {
        std::unique_ptr<CProgressWnd>& progress = *window;
        if (!progress) {
            progress = std::make_unique<CProgressWnd>(&frame, title, &app.Profile());
            progress->SetRange(0, total, 1);
            progress->SetText(text);
            progress->BeginModal();
        }
        progress->SetPos(done);
        progress->PumpMessages();
        const bool goOn = !progress->Cancelled();
        // Dropping the window makes the next run start with a new one. With a total of 10, the
        // report of 10 closes it and a later report opens another; a total of 0 closes it at the
        // first report.
        if (done >= total || !goOn) progress.reset();
        return goOn;
    };
}

}  // namespace

void InstallImageDialogs(CKorvoApp& app, CMainFrame& frame, QtDialogHost& host) {
    host.SetParent(&frame);
    app.SetDialogs(&host);
    app.m_writeOutput = [&frame](const std::string& text) {
        // Text for which WriteOutput does not return 1 is shown in a prompt instead.
        if (frame.WriteOutput(text) != 1) frame.Prompts().Inform(text);
    };
    app.m_showFabricValues = [&frame](float a, float b, float c, float d, double e, double f) {
        return frame.ShowFabricValues(a, b, c, d, e, f);
    };
    app.m_runImageWork = [&frame](const std::string& title, const std::function<void()>& work,
                                  korvo::imaging::WorkControl& control) {
        return RunImageWorkWithProgress(&frame, title, work, control, 500);
    };
    app.m_makeProgressView = [&frame, &app](const std::string& title, ProgressState& state) -> std::unique_ptr<ProgressView> {
        auto window = std::make_unique<CProgressWnd>(&frame, QString::fromStdString(title), state, &app.Profile());
        window->BeginModal();
        return window;
    };
    app.m_beep = [] { QApplication::beep(); };
    // The mesh tool's jobs end on worker threads; what follows runs on the window's thread.
    app.MeshToolJobs().SetPost([&frame](std::function<void()> deliver) {
        // Queued, so the call waits for the frame's event loop and runs in its thread, whichever
        // thread posts it.
        QMetaObject::invokeMethod(&frame, std::move(deliver), Qt::QueuedConnection);
    });
    // Each running job shows a small window of its own, beside the work going on, whose
    // Cancel ends the tool.
    PeltraJobs& jobs = app.MeshToolJobs();
    jobs.m_started = [&frame, &jobs](const std::shared_ptr<PeltraJobs::Job>& job) {
        // A range of 0 to 0 makes the bar a busy indicator without a percentage.
        auto* window = new QProgressDialog(QObject::tr("%1: the mesh tool is running...").arg(QString::fromStdString(job->title)),
                                           QObject::tr("Cancel"), 0, 0, &frame);
        window->setObjectName("MeshToolJob");
        window->setWindowTitle(QString::fromStdString(job->title));
        window->setWindowModality(Qt::NonModal);
        window->setWindowFlag(Qt::Tool);
        window->setAutoClose(false);
        window->setAutoReset(false);
        window->setMinimumDuration(0);
        window->setAttribute(Qt::WA_DeleteOnClose);
        // The address serves as a mark by which m_ended finds the job's window; it is compared
        // there, not followed.
        window->setProperty("job", QVariant::fromValue(static_cast<void*>(job.get())));
        // Held weakly, so that an open window does not keep the job alive.
        std::weak_ptr<PeltraJobs::Job> weak = job;
        QObject::connect(window, &QProgressDialog::canceled, window, [&jobs, weak, window] {
            if (auto running = weak.lock()) jobs.Cancel(running);
            window->setLabelText(QObject::tr("Ending the mesh tool..."));
        });
        window->show();
    };
    jobs.m_ended = [&frame](const std::shared_ptr<PeltraJobs::Job>& job) {
        // All job windows share one object name, so the stored address picks the right one.
        // Closing also deletes it, through WA_DeleteOnClose.
        for (QProgressDialog* window : frame.findChildren<QProgressDialog*>("MeshToolJob"))
            if (window->property("job").value<void*>() == job.get()) window->close();
    };
    app.m_makeAviOverlay = [] { return std::unique_ptr<CAviFrameOverlay>(std::make_unique<AviFramePainter>()); };
    // The batch conversion and the other work over many files run on the window's thread and
    // pump their progress window themselves.
    app.m_batchProgress = [pumped = PumpedProgress(frame, app)](int done, int total) {
        return pumped(QObject::tr("Batch Image Conversion"), QObject::tr("Converting images..."), done, total);
    };
    // This has a PumpedProgress of its own, so its window is separate from the batch conversion's.
    // Title and text are taken from the report that opens the window.
    app.m_workProgress = [pumped = PumpedProgress(frame, app)](const std::string& what, int done, int total) {
        const QString text = QString::fromStdString(what);
        return pumped(text, text, done, total);
    };
}

bool RunImageWorkWithProgress(QWidget* parent, const std::string& title, const std::function<void()>& work,
                              korvo::imaging::WorkControl& control, int showAfterMs) {
    // The worker sets this while the window's thread polls it, hence atomic. failure needs no
    // lock, as it is read after the join.
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        korvo::imaging::ScopedWorkControl scope(&control);
        try {
            work();
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is kept and
            // thrown again in the caller's thread.
            failure = std::current_exception();
        }
        // Set after the try block, so that failed work ends the watching loop too.
        done = true;
    });
    {
        // The window's thread only watches: it moves the bar, forwards Cancel and keeps every
        // window painted until the worker is done.
        QProgressDialog progress(QString::fromStdString(title + "..."), QObject::tr("Cancel"), 0, 1000, parent);
        progress.setObjectName("ImageWorkProgress");
        progress.setWindowTitle(QString::fromStdString(title));
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        progress.setMinimumDuration(std::max(showAfterMs, 0));
        QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
            // This is a request: the loop below runs on until the worker has returned and set
            // done.
            control.cancel = true;
            progress.setLabelText(QObject::tr("Cancelling: the image stays as it was..."));
        });
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done) {
                loop.quit();
                return;
            }
            // A fraction of 0.5 gives 500. The clamp keeps the bar short of its end while the
            // worker still runs.
            progress.setValue(static_cast<int>(std::clamp(control.Fraction(), 0.0, 0.999) * 1000.0));
        });
        poll.start(30);
        // Short work may be done already, and then no loop is needed. If it ends just after this
        // test, the next tick of the timer quits the loop.
        if (!done) loop.exec();
        poll.stop();
    }
    // The join must come before the rethrow, because destroying a thread that is not joined ends
    // the program.
    worker.join();
    if (failure) std::rethrow_exception(failure);
    // A Cancel pressed just as the work was ending gives false as well, even if the work ran to
    // its end.
    return !control.cancel.load();
}

// Every callback set by InstallImageDialogs needs its line here, or it would keep pointing at the
// frame.
void UninstallImageDialogs(CKorvoApp& app) {
    app.m_workProgress = nullptr;
    app.m_runImageWork = nullptr;
    app.SetDialogs(nullptr);
    app.m_writeOutput = nullptr;
    app.m_showFabricValues = nullptr;
    app.m_batchProgress = nullptr;
    app.m_makeProgressView = nullptr;
    app.m_beep = nullptr;
    app.MeshToolJobs().SetPost(nullptr);
    app.MeshToolJobs().m_started = nullptr;
    app.MeshToolJobs().m_ended = nullptr;
    app.m_makeAviOverlay = nullptr;
}
