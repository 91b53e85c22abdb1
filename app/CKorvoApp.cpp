/*
 * Keeps the registry of open documents and carries out the commands that open, close and step
 * them. New documents are made in OpenDocumentFile, which lets the document load its file before
 * it takes ownership and runs the opened hook; the open commands above it first look for a window
 * that already shows the file. m_documents borrows every registered document, while
 * m_ownedDocuments holds those destroyed here. Destroying a document calls back into this class,
 * so lists are changed and hooks dropped in a fixed order.
 */
#include "app/CKorvoApp.h"
#include "platform/ChildProcess.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

#include "app/CKorvoDoc.h"
#include "digitizing/CImageEntry.h"
#include "engine/model/CMekonData.h"
#include "batch/PeltraJobs.h"
#include "foundation/DirUtil.h"
#include "platform/KeptInput.h"
#include "platform/PathUtil.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

namespace {
constexpr const char* kSettings = "Settings";
}

CKorvoApp::CKorvoApp(korvo::Profile& profile, korvo::Prompts* prompts) : m_profile(profile), m_prompts(prompts) {
    // No write of the window through another name (a digitisation name that is a link to the
    // image) replaces a file a document shows.
    korvo::SetOpenFilesQuery(this, [this] { return OpenFiles(); });
}

// Walks all entries of all registered documents, not just the current images, and lists up to
// three files for each: its own path, a model kept under another name, and the overlay model.
// Duplicates are not removed, so two documents on one file give two pairs.
std::vector<std::pair<std::string, std::string>> CKorvoApp::OpenFiles() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (const CKorvoDoc* doc : m_documents) {
        for (int k = 0; k < doc->GetEntryCount(); ++k) {
            const CImageEntry* entry = doc->m_entries[static_cast<std::size_t>(k)].get();
            if (!entry) continue;
            // True when the entry's path is itself the model file. The name is then labelled as a
            // model, and the later test on the model does not list it a second time.
            const bool model = entry->m_pModel && !entry->m_strPath.empty() &&
                               korvo::ToForwardSlashes(entry->m_pModel->m_FileName) == korvo::ToForwardSlashes(entry->m_strPath);
            if (!entry->m_strPath.empty())
                files.emplace_back(korvo::ToForwardSlashes(entry->m_strPath),
                                   model ? "the model file of an open document" : "the image of an open document");
            if (entry->m_pModel && !model && !entry->m_pModel->m_FileName.empty())
                files.emplace_back(korvo::ToForwardSlashes(entry->m_pModel->m_FileName),
                                   "the model file of an open document");
            if (entry->m_pOverlayModel && !entry->m_pOverlayModel->m_FileName.empty())
                files.emplace_back(korvo::ToForwardSlashes(entry->m_pOverlayModel->m_FileName),
                                   "the overlay model of an open document");
        }
    }
    return files;
}

CKorvoApp::~CKorvoApp() {
    // The query calls OpenFiles on this object, so it is withdrawn before any document goes.
    korvo::ClearOpenFilesQuery(this);
    // The windows that set the hooks may be gone by now: closing documents tells no one.
    m_onDocumentOpened = nullptr;
    m_onBringForward = nullptr;
    m_onDocumentClosing = nullptr;
    m_notifyChannelControl = nullptr;
    // Documents owned here go first, while the settings they read still exist.
    while (!m_ownedDocuments.empty()) {
        // The newest document goes first. Its destruction can still reach DocumentClosing and
        // UnregisterDocument, as both the object and its registry are alive here.
        m_ownedDocuments.pop_back();
    }
}

korvo::Prompts& CKorvoApp::Prompts() const { return m_prompts ? *m_prompts : korvo::AppPrompts(); }

void CKorvoApp::LoadStartupSettings() {
    const std::string objectDir = GetObjectDir();
    // Without a stored folder the short name already in the settings stays.
    if (!objectDir.empty()) m_GlobalSettings.m_strObjectDataShortName = objectDir;
    m_GlobalSettings.LoadImageSettings(m_profile);
}

// The HasKey test matters for an empty folder: an absent key reads as "" and would compare equal,
// so the key would not be written. The error code keeps a folder that cannot be entered from
// throwing.
void CKorvoApp::SetCurrentDir(const std::string& folder) {
    // Every step through a set loads from the same folder: the profile is written only when
    // the folder changes.
    if (m_profile.GetString(kSettings, "CurrentDir", "") != folder || !m_profile.HasKey(kSettings, "CurrentDir"))
        m_profile.WriteString(kSettings, "CurrentDir", folder);
    std::error_code ec;
    std::filesystem::current_path(korvo::ToForwardSlashes(folder), ec);
}

std::string CKorvoApp::GetCurrentDir() const { return m_profile.GetString(kSettings, "CurrentDir", ""); }

// This moves the process's current folder too, so relative names resolve against the new folder
// afterwards.
void CKorvoApp::SetObjectDir(const std::string& folder) {
    m_profile.WriteString(kSettings, "ObjectDir", folder);
    std::error_code ec;
    std::filesystem::current_path(korvo::ToForwardSlashes(folder), ec);
}

