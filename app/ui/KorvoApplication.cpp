#include "app/ui/VoronoiForms.h"
#include "app/ui/KorvoApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QFileInfo>
#include <QMessageBox>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QElapsedTimer>
#include <QTimer>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QMessageBox>
#include <QLineEdit>
#include <QTimer>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <algorithm>
#include <map>
#include <set>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <QKeyEvent>
#include <QMouseEvent>
#include <system_error>
#include <sys/stat.h>

#include "app/CKorvoDoc.h"
#include "platform/ReplaceFile.h"
#include "app/ui/CChildFrame.h"
#include "app/ui/CReportCtrl.h"
#include "app/ui/DigitizingForms.h"
#include "app/ui/DoublePromptForm.h"
#include "app/ui/FindReplaceForm.h"
#include "app/ui/IDSelectForm.h"
#include "app/ui/IDPromptForm.h"
#include "app/ui/ChannelControlForm.h"
#include "app/ui/FabricForm.h"
#include "app/ui/TripletTableForm.h"
#include "app/ui/CKorvoView.h"
#include "app/ui/SmallImageForms.h"
#include "app/ui/AviForms.h"
#include "app/ui/FileTreeForm.h"
#include "app/ui/TrackingForms.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/COutputWndowDlg.h"
#include "app/ui/CSmartComboBox.h"
#include "app/ViewCommands.h"
#include "app/ui/ImageDialogsSetup.h"
#include "app/ui/ImportMultiChanForm.h"
#include "app/ui/CProgressWnd.h"
#include "app/ui/RecordForm.h"
#include "app/ui/TransformOverlayWindow.h"
#include "app/ui/WatershedToolWindow.h"
#include "app/ui/ImageInferenceWindow.h"
#include "app/ui/AdvancedIBFIWindow.h"
#include "app/ui/SortingSimWindow.h"
#include "app/ModelEditCommands.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "app/SaveAs.h"
#include "digitizing/CImageEntry.h"
#include "images/Image.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "images/CAviCreator.h"
#include "images/CImageLoader.h"
#include "images/CMultiChanImporter.h"
#include "images/draw/AviFramePainter.h"
#include "images/ImportMultiChanOptions.h"
#include "platform/Format.h"
#include "platform/InputFile.h"
#include "platform/PathUtil.h"
#include "platform/Profile.h"
#include "platform/ReplaceFile.h"

KorvoApplication::CommandLine KorvoApplication::ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const std::string& arg = arguments[k];
        if (arg == "-h" || arg == "--help") {
            line.help = true;
        } else if (arg == "--screenshot") {
            if (k + 1 >= arguments.size()) {
                line.error = "--screenshot needs the name of the picture file to write";
                return line;
            }
            line.screenshot = arguments[++k];
        } else if (arg == "--script") {
            if (k + 1 >= arguments.size()) {
                line.error = "--script needs the name of the file of steps to play";
                return line;
            }
            line.script = arguments[++k];
        } else if (arg == "--") {
            for (++k; k < arguments.size(); ++k) line.files.push_back(arguments[k]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            line.error = "unknown option '" + arg + "'";
            return line;
        } else {
            line.files.push_back(arg);
        }
    }
    return line;
}

std::string KorvoApplication::NoRegularFile(const std::string& what, const std::string& path) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return {};
    return what + " " + path + " is " + korvo::FileKindText(status.st_mode) + ", not a regular file";
}

const char* KorvoApplication::Usage() {
    return "usage: korvo [FILE...] [--screenshot PICTURE.png] [--script STEPS.txt]\n"
           "  Starts the Korvo workbench; each FILE (an image or a model file) opens as a document.\n"
           "  --screenshot PICTURE.png  saves a picture of the window once the files are open, then ends\n"
           "  --script STEPS.txt        plays the steps of the file (commands, clicks, keys), then ends\n";
}

KorvoApplication::KorvoApplication(korvo::Profile& profile, korvo::Prompts* prompts)
    : m_profile(profile),
      m_activePrompts(prompts ? prompts : &m_qtPrompts),
      m_app(std::make_unique<CKorvoApp>(profile, m_activePrompts)) {}

KorvoApplication::~KorvoApplication() {
    // The windows go first, while the documents they show still exist; nothing is asked of
    // the documents while they close.
    m_app->m_onDocumentOpened = nullptr;
    m_app->m_onBringForward = nullptr;
    m_app->m_onDocumentClosing = nullptr;
    m_app->m_notifyChannelControl = nullptr;
    m_app->m_addTripletToTable = nullptr;
    UninstallImageDialogs(*m_app);
    for (auto& [doc, window] : m_windows)
        if (window) window->disconnect(this);
    m_windows.clear();
    m_frame.reset();
    m_app.reset();
    if (&korvo::AppPrompts() == m_activePrompts) korvo::SetAppPrompts(nullptr);
}

bool KorvoApplication::InitInstance(const std::vector<std::string>& arguments) {
    m_commandLine = ParseCommandLine(arguments);
    if (!m_commandLine.error.empty()) {
        m_startupError = m_commandLine.error;
        return false;
    }
    // Messages of every part of the program go through the window prompts from now on.
    korvo::SetAppPrompts(m_activePrompts);
    m_app->LoadStartupSettings();
    m_recentFiles.Load(m_profile, kRecentSection, "File");

    RegisterKorvoCommands(m_commands);
    m_frame = std::make_unique<CMainFrame>(m_activePrompts);
    m_qtPrompts.SetParent(m_frame.get());
    BindCommands();
    m_dialogs = std::make_unique<QtDialogHost>(*m_activePrompts, m_frame.get());
    InstallImageDialogs(*m_app, *m_frame, *m_dialogs);
    m_frame->AttachCommands(m_commands, [this] { return Context(); });
    UpdateRecentMenu();

    m_app->m_onDocumentOpened = [this](CKorvoDoc& doc) { OnDocumentOpened(doc); };
    m_app->m_onBringForward = [this](CKorvoDoc& doc) {
        if (CChildFrame* child = FrameOf(doc)) m_frame->MdiArea()->setActiveSubWindow(child);
    };
    m_app->m_onDocumentClosing = [this](CKorvoDoc& doc) { OnDocumentClosing(doc); };

    // The names are taken against the folder korvo started in, before any load changes it.
    for (std::string& file : m_commandLine.files) file = korvo::AbsolutePath(file);
    // A file that does not open has told why in its own message.
    for (const std::string& file : m_commandLine.files)
        if (!m_app->OpenFileWithNavigation(file)) ++m_failedFiles;
    m_frame->showMaximized();
    // The document window of the last file named comes up maximised.
    QMdiSubWindow* active = m_frame->MdiArea()->activeSubWindow();
    if (!active && !m_frame->MdiArea()->subWindowList().isEmpty()) active = m_frame->MdiArea()->subWindowList().last();
    if (active) {
        m_frame->MdiArea()->setActiveSubWindow(active);
        if (!active->isMaximized()) active->showMaximized();
    }
    return true;
}

CommandContext KorvoApplication::Context() const {
    CommandContext context;
    context.app = m_app.get();
    context.doc = ActiveDocument();
    return context;
}

CKorvoDoc* KorvoApplication::ActiveDocument() const {
    if (!m_frame) return nullptr;
    auto* view = qobject_cast<CKorvoView*>(m_frame->ActiveView());
    return view ? view->Document() : nullptr;
}

CChildFrame* KorvoApplication::FrameOf(const CKorvoDoc& doc) const {
    const auto found = m_windows.find(&doc);
    return found == m_windows.end() ? nullptr : found->second.data();
}

CKorvoView* KorvoApplication::ViewOf(const CKorvoDoc& doc) const {
    CChildFrame* child = FrameOf(doc);
    return child ? qobject_cast<CKorvoView*>(child->widget()) : nullptr;
}

void KorvoApplication::BindCommands() {
    using namespace KorvoCommandId;
    m_commands.Bind(kImportMultiChannelFiles, [this](CommandContext&) { ImportMultiChannelFiles(); });
    m_commands.Bind(kAbout, [this](CommandContext&) { About(); });
    // The multi-channel open also brings up the image channel control.
    m_commands.Bind(kOpenMultiChannelFiles, [this](CommandContext& c) {
        if (c.app->OpenMultiChannelFiles()) m_frame->OpenChannelControlWindow();
    });
    auto hasDocument = [](const CommandContext& c) { return c.doc != nullptr; };
    // "Create Watershed Incr": the digitizing tool on the active document.
    m_frame->RegisterToolWindow(CMainFrame::ToolWindow::Watershed, [this](CMainFrame& frame) -> QWidget* {
        CKorvoDoc* doc = ActiveDocument();
        if (!doc) return nullptr;
        QPointer<CChildFrame> child = FrameOf(*doc);
        auto activate = [this, child] {
            if (child) m_frame->MdiArea()->setActiveSubWindow(child);
        };
        return new WatershedToolWindow(*m_app, doc, activate, &frame);
    });
    // "Transform Overlay": a modeless window acting on whichever document is active.
    m_frame->RegisterToolWindow(CMainFrame::ToolWindow::TransformOverlay, [this](CMainFrame& frame) -> QWidget* {
        return new TransformOverlayWindow([this] { return ActiveDocument(); }, &frame);
    });
    m_commands.Bind(32935, [this](CommandContext&) { m_frame->OpenToolWindow(CMainFrame::ToolWindow::TransformOverlay); },
                    hasDocument);
    // "Generate" of the Sorting menu: the cell-sorting window on the active document, once.
    m_frame->RegisterToolWindow(CMainFrame::ToolWindow::SortingSim, [this](CMainFrame& frame) -> QWidget* {
        CKorvoDoc* doc = ActiveDocument();
        if (!doc || !doc->GetCurrentEntry()) return nullptr;
        return new SortingSimWindow(*doc, [this, doc] { return ViewOf(*doc); }, frame, &frame);
    });
    m_commands.Bind(kSortingGenerate, [this](CommandContext&) { m_frame->OpenSortingSimWindow(); }, hasDocument);
    m_commands.Bind(kCreateWatershedIncr, [this](CommandContext&) { m_frame->OpenWatershedWindow(); }, hasDocument);
    // "Generate" and "Skeleton" of the Equilibra menu: the image-based inference window, once;
    // it acts on whichever document is active and shows the engine's log.
    m_frame->RegisterToolWindow(CMainFrame::ToolWindow::IBFI, [this](CMainFrame& frame) -> QWidget* {
        return new ImageInferenceWindow(
            *m_app, [this] { return ActiveDocument(); },
            [this] { m_frame->OpenToolWindow(CMainFrame::ToolWindow::AdvancedIBFI); }, &frame);
    });
    // Its "Advanced" display settings: applying them refreshes the inference window's boxes.
    m_frame->RegisterToolWindow(CMainFrame::ToolWindow::AdvancedIBFI, [this](CMainFrame& frame) -> QWidget* {
        return new AdvancedIBFIWindow(*m_app, [this] { return ActiveDocument(); }, [this] {
            if (auto* window = dynamic_cast<ImageInferenceWindow*>(m_frame->ToolWindowOf(CMainFrame::ToolWindow::IBFI)))
                window->RefreshDisplay();
        }, &frame);
    });
    for (int id : {33045, 33044})
        m_commands.Bind(id, [this](CommandContext&) { m_frame->OpenIBFIWindow(); });
    // "Replace Cell IDs": one modeless window; its replacements go to the active document.
    m_frame->RegisterToolWindow(CMainFrame::ToolWindow::FindReplace, [this](CMainFrame& frame) -> QWidget* {
        return new FindReplaceForm([this] { return ActiveDocument(); }, &frame);
    });
    m_commands.Bind(kReplaceCellIDs, [this](CommandContext&) { m_frame->OpenFindReplaceWindow(); }, hasDocument);
    // "Image Channels": one panel on the active document (none: it only edits the settings);
    // it follows every navigation step.
    m_frame->RegisterToolWindow(CMainFrame::ToolWindow::ChannelControl, [this](CMainFrame& frame) -> QWidget* {
        return new ChannelControlForm(*m_app, ActiveDocument(), &frame);
    });
    m_app->m_notifyChannelControl = [this](int kind) {
        if (m_frame) m_frame->NotifyChannelControl(kind);
    };
    // "Cell Fabric": made when the first fabric values arrive.
    m_frame->RegisterToolWindow(CMainFrame::ToolWindow::Fabric, [this](CMainFrame& frame) -> QWidget* {
        return new FabricForm(*m_activePrompts, &frame);
    });
    // "Triplet Table": one modeless window; triplets added in a view are filed there.
    m_frame->RegisterToolWindow(CMainFrame::ToolWindow::TripleVector, [this](CMainFrame& frame) -> QWidget* {
        return new TripletTableForm(m_app->Profile(), frame.Prompts(), [this] { return ActiveDocument(); }, &frame);
    });
    m_app->m_addTripletToTable = [this](const ZTri& triplet) { return m_frame->AddTripletToTripleVectorDlg(triplet); };
    m_commands.Bind(kSaveAs, [this](CommandContext& c) { SaveAs(*c.doc); }, hasDocument);
    m_commands.Bind(kSave, [this](CommandContext& c) { SaveAs(*c.doc); }, hasDocument);
    // The slideshow belongs to the active document's view.
    auto onView = [this](void (CKorvoView::*action)()) {
        return [this, action](CommandContext& c) {
            if (CKorvoView* view = ViewOf(*c.doc)) (view->*action)();
        };
    };
    m_commands.Bind(kPlay, onView(&CKorvoView::OnPlay), hasDocument);
    // Stop with no slideshow playing has nothing to stop: it says so.
    m_commands.Bind(
        kStop,
        [this](CommandContext& c) {
            CKorvoView* view = ViewOf(*c.doc);
            if (view && view->IsPlaying()) view->OnStop();
            else c.doc->Prompts().Inform("Stop: no slideshow is playing; nothing was stopped.");
        },
        hasDocument);
    m_commands.Bind(kFaster, onView(&CKorvoView::OnFaster), hasDocument);
    m_commands.Bind(kSlower, onView(&CKorvoView::OnSlower), hasDocument);

    // Printing.
    auto hasEntry = [](const CommandContext& c) { return c.doc && c.doc->GetCurrentEntry(); };
    m_commands.Bind(kPrint, [this](CommandContext& c) { PrintDocument(*c.doc); }, hasEntry);
    m_commands.Bind(kPrintFileSet, [this](CommandContext& c) { PrintFileSet(*c.doc); }, hasEntry);
    m_commands.Bind(kPrintSetup, [this](CommandContext&) { PrintSetup(); });

    // The zoom box: what is picked or typed there becomes the zoom; the zoom steps show theirs.
    m_commands.Bind(kZoomCombo, [this](CommandContext&) { ApplyZoomBox(); }, hasDocument);
    m_app->m_showZoomText = [this](const std::string& text) {
        if (CSmartComboBox* box = m_frame ? m_frame->ZoomCombo() : nullptr) box->setEditText(QString::fromStdString(text));
    };
    if (CSmartComboBox* box = m_frame->ZoomCombo(); box && box->lineEdit()) {
        // Leaving the box with a new text takes it, as Enter does.
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, box] {
            CKorvoDoc* doc = ActiveDocument();
            if (doc && box->currentText().toStdString() != ZoomCommands::ZoomText(doc->m_settings.m_dZoomX))
                m_frame->RunCommand(KorvoCommandId::kZoomCombo);
        });
    }
}

