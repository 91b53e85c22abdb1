#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/CKorvoApp.h"
#include "app/CommandRegistry.h"
#include "app/MostRecentList.h"
#include "app/ui/QtDialogHost.h"
#include "app/ui/QtPrompts.h"

class QDialog;

class CChildFrame;
class QTimer;
class CKorvoDoc;
class CKorvoView;
class CMainFrame;
class QPrinter;
class QMessageBox;

namespace korvo {
class Profile;
}

// The workbench as a window program: the application state (CKorvoApp) with its documents,
// the command table, the Qt prompts, the main frame and the recent-file list. Start-up reads
// the profile, builds the main frame with its menus and toolbars from the command table,
// opens the files named on the command line (no empty document when there is none) and shows
// the main window maximised. Every document gets a window of its own.
class KorvoApplication : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecentFiles = 8;
    static constexpr const char* kRecentSection = "Recent File List";

    // What the command line asks for: files to open, or help.
    struct CommandLine {
        std::vector<std::string> files;
        std::string screenshot;   // --screenshot FILE: save a picture of the window after start-up, then end
        std::string script;       // --script FILE: play the user's steps of the file after start-up, then end
        bool help = false;
        std::string error;        // "" when the command line is fine
    };
    // The arguments after the program name (Qt's own options already taken out).
    static CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
    static const char* Usage();
    // Why `path` cannot serve as a script to play or a picture to write (`what`: "the
    // script", "the picture"): a name that stands for no regular file (a folder, a named pipe,
    // a device, also behind a link) would play nothing, wait for a writer or a reader, or read
    // without end. "" for a regular file, and for a name where nothing is yet.
    static std::string NoRegularFile(const std::string& what, const std::string& path);

    // `prompts`: where messages, questions and pickers go (borrowed); null means the Qt
    // dialogs (tests pass scripted prompts).
    explicit KorvoApplication(korvo::Profile& profile, korvo::Prompts* prompts = nullptr);
    ~KorvoApplication() override;

    // Start-up; false when the command line is wrong (the reason in StartupError()). Files
    // that cannot be opened are reported and start-up goes on.
    bool InitInstance(const std::vector<std::string>& arguments);
    const std::string& StartupError() const { return m_startupError; }
    // The files of the command line that opened no document (each told to the user).
    int FailedFiles() const { return m_failedFiles; }
    const CommandLine& Arguments() const { return m_commandLine; }

    CKorvoApp& App() { return *m_app; }
    CMainFrame* MainFrame() const { return m_frame.get(); }
    CommandRegistry& Commands() { return m_commands; }
    korvo::Prompts& Prompts() { return *m_activePrompts; }

    // The document of the active window, or null.
    CKorvoDoc* ActiveDocument() const;
    // The window showing a document, or null.
    CKorvoView* ViewOf(const CKorvoDoc& doc) const;
    CChildFrame* FrameOf(const CKorvoDoc& doc) const;
    // What commands act on now.
    CommandContext Context() const;

    const MostRecentList& RecentFiles() const { return m_recentFiles; }
    // Opens a file of the recent list (a file that is gone leaves the list with a message).
    void OpenRecentFile(const std::string& path);

    // "Import Multi Channel Files": the import dialog, then the import.
    void ImportMultiChannelFiles();
    // "About Korvo".
    void About();

    // "Save &As..." (and "&Save", which runs it) on a document: asks for a file and writes by
    // its extension. A model document writes its current model (".txt" and any other name),
    // its picture (".svg"; ".wmf" names get ".svg": the picture is SVG) or a movie of the
    // models of its entries (".avi"); an image document its current image (TIFF, or JPEG for
    // ".jpg"), its picture or a movie of its images with their digitisations. A failure is
    // told to the user.
    void SaveAs(CKorvoDoc& doc);

    // --- Printing ---
    // What asks the user about a print job (the print dialog) and about the page (the page
    // set-up): true to go on with the printer as the dialog left it. The Qt dialogs by
    // default; tests set the printer to write PDF files.
    using PrinterDialog = std::function<bool(QPrinter& printer)>;
    void SetPrintDialogs(PrinterDialog print, PrinterDialog pageSetup);
    // The application's printer (its page and output settings outlive each job).
    QPrinter& Printer();
    // "&Print...": the print dialog, then the current image of the document on one page,
    // fitted with its aspect kept. False when cancelled or failed (a failure is told); the
    // zoom and the current image stay as they were.
    bool PrintDocument(CKorvoDoc& doc);
    // "Print File Set": every image of the document in list order, one print dialog and job
    // each; Cancel in a dialog or a failed job stops the set. The current image and the zoom
    // are those of before afterwards. Returns the number of images printed.
    int PrintFileSet(CKorvoDoc& doc);
    // "P&rint Setup...": the page set-up of the application's printer.
    bool PrintSetup();

    // --- Zoom box ---
    // The text of the zoom box (picked or typed) becomes the active document's zoom; a text
    // that is no zoom above 0 is refused and the zoom in use is shown again.
    void ApplyZoomBox();

    // Saves a picture of the main window (and its document windows) as a PNG file, with the
    // view's digitising menu where it is open.
    bool SaveScreenshot(const std::string& path) const;

    // Plays the user's steps written in a script file, one per line, on the active document's
    // window, as the mouse, the keyboard and the menus would ("#" starts a comment):
    //   command TEXT          chooses the menu item (a document's first, else the program's)
    //   list commands         prints every menu item: "command: ID<tab>MENU<tab>TEXT<tab>enabled|greyed"
    //   sweep ID              chooses the menu item of that id when it is enabled, every dialog
    //                         it opens cancelled, then each button of a tool window it opened,
    //                         and prints "sweep: ID TEXT: what it did"; fails when the command
    //                         closed the document or its model lost its nodes or does not save
    //                         and read back whole
    //   sweep buttons TITLE   the same for each button of that open window but OK, Cancel, Close
    //   click X Y | rightclick X Y | move X Y | drag X1 Y1 X2 Y2   on the drawing (its pixels)
    //   key K                 a character, or Escape, Home, End, Left, Up, Right, Down, Delete
    //   menu TEXT             chooses an item of the open digitising menu
    //   activate TITLE        brings the window of the document of that title to the front
    //   button TEXT           clicks a button, check box or radio button of an open tool window
    //   edit NAME VALUE       sets the number or text field of that accessible name in a tool window
    //   screenshot FILE       a picture of the window (PNG); screenshot tool FILE: of the tool window
    //   expect points N | expect title TEXT | expect file PATH | expect cells N (of the model)
    //   | expect entries N (images in the document) | expect cell ID | expect nocell ID (in the model)
    //   | expect message TEXT (part of a message shown) | expect window TITLE
    //   | expect onscreen TITLE (that window shows whole: on its screen, a document window in the
    //   document area)   checks
    //   wait beeps N | wait file PATH | wait message TEXT   lets background work end (20 s at
    //                         most): N beeps heard, the file there, a message shown
    // Message boxes and prompts are closed as they show (OK, Cancel), their texts written to
    // standard output.
    // False at the first step that cannot be done or check that fails; `error` names the
    // script's line.
    bool PlayScript(const std::string& path, std::string& error);
    // What went wrong in a scripted run that no step of the script expected: the texts of the
    // error messages that no "expect message" or "wait message" step matched, and the output
    // files the engine's writers could not write (a snapshot or table lost). Empty when the
    // run went as the script said.
    std::vector<std::string> UnexpectedScriptFaults() const;
    // Starts answering message boxes as a script does (each closed, its text kept and printed
    // as "message: ..."); a scripted run calls it before the files of its command line open,
    // so that a message raised while they load cannot wait for an answer nobody gives.
    void StartScriptAnswers();

