#pragma once

#include <string>

#include "digitizing/GlobalSettings.h"

class CKorvoApp;

// "Image Processing Settings": edits the 28 image pre-processing values. It starts from the
// values in use (the application's GlobalSettings); "OK" puts them back in use without
// writing the profile; "Set As Default" writes them to the profile section "ImageSettings"
// without putting them in use; "Cancel" changes nothing.
class CImageProcSettingsDlg {
public:
    explicit CImageProcSettingsDlg(CKorvoApp& app);

    ImageProcSettings m_settings;

    // "" when the values can be used, else the message to show (the dialog stays open).
    std::string Validate() const;
    // "Set As Default": "" after writing the profile, else the message (nothing written).
    std::string SetAsDefault();
    // "Get Selection Rect": the selected rectangle of the first open document becomes the
    // region; false, with the region as it was, when no document is open.
    bool GetSelectionRect();
    // "OK": "" after the values went into use, else the message (nothing changed).
    std::string Ok();

private:
    CKorvoApp& m_app;
};
