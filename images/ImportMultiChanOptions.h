#pragma once

#include <string>

#include "images/CMultiChanImporter.h"

namespace korvo {
class Profile;
class Prompts;
}

// The choices of the "Import Multi Channel Image Sequence" dialog: a flat folder of images
// named like NamePart_t001_z001_c001.tif, to be organised into time folders with names like
// NamePart_Z001_C1.000000.tif. Kept in the profile section [ImportMultiChannel].
struct ImportMultiChanOptions {
    std::string m_folder;     // the source folder
    int m_nSlices = 0;        // Z slices per time point (the form starts at 0: the user must set it)
    int m_timeSpacing = 1;    // step between the numbers of consecutive frame folders
    int m_nChannels = 0;      // channels per slice

    static constexpr const char* kSection = "ImportMultiChannel";
    // Texts of the form.
    static constexpr const char* kCaption = "Import Multi Channel Image Sequence";
    static constexpr const char* kFolderLabel = "Select Folder Containing Image Sequence";
    static constexpr const char* kSourceExample = "Images with Names Such As:  NamePart_t001_z001_c001.tif";
    static constexpr const char* kTargetExample =
        "Will be organized into time folders with Names:  NamePart_Z001_C1.000000.tif";
    static constexpr const char* kBrowseTitle = "Select Image Sequence Directory";
    static constexpr const char* kSlicesLabel = "Number of Z slices";
    static constexpr const char* kTimeSpacingLabel = "Time Spacing";
    static constexpr const char* kChannelsLabel = "Number of Channels";
    // The main button, which runs the import, and the folder picker's.
    static constexpr const char* kImportButton = "Import";
    static constexpr const char* kBrowseButton = "Browse";

    // "" when the import can run, else the message to show.
    std::string Validate() const;
    void Load(const korvo::Profile& profile);
    void Save(korvo::Profile& profile) const;

    // Asks for the source folder, starting at the current one; true (and m_folder set) when
    // the user chose one.
    bool Browse(korvo::Prompts& prompts);

    // The folder the layout is written under: the source folder's parent.
    std::string ParentFolder() const;
    // Validates, then imports the source folder under its parent. A refused import reports the
    // validation message in m_error and creates nothing.
    MultiChanImportReport Import(CMultiChanImporter& importer) const;
};
