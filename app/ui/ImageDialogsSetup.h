#pragma once

#include <functional>
#include <string>

#include "platform/imaging/Parallel.h"

class CKorvoApp;
class QWidget;
class CMainFrame;
class QtDialogHost;

// Connects the application's image commands to the windows: their dialogs run as Qt forms
// through the host, their text goes to the main frame's output window, the fabric values to
// its fabric window, a batch conversion shows a progress window with a Cancel button, and
// long image work runs through RunImageWorkWithProgress.
// Uninstall before the frame goes.
void InstallImageDialogs(CKorvoApp& app, CMainFrame& frame, QtDialogHost& host);
void UninstallImageDialogs(CKorvoApp& app);

// Runs `work` on a worker thread reporting to `control`, while the window's thread shows a
// progress bar with Cancel (after showAfterMs, so short work shows nothing) and keeps every
// window painted. Cancel sets the control's flag; the work then stops at its next band and
// leaves the image as it was. Returns when the worker is done: true when it finished, false
// when cancelled; an exception of the work is thrown again here.
bool RunImageWorkWithProgress(QWidget* parent, const std::string& title, const std::function<void()>& work,
                              korvo::imaging::WorkControl& control, int showAfterMs);
