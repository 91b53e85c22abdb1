/*
 * Holds the values behind several settings dialogs, apart from any window code. A dialog copies
 * the settings or the selected item into its own fields, Validate checks those fields and returns
 * a message or an empty string, and Apply or Store writes them back. Neither of the writing calls
 * validates, so the caller must do it first. The feature dialog differs from the others in editing
 * lists it reaches through pointers, one selected line or button set at a time.
 */
#include "digitizing/DigitizingSettingsDialogs.h"

#include <limits>

#include "digitizing/GlobalSettings.h"
#include "digitizing/Settings.h"
#include "digitizing/FGrid.h"
#include "platform/Format.h"
#include "platform/Profile.h"

// Edits work on copies, so dropping the dialog leaves both settings objects as they were. A
// negative number turns into a huge unsigned one here, which the upper limits in Validate then
// reject: -1 as a line width is far above 20.
CDisplaySettingsDlg::CDisplaySettingsDlg(const Settings& s, const GlobalSettings& g)
    : m_nodeTextPointSize(static_cast<unsigned>(s.m_nNodeTextPointSize)),
      m_polygonTextPointSize(static_cast<unsigned>(s.m_nPolygonTextPointSize)),
      m_lineWidth(static_cast<unsigned>(s.m_nLineWidth)), m_vertexRadius(static_cast<unsigned>(s.m_nVertexRadius)),
      m_imageWarmth(static_cast<unsigned>(g.m_nImageWarmth)), m_lineColor(s.m_crLineColor),
      m_vertexColor(s.m_crVertexColor), m_homeNodeColor(s.m_crHomeNodeColor), m_nodeTextColor(s.m_crNodeTextColor),
      m_polygonTextColor(s.m_crPolygonTextColor), m_showPolygonArea(s.m_bShowPolygonArea ? 1 : 0),
      m_showPolygonAreaRatio(s.m_bShowPolygonAreaRatio ? 1 : 0), m_vector1Scale(s.m_dVector1Scale),
      m_vector2Scale(s.m_dVector2Scale), m_miscType(s.m_nMiscType) {}

// The place in this list is the number kept in m_nMiscType, so reordering the entries would change
// the meaning of stored settings.
const std::vector<std::string>& CDisplaySettingsDlg::MiscTypes() {
    static const std::vector<std::string> types = {"Template", "StrainRate", "StrainTensor", "Vectors", "Arrow"};
    return types;
}

// Reports the first field out of range, in the order listed, and returns an empty string when all
// pass. Both limits are themselves allowed.
std::string CDisplaySettingsDlg::Validate() const {
    struct Range {
        const char* label;
        unsigned value, low, high;
    };
    for (const Range& r : {Range{"Line Width", m_lineWidth, 0, 20}, Range{"Node Radius", m_vertexRadius, 0, 20},
                           Range{"Node Text Pt Size", m_nodeTextPointSize, 1, 60},
                           Range{"Polygon Text Pt Size", m_polygonTextPointSize, 1, 60},
                           Range{"Image Warmth Factor", m_imageWarmth, 0, 255}})
        if (r.value < r.low || r.value > r.high)
            return korvo::Format("%s: please enter an integer between %u and %u.", r.label, r.low, r.high);
    if (m_miscType < 0 || m_miscType >= static_cast<int>(MiscTypes().size())) return "Misc Type: please choose an entry.";
    return {};
}

// The casts back to int rely on the ranges checked by Validate. The result is that of saving s; g
// is changed in memory but not saved by this call.
bool CDisplaySettingsDlg::Apply(Settings& s, GlobalSettings& g, korvo::Profile& profile) const {
    s.m_nNodeTextPointSize = static_cast<int>(m_nodeTextPointSize);
    s.m_nPolygonTextPointSize = static_cast<int>(m_polygonTextPointSize);
    s.m_nLineWidth = static_cast<int>(m_lineWidth);
    s.m_nVertexRadius = static_cast<int>(m_vertexRadius);
    s.m_crLineColor = m_lineColor;
    s.m_crVertexColor = m_vertexColor;
    s.m_crHomeNodeColor = m_homeNodeColor;
    s.m_crNodeTextColor = m_nodeTextColor;
    s.m_crPolygonTextColor = m_polygonTextColor;
    s.m_bShowPolygonArea = m_showPolygonArea != 0;
    s.m_bShowPolygonAreaRatio = m_showPolygonAreaRatio != 0;
    s.m_dVector1Scale = m_vector1Scale;
    s.m_dVector2Scale = m_vector2Scale;
    s.m_nMiscType = m_miscType;
    g.m_nImageWarmth = static_cast<int>(m_imageWarmth);
    return s.Save(profile);
}

// The names are built from the place in the list, not from the stored names, so entry i belongs to
// index i for SelectLine even when stored names repeat.
std::vector<std::string> FeatureSettingsDlg::SpineNames() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < m_lines->size(); ++i) names.push_back(korvo::Format("Spine%zu", i));
    return names;
}

std::vector<std::string> FeatureSettingsDlg::ButtonSetNames() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < m_buttons->size(); ++i) names.push_back(korvo::Format("Buttons%zu", i));
    return names;
}

namespace {
// Packs red into the lowest byte, then green, then blue: (255, 128, 0) gives 255 + 128 * 256 =
// 33023. Each part is cut to its low 8 bits. Store unpacks in the same order, so the two must
// change together.
std::uint32_t Rgb(int r, int g, int b) {
    return static_cast<std::uint32_t>(r & 255) | static_cast<std::uint32_t>(g & 255) << 8 |
           static_cast<std::uint32_t>(b & 255) << 16;
}
}  // namespace

