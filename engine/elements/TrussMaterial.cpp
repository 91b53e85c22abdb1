#include "engine/elements/TrussMaterial.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "engine/elements/ElementControl.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/ProtrusionSettings.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"

namespace {

// The number at the start of the text; 0 when there is none.
double LeadingNumber(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    double value = 0.0;
    if (ParseDoublePrefix(text, value) == 0) return 0.0;
    return value;
}

// "(key,value),(key,value)..." up to the first "]"; a key already present keeps its value.
void ParseTonusTable(std::string_view line, std::map<double, double>& table)
{
    const std::size_t close = line.find(']');
    if (close != std::string_view::npos) line = line.substr(0, close);
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = line.find('(', at);
        if (open == std::string_view::npos) return;
        std::size_t comma = line.find(',', open + 1);
        if (comma == std::string_view::npos) comma = line.size();
        std::size_t end = line.find(')', comma < line.size() ? comma + 1 : comma);
        if (end == std::string_view::npos) end = line.size();
        const double key = LeadingNumber(line.substr(open + 1, comma - open - 1));
        const double value = comma < line.size() ? LeadingNumber(line.substr(comma + 1, end - comma - 1)) : 0.0;
        table.emplace(key, value);
        if (end >= line.size()) return;
        at = end + 1;
    }
}

// Whether the text starts with a number that is not finite ("nan", "inf", "1e999"): such a
// tonus is refused as every other number of the record is, rather than read as 0.
bool StartsWithNonFinite(std::string_view text)
{
    const std::string word(text);
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    return end != word.c_str() && !std::isfinite(value);
}

}  // namespace

bool TrussMaterial::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Type = 0;
    m_Name = name;
    std::string tonusWord;
    in.ReadWord(tonusWord, "the tonus");
    in.ReadDouble(m_LengthTonus, "the length tonus");
    const std::size_t p = tonusWord.find('P');
    const std::string_view tonusPart = std::string_view(tonusWord).substr(0, p);
    const std::string_view ratePart =
        p == std::string::npos ? std::string_view() : std::string_view(tonusWord).substr(p + 1);
    if (StartsWithNonFinite(tonusPart) || StartsWithNonFinite(ratePart)) {
        in.Fail("expected the tonus (a number), found '" + tonusWord + "'");
        return false;
    }
    // Each part is read by its leading number, as atof reads it; what that passes over (no
    // number at all, "x10" of "0x10", a second "P3" of "1P2P3") is said.
    if (p != std::string::npos) {
        m_Tonus = controlrecord::WordNumber(in, tonusPart, "the tonus of a truss material");
        m_TonusRate = controlrecord::WordNumber(in, ratePart, "the tonus rate (after P) of a truss material");
    } else {
        m_Tonus = controlrecord::WordNumber(in, tonusWord, "the tonus of a truss material");
        m_TonusRate = 0.0;
    }
    in.ReadDouble(m_ElasticModulus, "the elastic modulus");
    in.ReadDouble(m_Viscosity, "the viscosity");
    in.ReadDouble(m_MaxwellModulus, "the Maxwell modulus");
    in.ReadDouble(m_MaxwellViscosity, "the Maxwell viscosity");
    in.ReadDouble(m_PoissonRatio, "the Poisson ratio");
    int flag = 0;
    in.ReadInt(flag, "the reserved flag (0 or 1)");
    m_ReservedFlag = flag != 0;
    for (double& r : m_Reserved) in.ReadDouble(r, "a reserved number");
    in.NextWord(token);

    const std::string group = token;
    if (token == "MinLengthStiff") {
        in.ReadDouble(m_MinLengthFraction, "the least length fraction");
        in.ReadDouble(m_MinLengthStiffness, "the least length stiffness");
        in.NextWord(token);
    } else if (token == "MinLengthShrink") {
        in.ReadDouble(m_MinLengthFraction, "the least length fraction");
        in.ReadDouble(m_ShrinkTargetFraction, "the shrink target fraction");
        in.ReadInt(m_ShrinkSteps, "the shrink steps");
        in.NextWord(token);
    } else if (token == "MaxLengthStiff") {
        in.ReadDouble(m_MaxLengthFraction, "the greatest length fraction");
        in.ReadDouble(m_MaxLengthStiffness, "the greatest length stiffness");
        in.NextWord(token);
    }
    // A record keeps one of the three length groups (the file has room for one). A further one
    // would be handed on as the next material's name and become a material of its own: it is
    // passed over, and said.
    const auto isGroup = [](const std::string& word) {
        return word == "MinLengthStiff" || word == "MinLengthShrink" || word == "MaxLengthStiff";
    };
    while (isGroup(group) && isGroup(token) && !in.Failed()) {
        const int line = in.LineNumber();
        const std::string second = token;
        double a = 0.0, b = 0.0;
        in.ReadDouble(a, "the first number of a second length group");
        in.ReadDouble(b, "the second number of a second length group");
        std::string numbers = korvo::Format("%g %g", a, b);
        if (second == "MinLengthShrink") {
            int steps = 0;
            in.ReadInt(steps, "the shrink steps of a second length group");
            numbers += " " + std::to_string(steps);
        }
        if (in.Failed()) break;
        MessageLog::Instance()->Write(korvo::Format(
            "WARNING %s: line %d: the truss material '%s' gives %s after %s; a record keeps one of them, so %s %s is "
            "passed over\n",
            in.FileName().c_str(), line, m_Name.c_str(), second.c_str(), group.c_str(), second.c_str(),
            numbers.c_str()));
        in.NextWord(token);
    }
    if (token == "MinLengthFraction") {
        in.ReadDouble(m_MinLengthFraction, "the least length fraction");
        in.NextWord(token);
    }
    if ((token == "TimeTonus" || token == "AgeTonus") && !in.Failed()) {
        m_AgeTonus = token == "AgeTonus";
        ParseTonusTable(in.RestOfLine(), m_TonusTable);
        in.NextWord(token);
    }
    return !in.Failed();
}

