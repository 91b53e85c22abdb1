#include "app/ui/ImageDialogsSetup.h"

#include <QApplication>
#include <memory>

#include "app/CKorvoApp.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CProgressWnd.h"
#include "app/ui/QtDialogHost.h"
#include "platform/Prompts.h"

void InstallImageDialogs(CKorvoApp& app, CMainFrame& frame, QtDialogHost& host) {
    host.SetParent(&frame);
    app.SetDialogs(&host);
    app.m_writeOutput = [&frame](const std::string& text) {
        if (frame.WriteOutput(text) != 1) frame.Prompts().Inform(text);
    };
    app.m_showFabricValues = [&frame](float a, float b, float c, float d, double e, double f) {
        return frame.ShowFabricValues(a, b, c, d, e, f);
    };
    app.m_makeProgressView = [&frame, &app](const std::string& title, ProgressState& state) -> std::unique_ptr<ProgressView> {
        auto window = std::make_unique<CProgressWnd>(&frame, QString::fromStdString(title), state, &app.Profile());
        window->BeginModal();
        return window;
    };
    app.m_beep = [] { QApplication::beep(); };
    // The batch conversion runs on the window's thread and pumps the progress window itself.
    auto window = std::make_shared<std::unique_ptr<CProgressWnd>>();
    app.m_batchProgress = [&frame, &app, window](int done, int total) {
        std::unique_ptr<CProgressWnd>& progress = *window;
        if (!progress) {
            progress = std::make_unique<CProgressWnd>(&frame, QObject::tr("Batch Image Conversion"), &app.Profile());
            progress->SetRange(0, total, 1);
            progress->SetText(QObject::tr("Converting images..."));
            progress->BeginModal();
        }
        progress->SetPos(done);
        progress->PumpMessages();
        const bool goOn = !progress->Cancelled();
        if (done >= total || !goOn) progress.reset();
        return goOn;
    };
    // The segmentation steps run on the window's thread too and pump the same window.
    auto work = std::make_shared<std::unique_ptr<CProgressWnd>>();
    app.m_workProgress = [&frame, &app, work](const std::string& what, int done, int total) {
        std::unique_ptr<CProgressWnd>& progress = *work;
        if (!progress) {
            progress = std::make_unique<CProgressWnd>(&frame, QString::fromStdString(what), &app.Profile());
            progress->SetRange(0, total, 1);
            progress->SetText(QString::fromStdString(what));
            progress->BeginModal();
        }
        progress->SetPos(done);
        progress->PumpMessages();
        const bool goOn = !progress->Cancelled();
        if (done >= total || !goOn) progress.reset();
        return goOn;
    };
}

void UninstallImageDialogs(CKorvoApp& app) {
    app.m_workProgress = nullptr;
    app.SetDialogs(nullptr);
    app.m_writeOutput = nullptr;
    app.m_showFabricValues = nullptr;
    app.m_batchProgress = nullptr;
    app.m_makeProgressView = nullptr;
    app.m_beep = nullptr;
}
