#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FGridButton;
struct FGridLine;
struct GlobalSettings;
struct Settings;

namespace korvo {
class Profile;
}

// "Display Settings" of a document's digitised mesh.
struct CDisplaySettingsDlg {
    unsigned m_nodeTextPointSize = 7, m_polygonTextPointSize = 7, m_lineWidth = 1, m_vertexRadius = 3;
    unsigned m_imageWarmth = 0;
    std::uint32_t m_lineColor = 0, m_vertexColor = 0, m_homeNodeColor = 0, m_nodeTextColor = 0, m_polygonTextColor = 0;
    int m_showPolygonArea = 0, m_showPolygonAreaRatio = 0;
    double m_vector1Scale = 1.0, m_vector2Scale = 1.0;
    int m_miscType = 3;   // index into MiscTypes()

    CDisplaySettingsDlg() = default;
    CDisplaySettingsDlg(const Settings& settings, const GlobalSettings& global);
    static const std::vector<std::string>& MiscTypes();
    // The ranges of the form; "" when every value lies in its range.
    std::string Validate() const;
    // OK: the values back into the document's settings and the warmth into the application's;
    // the ten "DisplaySettings" keys to the profile (home-view colour, misc type, scales and
    // warmth last only as long as the document). False when the profile could not be saved.
    bool Apply(Settings& settings, GlobalSettings& global, korvo::Profile& profile) const;
};

// "FeatureGrid Settings": names, colours and sizes of the feature lines ("Spine") and button
// sets. Stores go straight into the grid's lists, so a colour chosen before Cancel stays.
struct FeatureSettingsDlg {
    enum Editing { kLine = 0, kButtonSet = 1, kNothing = 2 };

    std::vector<FGridLine>* m_lines;
    std::vector<FGridButton>* m_buttons;
    std::string m_name;
    float m_width = 0, m_height = 0;
    int m_numPoints = 0;
    int m_selectedLine = -1, m_selectedButton = -1;
    int m_editing = kNothing;
    std::uint32_t m_colour = 0x0000FF;   // red
    bool m_heightEnabled = true;

    FeatureSettingsDlg(std::vector<FGridLine>& lines, std::vector<FGridButton>& buttons)
        : m_lines(&lines), m_buttons(&buttons) {}
    // "Spine0", "Spine1", ... and "Buttons0", ...
    std::vector<std::string> SpineNames() const;
    std::vector<std::string> ButtonSetNames() const;
    // Choosing an entry of either list (-1 clears): its values come into the form.
    void SelectLine(int index);
    void SelectButtonSet(int index);
    // The form's values into what is being edited, when its index names one.
    void Store();
    // "Color": the colour becomes current and is stored at once.
    void SetColour(std::uint32_t colour);
    // "" when the name can be stored: one word that the file reads back (no blanks, not
    // empty, not beginning with "##"), or nothing is being edited.
    std::string Validate() const;
};

// "Create ObjectData Grid": the region and the bay counts of a structured grid of points.
struct CGridCreateDlg {
    static constexpr unsigned long long kMaxGridPoints = 4000000;
    unsigned m_bottom = 0, m_left = 0, m_right = 0, m_top = 0, m_xBays = 0, m_yBays = 0;
    // Both bay counts at least 1, at most kMaxGridPoints points in all and bounds that are
    // positions (at most the largest int); "" when fine.
    std::string Validate() const;
};

// "Object Data Settings": where digitisation files live and whether they load with the images.
struct ObjectDataSettingsDlg {
    int m_autoLoad = 1;
    int m_useImagePath = 1;
    std::string m_directory;
    std::string m_shortName = "ObjectData";
    int m_setAsDefault = 0;

    ObjectDataSettingsDlg() = default;
    explicit ObjectDataSettingsDlg(const GlobalSettings& settings);
    std::string Validate() const { return {}; }
    // Everything but "Set As Default", which the application applies.
    void Apply(GlobalSettings& settings) const;
};