void KorvoApplication::ApplyZoomBox() {
    CKorvoDoc* doc = ActiveDocument();
    CSmartComboBox* box = m_frame ? m_frame->ZoomCombo() : nullptr;
    if (!doc || !box) return;
    std::string shown;
    ZoomCommands::ApplyZoomText(*doc, box->currentText().toStdString(), shown);
    box->setEditText(QString::fromStdString(shown));
}

// --- Printing ---

void KorvoApplication::SetPrintDialogs(PrinterDialog print, PrinterDialog pageSetup) {
    m_printDialog = std::move(print);
    m_pageSetupDialog = std::move(pageSetup);
}

QPrinter& KorvoApplication::Printer() {
    if (!m_printer) m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

bool KorvoApplication::PrintSetup() {
    QPrinter& printer = Printer();
    if (m_pageSetupDialog) return m_pageSetupDialog(printer);
    QPageSetupDialog dialog(&printer, m_frame.get());
    return dialog.exec() == QDialog::Accepted;
}

bool KorvoApplication::PrintDocument(CKorvoDoc& doc) {
    CKorvoView* view = ViewOf(doc);
    const CImageEntry* entry = doc.GetCurrentEntry();
    if (!view || !entry) return false;
    QPrinter& printer = Printer();
    printer.setDocName(QString::fromStdString(entry->m_strName));
    const bool go = m_printDialog ? m_printDialog(printer) : [&] {
        QPrintDialog dialog(&printer, m_frame.get());
        return dialog.exec() == QDialog::Accepted;
    }();
    if (!go) return false;
    auto fail = [this, &printer, &entry] {
        const std::string where = printer.outputFileName().isEmpty() ? printer.printerName().toStdString()
                                                                     : printer.outputFileName().toStdString();
        m_activePrompts->Message(korvo::Format("%s could not be printed to %s.", entry->m_strName.c_str(), where.c_str()),
                                 korvo::PromptButtons::Ok, korvo::PromptIcon::Error, "Korvo");
        return false;
    };
    QPainter painter;
    if (!painter.begin(&printer)) return fail();
    const bool drawn = view->PrintPage(painter, QRect(0, 0, printer.width(), printer.height()));
    const bool ended = painter.end();
    if (!drawn || !ended) return fail();
    return true;
}

int KorvoApplication::PrintFileSet(CKorvoDoc& doc) {
    const int saved = doc.m_currentIndex;
    int printed = 0;
    // The image shown before comes back however the set ends.
    struct Restore {
        CKorvoDoc& doc;
        int index;
        ~Restore() {
            if (doc.m_currentIndex != index) {
                doc.SetCurrentImage(index);
                doc.m_currentIndex = index;
            }
            doc.UpdateAllViews();
        }
    } restore{doc, saved};
    for (int i = 0; i < doc.GetEntryCount(); ++i) {
        if (!doc.GetEntry(i)) continue;
        doc.SetCurrentImage(i);
        if (doc.m_currentIndex != i) continue;   // an entry that cannot become current
        if (!PrintDocument(doc)) break;
        ++printed;
    }
    return printed;
}

void KorvoApplication::SaveAs(CKorvoDoc& doc) {
    // The choices and the writing of models and images are the record's; the window adds what
    // needs its drawing: the view's picture and the movie frames.
    SaveAsHooks hooks;
    hooks.m_picture = [this, &doc](const std::string& path) -> std::string {
        CKorvoView* view = ViewOf(doc);
        if (!view) return "There is no view whose picture could be written to " + path;
        std::string error;
        if (!view->ExportViewImage(path, false, false, false, error))
            return error.empty() ? "The picture could not be written to " + path : error;
        return {};
    };
    hooks.m_movie = [this, &doc](const std::string& path, const SaveAsMovieFrames& frames) -> std::string {
        CAviCreator creator;
        creator.SetLogSink([this](const std::string& line) { m_frame->WriteOutput(line + "\n"); });
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        int result = CAviCreator::kEmptyList;
        if (doc.m_isModelDocument != 0) {
            result = creator.WriteFrames(path, frames.m_models, m_app->m_AviSettings, doc.m_modelOptions,
                                         frames.m_names);
        } else {
            AviFramePainter painter;
            result = creator.WriteOverlayFrames(path, frames.m_images, m_app->m_AviSettings, &frames.m_titles,
                                                &frames.m_digitisations, &painter);
        }
        QGuiApplication::restoreOverrideCursor();
        if (result == CAviCreator::kEmptyList) return "There is nothing to put in the movie " + path;
        if (result != CAviCreator::kWritten) return creator.GetLastError();
        return {};
    };
    RunSaveAs(doc, m_app->m_GlobalSettings, *m_activePrompts, hooks);
}

void KorvoApplication::OnDocumentOpened(CKorvoDoc& doc) {
    auto* child = new CChildFrame;
    auto* view = new CKorvoView(doc, child);
    child->setWidget(view);
    child->setWindowTitle(view->Title());
    connect(view, &CKorvoView::titleChanged, child, &QWidget::setWindowTitle);
    connect(view, &CKorvoView::contextCommand, this, [this](int id) { m_frame->RunCommand(id); });
    // Whenever a view draws in multi-channel mode the panel comes back, also after it was closed.
    connect(view, &CKorvoView::drewMultiChannelImage, this, &KorvoApplication::OpenChannelPanelLater);
    CKorvoDoc* docPointer = &doc;
    connect(child, &CChildFrame::closing, this, [this, docPointer] { OnChildClosing(docPointer); });
    child->SetCloseCheck([this, docPointer] {
        // The layers and digitisations of the images, kept in files of their own, count as
        // much as the document's changes.
        const std::string work = docPointer->UnsavedWorkSummary();
        if (!docPointer->IsModified() && work.empty()) return true;
        // Saving the document's work comes with the document's file commands; until then the
        // user decides whether the changes may go.
        const std::string text =
            work.empty() ? korvo::Format("%s has changes that are not saved. Close it and lose them?",
                                         docPointer->GetTitle().c_str())
                         : korvo::Format("%s has work that is not saved in the files of its images:%s%s\nClose it "
                                         "and lose it?",
                                         docPointer->GetTitle().c_str(), work.c_str(),
                                         docPointer->IsModified() ? "\nand other changes not saved" : "");
        return m_activePrompts->Message(text,
                                        korvo::PromptButtons::YesNo, korvo::PromptIcon::Question,
                                        "Korvo") == korvo::PromptAnswer::Yes;
    });
    m_windows[&doc] = child;
    m_frame->MdiArea()->addSubWindow(child);
    // A new window opens maximised when the active one is (and at start-up), else at its size,
    // made smaller and moved where it would reach past the document area: none of the image
    // may lie out of reach.
    child->show();
    if (const QRect area = m_frame->MdiArea()->viewport()->rect(); !child->isMaximized() && !area.isEmpty()) {
        QRect placed = child->geometry();
        placed.setSize(placed.size().boundedTo(area.size()));
        placed.moveLeft(std::clamp(placed.left(), area.left(), area.right() + 1 - placed.width()));
        placed.moveTop(std::clamp(placed.top(), area.top(), area.bottom() + 1 - placed.height()));
        if (placed != child->geometry()) child->setGeometry(placed);
    }
    view->setFocus();
    if (const CImageEntry* first = doc.GetEntry(0)) RememberFile(first->m_strPath);
    // A multi-channel image brings up its control panel, once the new window is the active one.
    if (doc.IsMultiChannel() && doc.GetCurrentEntry()) OpenChannelPanelLater();
}

void KorvoApplication::OpenChannelPanelLater() {
    if (m_channelPanelPending) return;
    m_channelPanelPending = true;
    QTimer::singleShot(0, this, [this] {
        m_channelPanelPending = false;
        if (m_frame && ActiveDocument() && ActiveDocument()->IsMultiChannel()) m_frame->OpenChannelControlWindow();
    });
}

void KorvoApplication::CloseDocumentToolWindows() {
    // The tool windows that work on a document's images go with it.
    m_frame->CloseChannelControlWindow();
    m_frame->CloseWatershedWindow();
    m_frame->CloseToolWindow(CMainFrame::ToolWindow::SortingSim);
}

void KorvoApplication::OnDocumentClosing(CKorvoDoc& doc) {
    // A document whose file could not be opened never had a window, nor tool windows.
    const auto found = m_windows.find(&doc);
    if (found == m_windows.end()) return;
    CloseDocumentToolWindows();
    QPointer<CChildFrame> child = found->second;
    m_windows.erase(found);
    if (!child) return;
    if (auto* view = qobject_cast<CKorvoView*>(child->widget())) view->Detach();
    child->disconnect(this);
    child->close();
}

void KorvoApplication::OnChildClosing(CKorvoDoc* doc) {
    const auto found = m_windows.find(doc);
    if (found == m_windows.end()) return;
    if (found->second)
        if (auto* view = qobject_cast<CKorvoView*>(found->second->widget())) view->Detach();
    m_windows.erase(found);
    CloseDocumentToolWindows();
    m_app->CloseDocument(doc);
}

void KorvoApplication::RememberFile(const std::string& path) {
    if (path.empty()) return;
    m_recentFiles.Add(korvo::AbsolutePath(path));
    m_recentFiles.Save(m_profile, kRecentSection, "File");
    UpdateRecentMenu();
}

void KorvoApplication::UpdateRecentMenu() {
    if (!m_frame) return;
    std::vector<std::string> entries = m_recentFiles.Entries();
    m_frame->SetRecentFiles(entries, [this](const std::string& path) { OpenRecentFile(path); });
}

void KorvoApplication::OpenRecentFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        m_recentFiles.Remove(path);
        m_recentFiles.Save(m_profile, kRecentSection, "File");
        UpdateRecentMenu();
        m_activePrompts->Message(korvo::Format("%s is no longer there: it has been taken off the list of recent files.",
                                        path.c_str()),
                          korvo::PromptButtons::Ok, korvo::PromptIcon::Warning, "Korvo");
        return;
    }
    m_app->OpenFileWithNavigation(path);   // a failure is told by the open itself
}

