#pragma once

class CKorvoApp;
class CMainFrame;
class QtDialogHost;

// Connects the application's image commands to the windows: their dialogs run as Qt forms
// through the host, their text goes to the main frame's output window, the fabric values to
// its fabric window, and a batch conversion shows a progress window with a Cancel button.
// Uninstall before the frame goes.
void InstallImageDialogs(CKorvoApp& app, CMainFrame& frame, QtDialogHost& host);
void UninstallImageDialogs(CKorvoApp& app);
