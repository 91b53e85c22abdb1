/*
 * Turns the text line of protrusion settings into fields and back, and evaluates the curves of
 * points such a line can carry. Names are held as their position in small word tables that serve
 * both directions. Read walks the line from left to right and WriteLine emits the same sequence,
 * so a change to the order in one needs the same change in the other. Write sits above WriteLine
 * and decides whether the line appears at all.
 */
#include "engine/io/ProtrusionSettings.h"

#include <sstream>

#include "engine/io/ModelFileInput.h"

namespace {
// A word's position is its code, and Read and WriteLine test bare numbers such as 1 (Global) and 4
// (Wound), so reordering an array changes what stored codes mean.
const char* const kRateTypes[] = {"Dimensionless", "Percent", "Number"};
const char* const kEdgeSelections[] = {"Random", "WoundDistance"};
const char* const kDirections[] = {"Random", "Global", "Local", "Stress", "Wound"};

// The match is exact, case included; a word outside the table gives -1.
template <std::size_t N>
int CodeOf(const char* const (&names)[N], const std::string& word)
{
    for (std::size_t i = 0; i < N; ++i)
        if (word == names[i]) return static_cast<int>(i);
    return -1;
}

// A code outside the table, -1 among them, becomes "?", which none of the tables holds, so reading
// it back gives -1 again.
template <std::size_t N>
const char* NameOf(const char* const (&names)[N], int code)
{
    return code >= 0 && code < static_cast<int>(N) ? names[code] : "?";
}

double LeadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    double v = 0.0;
    return ParseDoublePrefix(text.substr(i), v) ? v : 0.0;
}
}  // namespace

int ProtrusionRateTypeFromName(const std::string& word) { return CodeOf(kRateTypes, word); }
int ProtrusionDirectionFromName(const std::string& word) { return CodeOf(kDirections, word); }
int EdgeSelectionFromName(const std::string& word) { return CodeOf(kEdgeSelections, word); }
const char* ProtrusionRateTypeName(int code) { return NameOf(kRateTypes, code); }
const char* ProtrusionDirectionName(int code) { return NameOf(kDirections, code); }
const char* EdgeSelectionName(int code) { return NameOf(kEdgeSelections, code); }

double CurveValueAt(const std::map<double, double>& curve, double x)
{
    // Has to come first: in an empty map begin() equals end(), and the next test would dereference
    // it.
    if (curve.empty()) return 0.0;
    auto b = curve.lower_bound(x);   // first point with abscissa >= x
    if (b == curve.begin()) return b->second;
    if (b == curve.end()) return std::prev(b)->second;
    auto a = std::prev(b);
    if (x <= a->first) return a->second;
    if (x >= b->first) return b->second;
    // Map keys are distinct, so the divisor is above zero. With points (0,1) and (10,3), x = 5
    // gives 1 + 2 * 5 / 10 = 2.
    return a->second + (b->second - a->second) * (x - a->first) / (b->first - a->first);
}

void InsertBracketedPoints(std::string_view text, std::map<double, double>& curve)
{
    std::size_t pos = 0;
    for (;;) {
        const std::size_t open = text.find('(', pos);
        if (open == std::string_view::npos) return;
        const std::size_t comma = text.find(',', open + 1);
        if (comma == std::string_view::npos) return;
        const std::size_t close = text.find(')', comma + 1);
        // An unclosed last point runs to the end of the text: "(0,1),(5,2" still yields both
        // points, and the loop then ends.
        const std::size_t end = close == std::string_view::npos ? text.size() : close;
        const double a = LeadingNumber(text.substr(open + 1, comma - open - 1));
        const double b = LeadingNumber(text.substr(comma + 1, end - comma - 1));
        curve.emplace(a, b);
        if (close == std::string_view::npos) return;
        pos = close + 1;
    }
}

void WriteBracketedPoints(std::ostream& out, const std::map<double, double>& curve)
{
    bool first = true;
    for (const auto& [a, b] : curve) {
        if (!first) out << ',';
        first = false;
        out << '(' << a << ',' << b << ')';
    }
}

double ProtrusionSettings::WoundCurveValueAt(double x) const { return CurveValueAt(m_WoundCurve, x); }