void KorvoApplication::ImportMultiChannelFiles() {
    ImportMultiChanOptions options;
    options.Load(m_profile);
    ImportMultiChanForm form(options, *m_activePrompts, m_frame.get());
    if (form.exec() != QDialog::Accepted) return;
    form.Options().Save(m_profile);
    CMultiChanImporter importer;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const MultiChanImportReport report = form.Options().Import(importer);
    QGuiApplication::restoreOverrideCursor();
    if (!report.m_error.empty()) {
        m_activePrompts->Warn(report.m_error);
        return;
    }
    const std::string text = report.Summary(form.Options().m_folder);
    if (!report.m_failures.empty()) m_activePrompts->Warn(text);
    else m_activePrompts->Inform(text);
}

void KorvoApplication::About() {
    m_activePrompts->Message("Korvo Version 3.2\n\nA workbench for the mechanics of embryonic and epithelial tissues.",
                      korvo::PromptButtons::Ok, korvo::PromptIcon::Information, "About Korvo");
}

bool KorvoApplication::SaveScreenshot(const std::string& path) const {
    if (!m_frame || !NoRegularFile("the picture", path).empty()) return false;
    QImage picture = m_frame->grab().toImage();
    // A popup menu is a window of its own: it is laid over the picture where it opened.
    if (CKorvoView* view = qobject_cast<CKorvoView*>(m_frame->ActiveView()); view && view->ContextMenu()) {
        QMenu* menu = view->ContextMenu();
        QPainter painter(&picture);
        painter.drawImage(m_frame->mapFromGlobal(menu->pos()), menu->grab().toImage());
    }
    return picture.save(QString::fromStdString(path), "PNG");
}

// --- Scripted steps ---

namespace {

// What a sweep step can see of a document besides its changed flag and layers: the state a
// tool button sets (the edit mode, the slideshow, the overlay transform), the work it does on
// the current entry (its label image, model and cell types; its seeds are the SweepSeen's
// digitisation) and the files it writes
// beside the document. A step that changes none of these and says nothing did nothing.
struct SweepState {
    bool document = false;
    int selectionKind = 0, editOperation = 0;
    bool playing = false;
    float period = 0.0f;
    double overlay[10] = {};   // the model's transform, then the overlay model's placement
    bool labelImage = false;
    const CMekonData* model = nullptr;
    std::size_t modelNodes = 0, modelElements = 0;
    std::vector<std::string> cellTypes;
    std::string entry;
    std::filesystem::path folder;
    std::map<std::filesystem::path, std::pair<std::uintmax_t, std::filesystem::file_time_type>> files;
    bool running = false;
    std::string status;   // the main window's status line

    static SweepState Of(CKorvoDoc* doc, const CKorvoView* view, CMainFrame* frame) {
        SweepState s;
        s.running = frame && frame->IsSimulationRunning();
        if (frame) s.status = frame->statusBar()->currentMessage().toStdString();
        if (!doc) return s;
        s.document = true;
        s.selectionKind = doc->m_settings.m_nSelectionKind;
        s.editOperation = doc->m_settings.m_nEditOperation;
        s.playing = view && view->IsPlaying();
        s.period = doc->m_settings.m_fSlideShowPeriod;
        const CDrawMekon2DOptions& o = doc->m_modelOptions;
        const CDrawMekon2DOptions& v = doc->m_overlayOptions;
        const double overlay[10] = {o.m_XOffset, o.m_YOffset, o.m_XScale, o.m_YScale, o.m_Rotation,
                                    v.m_XOffset, v.m_YOffset, v.m_XScale, v.m_YScale, v.m_Rotation};
        std::copy(std::begin(overlay), std::end(overlay), s.overlay);
        const CImageEntry* entry = doc->GetCurrentEntry();
        if (!entry) return s;
        s.entry = entry->m_strPath;
        s.labelImage = entry->m_pLabelImage != nullptr;
        if ((s.model = entry->m_pModel.get())) {
            s.modelNodes = s.model->m_Nodes.size();
            s.modelElements = s.model->m_Elements.size();
            for (const auto& [id, element] : s.model->m_Elements) {
                if (const auto* cell = dynamic_cast<const Cell2D*>(element.get())) s.cellTypes.push_back(cell->m_CellType);
                else if (const auto* solid = dynamic_cast<const Cell*>(element.get())) s.cellTypes.push_back(solid->m_CellType);
            }
        }
        // The files beside the document and in its data folders (two levels down).
        std::error_code ec;
        s.folder = std::filesystem::path(entry->m_strPath).parent_path();
        if (s.folder.empty()) return s;
        std::filesystem::recursive_directory_iterator it(s.folder, ec), end;
        for (int seen = 0; !ec && it != end && seen < 5000; it.increment(ec), ++seen) {
            if (it.depth() >= 2) it.disable_recursion_pending();
            // A file that went between the listing and this look is passed over, as is a
            // writer's temporary file: it is renamed into place or removed the next moment.
            std::error_code look;
            if (!it->is_regular_file(look) || korvo::IsTemporaryFileName(it->path().filename().string())) continue;
            const auto size = it->file_size(look);
            if (look) continue;
            const auto time = it->last_write_time(look);
            if (look) continue;
            s.files[it->path()] = {size, time};
        }
        return s;
    }

    static std::string ModeName(int kind, int operation) {
        static const std::map<int, std::string> kinds = {{1, "points"},        {2, "cells"},  {4, "feature points"},
                                                         {5, "edges"},         {6, "layers"}, {7, "triplets"}};
        static const std::map<int, std::string> operations = {{2, "Delete"}, {3, "Add"}, {4, "Information"},
                                                              {18, "layer editing"}};
        const auto k = kinds.find(kind);
        const auto o = operations.find(operation);
        return (o == operations.end() ? std::to_string(operation) : o->second) + " on " +
               (k == kinds.end() ? std::to_string(kind) : k->second);
    }

    // What changed from `before` to this state, as the sweep tells it.
    std::vector<std::string> Changes(const SweepState& before) const {
        std::vector<std::string> did;
        if (running != before.running) did.push_back(running ? "a simulation started" : "the simulation ended");
        if (status != before.status && !status.empty()) did.push_back("status \"" + status + "\"");
        if (!document || !before.document) return did;
        if (selectionKind != before.selectionKind || editOperation != before.editOperation)
            did.push_back("edit mode " + ModeName(before.selectionKind, before.editOperation) + " to " +
                          ModeName(selectionKind, editOperation));
        if (playing != before.playing) did.push_back(playing ? "slideshow playing" : "slideshow stopped");
        if (period != before.period) did.push_back(korvo::Format("slideshow period %g s to %g s", before.period, period));
        static const char* const overlayNames[5] = {"x shift", "y shift", "x scale", "y scale", "rotation"};
        for (int k = 0; k < 10; ++k)
            if (overlay[k] != before.overlay[k])
                did.push_back(korvo::Format(k < 5 ? "overlay %s %g to %g" : "overlay model %s %g to %g",
                                            overlayNames[k % 5], before.overlay[k], overlay[k]));
        if (folder == before.folder) {
            std::vector<std::string> written;
            for (const auto& [path, stamp] : files) {
                const auto was = before.files.find(path);
                if (was == before.files.end() || was->second != stamp)
                    written.push_back(path.lexically_relative(folder).generic_string());
            }
            if (!written.empty()) {
                std::string list = written.front();
                for (std::size_t k = 1; k < written.size() && k < 3; ++k) list += ", " + written[k];
                if (written.size() > 3) list += korvo::Format(" and %zu more", written.size() - 3);
                did.push_back("wrote " + list);
            }
        }
        // Another entry shown is told as a move; what it holds is its own.
        if (entry != before.entry) return did;
        if (labelImage != before.labelImage) did.push_back(labelImage ? "a label image made" : "the label image dropped");
        if (model != before.model)
            did.push_back(model ? korvo::Format("a new model of %zu nodes and %zu elements", modelNodes, modelElements)
                                : std::string("the model dropped"));
        else if (model && (modelNodes != before.modelNodes || modelElements != before.modelElements))
            did.push_back(korvo::Format("model of %zu nodes and %zu elements to %zu and %zu", before.modelNodes,
                                        before.modelElements, modelNodes, modelElements));
        else if (model && cellTypes != before.cellTypes) {
            // The same elements (their counts are equal): the cells whose type differs.
            std::size_t changed = 0;
            for (std::size_t k = 0; k < cellTypes.size() && k < before.cellTypes.size(); ++k)
                changed += cellTypes[k] != before.cellTypes[k];
            did.push_back(korvo::Format("the type of %zu cells changed", changed));
        }
        return did;
    }
};


std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The text after the first `count` words of the line, trimmed.
std::string Rest(const std::string& line, int count) {
    std::size_t at = 0;
    for (int k = 0; k < count; ++k) {
        at = line.find_first_not_of(" \t", at);
        at = line.find_first_of(" \t", at);
        if (at == std::string::npos) return {};
    }
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos) return {};
    std::size_t end = line.find_last_not_of(" \t\r");
    return line.substr(at, end - at + 1);
}

// The text after the first `count` words as a script names a menu item, label, button or
// window: in double quotes it is taken exactly as it stands between them (leading, trailing
// and doubled blanks, as in "       By Relative Position"); otherwise trimmed.
std::string Named(const std::string& line, int count) {
    const std::string rest = Rest(line, count);
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') return rest.substr(1, rest.size() - 2);
    return rest;
}

// "dialog set" after its two words: LABEL = VALUE (split at the last " = "), "LABEL" = VALUE
// or "LABEL" = "VALUE";
// "LABEL =" (or "LABEL" =) with nothing after it empties the field. False when it is no such
// text.
bool LabelAndValue(const std::string& rest, std::string& label, std::string& value) {
    if (!rest.empty() && rest.front() == '"') {
        const std::size_t close = rest.find('"', 1);
        if (close == std::string::npos) return false;
        label = rest.substr(1, close - 1);
        const std::size_t eq = rest.find_first_not_of(" \t", close + 1);
        if (eq == std::string::npos || rest[eq] != '=') return false;
        const std::size_t at = rest.find_first_not_of(" \t", eq + 1);
        value = at == std::string::npos ? std::string() : rest.substr(at);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return true;
    }
    // A label may itself hold " = " ("Edge Orientation (Degrees) (0 = horizontal, 90 =
    // vertical)"): the value follows the last one, or the one that opens a quoted value.
    std::size_t eq = rest.rfind(" = ");
    if (rest.size() > 1 && rest.back() == '"')
        if (const std::size_t quoted = rest.rfind(" = \"", rest.size() - 2); quoted != std::string::npos) eq = quoted;
    if (eq == std::string::npos && rest.size() > 2 && rest.compare(rest.size() - 2, 2, " =") == 0) {
        label = rest.substr(0, rest.size() - 2);
        value.clear();
        return true;
    }
    if (eq == std::string::npos) return false;
    label = rest.substr(0, eq);
    value = rest.substr(eq + 3);
    return true;
}

bool ToInts(const std::vector<std::string>& words, std::size_t from, std::size_t count, std::vector<int>& out) {
    if (words.size() != from + count) return false;
    for (std::size_t k = from; k < words.size(); ++k) {
        char* end = nullptr;
        const long v = std::strtol(words[k].c_str(), &end, 10);
        if (!end || *end) return false;
        out.push_back(static_cast<int>(v));
    }
    return true;
}

void SendMouse(QWidget* canvas, QEvent::Type type, QPoint at, Qt::MouseButton button) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress || (type == QEvent::MouseMove && button != Qt::NoButton)
                                      ? Qt::MouseButtons(button)
                                      : Qt::MouseButtons();
    QMouseEvent event(type, QPointF(at), canvas->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &event);
}