private:
    // Clicks the button of a question that the script's "answer" step chose; false when there is none.
    bool ClickScriptAnswer(QMessageBox& box);
    void BindCommands();
    void OnDocumentOpened(CKorvoDoc& doc);
    void OnDocumentClosing(CKorvoDoc& doc);
    void OnChildClosing(CKorvoDoc* doc);
    void CloseDocumentToolWindows();
    // Opens the "Image Channels" panel for the active document once the events of the moment
    // are done (never inside a paint); nothing while it is open or out of multi-channel mode.
    void OpenChannelPanelLater();
    bool m_channelPanelPending = false;
    void RememberFile(const std::string& path);
    void UpdateRecentMenu();

    korvo::Profile& m_profile;
    QtPrompts m_qtPrompts;
    std::unique_ptr<QtDialogHost> m_dialogs;   // the image commands' dialogs
    korvo::Prompts* m_activePrompts;
    std::unique_ptr<CKorvoApp> m_app;
    bool m_scriptEchoes = false;   // the output window is echoed to standard output
    CommandRegistry m_commands;
    std::unique_ptr<CMainFrame> m_frame;
    // Scripts: how the next modal dialog is answered (field values, a picture, OK or Cancel),
    // and the picture of the next progress window.
    struct DialogAnswer {
        std::vector<std::pair<std::string, std::string>> values;
        std::string picture;
        int answer = 0;   // 0 not armed, 1 OK, 2 Cancel, 3 OK that may be refused ("dialog try")
        std::vector<std::string> clicks;   // buttons of the dialog pressed after the values are set
    };
    DialogAnswer m_nextDialog;                  // the answer the "dialog ..." steps are giving
    std::vector<DialogAnswer> m_dialogAnswers;  // ended answers, one per dialog of the next step, in order
    std::string m_dialogFault;   // what the armed answers could not do
    std::size_t m_dialogsAnswered = 0;
    QPointer<QTimer> m_dialogTimer;
    bool m_answeringDialog = false;   // a "dialog ..." answer waits for its dialog
    void AnswerDialogs(std::vector<DialogAnswer> answers);
    void AnswerDialog(QDialog* dialog, const DialogAnswer& answer,
                      const std::shared_ptr<const std::vector<DialogAnswer>>& queue,
                      const std::shared_ptr<std::size_t>& next);
    // Does what a step does with the dialogs it opens answered in turn; the fault, or empty.
    std::string Answered(const std::function<void()>& act, const std::string& what);
    MostRecentList m_recentFiles{kRecentFiles};
    std::map<const CKorvoDoc*, QPointer<CChildFrame>> m_windows;
    std::vector<std::string> m_scriptMessages;   // the message boxes a script closed
    std::vector<std::string> m_scriptFaults;     // those of them that were errors
    std::vector<std::string> m_scriptExpected;   // texts the script's message checks looked for
    long m_scriptOutputFailures = 0;             // the engine's failed writes when answers began
    void KeepScriptMessage(const QMessageBox& box);
    void KeepScriptMessage(const std::string& text, const std::string& title, bool error);
    std::unique_ptr<QTimer> m_scriptDismiss;     // closes them while a script plays and after
    int m_scriptCancelled = 0;                   // dialogs it cancelled
    long m_scriptOutputs = 0;                    // texts written to the output window
    // "list commands": prints every menu item of the command table, its menu and its state.
    void ListCommands() const;
    // "sweep ID": the command of that id as the menu chooses it, every dialog it opens
    // cancelled, then each button of a tool window it opened, which is closed afterwards;
    // prints what each did. The fault when one closed the document, or left the model of the
    // image shown without nodes or not saving and reading back whole; empty otherwise.
    std::string SweepCommand(int id);
    // "sweep buttons TITLE": each button of that open window (but those that close it) clicked
    // in turn as SweepCommand chooses a command.
    std::string SweepButtons(QWidget& window);
    // Does `act` with its dialogs cancelled, prints what it did under `name`, and checks what
    // SweepCommand checks; `checked` tells the state of a check item; the windows it opened
    // are added to `opened`.
    std::string SweepStep(const std::string& name, const std::function<void()>& act,
                          const std::function<bool()>& checked, std::vector<QPointer<QWidget>>* opened);
    // The menu item SweepCommand chooses (0 for a button): a zoom that keeps its factor is
    // told as such.
    int m_sweepCommandId = 0;
    bool m_scriptEnded = false;
    int m_scriptBeeps = 0;   // beeps heard while a script plays
    int m_scriptRunsEnded = 0;   // simulation runs ended while a script plays
    // "answer yes|no|cancel" steps: how the script answers the questions that follow, in turn.
    std::deque<int> m_scriptAnswers;   // in turn: 1 Yes, 2 No, 3 Cancel (none: dismissed)
    CommandLine m_commandLine;
    std::string m_startupError;
    std::unique_ptr<QPrinter> m_printer;
    PrinterDialog m_printDialog;
    PrinterDialog m_pageSetupDialog;
    int m_failedFiles = 0;
};