std::string CKorvoApp::GetObjectDir() const { return m_profile.GetString(kSettings, "ObjectDir", ""); }

void CKorvoApp::RegisterDocument(CKorvoDoc* doc) {
    // Null and repeated registrations are ignored; linked stepping walks this list, and a document
    // listed twice would step twice.
    if (doc && std::find(m_documents.begin(), m_documents.end(), doc) == m_documents.end())
        m_documents.push_back(doc);
}

void CKorvoApp::DocumentClosing(CKorvoDoc* doc) {
    if (doc && m_onDocumentClosing) m_onDocumentClosing(*doc);
}

void CKorvoApp::UnregisterDocument(CKorvoDoc* doc) {
    // The remaining documents keep their order, which callers that take the first open document
    // depend on.
    m_documents.erase(std::remove(m_documents.begin(), m_documents.end(), doc), m_documents.end());
}

CKorvoDoc* CKorvoApp::OpenDocumentFile(const std::string& given) {
    const std::string path = korvo::AbsolutePath(given);
    auto doc = std::make_unique<CKorvoDoc>(*this);
    // No memory for a file of the document (a damaged file beside an image, a model too large
    // for the machine) fails this open only: the window and the other documents' work stay.
    try {
        if (!doc->OnOpenDocument(path)) return nullptr;
    } catch (const std::bad_alloc&) {
        // The half-opened document is destroyed before the message, so its memory is given back
        // while the prompt is up.
        doc.reset();
        Prompts().Message(path + " could not be opened: there is not enough memory to read its files",
                          korvo::PromptButtons::Ok, korvo::PromptIcon::Error, "Korvo");
        return nullptr;
    }
    CKorvoDoc* result = doc.get();
    m_ownedDocuments.push_back(std::move(doc));
    // Runs after ownership is settled, so CloseDocument can already find the document from within
    // the hook.
    if (m_onDocumentOpened) m_onDocumentOpened(*result);
    return result;
}

// Only the current entry of each document is compared. With several matches the document
// registered first is returned.
CKorvoDoc* CKorvoApp::DocumentShowing(const std::string& path) const {
    if (path.empty()) return nullptr;
    for (CKorvoDoc* doc : m_documents) {
        const CImageEntry* entry = doc ? doc->GetCurrentEntry() : nullptr;
        if (entry && !entry->m_strPath.empty() && korvo::SameFile(entry->m_strPath, path)) return doc;
    }
    return nullptr;
}

CKorvoDoc* CKorvoApp::OpenFileWithNavigation(const std::string& given, bool bringForwardOpen) {
    // The open makes the file's folder current: the navigator must get the absolute name.
    const std::string path = korvo::AbsolutePath(given);
    // An open document is returned before the navigator is touched, so it keeps its place and its
    // navigation state.
    if (bringForwardOpen) {
        if (CKorvoDoc* open = DocumentShowing(path)) {
            if (m_onBringForward) m_onBringForward(*open);
            return open;
        }
    }
    CKorvoDoc* doc = OpenDocumentFile(path);
    if (!doc) return nullptr;
    // The open itself starts the navigator; a started navigator ignores a second start.
    if (doc->m_navigator) doc->m_navigator->InitFromFile(korvo::ToForwardSlashes(path));
    doc->m_navigationOn = true;
    return doc;
}

bool CKorvoApp::CloseDocument(CKorvoDoc* doc) {
    const auto it = std::find_if(m_ownedDocuments.begin(), m_ownedDocuments.end(),
                                 [doc](const std::unique_ptr<CKorvoDoc>& owned) { return owned.get() == doc; });
    if (it == m_ownedDocuments.end()) return false;
    // The owner leaves the list first and the document is destroyed at the return. If the closing
    // hook asks to close the same document again, the search finds nothing and returns false
    // instead of destroying it twice.
    std::unique_ptr<CKorvoDoc> closing = std::move(*it);
    m_ownedDocuments.erase(it);
    return true;
}

void CKorvoApp::UpdateAllDocuments() {
    // Loops over a copy, since a document registering during a redraw could reallocate the list
    // under the iteration.
    for (CKorvoDoc* doc : std::vector<CKorvoDoc*>(m_documents)) doc->UpdateAllViews();
}

const char* CKorvoApp::OpenFilter() {
    return "All Korvo Files (*.txt *.tif *.jpg);;Image Files (*.tif *.jpg);;TIFF Files (*.F *.tif);;"
           "JPEG Files (*.jpg);;Mekon Files (*.txt)";
}

int CKorvoApp::OpenNewFiles() {
    const std::vector<std::filesystem::path> paths = Prompts().OpenFiles("Open New Files", GetCurrentDir(), OpenFilter());
    int opened = 0;
    for (const std::filesystem::path& path : paths)
        if (OpenFileWithNavigation(path.string())) ++opened;
    return opened;
}