void TrussMaterial::Write(std::ostream& out)
{
    out << m_Name << '\t' << m_Tonus;
    if (m_TonusRate != 0.0) out << 'P' << m_TonusRate;
    out << '\t' << m_LengthTonus << '\t';
    out << m_ElasticModulus << '\t' << m_Viscosity << '\t' << m_MaxwellModulus << '\t' << m_MaxwellViscosity << '\t'
        << m_PoissonRatio << '\t' << (m_ReservedFlag ? 1 : 0);
    for (double r : m_Reserved) out << '\t' << r;
    // A group is written whenever one of its own values is set (not only a positive stiffness),
    // so that a group read with a zero or negative stiffness or step count reads back whole.
    if (m_ShrinkSteps >= 1 || m_ShrinkTargetFraction != 0.0)
        out << "\tMinLengthShrink\t" << m_MinLengthFraction << '\t' << m_ShrinkTargetFraction << '\t' << m_ShrinkSteps;
    else if (m_MinLengthStiffness != 0.0)
        out << "\tMinLengthStiff\t" << m_MinLengthFraction << '\t' << m_MinLengthStiffness;
    else if (m_MaxLengthStiffness != 0.0 || m_MaxLengthFraction != 0.0)
        out << "\tMaxLengthStiff\t" << m_MaxLengthFraction << '\t' << m_MaxLengthStiffness;
    if (m_MinLengthFraction != 0.0) out << "\tMinLengthFraction\t" << m_MinLengthFraction;
    if (!m_TonusTable.empty()) {
        out << (m_AgeTonus ? "\tAgeTonus [" : "\tTimeTonus [");
        WriteBracketedPoints(out, m_TonusTable);
        out << ']';
    }
    out << '\n';
}

double TrussMaterial::GetTableTonus(double x) const
{
    if (!m_AgeTonus) x = m_pOwner ? m_pOwner->m_Controls.m_ActiveTime : 0.0;
    if (m_TonusTable.empty()) return 0.0;
    auto lo = m_TonusTable.lower_bound(x);   // first key >= x
    if (lo == m_TonusTable.begin()) return lo->second;   // x at or below the first key
    --lo;                                               // the last key strictly below x
    auto hi = std::next(lo);
    if (hi == m_TonusTable.end()) return lo->second;   // x above the last key
    if (x >= hi->first) return hi->second;
    return lo->second + (x - lo->first) / (hi->first - lo->first) * (hi->second - lo->second);
}