// The title of the menu that holds `action`, without its shortcut marks, as "list commands"
// prints it.
std::string MenuTitleOf(const QAction& action) {
    std::string menu;
    for (QObject* holder : action.associatedObjects())
        if (auto* m = qobject_cast<QMenu*>(holder)) menu = m->title().toStdString();
    menu.erase(std::remove(menu.begin(), menu.end(), '&'), menu.end());
    return menu;
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The menu items of the command table whose text (or what the item shows now) is `text`, as
// "ID (MENU)", for a step that names a text two menus share.
std::vector<std::string> ItemsNamed(const CommandRegistry& commands, CMainFrame& frame, const std::string& text) {
    std::vector<std::string> items;
    for (const KorvoCommand& command : commands.Commands()) {
        const QAction* action = frame.CommandAction(command.id);
        if (action && (command.menuText == text || action->text().toStdString() == text))
            items.push_back(korvo::Format("%d (%s)", command.id, MenuTitleOf(*action).c_str()));
    }
    return items;
}

// The menu item a script names: by its text, or by its menu's title and its text,
// "MENU > TEXT", as "list commands" prints them (two menus hold a "Batch Processing").
// Null when there is none, with why in `why`.
QAction* ScriptMenuItem(const CommandRegistry& commands, CMainFrame& frame, const std::string& text, std::string& why) {
    if (const std::size_t cut = text.find(" > "); cut != std::string::npos) {
        const std::string menu = Trimmed(text.substr(0, cut)), item = Trimmed(text.substr(cut + 3));
        for (const KorvoCommand& command : commands.Commands()) {
            QAction* action = frame.CommandAction(command.id);
            if (action && (command.menuText == item || action->text().toStdString() == item) &&
                MenuTitleOf(*action) == menu)
                return action;
        }
        const std::vector<std::string> items = ItemsNamed(commands, frame, item);
        std::string where;
        for (const std::string& one : items) where += (where.empty() ? "" : ", ") + one;
        why = items.empty() ? "there is no menu item \"" + item + "\""
                            : "the menu \"" + menu + "\" has no item \"" + item + "\" (the items of that text: " + where + ")";
        return nullptr;
    }
    const KorvoCommand* command = commands.FindByText(text, CommandOwner::Document);
    if (!command) command = commands.FindByText(text, CommandOwner::Application);
    if (!command) command = commands.FindByText(text, CommandOwner::Frame);
    QAction* action = command ? frame.CommandAction(command->id) : nullptr;
    // An item whose text follows the state ("     Open Curve" for a closed curve) is also
    // found by what it shows now.
    if (!action)
        for (QAction* shown : frame.findChildren<QAction*>())
            if (!shown->menu() && shown->text().toStdString() == text) action = shown;
    if (!action) why = "there is no menu item \"" + text + "\"";
    return action;
}

// Told after a step on a menu item whose text another menu's item shares: which they are and
// how to name the other.
std::string SharedText(const CommandRegistry& commands, CMainFrame& frame, const std::string& text) {
    if (text.find(" > ") != std::string::npos) return {};
    const std::vector<std::string> items = ItemsNamed(commands, frame, text);
    if (items.size() < 2) return {};
    std::string where;
    for (const std::string& one : items) where += (where.empty() ? "" : ", ") + one;
    return " (the items " + where + " share this text: name one as \"MENU > " + text + "\")";
}

// A whole-number prompt asks its question in its title ("Number Nodes Per Edge = "): a step
// names it by the title as it stands, or without the closing "=" and blanks.
bool NamesQuestion(const QString& title, const QString& name) {
    if (title == name || title.trimmed() == name.trimmed()) return true;
    QString bare = title.trimmed();
    if (!bare.endsWith('=')) return false;
    bare.chop(1);
    return !bare.trimmed().isEmpty() && bare.trimmed() == name.trimmed();
}

}  // namespace

void KorvoApplication::KeepScriptMessage(const QMessageBox& box) {
    KeepScriptMessage(box.text().toStdString(), box.windowTitle().toStdString(), box.icon() == QMessageBox::Critical);
}

void KorvoApplication::KeepScriptMessage(const std::string& text, const std::string& title, bool error) {
    m_scriptMessages.push_back(text);
    // An error says that work failed (files not written, say); a warning leaves the work done.
    if (error) m_scriptFaults.push_back(text);
    std::printf("message: %s\n", text.c_str());
    std::printf("message title: %s\n", title.c_str());
    std::fflush(stdout);
}

std::vector<std::string> KorvoApplication::UnexpectedScriptFaults() const {
    std::vector<std::string> faults;
    for (const std::string& fault : m_scriptFaults) {
        bool expected = false;
        for (const std::string& what : m_scriptExpected) expected = expected || fault.find(what) != std::string::npos;
        if (!expected) faults.push_back(fault);
    }
    if (OutputFailureCount() > m_scriptOutputFailures)
        faults.push_back(korvo::Format("%ld output file(s) could not be written; the last: %s",
                                       OutputFailureCount() - m_scriptOutputFailures,
                                       LatestOutputFailure().c_str()));
    return faults;
}

bool KorvoApplication::ClickScriptAnswer(QMessageBox& box) {
    // "answer yes" and "answer no" need a question of both; "answer cancel" one with Cancel.
    QAbstractButton* yes = box.button(QMessageBox::Yes);
    QAbstractButton* no = box.button(QMessageBox::No);
    QAbstractButton* cancel = box.button(QMessageBox::Cancel);
    // The answers are taken in the order given, each by the first question it fits.
    QAbstractButton* chosen = nullptr;
    const int answer = m_scriptAnswers.empty() ? 0 : m_scriptAnswers.front();
    if (answer == 3) chosen = cancel;
    else if (answer != 0 && yes && no) chosen = answer == 1 ? yes : no;
    if (!chosen) return false;
    m_scriptAnswers.pop_front();
    chosen->click();
    return true;
}

void KorvoApplication::StartScriptAnswers() {
    // Nobody answers the message boxes and prompts of a script: each is closed as soon as it
    // shows (OK, or Cancel for a prompt), and the messages are kept for "expect message" and
    // written to standard output.
    // The closing of the program after the script is answered the same way.
    // Started once: the messages of the files opened before the script stay for its checks.
    if (m_scriptDismiss) return;
    m_scriptMessages.clear();
    m_scriptFaults.clear();
    m_scriptExpected.clear();
    m_scriptOutputFailures = OutputFailureCount();
    m_scriptEnded = false;
    m_scriptAnswers.clear();
    m_scriptDismiss = std::make_unique<QTimer>();
    QTimer& dismiss = *m_scriptDismiss;
    dismiss.setInterval(20);
    QObject::connect(&dismiss, &QTimer::timeout, [this] {
        // A dialog the script answers ("dialog ..." steps) is left to that answer, with the
        // message boxes its form shows.
        if (m_answeringDialog) return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            KeepScriptMessage(*box);
            // Once the script has ended, the program's own closing question is answered Yes:
            // a scripted run keeps nothing it did not save itself.
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            if (m_scriptEnded && yes) {
                yes->click();
            } else if (!ClickScriptAnswer(*box)) {
                box->done(QMessageBox::Ok);
            }
        } else if (qobject_cast<QProgressDialog*>(modal)) {
            // Work in progress: it closes itself.
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
            ++m_scriptCancelled;
        }
    });
    dismiss.start();
}

