/*
 * Keeps the choices for a multi-channel import, moves them to and from the profile and starts the
 * import with them. Load or Browse fills the fields, and Import runs Validate before it hands the
 * importer the source folder, the folder above it and the counts. Load does not validate, so
 * unusable stored values surface as a message at Import.
 */
#include "images/ImportMultiChanOptions.h"

#include <filesystem>
#include <optional>

#include "platform/PathUtil.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

std::string ImportMultiChanOptions::Validate() const {
    if (m_folder.empty()) return "Select the folder containing the image sequence.";
    if (m_nSlices < 1) return "The number of Z slices must be at least 1.";
    if (m_nChannels < 1) return "The number of channels must be at least 1.";
    if (m_timeSpacing < 1) return "The time spacing must be at least 1.";
    return {};
}

void ImportMultiChanOptions::Load(const korvo::Profile& profile) {
    // A fresh object supplies the fallback for each key, so the defaults stay defined in one
    // place, the member initialisers.
    const ImportMultiChanOptions defaults;
    m_folder = profile.GetString(kSection, "Folder", defaults.m_folder);
    m_nSlices = profile.GetInt(kSection, "Slices", defaults.m_nSlices);
    m_timeSpacing = profile.GetInt(kSection, "TimeSpacing", defaults.m_timeSpacing);
    m_nChannels = profile.GetInt(kSection, "Channels", defaults.m_nChannels);
}

void ImportMultiChanOptions::Save(korvo::Profile& profile) const {
    profile.WriteString(kSection, "Folder", m_folder);
    profile.WriteInt(kSection, "Slices", m_nSlices);
    profile.WriteInt(kSection, "TimeSpacing", m_timeSpacing);
    profile.WriteInt(kSection, "Channels", m_nChannels);
}

bool ImportMultiChanOptions::Browse(korvo::Prompts& prompts) {
    const std::optional<std::filesystem::path> chosen = prompts.ChooseFolder(kBrowseTitle, m_folder);
    if (!chosen) return false;
    m_folder = chosen->generic_string();
    return true;
}

std::string ImportMultiChanOptions::ParentFolder() const {
    // Works on a copy with forward slashes, so the loop has only '/' to look for. It stops at one
    // character, which keeps the root "/" from becoming empty.
    std::string folder = korvo::ToForwardSlashes(m_folder);
    // "/data/seq/" names the same folder as "/data/seq".
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return korvo::PathFolder(folder);
}

MultiChanImportReport ImportMultiChanOptions::Import(CMultiChanImporter& importer) const {
    if (std::string message = Validate(); !message.empty()) {
        MultiChanImportReport refused;
        refused.m_error = std::move(message);
        return refused;
    }
    return importer.ImportFiles(m_folder, ParentFolder(), m_nSlices, m_timeSpacing, m_nChannels);
}
