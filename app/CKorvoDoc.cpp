/*
 * Ties a document to the application and keeps its images, layer maps and listeners. Construction
 * borrows the application's profile and triplet settings by address, so the application must
 * outlive the document. Entries, layer maps and active layer ids share one index, which removal
 * keeps in step. Title changes and updates go out to the registered listeners.
 */
#include "app/CKorvoDoc.h"

#include <algorithm>

#include "app/CKorvoApp.h"
#include "engine/model/CMekonData.h"
#include "platform/Prompts.h"

CKorvoDoc::CKorvoDoc(CKorvoApp& app)
    : m_settings(app.Profile()), m_fileSetGrid(6, 6), m_app(app) {
    m_modelOptions.LoadFromProfile(app.Profile());
    m_overlayOptions.SetOverlayDefaults();
    m_tripletServices.profile = &app.Profile();
    m_tripletServices.directionSet = &app.m_GlobalSettings.m_nTripletDirectionSet;
    m_tripletServices.sendToTable = [&app](const ZTri& triplet) { return app.AddTripletToTable(triplet); };
    m_app.RegisterDocument(this);
}

CKorvoDoc::~CKorvoDoc() {
    // The application hears of the closing while entries and layer maps still exist; the document
    // leaves its list only after they are gone.
    m_app.DocumentClosing(this);
    m_entries.clear();
    m_layerMaps.clear();
    m_navigator.reset();
    m_app.UnregisterDocument(this);
}

korvo::Prompts& CKorvoDoc::Prompts() const { return m_app.Prompts(); }

bool CKorvoDoc::HasCurrentIndex() const {
    return m_currentIndex >= 0 && m_currentIndex < GetEntryCount();
}

CImageEntry* CKorvoDoc::GetEntry(int index) const {
    if (index < 0 || index >= GetEntryCount()) return nullptr;
    return m_entries[static_cast<std::size_t>(index)].get();
}

CImageEntry* CKorvoDoc::GetCurrentEntry() const { return GetEntry(m_currentIndex); }

void CKorvoDoc::RemoveEntry(int index) {
    if (index < 0 || index >= GetEntryCount()) return;
    m_entries.erase(m_entries.begin() + index);
    // The side lists may be shorter than the entries: with three entries and one layer map,
    // removing index 2 leaves the maps alone.
    if (index < static_cast<int>(m_layerMaps.size())) m_layerMaps.erase(m_layerMaps.begin() + index);
    if (index < static_cast<int>(m_activeLayerIds.size()))
        m_activeLayerIds.erase(m_activeLayerIds.begin() + index);
}

void CKorvoDoc::SetTitle(const std::string& title) {
    if (title == m_title) return;
    m_title = title;
    // Loops over a copy, so a listener may add or remove listeners during the call.
    for (CKorvoDocListener* listener : std::vector<CKorvoDocListener*>(m_listeners)) listener->OnTitleChanged(*this);
}

void CKorvoDoc::AddListener(CKorvoDocListener* listener) {
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CKorvoDoc::RemoveListener(CKorvoDocListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void CKorvoDoc::UpdateAllViews() {
    for (CKorvoDocListener* listener : std::vector<CKorvoDocListener*>(m_listeners))
        listener->OnDocumentUpdated(*this);
}

CKorvoDoc* CKorvoDoc::FindOtherDocument(std::string& path, std::string& objectDataPath) {
    const std::vector<CKorvoDoc*>& docs = m_app.Documents();
    // With documents A, B, C, A gets B while B and C get A; a lone document gets itself. Without a
    // current entry the result is null and both strings stay unchanged.
    CKorvoDoc* other = this;
    if (!docs.empty() && docs.front() != this) other = docs.front();
    else if (docs.size() > 1) other = docs[1];
    const CImageEntry* entry = other->GetCurrentEntry();
    if (!entry) return nullptr;
    path = entry->m_strPath;
    objectDataPath = entry->m_strObjectDataPath;
    return other;
}