bool KorvoApplication::PlayScript(const std::string& path, std::string& error) {
    error = NoRegularFile("the script", path);
    if (error.empty()) {
        // A file larger than any script (a damaged or sparse file) would take all the memory.
        if (std::string refused = korvo::InputFileRefusal(path, korvo::kLargestTextFile, "script"); !refused.empty())
            error = "the script " + refused;
    }
    if (!error.empty()) return false;
    std::ifstream in(path);
    if (!in) {
        error = "the script " + path + " cannot be read";
        return false;
    }
    // A scripted run also tells on standard output what the output window receives, so that a
    // caller sees how set-wide work ended (the beeps are told below).
    if (!m_scriptEchoes) {
        m_scriptEchoes = true;
        m_app->m_writeOutput = [this, write = m_app->m_writeOutput](const std::string& text) {
            ++m_scriptOutputs;
            std::printf("output: %s", text.c_str());
            std::fflush(stdout);
            if (write) write(text);
        };
    }
    int number = 0;
    StartScriptAnswers();
    auto fail = [&](const std::string& why) {
        m_scriptEnded = true;
        error = korvo::Format("%s line %d: %s", path.c_str(), number, why.c_str());
        return false;
    };
    // The beeps of work that ends in the background are counted for "wait beeps".
    m_scriptBeeps = 0;
    m_scriptRunsEnded = 0;
    QMetaObject::Connection runsEnded;
    if (m_frame)
        runsEnded = QObject::connect(m_frame.get(), &CMainFrame::simulationFinished, [this] { ++m_scriptRunsEnded; });
    struct Disconnect {
        QMetaObject::Connection& c;
        ~Disconnect() { QObject::disconnect(c); }
    } disconnectRuns{runsEnded};
    if (m_app) {
        auto beep = m_app->m_beep;
        m_app->m_beep = [this, beep] {
            ++m_scriptBeeps;
            std::printf("beep\n");
            std::fflush(stdout);
            if (beep) beep();
        };
    }
    for (std::string line; std::getline(in, line);) {
        ++number;
        QCoreApplication::processEvents();
        const std::vector<std::string> words = Words(line);
        if (words.empty() || words[0][0] == '#') continue;
        const std::string& verb = words[0];
        if (m_frame) m_frame->UpdateCommandStates();
        CKorvoView* view = m_frame ? qobject_cast<CKorvoView*>(m_frame->ActiveView()) : nullptr;
        std::vector<int> n;
        if (verb == "command") {
            const std::string text = Named(line, 1);
            std::string why;
            QAction* action = ScriptMenuItem(m_commands, *m_frame, text, why);
            if (!action) return fail(why);
            if (!action->isEnabled())
                return fail("the menu item \"" + text + "\" is greyed" + SharedText(m_commands, *m_frame, text));
            const std::string fault = Answered([action] { action->trigger(); }, "the command \"" + text + "\"");
            if (!fault.empty()) return fail(fault);
        } else if (verb == "list" && words.size() == 2 && words[1] == "commands") {
            ListCommands();
        } else if (verb == "sweep" && words.size() >= 3 && words[1] == "buttons") {
            const std::string title = Named(line, 2);
            QWidget* window = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle().toStdString() == title) window = w;
            if (!window) return fail("no window \"" + title + "\" is open");
            if (const std::string fault = SweepButtons(*window); !fault.empty()) return fail(fault);
        } else if (verb == "sweep" && words.size() == 2) {
            if (!m_frame) return fail("the window is not open");
            if (const std::string fault = SweepCommand(std::atoi(words[1].c_str())); !fault.empty()) return fail(fault);
        } else if (verb == "answer" && words.size() == 2 &&
                   (words[1] == "yes" || words[1] == "no" || words[1] == "cancel")) {
            // The next question the program asks is answered so (otherwise it is dismissed);
            // several answers answer the questions that follow, in turn.
            m_scriptAnswers.push_back(words[1] == "yes" ? 1 : words[1] == "no" ? 2 : 3);
        } else if (verb == "click" || verb == "rightclick" || verb == "move") {
            if (!ToInts(words, 1, 2, n)) return fail("\"" + verb + "\" needs X and Y");
            if (!view) return fail("no document window is open");
            const QPoint at(n[0], n[1]);
            if (verb == "move") {
                SendMouse(view->Canvas(), QEvent::MouseMove, at, Qt::NoButton);
            } else {
                const Qt::MouseButton button = verb == "click" ? Qt::LeftButton : Qt::RightButton;
                SendMouse(view->Canvas(), QEvent::MouseButtonPress, at, button);
                SendMouse(view->Canvas(), QEvent::MouseButtonRelease, at, button);
            }
        } else if (verb == "drag") {
            if (!ToInts(words, 1, 4, n)) return fail("\"drag\" needs X1 Y1 X2 Y2");
            if (!view) return fail("no document window is open");
            SendMouse(view->Canvas(), QEvent::MouseButtonPress, {n[0], n[1]}, Qt::LeftButton);
            SendMouse(view->Canvas(), QEvent::MouseMove, {n[2], n[3]}, Qt::LeftButton);
            SendMouse(view->Canvas(), QEvent::MouseButtonRelease, {n[2], n[3]}, Qt::LeftButton);
        } else if (verb == "key") {
            if (words.size() != 2) return fail("\"key\" needs one key");
            if (!view) return fail("no document window is open");
            static const std::map<std::string, int> named = {
                {"Escape", Qt::Key_Escape}, {"Home", Qt::Key_Home}, {"End", Qt::Key_End},   {"Left", Qt::Key_Left},
                {"Up", Qt::Key_Up},         {"Right", Qt::Key_Right}, {"Down", Qt::Key_Down}, {"Delete", Qt::Key_Delete}};
            int key = 0;
            QString text;
            if (const auto found = named.find(words[1]); found != named.end()) {
                key = found->second;
            } else if (words[1].size() == 1) {
                const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(words[1][0])));
                key = c;   // Qt's key codes of digits, letters and punctuation are their characters
                text = QString(QChar(words[1][0]));
            } else {
                return fail("unknown key \"" + words[1] + "\"");
            }
            // A key may open a dialog (a step asks for the name to save a changed image under):
            // the answers given before it answer that dialog.
            const std::string fault = Answered(
                [&] {
                    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
                    QCoreApplication::sendEvent(view, &press);
                    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
                    QCoreApplication::sendEvent(view, &release);
                },
                "the key \"" + words[1] + "\"");
            if (!fault.empty()) return fail(fault);
        } else if (verb == "menu") {
            const std::string text = Named(line, 1);
            QMenu* menu = view ? view->ContextMenu() : nullptr;
            if (!menu) return fail("no digitising menu is open");
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions())
                if (a->text().toStdString() == text) chosen = a;
            if (!chosen) return fail("the digitising menu has no item \"" + text + "\"");
            menu->hide();
            chosen->trigger();
        } else if (verb == "activate") {
            // The document window of the document with that title comes to the front.
            const std::string title = Named(line, 1);
            CChildFrame* chosen = nullptr;
            for (const auto& [doc, window] : m_windows)
                if (window && doc->GetTitle() == title) chosen = window.data();
            if (!chosen) return fail("no document window shows \"" + title + "\"");
            m_frame->MdiArea()->setActiveSubWindow(chosen);
        } else if (verb == "dialog" && words.size() >= 2) {
            // dialog set LABEL = VALUE | dialog click BUTTON | dialog screenshot FILE | dialog ok |
            // dialog cancel | dialog try:
            // how the dialog of the next command is answered. "ok", "cancel" and "try" end one
            // dialog's answer: the steps after them answer the dialog the command opens next
            // (a command that asks two prompts, one after the other).
            if (words[1] == "set") {
                std::string label, value;
                if (!LabelAndValue(Rest(line, 2), label, value)) return fail("\"dialog set\" needs LABEL = VALUE");
                m_nextDialog.values.emplace_back(label, value);
            } else if (words[1] == "click") {
                m_nextDialog.clicks.push_back(Named(line, 2));
            } else if (words[1] == "screenshot") {
                // One dialog shows one state when pictured: a second picture would replace the
                // first name without a word.
                if (!m_nextDialog.picture.empty())
                    return fail("this dialog is pictured to " + m_nextDialog.picture +
                                " already; a dialog takes one \"dialog screenshot\" (end its answer with \"dialog "
                                "ok\", \"cancel\" or \"try\" first)");
                m_nextDialog.picture = Rest(line, 2);
                if (std::string why = NoRegularFile("the picture", m_nextDialog.picture); !why.empty()) return fail(why);
            } else if (words[1] == "ok" || words[1] == "cancel" || words[1] == "try") {
                // "try": OK; a refusal is printed ("refused: TITLE: TEXT") and the dialog
                // cancelled, and the script goes on (tables of values, some of which a form refuses).
                m_nextDialog.answer = words[1] == "ok" ? 1 : words[1] == "cancel" ? 2 : 3;
                m_dialogAnswers.push_back(std::move(m_nextDialog));
                m_nextDialog = {};
            } else {
                return fail("unknown dialog step \"" + words[1] + "\"");
            }
        } else if (verb == "progress" && words.size() >= 3 && words[1] == "screenshot") {
            // The picture of the next progress window, taken once work is under way.
            if (std::string why = NoRegularFile("the picture", Rest(line, 2)); !why.empty()) return fail(why);
            const QString file = QString::fromStdString(Rest(line, 2));
            auto make = m_app->m_makeProgressView;
            auto used = std::make_shared<bool>(false);
            m_app->m_makeProgressView = [make, file, used](const std::string& title, ProgressState& state) {
                std::unique_ptr<ProgressView> view = make(title, state);
                if (auto* window = dynamic_cast<CProgressWnd*>(view.get()); window && !*used) {
                    window->SetPicture(file);
                    *used = true;
                }
                return view;
            };
        } else if (verb == "progress" && words.size() == 2 && words[1] == "cancel") {
            // The Cancel of the next progress window is pressed as soon as the window opens:
            // the work stops at its first look at the window, and must leave things as they were.
            auto make = m_app->m_makeProgressView;
            auto used = std::make_shared<bool>(false);
            m_app->m_makeProgressView = [make, used](const std::string& title, ProgressState& state) {
                std::unique_ptr<ProgressView> view = make(title, state);
                if (auto* window = dynamic_cast<CProgressWnd*>(view.get()); window && !*used) {
                    window->CancelButton()->click();
                    *used = true;
                }
                return view;
            };
        } else if (verb == "close" && words.size() >= 3 && words[1] == "window") {
            // The open window of that title is closed as its close button does.
            const std::string title = Named(line, 2);
            QWidget* found = nullptr;
            for (QWidget* window : m_frame->findChildren<QWidget*>())
                if (window->isWindow() && window->isVisible() && window->windowTitle().toStdString() == title)
                    found = window;
            if (!found) return fail("no window \"" + title + "\" is open");
            found->close();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else if (verb == "button") {
            // A button, check box or radio button of an open tool window, by its text.
            const std::string text = Named(line, 1);
            QAbstractButton* found = nullptr;
            for (QWidget* window : m_frame->findChildren<QWidget*>())
                if (window->isWindow() && window->isVisible())
                    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
                        if (b->text().toStdString() == text && b->isVisible()) found = b;
            if (!found) return fail("no open tool window has a button \"" + text + "\"");
            if (!found->isEnabled()) return fail("the button \"" + text + "\" is greyed");
            // A button may open a dialog (a file picker) that the "dialog ..." steps answer.
            const std::string fault = Answered([found] { found->click(); }, "the button \"" + text + "\"");
            if (!fault.empty()) return fail(fault);
            // A button that closes its window (OK, Cancel) leaves it to be deleted, as the
            // window's own event loop would do before the user's next step.
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else if (verb == "select" && words.size() >= 2) {
            // select LIST ROW...: exactly these rows of a report list of an open tool window
            // (by its accessible name, one word) are selected.
            CReportCtrl* list = nullptr;
            for (QWidget* window : m_frame->findChildren<QWidget*>())
                if (window->isWindow() && window->isVisible())
                    for (CReportCtrl* l : window->findChildren<CReportCtrl*>())
                        if (l->accessibleName().toStdString() == words[1]) list = l;
            if (!list) return fail("no open tool window has a list \"" + words[1] + "\"");
            if (!ToInts(words, 2, static_cast<int>(words.size()) - 2, n)) return fail("\"select\" needs row numbers");
            list->clearSelection();
            for (int row : n) {
                if (row < 0 || row >= list->rowCount()) return fail(korvo::Format("the list has no row %d", row));
                list->SetItemStates(row, CReportCtrl::kSelected);
            }
        } else if (verb == "edit" && words.size() >= 3) {
            // A number field of an open tool window, by its accessible name (the words before
            // the value).
            const std::string value = words.back();
            std::string name = Rest(line, 1);
            name = name.substr(0, name.size() - value.size());
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
            bool set = false;
            // A value the field cannot take as typed (no number, out of its range, a greyed or
            // read-only field) fails the step: a spin box would clamp it, or keep its old value,
            // without a word.
            std::string refused;
            auto refuse = [&](const std::string& why) {
                if (refused.empty()) refused = "the field \"" + name + "\" " + why;
            };
            for (QWidget* window : m_frame->findChildren<QWidget*>()) {
                if (!window->isWindow() || !window->isVisible()) continue;
                for (QAbstractSpinBox* box : window->findChildren<QAbstractSpinBox*>()) {
                    if (box->accessibleName().toStdString() != name) continue;
                    set = true;
                    if (!box->isEnabled() || box->isReadOnly()) {
                        refuse("is greyed: \"" + value + "\" was not set");
                        continue;
                    }
                    char* end = nullptr;
                    const double typed = std::strtod(value.c_str(), &end);
                    if (value.empty() || !end || *end) {
                        refuse("takes a number, not \"" + value + "\"");
                    } else if (auto* whole = qobject_cast<QSpinBox*>(box)) {
                        if (typed != std::floor(typed) || typed < whole->minimum() || typed > whole->maximum())
                            refuse(korvo::Format("takes a whole number from %d to %d, not %s", whole->minimum(),
                                                 whole->maximum(), value.c_str()));
                        else
                            whole->setValue(static_cast<int>(typed));
                    } else if (auto* real = qobject_cast<QDoubleSpinBox*>(box)) {
                        if (!(typed >= real->minimum() && typed <= real->maximum()))
                            refuse(korvo::Format("takes a number from %g to %g, not %s", real->minimum(), real->maximum(),
                                                 value.c_str()));
                        else
                            real->setValue(typed);
                    }
                }
                for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
                    if (field->accessibleName().toStdString() != name) continue;
                    set = true;
                    if (!field->isEnabled() || field->isReadOnly()) refuse("is greyed: \"" + value + "\" was not set");
                    else field->setText(QString::fromStdString(value));
                }
                // A slider is dragged to the value and let go, as a user drags it: the window
                // hears of the move and of the release.
                for (QSlider* slider : window->findChildren<QSlider*>()) {
                    if (slider->accessibleName().toStdString() != name) continue;
                    set = true;
                    char* end = nullptr;
                    const double typed = std::strtod(value.c_str(), &end);
                    if (!slider->isEnabled()) {
                        refuse("is greyed: \"" + value + "\" was not set");
                    } else if (value.empty() || !end || *end || typed != std::floor(typed) || typed < slider->minimum() ||
                               typed > slider->maximum()) {
                        refuse(korvo::Format("takes a whole number from %d to %d, not %s", slider->minimum(),
                                             slider->maximum(), value.c_str()));
                    } else {
                        slider->setSliderDown(true);
                        slider->setSliderPosition(static_cast<int>(typed));
                        slider->triggerAction(QAbstractSlider::SliderMove);
                        slider->setSliderDown(false);
                    }
                }
                // A list is chosen from as a user picks an entry: the window hears of the choice.
                for (QComboBox* list : window->findChildren<QComboBox*>()) {
                    if (list->accessibleName().toStdString() != name) continue;
                    set = true;
                    const int index = list->findText(QString::fromStdString(value));
                    if (!list->isEnabled()) {
                        refuse("is greyed: \"" + value + "\" was not chosen");
                    } else if (index < 0) {
                        refuse("has no entry \"" + value + "\"");
                    } else {
                        list->setCurrentIndex(index);
                        emit list->activated(index);
                    }
                }
            }
            if (!set) return fail("no open tool window has a field \"" + name + "\"");
            if (!refused.empty()) return fail(refused);
        } else if (verb == "screenshot" && words.size() >= 3 && words[1] == "tool") {
            // A picture of the open tool window (a window of its own beside the main one).
            const std::string file = Rest(line, 2);
            QCoreApplication::processEvents();
            QWidget* tool = nullptr;
            for (QWidget* window : m_frame->findChildren<QWidget*>())
                if (window->isWindow() && window->isVisible() && (window->windowFlags() & Qt::Tool) == Qt::Tool) tool = window;
            if (!tool) return fail("no tool window is open");
            if (std::string why = NoRegularFile("the picture", file); !why.empty()) return fail(why);
            if (!tool->grab().save(QString::fromStdString(file), "PNG"))
                return fail("the picture " + file + " could not be written");
        } else if (verb == "screenshot") {
            const std::string file = Rest(line, 1);
            if (std::string why = NoRegularFile("the picture", file); !why.empty()) return fail(why);
            QCoreApplication::processEvents();
            if (file.empty() || !SaveScreenshot(file)) return fail("the picture " + file + " could not be written");
        } else if (verb == "wait" && words.size() == 3 && words[1] == "ms") {
            // The window runs for that long (a window manager framing a new window, say).
            const int ms = std::atoi(words[2].c_str());
            if (ms < 0 || ms > 20000 || words[2].find_first_not_of("0123456789") != std::string::npos)
                return fail("\"wait ms\" needs a number of milliseconds from 0 to 20000");
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } else if (verb == "wait" && words.size() >= 3 &&
                   (words[1] == "beeps" || words[1] == "file" || words[1] == "message" || words[1] == "runs")) {
            // Work in the background: the window keeps running until it is done (20 s at most).
            // "wait runs N": N simulation runs have ended and the frame has taken their ends.
            const std::string what = Rest(line, 2);
            if (words[1] == "message") m_scriptExpected.push_back(what);
            auto done = [&] {
                std::error_code ec;
                if (words[1] == "runs") return m_scriptRunsEnded >= std::atoi(what.c_str());
                if (words[1] == "message") {
                    for (const std::string& m : m_scriptMessages)
                        if (m.find(what) != std::string::npos) return true;
                    return false;
                }
                return words[1] == "beeps" ? m_scriptBeeps >= std::atoi(what.c_str()) : std::filesystem::exists(what, ec);
            };
            QElapsedTimer clock;
            clock.start();
            while (!done() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!done())
                return fail(words[1] == "runs"    ? korvo::Format("%d runs ended, not %s", m_scriptRunsEnded, what.c_str())
                            : words[1] == "beeps" ? korvo::Format("%d beeps, not %s", m_scriptBeeps, what.c_str())
                            : words[1] == "file" ? "no file " + what + " came"
                                                 : "no message said \"" + what + "\"");
        } else if (verb == "expect" && words.size() >= 3) {
            CKorvoDoc* doc = ActiveDocument();
            const CImageEntry* entry = doc ? doc->GetCurrentEntry() : nullptr;
            const std::string what = Named(line, 2);
            if (words[1] == "points") {
                const std::size_t have = entry ? entry->m_ObjectData.m_points.size() : 0;
                if (std::to_string(have) != what) return fail(korvo::Format("%zu points, not %s", have, what.c_str()));
            } else if (words[1] == "entries") {
                int have = 0;
                for (int k = 0; doc && k < doc->GetEntryCount(); ++k) have += doc->GetEntry(k) ? 1 : 0;
                if (std::to_string(have) != what) return fail(korvo::Format("%d images in the document, not %s", have, what.c_str()));
            } else if (words[1] == "documents") {
                const std::size_t have = m_app->Documents().size();
                if (std::to_string(have) != what) return fail(korvo::Format("%zu documents open, not %s", have, what.c_str()));
            } else if (words[1] == "title") {
                const std::string title = doc ? doc->GetTitle() : std::string();
                if (title != what) return fail("the image shown is \"" + title + "\", not \"" + what + "\"");
            } else if (words[1] == "size") {
                // The drawing size of the document shown, "W x H" in view pixels.
                const std::string have = doc ? korvo::Format("%d x %d", doc->m_drawWidth, doc->m_drawHeight) : "none";
                if (have != what) return fail("the drawing is " + have + ", not " + what);
            } else if (words[1] == "cells") {
                const std::size_t have = entry && entry->m_pModel ? entry->m_pModel->m_Elements.size() : 0;
                if (std::to_string(have) != what) return fail(korvo::Format("%zu cells, not %s", have, what.c_str()));
            } else if (words[1] == "nodes") {
                const std::size_t have = entry && entry->m_pModel ? entry->m_pModel->m_Nodes.size() : 0;
                if (std::to_string(have) != what) return fail(korvo::Format("%zu nodes, not %s", have, what.c_str()));
            } else if (words[1] == "modified" && (what == "yes" || what == "no")) {
                // Whether the active document holds changes that are not saved: its own, or
                // work of an image kept in files of its own (digitised points, layers), which
                // closing or stepping away asks about as well.
                const bool modified = doc && (doc->IsModified() || !doc->UnsavedWorkSummary().empty());
                if (modified != (what == "yes"))
                    return fail(std::string("the document ") + (modified ? "holds" : "holds no") + " changes not saved");
            } else if (words[1] == "greyed" || words[1] == "enabled") {
                // The menu item's state now, as the menu shows it.
                std::string why;
                QAction* action = ScriptMenuItem(m_commands, *m_frame, what, why);
                if (!action) return fail(why);
                if (action->isEnabled() != (words[1] == "enabled"))
                    return fail("the menu item \"" + what + "\" is " + (action->isEnabled() ? "enabled" : "greyed") +
                                SharedText(m_commands, *m_frame, what));
            } else if (words[1] == "selected" && (words[2] == "nodes" || words[2] == "cells" || words[2] == "edges")) {
                // The model shown has exactly these nodes, elements or edges selected (none
                // when no id follows), as its drawing marks them.
                std::vector<int> wanted;
                if (!ToInts(words, 3, words.size() - 3, wanted)) return fail("\"expect selected\" takes whole ids");
                std::sort(wanted.begin(), wanted.end());
                if (!entry || !entry->m_pModel) return fail("the image shown has no model");
                const CMekonData& model = *entry->m_pModel;
                std::vector<int> have;
                if (words[2] == "nodes")
                    for (const auto& [id, node] : model.m_Nodes) {
                        if (node->m_Selected) have.push_back(id);
                    }
                else if (words[2] == "cells")
                    for (const auto& [id, element] : model.m_Elements) {
                        if (element->m_Selected) have.push_back(id);
                    }
                else
                    for (const auto& [id, edge] : model.m_Edges)
                        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()); e && e->m_Selected) have.push_back(id);
                if (have != wanted) {
                    std::string list;
                    for (const int id : have) list += " " + std::to_string(id);
                    return fail("the " + words[2] + " selected are" + (list.empty() ? std::string(" none") : list) +
                                ", not " + (words.size() == 3 ? std::string("none") : Rest(line, 3)));
                }
            } else if (words[1] == "node" && words.size() == 5) {
                // Node ID of the model shown lies at (X, Y) of the model, to a hundredth.
                const Node* node = entry && entry->m_pModel ? entry->m_pModel->FindNode(std::atoi(words[2].c_str())) : nullptr;
                if (!node) return fail("the model shown has no node " + words[2]);
                const double x = std::atof(words[3].c_str()), y = std::atof(words[4].c_str());
                if (!(std::fabs(node->m_Current[0] - x) <= 0.01 && std::fabs(node->m_Current[1] - y) <= 0.01))
                    return fail(korvo::Format("node %s lies at (%.17g, %.17g), not (%s, %s)", words[2].c_str(),
                                              node->m_Current[0], node->m_Current[1], words[3].c_str(), words[4].c_str()));
            } else if (words[1] == "cell") {
                // The model of the image shown holds an element of that id.
                const bool has = entry && entry->m_pModel && entry->m_pModel->FindElement(std::atoi(what.c_str()));
                if (!has) return fail("the model shown has no cell " + what);
            } else if (words[1] == "nocell") {
                const bool has = entry && entry->m_pModel && entry->m_pModel->FindElement(std::atoi(what.c_str()));
                if (has) return fail("the model shown still has a cell " + what);
            } else if (words[1] == "message") {
                m_scriptExpected.push_back(what);
                bool seen = false;
                for (const std::string& m : m_scriptMessages) seen = seen || m.find(what) != std::string::npos;
                if (!seen) return fail("no message said \"" + what + "\"");
            } else if (words[1] == "window") {
                bool open = false;
                for (QWidget* window : m_frame->findChildren<QWidget*>())
                    open = open || (window->isWindow() && window->isVisible() && window->windowTitle().toStdString() == what);
                if (!open) return fail("no window \"" + what + "\" is open");
            } else if (words[1] == "onscreen") {
                // The window of that title shows whole: a window of its own on its screen, a
                // document window in the main window's document area.
                QCoreApplication::processEvents();
                bool seen = false;
                for (QWidget* window : m_frame->findChildren<QWidget*>()) {
                    if (!window->isVisible() || window->windowTitle().toStdString() != what) continue;
                    QRect shown, room;
                    if (window->isWindow() && window->screen()) {
                        shown = window->frameGeometry();
                        room = window->screen()->availableGeometry();
                    } else if (qobject_cast<QMdiSubWindow*>(window)) {
                        shown = window->geometry();
                        room = m_frame->MdiArea()->viewport()->rect();
                    } else {
                        continue;
                    }
                    seen = true;
                    if (!room.contains(shown))
                        return fail(korvo::Format("the window \"%s\" at (%d, %d) %d x %d is not wholly inside (%d, %d) %d x %d",
                                                  what.c_str(), shown.x(), shown.y(), shown.width(), shown.height(),
                                                  room.x(), room.y(), room.width(), room.height()));
                }
                if (!seen) return fail("no window \"" + what + "\" is open");
            } else if (words[1] == "status") {
                // The status window of an open tool window holds the text.
                bool seen = false;
                for (QWidget* window : m_frame->findChildren<QWidget*>())
                    if (window->isWindow() && window->isVisible())
                        for (QPlainTextEdit* status : window->findChildren<QPlainTextEdit*>("StatusWindow"))
                            seen = seen || status->toPlainText().toStdString().find(what) != std::string::npos;
                if (!seen) return fail("no status window said \"" + what + "\"");
            } else if (words[1] == "file") {
                std::error_code ec;
                if (!std::filesystem::exists(what, ec)) return fail("there is no file " + what);
            } else {
                return fail("unknown check \"" + words[1] + "\"");
            }
        } else {
            return fail("unknown step \"" + verb + "\"");
        }
        QCoreApplication::processEvents();
    }
    // Answers that no step used were taken without a word: the script meant something that
    // did not happen.
    if (!m_dialogAnswers.empty() || !m_nextDialog.values.empty() || !m_nextDialog.clicks.empty() ||
        !m_nextDialog.picture.empty()) {
        m_dialogAnswers.clear();
        m_nextDialog = {};
        return fail("the script ends with dialog answers that no command used");
    }
    m_scriptEnded = true;
    return true;
}