bool ProtrusionSettings::Read(ModelFileInput& in, std::string& next)
{
    (void)next;
    LineScanner line(in.RestOfLine(), in, in.LineNumber());
    std::string w;
    // A false result means the value is absent or malformed; in.Failed() tells the two apart, so a
    // short line succeeds. Fields read before the stop keep their new values in both cases.
    if (!line.OptDouble(m_Rate, "the protrusion rate")) return !in.Failed();
    if (!line.OptWord(w)) return true;
    m_RateType = ProtrusionRateTypeFromName(w);
    // w takes the label here without comparing it: labels count by position, except the optional
    // ones tested below.
    if (!line.OptWord(w) || !line.OptDouble(m_Success, "the protrusion success")) return !in.Failed();
    if (!line.OptWord(w)) return true;
    for (double& v : m_Weights)
        if (!line.OptDouble(v, "a protrusion weight")) return !in.Failed();
    if (!line.OptDouble(m_Accumulated, "the accumulated protrusion count")) return !in.Failed();
    if (!line.OptInt(m_Created, "the created protrusion count")) return !in.Failed();
    if (!line.OptWord(w)) return true;
    if (w == "Node") m_Site = 0;
    else if (w == "Edge") m_Site = 1;
    else if (w == "WEdge") m_Site = 2;
    if (!line.OptWord(w)) return true;
    if (!line.OptDouble(m_DurationMean, "the duration mean") || !line.OptDouble(m_DurationSD, "the duration deviation"))
        return !in.Failed();
    if (!line.OptWord(w)) return true;
    if (!line.OptDouble(m_Strength1Mean, "a strength value") || !line.OptDouble(m_Strength1SD, "a strength value") ||
        !line.OptDouble(m_Strength2Mean, "a strength value") || !line.OptDouble(m_Strength2SD, "a strength value"))
        return !in.Failed();
    if (!line.OptWord(w)) return true;
    if (w == "Distribution") {
        m_DistributionOn = true;
        if (!line.OptDouble(m_Distribution[0], "a distribution value") ||
            !line.OptDouble(m_Distribution[1], "a distribution value"))
            return !in.Failed();
        // w must hold the label of the lengths before their numbers are read; without a
        // "Distribution" part it already does.
        if (!line.OptWord(w)) return true;
    }
    if (!line.OptDouble(m_Length1Mean, "a length value") || !line.OptDouble(m_Length1SD, "a length value") ||
        !line.OptDouble(m_Length2Mean, "a length value") || !line.OptDouble(m_Length2SD, "a length value"))
        return !in.Failed();
    if (!line.OptWord(w)) return true;
    // The same look-ahead: each optional part, once taken, loads the next label into w, so w holds
    // the edge selection's label after both, whether or not they were present.
    if (w == "Reduction") {
        if (!line.OptDouble(m_Reduction, "the reduction")) return !in.Failed();
        if (!line.OptWord(w)) return true;
    }
    if (w == "Width") {
        if (!line.OptDouble(m_WidthMean, "the width mean") || !line.OptDouble(m_WidthSD, "the width deviation"))
            return !in.Failed();
        if (!line.OptWord(w)) return true;
    }
    if (!line.OptWord(w)) return true;
    m_EdgeSelection = EdgeSelectionFromName(w);
    // Skips the direction's label, then takes its name.
    if (!line.OptWord(w) || !line.OptWord(w)) return true;
    m_Direction = ProtrusionDirectionFromName(w);
    if (m_Direction == 1) {
        if (line.OptDouble(m_DirectionParameter2, "the second direction parameter"))
            line.OptDouble(m_DirectionParameter, "the direction parameter");
    } else if (m_Direction == 4) {
        std::string_view rest = line.Rest();
        // Without a ']' close is npos and the whole rest is used. The leading '[' needs no
        // skipping, as the point search starts at a '('.
        const std::size_t close = rest.find(']');
        InsertBracketedPoints(rest.substr(0, close), m_WoundCurve);
    } else {
        line.OptDouble(m_DirectionParameter, "the direction parameter");
    }
    return !in.Failed();
}

void ProtrusionSettings::Write(std::ostream& out) const
{
    // A paused rule (rate 0) keeps its line while any of its settings is not the default: a
    // snapshot or a Save of a model whose protrusions exist with the rule paused keeps their
    // switches (the "Distribution" of the force among them).
    if (!(m_Rate > 0.0)) {
        // Both lines are compared as text at the output's precision, so a difference too small to
        // be printed does not count. The defaults borrow this rate, or a negative rate would
        // itself look like a changed setting.
        std::ostringstream own, plain;
        own.precision(out.precision());
        plain.precision(out.precision());
        WriteLine(own);
        ProtrusionSettings defaults;
        defaults.m_Rate = m_Rate;
        defaults.WriteLine(plain);
        if (own.str() == plain.str()) return;
    }
    WriteLine(out);
}

void ProtrusionSettings::WriteLine(std::ostream& out) const
{
    out << "Protrusions\t" << m_Rate << ' ' << ProtrusionRateTypeName(m_RateType) << " Success " << m_Success
        << " Weight " << m_Weights[0] << ' ' << m_Weights[1] << ' ' << m_Weights[2] << ' ' << m_Accumulated << ' '
        << m_Created << (m_Site == 0 ? " Node" : m_Site == 2 ? " WEdge" : " Edge") << " Duration " << m_DurationMean
        << ' ' << m_DurationSD << " Strength " << m_Strength1Mean << ' ' << m_Strength1SD << ' ' << m_Strength2Mean
        << ' ' << m_Strength2SD;
    // The word itself switches the flag on in Read, so it is left out when the flag is off.
    if (m_DistributionOn) out << " Distribution " << m_Distribution[0] << ' ' << m_Distribution[1];
    out << " Length " << m_Length1Mean << ' ' << m_Length1SD << ' ' << m_Length2Mean << ' ' << m_Length2SD
        << " Reduction " << m_Reduction << " Width " << m_WidthMean << ' ' << m_WidthSD << " EdgeSelection "
        << EdgeSelectionName(m_EdgeSelection) << " Dir " << ProtrusionDirectionName(m_Direction);
    if (m_Direction == 1) {
        out << ' ' << m_DirectionParameter2 << ' ' << m_DirectionParameter;
    } else if (m_Direction == 4) {
        out << " [";
        WriteBracketedPoints(out, m_WoundCurve);
        out << ']';
    } else {
        out << ' ' << m_DirectionParameter;
    }
    out << '\n';
}