// An index outside the list selects nothing: the method returns with the edit fields as they were,
// and since m_editing now says line, Store writes nowhere. A valid index drops the button
// selection and disables the height, which lines do not have.
void FeatureSettingsDlg::SelectLine(int index) {
    m_editing = kLine;
    m_selectedLine = index >= 0 && index < static_cast<int>(m_lines->size()) ? index : -1;
    if (m_selectedLine < 0) return;
    m_selectedButton = -1;
    m_height = 0;
    m_heightEnabled = false;
    const FGridLine& l = (*m_lines)[static_cast<std::size_t>(m_selectedLine)];
    m_colour = Rgb(l.red, l.green, l.blue);
    m_name = l.name;
    m_width = l.width;
    m_numPoints = static_cast<int>(l.ids.size());
}

// The counterpart of SelectLine for button sets. The set's size is edited through m_width, and
// Store writes it back from there.
void FeatureSettingsDlg::SelectButtonSet(int index) {
    m_editing = kButtonSet;
    m_selectedButton = index >= 0 && index < static_cast<int>(m_buttons->size()) ? index : -1;
    if (m_selectedButton < 0) return;
    m_selectedLine = -1;
    m_heightEnabled = true;
    const FGridButton& b = (*m_buttons)[static_cast<std::size_t>(m_selectedButton)];
    m_colour = Rgb(b.red, b.green, b.blue);
    m_name = b.name;
    m_width = b.size;
    m_height = b.height;
    m_numPoints = static_cast<int>(b.ids.size());
}

// Writes the edit fields to the item that m_editing and the selection name. The index is checked
// again because the lists belong to others and may have shrunk since the selection. The number of
// points is for display and is not written back.
void FeatureSettingsDlg::Store() {
    const auto r = static_cast<std::int16_t>(m_colour & 255), g = static_cast<std::int16_t>((m_colour >> 8) & 255),
               b = static_cast<std::int16_t>((m_colour >> 16) & 255);
    if (m_editing == kLine && m_selectedLine >= 0 && m_selectedLine < static_cast<int>(m_lines->size())) {
        FGridLine& l = (*m_lines)[static_cast<std::size_t>(m_selectedLine)];
        l.red = r;
        l.green = g;
        l.blue = b;
        l.name = m_name;
        l.width = m_width;
    } else if (m_editing == kButtonSet && m_selectedButton >= 0 && m_selectedButton < static_cast<int>(m_buttons->size())) {
        FGridButton& s = (*m_buttons)[static_cast<std::size_t>(m_selectedButton)];
        s.red = r;
        s.green = g;
        s.blue = b;
        s.name = m_name;
        s.size = m_width;
        s.height = m_height;
    }
}

// Takes effect at once; Store writes the other edit fields along with the colour.
void FeatureSettingsDlg::SetColour(std::uint32_t colour) {
    m_colour = colour;
    Store();
}

std::string FeatureSettingsDlg::Validate() const {
    const bool editing = (m_editing == kLine && m_selectedLine >= 0) || (m_editing == kButtonSet && m_selectedButton >= 0);
    if (!editing) return {};   // nothing is stored
    // The file keeps a name as one word: an empty name, or one beginning with "##" (read as a
    // section head), would make the saved file unreadable from that line on.
    if (m_name.find_first_of(" \t\r\n\v\f") != std::string::npos) return "Name: no blanks, please.";
    if (m_name.empty()) return "Name: please enter a name (one word).";
    // Searching backwards from position 0 can match only at the very start, so a name such as a##
    // passes.
    if (m_name.rfind("##", 0) == 0) return "Name: a name may not begin with ##.";
    return {};
}

// The checks run in order and the first failure is returned: bay counts, then the four bounds,
// then the size of the whole grid.
std::string CGridCreateDlg::Validate() const {
    if (m_xBays < 1 || m_yBays < 1) return "Number of X Bays and Number of Y Bays must be at least 1.";
    // The grid's corners are image positions: a bound past the largest int would come back as
    // a negative position.
    const struct {
        const char* name;
        unsigned value;
    } bounds[] = {{"Left", m_left}, {"Right", m_right}, {"Top", m_top}, {"Bottom", m_bottom}};
    for (const auto& b : bounds)
        if (b.value > static_cast<unsigned>(std::numeric_limits<int>::max()))
            return korvo::Format("%s must be at most %d (it is %u).", b.name, std::numeric_limits<int>::max(), b.value);
    // A mistyped count would build a mesh too large to draw or keep in memory.
    const unsigned long long points = (m_xBays + 1ULL) * (m_yBays + 1ULL);
    if (points > kMaxGridPoints)
        return korvo::Format("A grid of %u x %u bays would make %llu points; at most %llu are allowed.", m_xBays,
                             m_yBays, points, kMaxGridPoints);
    return {};
}

ObjectDataSettingsDlg::ObjectDataSettingsDlg(const GlobalSettings& g)
    : m_autoLoad(g.m_bAutoLoadObjectData), m_useImagePath(g.m_bObjectDataUseImagePath),
      m_directory(g.m_strObjectDataDir), m_shortName(g.m_strObjectDataShortName) {}

// Writes all four fields back to g in memory; saving them is left to the caller.
void ObjectDataSettingsDlg::Apply(GlobalSettings& g) const {
    g.m_bAutoLoadObjectData = m_autoLoad;
    g.m_bObjectDataUseImagePath = m_useImagePath;
    g.m_strObjectDataDir = m_directory;
    g.m_strObjectDataShortName = m_shortName;
}