void KorvoApplication::ListCommands() const {
    // Every menu item the command table gives, under the title of its menu.
    for (const KorvoCommand& command : m_commands.Commands()) {
        const QAction* action = m_frame ? m_frame->CommandAction(command.id) : nullptr;
        if (!action) continue;
        const std::string menu = MenuTitleOf(*action);
        // The item's text as the menu shows it now ("     Open Curve" for a closed curve).
        std::printf("command: %d\t%s\t%s\t%s\n", command.id, menu.c_str(), action->text().toStdString().c_str(),
                    action->isEnabled() ? "enabled" : "greyed");
    }
    std::fflush(stdout);
}

namespace {

// What a user sees change besides messages, windows, the document's changed mark and the
// SweepState: the view's zoom, the digitisation of the image shown, the image's pixels, the
// output window's text, the lines of the open windows and the window in front. A view change
// is named, so that a command that changed nothing at all stands out.
struct SweepSeen {
    double zoom = 0.0;
    std::size_t points = 0, edges = 0, polygons = 0, selectedPoints = 0;
    std::uint64_t image = 0;   // the image's size and pixels, hashed
    std::string entry;         // the image shown: its digitisation and pixels are compared only on it
    bool outputOpen = false;
    int outputLength = 0;
    std::vector<std::pair<QPointer<QLabel>, QString>> lines;
    QPointer<QWidget> front;
    std::set<QWidget*> shown;

    static SweepSeen Of(CKorvoDoc* doc, COutputWndowDlg* output) {
        SweepSeen seen;
        if (doc) {
            seen.zoom = doc->m_settings.m_dZoomX;
            if (const CImageEntry* entry = doc->GetCurrentEntry()) {
                seen.entry = entry->m_strPath;
                const objectdata& mesh = entry->m_ObjectData;
                seen.points = mesh.m_points.size();
                seen.edges = mesh.m_edges.size();
                seen.polygons = mesh.m_polygons.size();
                for (const auto& [id, point] : mesh.m_points) seen.selectedPoints += point.selected ? 1 : 0;
                if (const Image* image = entry->m_pImage.get()) {
                    std::uint64_t h = 1469598103934665603ull;
                    const auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
                    mix(static_cast<std::uint64_t>(image->GetWidth()));
                    mix(static_cast<std::uint64_t>(image->GetHeight()));
                    const std::uint8_t* bytes = image->GetBuffer();
                    for (std::size_t k = 0; bytes && k < image->GetBufferSize(); ++k) mix(bytes[k]);
                    seen.image = h;
                }
            }
        }
        if (output) {
            seen.outputOpen = true;
            seen.outputLength = output->Edit()->document()->characterCount();
        }
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && seen.shown.insert(window).second)
                for (QLabel* label : window->findChildren<QLabel*>())
                    if (label->isVisible()) seen.lines.emplace_back(label, label->text());
        seen.front = QApplication::activeWindow();
        return seen;
    }