CKorvoDoc* CKorvoApp::OpenMultiChannelFiles() {
    const auto path = Prompts().OpenFile("Open Multi Channel Files", GetCurrentDir(), OpenFilter());
    if (!path) return nullptr;
    // Set before the open, so the mode is already on while the document loads. A cancelled pick
    // has returned by now and leaves it alone.
    m_GlobalSettings.m_bMultiChannel = true;
    return OpenFileWithNavigation(path->string());
}

CKorvoDoc* CKorvoApp::OpenAllRecursive() {
    const auto root = Prompts().ChooseFolder("Select Root Directory", GetCurrentDir());
    if (!root || root->empty()) return nullptr;
    const std::string folder = korvo::AbsolutePath(root->string());
    const std::string& extension = m_GlobalSettings.m_strDefaultExtension;
    std::vector<std::string> found;
    DirUtil().FindFilesByExtension(found, folder, extension, true);
    std::string first;
    for (const std::string& path : found) {
        std::error_code ec;
        // Passes over a folder whose name carries the extension; an entry that cannot be examined
        // gives false here rather than an exception.
        if (std::filesystem::is_regular_file(path, ec)) {
            first = path;
            break;
        }
    }
    if (first.empty()) return nullptr;
    // The first file shown in a window already: that window comes forward, as for a single
    // file opened, rather than a second document of it.
    if (CKorvoDoc* open = DocumentShowing(first)) {
        WriteOutput("Open All Recursive: " + first + " is open in a window already; that window is brought forward\n");
        if (m_onBringForward) m_onBringForward(*open);
        return open;
    }
    CKorvoDoc* doc = OpenDocumentFile(first);
    if (!doc) return nullptr;
    doc->m_navigator->InitFromFolder(folder, extension);
    doc->m_navigationOn = true;
    return doc;
}

void CKorvoApp::NavigateDocument(int kind, CKorvoDoc* doc) {
    if (doc) doc->Step(kind);
    // The hook is told even when there is no document to step.
    if (m_notifyChannelControl) m_notifyChannelControl(kind);
}

int CKorvoApp::RelativeIndex(int sourceIndex, int sourceCount, int count) {
    // A document with fewer than two images has nowhere to move, and a negative source index means
    // there is no position to follow.
    if (sourceCount <= 0 || count < 2 || sourceIndex < 0) return -1;
    // In whole numbers: the fraction in floating point rounds (15 / 22) * 22 down to
    // 14.999..., which sent a document of as many images as this one to the image before.
    // A negative result (between -1 and 0) truncates to 0.
    const long long scaled = static_cast<long long>(sourceIndex + 1) * count;
    // Index 4 of 10 images, for a document of 5, gives 5 * 5 = 25 and 25 / 10 - 1 = 1. Index 9
    // gives 50 / 10 - 1 = 4, the last image. Index 0 gives 5, less than 10, hence 0; the division
    // would yield -1, which callers read as nothing to move.
    return scaled < sourceCount ? 0 : static_cast<int>(scaled / sourceCount - 1);
}

void CKorvoApp::StepLinkedViews(int kind, CKorvoDoc* doc) {
    if (!doc) return;
    if (!m_bViewsLinked) {
        if (doc) doc->Step(kind);
        doc->UpdateAllViews();
    } else if (m_bLinkByRelativePosition) {
        doc->Step(kind);
        doc->UpdateAllViews();
        // Read after the step, so the other documents follow the place just reached and not the
        // one left.
        const int position = doc->GetImagePosition();
        const int count = doc->GetImageCount();
        for (CKorvoDoc* other : std::vector<CKorvoDoc*>(m_documents)) {
            if (other == doc) continue;
            const int index = RelativeIndex(position, count, other->GetImageCount());
            if (index >= 0) other->MoveToImage(index);
            other->UpdateAllViews();
        }
    } else {
        // The given document gets its step in this loop with the others, each from its own
        // position.
        for (CKorvoDoc* each : std::vector<CKorvoDoc*>(m_documents)) {
            each->Step(kind);
            each->UpdateAllViews();
        }
    }
    // Told once per step, however many documents moved.
    if (m_notifyChannelControl) m_notifyChannelControl(kind);
}


bool CKorvoApp::GetExecutableDir(std::string& folder) { return korvo::ExecutableFolder(folder); }

// For the image /a/img.tif the relative folder "scans" gives the folder scans inside /a, whatever
// the current folder is. An absolute folder is returned as given, without the slash conversion
// used to test it.
std::string ImageDataFolder(const std::string& imagePath, bool useImagePath, const std::string& shortName,
                            const std::string& folder) {
    if (useImagePath) return korvo::JoinPath(korvo::PathFolder(imagePath), shortName);
    const std::string named = korvo::ToForwardSlashes(folder);
    if (!named.empty() && std::filesystem::path(named).is_absolute()) return folder;
    return korvo::AbsolutePath(korvo::JoinPath(korvo::PathFolder(korvo::AbsolutePath(imagePath)), named));
}
