#include "app/ModelEditDialogs.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "engine/io/ModelFileInput.h"
#include "engine/model/CSEdge2DA.h"
#include "platform/Format.h"

const char* const CTrussMatPropDlg::kLabels[6] = {"Tonus", "K Kelvin", "C Kelvin", "K Maxwell", "C Maxwell",
                                                   "Time Dep. Coefficient"};

namespace {

double* Values(CMekonData::TrussPropertySet& set, int i)
{
    double* values[6] = {&set.m_Tonus, &set.m_KKelvin, &set.m_CKelvin, &set.m_KMaxwell, &set.m_CMaxwell,
                         &set.m_TimeCoefficient};
    return values[i];
}

// The leading number of a text, read in the C locale whatever the user's: leading blanks
// skipped, an optional sign, 0 when no number starts the text.
double LeadingNumber(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    double value = 0.0;
    if (std::from_chars(text.data() + i, text.data() + text.size(), value).ec != std::errc()) return 0.0;
    return negative ? -value : value;
}

// Whether the leading number is finite (a text with none reads as 0): "nan", "inf" and numbers
// beyond the double's range read as numbers, but a truss material holding one cannot be saved
// and read back.
bool LeadingNumberIsFinite(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    double value = 0.0;
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (result.ec == std::errc::invalid_argument) return true;   // no number: read as 0
    return result.ec == std::errc() && std::isfinite(value);
}

// A value as its field shows it: two decimals, or as many digits as it takes to read back the
// very value, so that a field left as shown sets each material to what it held (0.127 shown
// as "0.13" and applied so would change every such material unasked).
std::string Shown(double value)
{
    const std::string two = korvo::Format("%.2f", value);
    if (LeadingNumber(two) == value) return two;
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

CTrussMatPropDlg::CTrussMatPropDlg(const CMekonData::TrussPropertySet& record)
{
    auto copy = record;
    for (int i = 0; i < 6; ++i)
        if (record.m_Flags[i]) m_Text[i] = Shown(*Values(copy, i));
}

std::string CTrussMatPropDlg::Validate() const
{
    for (int i = 0; i < 6; ++i)
        if (!LeadingNumberIsFinite(m_Text[i]))
            return korvo::Format("%s: \"%s\" is no finite number; a truss material keeps finite values only.",
                                 kLabels[i], m_Text[i].c_str());
    return {};
}

CMekonData::TrussPropertySet CTrussMatPropDlg::Record() const
{
    CMekonData::TrussPropertySet set;
    for (int i = 0; i < 6; ++i) {
        // An empty field keeps each material's own value; any other text is applied as its
        // leading number (blanks, or a word, as 0).
        set.m_Flags[i] = !m_Text[i].empty();
        if (set.m_Flags[i]) *Values(set, i) = LeadingNumber(m_Text[i]);
    }
    set.m_Increment = m_Choice == 1;
    return set;
}

std::string CTonusAdjustRandomDlg::Validate() const
{
    if ((m_ApplyToTonus || m_ApplyToViscosity) && !(m_Mean > 0.0)) {
        // The factors are multiplied by draws of this mean: a log-normal draw has no
        // parameters for a mean of 0 or below (its factors would be "nan", which no model
        // file holds), and a normal one would turn most factors to 0 or below.
        return korvo::Format("Mean must be greater than 0 (it is %g): the factors are multiplied by random draws "
                             "of this mean, so 1 keeps them on average.",
                             m_Mean);
    }
    if ((m_ApplyToTonus || m_ApplyToViscosity) && m_StdDev < 0.0) return "Standard Deviation must not be negative.";
    if (m_ApplyOrientation && m_Tolerance < 0.0) return "+- Tolerance (Degrees) must not be negative.";
    return {};
}

int CTonusAdjustRandomDlg::Apply(CMekonData& model, int* viscosityCells) const
{
    const bool logNormal = m_Distribution == 1;
    if (m_ApplyToTonus) model.RandomizeEdgeTonus(m_Seed, m_Mean, m_StdDev, logNormal);
    const int cells = m_ApplyToViscosity ? model.RandomizeCellViscosity(m_Seed, m_Mean, m_StdDev, logNormal) : 0;
    if (viscosityCells) *viscosityCells = cells;
    if (m_ApplyOrientation) model.ScaleTonusNearDirection(m_OrientationFactor, m_Orientation, m_Tolerance);
    int set = 0;
    if (m_ApplySelected) {
        for (auto& [id, edge] : model.m_Edges) {
            auto* e = dynamic_cast<CSEdge2DA*>(edge.get());
            if (!e || !e->m_Selected) continue;
            e->m_TonusAdjustFactor = m_SelectedFactor;
            e->m_Selected = false;
            ++set;
        }
    }
    return set;
}

std::string CSetSelectedToDlg::Validate() const
{
    if (m_CellType.empty())
        return "Cell Type is empty: the model file keeps a cell type as one word, so it needs a name "
               "(without blanks).";
    if (!modelfile::IsOneWord(m_CellType))
        return "Cell Type \"" + m_CellType + "\" holds a blank: the model file keeps a cell type as one word, "
               "so give it without blanks (\"Dark_cell\", say).";
    return {};
}