    // What changed from `before` to this, as the sweep tells it.
    void Changes(const SweepSeen& before, std::vector<std::string>& did) const {
        const auto percent = [](double zoom) { return korvo::Format("%g%%", zoom * 100.0); };
        if (zoom != before.zoom) did.push_back("zoomed " + percent(before.zoom) + " to " + percent(zoom));
        if (entry != before.entry) {
            // Another image is shown (told as such): its digitisation and pixels are its own.
        } else if (points != before.points || edges != before.edges || polygons != before.polygons)
            did.push_back(korvo::Format("digitisation of %zu points, %zu edges, %zu polygons to %zu, %zu, %zu",
                                        before.points, before.edges, before.polygons, points, edges, polygons));
        else if (selectedPoints != before.selectedPoints)
            did.push_back(korvo::Format("selected points %zu to %zu", before.selectedPoints, selectedPoints));
        if (entry == before.entry && image != before.image) did.push_back("changed the image");
        if (before.outputOpen && outputOpen && outputLength < before.outputLength) did.push_back("cleared the output window");
        for (const auto& [label, text] : before.lines)
            if (label && label->isVisible() && label->text() != text && !label->text().isEmpty())
                did.push_back("showed \"" + label->text().toStdString() + "\"");
        // A window already open brought before the others (one opened now is told as opened).
        if (front && front != before.front && before.shown.count(front))
            did.push_back("brought \"" + front->windowTitle().toStdString() + "\" forward");
    }
};

}  // namespace

std::string KorvoApplication::SweepCommand(int id) {
    const KorvoCommand* command = m_commands.Find(id);
    QAction* action = command ? m_frame->CommandAction(id) : nullptr;
    if (!action) return korvo::Format("there is no menu item of id %d", id);
    m_frame->UpdateCommandStates();
    const std::string name = std::to_string(id) + " " + command->menuText;
    if (!action->isEnabled()) {
        std::printf("sweep: %s: greyed\n", name.c_str());
        std::fflush(stdout);
        return {};
    }
    std::set<QWidget*> before;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) before.insert(window);
    std::vector<QPointer<QWidget>> opened;
    m_sweepCommandId = id;
    std::string stepFault = SweepStep(
        name, [action] { action->trigger(); }, [action] { return action->isCheckable() && action->isChecked(); },
        &opened);
    m_sweepCommandId = 0;
    if (!stepFault.empty()) return stepFault;
    // The buttons of a tool window the command opened, then the windows it left open closed,
    // so that the next command meets the program as this one did.
    for (const QPointer<QWidget>& window : opened)
        if (window && window->isVisible())
            if (std::string fault = SweepButtons(*window); !fault.empty()) return fault;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !before.count(window)) window->close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return {};
}

std::string KorvoApplication::SweepButtons(QWidget& shown) {
    QPointer<QWidget> window(&shown);
    const std::string title = shown.windowTitle().toStdString();
    // The buttons that close the window are left to the user's own steps.
    static const std::set<std::string> closing = {"OK", "Cancel", "Close", "&OK", "&Cancel", "&Close", "Exit", "Done"};
    std::vector<QPointer<QAbstractButton>> buttons;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty() && !closing.count(b->text().toStdString())) buttons.emplace_back(b);
    for (const QPointer<QAbstractButton>& button : buttons) {
        if (!window || !window->isVisible()) {
            std::printf("sweep: the window \"%s\" closed\n", title.c_str());
            return {};
        }
        if (!button || !button->isVisible()) continue;
        const std::string name = "button " + title + " / " + button->text().toStdString();
        if (!button->isEnabled()) {
            std::printf("sweep: %s: greyed\n", name.c_str());
            std::fflush(stdout);
            continue;
        }
        QAbstractButton* b = button.data();
        if (std::string fault = SweepStep(
                name, [b] { b->click(); }, [button] { return button && button->isChecked(); }, nullptr);
            !fault.empty())
            return fault;
    }
    return {};
}

std::string KorvoApplication::SweepStep(const std::string& name, const std::function<void()>& act,
                                        const std::function<bool()>& checkedNow,
                                        std::vector<QPointer<QWidget>>* opened) {
    // What earlier steps were told (the end of work in the background) is theirs.
    for (const std::string& fault : m_scriptFaults) m_scriptExpected.push_back(fault);
    CKorvoDoc* doc = ActiveDocument();
    auto modelOf = [](CKorvoDoc* d) -> CMekonData* {
        const CImageEntry* entry = d ? d->GetCurrentEntry() : nullptr;
        return entry ? entry->m_pModel.get() : nullptr;
    };
    const std::size_t nodes = modelOf(doc) ? modelOf(doc)->m_Nodes.size() : 0;
    const std::string entryPath = doc && doc->GetCurrentEntry() ? doc->GetCurrentEntry()->m_strPath : std::string();
    const bool modified = doc && doc->IsModified();
    // Layers are kept apart from the document's changes: a layer made or deleted is told here.
    const std::size_t layers = doc ? doc->GetLayerIds().size() : 0;
    const SweepState state = SweepState::Of(doc, doc ? ViewOf(*doc) : nullptr, m_frame.get());
    const bool checked = checkedNow();
    const std::size_t messages = m_scriptMessages.size(), faults = m_scriptFaults.size();
    const int cancelled = m_scriptCancelled;
    const long outputs = m_scriptOutputs;
    std::set<QWidget*> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) windows.insert(window);
    const SweepSeen seenBefore = SweepSeen::Of(doc, m_frame ? m_frame->OutputWindow() : nullptr);
    // A question left unanswered by an earlier step must not answer this one's.
    m_scriptAnswers.clear();
    if (const std::string fault = Answered(act, name); !fault.empty()) return fault;
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // What the step did that a user sees.
    std::vector<std::string> did;
    for (std::size_t k = messages; k < m_scriptMessages.size(); ++k) did.push_back("said \"" + m_scriptMessages[k] + "\"");
    // An error the command told is its answer here, not a fault of the script.
    for (std::size_t k = faults; k < m_scriptFaults.size(); ++k) m_scriptExpected.push_back(m_scriptFaults[k]);
    if (m_scriptCancelled > cancelled) did.push_back(korvo::Format("%d dialog(s) cancelled", m_scriptCancelled - cancelled));
    if (m_scriptOutputs > outputs) did.push_back("wrote to the output window");
    if (doc && m_windows.find(doc) == m_windows.end()) return name + " closed the document";
    if (doc && doc->IsModified() && !modified) did.push_back("changed the document");
    if (doc && doc->GetLayerIds().size() != layers)
        did.push_back(korvo::Format("layers %zu to %zu", layers, doc->GetLayerIds().size()));
    if (m_frame) m_frame->UpdateCommandStates();
    const bool checkedAfter = checkedNow();
    if (checkedAfter != checked) did.push_back("toggled");
    SweepSeen::Of(doc, m_frame ? m_frame->OutputWindow() : nullptr).Changes(seenBefore, did);
    if (doc)
        for (std::string& change : SweepState::Of(doc, ViewOf(*doc), m_frame.get()).Changes(state))
            did.push_back(std::move(change));
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !windows.count(window)) {
            did.push_back("opened \"" + window->windowTitle().toStdString() + "\"");
            if (opened) opened->emplace_back(window);
        }
    if (ActiveDocument() != doc) did.push_back("another document is shown");
    const CImageEntry* entryNow = doc ? doc->GetCurrentEntry() : nullptr;
    const bool sameEntry = (entryNow ? entryNow->m_strPath : std::string()) == entryPath;
    if (!sameEntry) did.push_back("moved to " + (entryNow ? entryNow->m_strPath : std::string("no image")));
    // Cancel leaves the document as it was: told, for the caller to judge against what the
    // command does before its prompt.
    if (doc && m_scriptCancelled > cancelled && !modified && doc->IsModified()) did.push_back("changed before a Cancel");
    // A choice made again, or a zoom that keeps its factor (the original size shown already,
    // no earlier zoom to go back to), is a view left as it was, not a command that did nothing.
    if (did.empty() && checked && checkedAfter) did.push_back("already chosen");
    static const std::set<int> zooms = {KorvoCommandId::kZoomIn, KorvoCommandId::kZoomOut,
                                        KorvoCommandId::kOriginalSize, KorvoCommandId::kZoomPrevious};
    if (did.empty() && doc && zooms.count(m_sweepCommandId))
        did.push_back(korvo::Format("zoom kept at %g%%", doc->m_settings.m_dZoomX * 100.0));
    std::string outcome = did.empty() ? "nothing" : did.front();
    for (std::size_t k = 1; k < did.size(); ++k) outcome += "; " + did[k];
    // One line a step: a message of several lines is told on it too.
    std::replace(outcome.begin(), outcome.end(), '\n', ' ');
    std::printf("sweep: %s: %s\n", name.c_str(), outcome.c_str());
    std::fflush(stdout);

    // A model the document held still has its nodes, saves and reads back whole.
    if (nodes > 0 && sameEntry) {
        CMekonData* model = modelOf(doc);
        if (!model || model->m_Nodes.empty())
            return korvo::Format("%s left the model with no nodes (%zu before)", name.c_str(), nodes);
        std::error_code here;
        const std::filesystem::path cwd = std::filesystem::current_path(here);
        if (here) return name + ": the current folder cannot be read to save the model: " + here.message();
        const std::string path = (cwd / "sweep-model.txt").string();
        std::string error;
        if (WriteLoadableModelFile(*model, path, false, &error) != 1)
            return name + " left a model that does not save: " + error;
        CMekonData back(path);
        back.m_HistoryRow = false;
        const int loaded = back.LoadModel(false);
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (loaded != 3 || back.m_Nodes.size() != model->m_Nodes.size() ||
            back.m_Elements.size() != model->m_Elements.size())
            return korvo::Format("%s left a model that does not read back as saved (%zu nodes, %zu elements; read %zu, %zu): %s",
                                 name.c_str(), model->m_Nodes.size(), model->m_Elements.size(), back.m_Nodes.size(),
                                 back.m_Elements.size(), back.LastError().c_str());
    }
    return {};
}

std::string KorvoApplication::Answered(const std::function<void()>& act, const std::string& what) {
    std::vector<DialogAnswer> answers = std::move(m_dialogAnswers);
    m_dialogAnswers.clear();
    const std::size_t armed = answers.size();
    m_dialogFault.clear();
    m_dialogsAnswered = 0;
    if (armed > 0) AnswerDialogs(std::move(answers));
    act();
    // Answers left over when the step is done: no dialog comes for them any more.
    if (m_dialogTimer) delete m_dialogTimer.data();
    if (!m_dialogFault.empty()) return m_dialogFault;
    if (m_dialogsAnswered < armed)
        return m_dialogsAnswered == 0
                   ? what + " opened no dialog to answer"
                   : korvo::Format("%s opened %zu dialogs, not the %zu answered", what.c_str(), m_dialogsAnswered, armed);
    return {};
}

void KorvoApplication::AnswerDialogs(std::vector<DialogAnswer> answers) {
    auto queue = std::make_shared<const std::vector<DialogAnswer>>(std::move(answers));
    auto next = std::make_shared<std::size_t>(0);
    auto* timer = new QTimer(this);
    m_dialogTimer = timer;
    m_answeringDialog = true;
    // Whatever way the answers end (all answered, or the timer deleted because no more dialogs came).
    connect(timer, &QObject::destroyed, this, [this] { m_answeringDialog = false; });
    timer->setInterval(20);
    connect(timer, &QTimer::timeout, this, [this, timer, queue, next] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (!dialog || !dialog->isVisible()) return;
        // Between two answered dialogs the program may say something or ask: that is a message
        // like any other, answered as the script's "answer yes"/"answer no" says.
        // So is a question before the first of them that an "answer" step waits for, and a
        // message (the end of work in the background) before a dialog whose fields are set.
        if (auto* box = qobject_cast<QMessageBox*>(dialog);
            box && (*next > 0 || !m_scriptAnswers.empty() || !(*queue)[*next].values.empty())) {
            KeepScriptMessage(*box);
            if (!ClickScriptAnswer(*box)) box->done(QMessageBox::Ok);
            return;
        }
        timer->stop();
        const DialogAnswer& answer = (*queue)[*next];
        ++*next;
        ++m_dialogsAnswered;
        AnswerDialog(dialog, answer, queue, next);
        // The next answer waits for the next dialog; after the last one the script's own
        // dismissal takes over again.
        if (*next < queue->size()) {
            timer->start();
        } else {
            m_answeringDialog = false;
            timer->deleteLater();
        }
    });
    timer->start();
}

