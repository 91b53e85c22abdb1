/*
 * Edits its own copy of the pre-processing values, taken from the global settings at construction,
 * so a dialog dropped without Ok or SetAsDefault leaves no trace. Both of these stop at the
 * message of a failed Validate before anything is stored.
 */
#include "app/CImageProcSettingsDlg.h"

#include <algorithm>

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/ImagePreProcessing.h"

CImageProcSettingsDlg::CImageProcSettingsDlg(CKorvoApp& app)
    : m_settings(app.m_GlobalSettings.m_imageProc), m_app(app) {}

std::string CImageProcSettingsDlg::Validate() const { return ValidateImageProcSettings(m_settings); }

std::string CImageProcSettingsDlg::SetAsDefault() {
    if (std::string message = Validate(); !message.empty()) return message;
    if (!m_settings.Save(m_app.Profile())) return "The image settings could not be written to the profile.";
    return {};
}

bool CImageProcSettingsDlg::GetSelectionRect() {
    if (m_app.Documents().empty()) return false;
    const DocRect& rect = m_app.Documents().front()->m_selectRect;
    // The selection may have been dragged from right to left, or past the top-left corner.
    m_settings.RegionLeft = static_cast<unsigned>(std::max(std::min(rect.left, rect.right), 0));
    // A drag from y = 30 up to y = -5 gives top 0 and bottom 30. The clamp has to come before the
    // cast, since -5 cast to unsigned would wrap to a huge value.
    m_settings.RegionTop = static_cast<unsigned>(std::max(std::min(rect.top, rect.bottom), 0));
    m_settings.RegionRight = static_cast<unsigned>(std::max(std::max(rect.left, rect.right), 0));
    m_settings.RegionBottom = static_cast<unsigned>(std::max(std::max(rect.top, rect.bottom), 0));
    return true;
}

std::string CImageProcSettingsDlg::Ok() {
    if (std::string message = Validate(); !message.empty()) return message;
    m_app.m_GlobalSettings.m_imageProc = m_settings;
    return {};
}