namespace {

// The radio button under `holder` whose text (without its shortcut mark) is `text`; null when none.
QRadioButton* RadioChoice(QWidget* holder, const std::string& text)
{
    if (!holder) return nullptr;
    for (QRadioButton* button : holder->findChildren<QRadioButton*>())
        if (button->text().toStdString() == text || QString(button->text()).remove('&').toStdString() == text)
            return button;
    return nullptr;
}

}  // namespace

// Answers one dialog: its fields, its buttons (a dialog a button opens takes the next answer),
// its picture, then OK or Cancel.
void KorvoApplication::AnswerDialog(QDialog* dialog, const DialogAnswer& answer,
                                    const std::shared_ptr<const std::vector<DialogAnswer>>& queue,
                                    const std::shared_ptr<std::size_t>& next) {
    // An answer of this step that could not be given as a user would gives no dialog after it
    // either: the command stops at its next dialog, as a user who gave up would stop it.
    if (!m_dialogFault.empty()) {
        dialog->reject();
        return;
    }
    auto* form = qobject_cast<RecordFormBase*>(dialog);
    // The file-set picker: "Files" names the files to select (separated by " ; "), the
    // other labels its extra choices.
    auto* picker = qobject_cast<FileSetOpenForm*>(dialog);
    // A file picker: "File" names the file to open or save under.
    auto* files = qobject_cast<QFileDialog*>(dialog);
    for (const auto& [label, value] : answer.values) {
        if (picker && label == "Files") {
            picker->SelectFiles(QString::fromStdString(value).split(" ; ", Qt::SkipEmptyParts));
            continue;
        }
        if (files && label == "File") {
            // The folder first, then the name in the picker's name box (which selectFile
            // leaves alone while the box has the focus).
            const QFileInfo chosen(QString::fromStdString(value));
            // A folder that is not there cannot be gone into: the picker would stay where it
            // is and take the name in its own folder, a file nobody chose.
            if (chosen.isAbsolute() && !QFileInfo(chosen.absolutePath()).isDir()) {
                if (m_dialogFault.empty())
                    m_dialogFault = "the dialog \"" + dialog->windowTitle().toStdString() + "\" cannot take the file \"" +
                                    value + "\": its folder " + chosen.absolutePath().toStdString() + " is not there";
                continue;
            }
            if (chosen.isAbsolute()) files->setDirectory(chosen.absolutePath());
            const QString name = chosen.isAbsolute() ? chosen.fileName() : chosen.filePath();
            files->selectFile(name);
            if (auto* box = files->findChild<QLineEdit*>("fileNameEdit")) box->setText(name);
            continue;
        }
        const QString name = QString::fromStdString(label);
        QWidget* field = nullptr;
        if (form) field = form->Field(name);
        else if (picker) field = picker->Field(name);
        else if (auto* summaries = qobject_cast<AviSummariesForm*>(dialog)) field = summaries->Field(name);
        else if (auto* import = qobject_cast<ImportMultiChanForm*>(dialog)) field = import->Field(name);
        else if (auto* tree = qobject_cast<FileTreeForm*>(dialog)) field = tree->Field(name);
        else if (auto* strain = qobject_cast<CalcStrainRatesForm*>(dialog))
            field = name == "Time Directory 1" ? strain->StartEdit() : name == "Time Directory2" ? strain->EndEdit() : nullptr;
        else if (auto* voronoi = qobject_cast<VoronoiPropertyForm*>(dialog)) field = voronoi->Field(name);
        else if (auto* features = qobject_cast<FeatureSettingsForm*>(dialog)) field = features->Field(name);
        else if (auto* ids = qobject_cast<IDSelectForm*>(dialog); ids && name == dialog->windowTitle())
            field = ids->List();   // a list of ids ("Select Layer"), by the dialog's title
        else if (auto* id = qobject_cast<IDPromptForm*>(dialog); id && NamesQuestion(dialog->windowTitle(), name))
            field = id->findChild<QLineEdit*>();   // a whole-number prompt, by its question (the title)
        else if (auto* number = qobject_cast<DoublePromptForm*>(dialog)) {
            // A number prompt: its one field, by the prompt's text.
            // A prompt of two lines is also named with a blank for its line break.
            for (const QLabel* text : number->findChildren<QLabel*>())
                if (text->buddy() == number->Edit() &&
                    (text->text() == name || QString(text->text()).replace('\n', ' ') == name))
                    field = number->Edit();
        }
        // A field the step cannot set as a user would fails the step, as an unknown label does:
        // a script that goes on would run with a value nobody chose.
        const std::string named = "the field \"" + label + "\" of the dialog \"" + dialog->windowTitle().toStdString() + "\"";
        auto refuse = [&](const std::string& why) {
            if (m_dialogFault.empty()) m_dialogFault = named + " " + why;
        };
        if (field && !field->isEnabled()) {
            refuse("is greyed: \"" + value + "\" was not set");
        } else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
            if (edit->isReadOnly()) refuse("only shows a value: \"" + value + "\" was not set");
            else edit->setText(QString::fromStdString(value));
        } else if (auto* whole = qobject_cast<QSpinBox*>(field)) {
            // Typed as a user types: a value the box cannot hold fails, where the box would clamp it.
            char* end = nullptr;
            const double typed = std::strtod(value.c_str(), &end);
            if (value.empty() || !end || *end || typed != std::floor(typed) || typed < whole->minimum() ||
                typed > whole->maximum())
                refuse(korvo::Format("takes a whole number from %d to %d, not %s", whole->minimum(), whole->maximum(),
                                     value.c_str()));
            else
                whole->setValue(static_cast<int>(typed));
        } else if (auto* check = qobject_cast<QCheckBox*>(field)) {
            // Clicked as a user clicks it, so that a form that acts on the click (the Voronoi
            // dialog keeps its state in its own record) hears of it; the box must then show
            // the state asked for.
            const bool on = value == "1" || value == "on", off = value == "0" || value == "off";
            if (!on && !off) {
                refuse("is a check box: \"" + value + "\" is none of 1, on, 0, off");
            } else {
                if (check->isChecked() != on) check->click();
                if (check->isChecked() != on) refuse("did not take \"" + value + "\": the dialog left it as it was");
            }
        } else if (QRadioButton* choice = RadioChoice(field, value)) {
            // A group of radio buttons: the value names the choice, clicked as a user clicks it.
            choice->click();
            if (!choice->isChecked()) refuse("did not take \"" + value + "\": the dialog left it as it was");
        } else if (field && !field->findChildren<QRadioButton*>().isEmpty()) {
            refuse("is a choice of radio buttons: it has no choice \"" + value + "\"");
        } else if (auto* list = qobject_cast<QComboBox*>(field)) {
            // Chosen as a user chooses: a form that acts on the choice (a feature line to edit)
            // hears of it.
            const int index = list->findText(QString::fromStdString(value));
            if (index < 0 && !list->isEditable()) {
                refuse("has no choice \"" + value + "\"");
            } else {
                list->setCurrentText(QString::fromStdString(value));
                if (index >= 0) emit list->activated(index);
            }
        } else if (QRadioButton* own = field ? nullptr : RadioChoice(dialog, label)) {
            // A radio button of a group without a label of its own, by its text: set on.
            if (value == "1" || value == "on") {
                own->click();
                if (!own->isChecked()) refuse("did not take \"" + value + "\": the dialog left it as it was");
            } else {
                refuse("is a radio button: it is set with 1 or on (another choice of its group turns it off)");
            }
        } else if (m_dialogFault.empty()) {
            m_dialogFault = "the dialog \"" + dialog->windowTitle().toStdString() + "\" has no field \"" + label + "\"";
        }
    }
    // A field left as the dialog proposed it, when the script asked for another value, cancels
    // the dialog: neither its buttons nor its OK may work with a value nobody chose (the
    // command went on with the prompt's own value, and wrote its files).
    if (!m_dialogFault.empty()) {
        dialog->reject();
        return;
    }
    // Buttons that work while the dialog stays open, pressed in the order given; the
    // message boxes their work shows are taken as the script's messages and closed.
    QTimer clickWatch;
    clickWatch.setInterval(20);
    bool nesting = false;
    connect(&clickWatch, &QTimer::timeout, this, [this, dialog, &queue, &next, &nesting] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            KeepScriptMessage(*box);
            box->done(QMessageBox::Ok);
            return;
        }
        // A dialog the button opens (a file picker) takes the next answer of the script; one
        // that no answer is left for is cancelled and fails the step (it waited for ever).
        auto* inner = qobject_cast<QDialog*>(modal);
        if (nesting || !inner || inner == dialog || !inner->isVisible()) return;
        if (*next >= queue->size()) {
            if (m_dialogFault.empty())
                m_dialogFault = "the dialog \"" + dialog->windowTitle().toStdString() + "\" opened the dialog \"" +
                                inner->windowTitle().toStdString() +
                                "\", which no \"dialog\" step answers; it was cancelled";
            inner->reject();
            return;
        }
        nesting = true;
        const DialogAnswer& nested = (*queue)[*next];
        ++*next;
        ++m_dialogsAnswered;
        AnswerDialog(inner, nested, queue, next);
        nesting = false;
    });
    if (!answer.clicks.empty()) clickWatch.start();
    for (const std::string& text : answer.clicks) {
        // A button after one that could not be pressed (or whose dialog could not be
        // answered) would work from a state the script did not mean.
        if (!m_dialogFault.empty()) break;
        QAbstractButton* button = nullptr;
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->text().toStdString() == text && b->isVisible()) button = b;
        // A greyed button does nothing when clicked: the step fails rather than go on as if it had.
        if (button && !button->isEnabled()) {
            if (m_dialogFault.empty())
                m_dialogFault = "the button \"" + text + "\" of the dialog \"" + dialog->windowTitle().toStdString() + "\" is greyed";
        } else if (button) {
            button->click();
        } else if (m_dialogFault.empty()) {
            m_dialogFault = "the dialog \"" + dialog->windowTitle().toStdString() + "\" has no button \"" + text + "\"";
        }
    }
    clickWatch.stop();
    if (!answer.picture.empty() && m_dialogFault.empty()) {
        dialog->adjustSize();
        if (!dialog->grab().save(QString::fromStdString(answer.picture)))
            m_dialogFault = "the picture " + answer.picture + " could not be written";
    }
    if (!m_dialogFault.empty()) {
        // What the script asked of the dialog was not all done: it is cancelled, not confirmed.
        dialog->reject();
    } else if (answer.answer == 1 || answer.answer == 3) {
        // A form that refuses its values says why in a message box: the script takes the
        // text and closes the box, then cancels the form and fails with the text.
        std::string said, saidTitle;
        bool saidError = false;
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [this, &said, &saidTitle, &saidError] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // A question of the dialog itself (a file picker's "replace it?") takes
                // the script's "answer yes" or "answer no".
                if (ClickScriptAnswer(*box)) return;
                said = box->text().toStdString();
                saidTitle = box->windowTitle().toStdString();
                saidError = box->icon() == QMessageBox::Critical;
                box->done(QMessageBox::Ok);
            }
        });
        watch.start();
        dialog->accept();
        watch.stop();
        // A dialog that does its work on OK and closes may say something on the way (a
        // generator that could not make the tissue): that is a message like any other.
        if (!dialog->isVisible() && !said.empty()) KeepScriptMessage(said, saidTitle, saidError);
        if (dialog->isVisible()) {
            if (answer.answer == 3) {
                // A form that says why only in its own line (a number prompt).
                if (said.empty() && form) said = form->Complaint().toStdString();
                if (auto* number = qobject_cast<DoublePromptForm*>(dialog); said.empty() && number)
                    said = number->Complaint().toStdString();
                if (auto* id = qobject_cast<IDPromptForm*>(dialog); said.empty() && id)
                    said = id->Complaint().toStdString();
                if (auto* features = qobject_cast<FeatureSettingsForm*>(dialog); said.empty() && features)
                    said = features->Complaint().toStdString();
                std::printf("refused: %s: %s\n", dialog->windowTitle().toStdString().c_str(), said.c_str());
                std::fflush(stdout);
            } else if (m_dialogFault.empty()) {
                m_dialogFault = "the dialog \"" + dialog->windowTitle().toStdString() + "\" refused its values" +
                                (said.empty() ? std::string() : ": " + said);
            }
            dialog->reject();
        }
    } else {
        dialog->reject();
    }
}
