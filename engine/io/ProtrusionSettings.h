#pragma once

#include <map>
#include <ostream>
#include <string>

class ModelFileInput;

// The rule by which a run creates protrusions on cells: the single "Protrusions" line of the
// run controls. Each mean / standard deviation pair describes a normal draw per protrusion.
class ProtrusionSettings {
public:
    int m_RateType = 1;               // 0 Dimensionless, 1 Percent, 2 Number, -1 unknown
    double m_Rate = 0.0;              // active only when above 0 (its line written while a setting is not the default)
    double m_Accumulated = 0.0;       // kept by the run
    int m_Created = 0;                // kept by the run
    int m_Site = 0;                   // 0 Node, 1 Edge, 2 WEdge
    double m_Success = 1.0;
    double m_Weights[3] = {1.0, 1.0, 1.0};
    double m_DurationMean = 1.0, m_DurationSD = 0.0;
    double m_Strength2Mean = 1.0, m_Strength2SD = 0.0;
    double m_Strength1Mean = 1.0, m_Strength1SD = 0.0;
    double m_Length1Mean = 1.0, m_Length1SD = 0.0;
    double m_Length2Mean = 1.0, m_Length2SD = 0.0;
    double m_WidthMean = 1.0, m_WidthSD = 0.0;
    double m_Reduction = 0.0;
    double m_Distribution[2] = {1.0, 0.0};
    bool m_DistributionOn = false;
    int m_EdgeSelection = 0;          // 0 Random, 1 WoundDistance, -1 unknown
    int m_Direction = 0;              // 0 Random, 1 Global, 2 Local, 3 Stress, 4 Wound, -1 unknown
    double m_DirectionParameter = 0.0;
    double m_DirectionParameter2 = 0.0;   // used by the Global rule
    std::map<double, double> m_WoundCurve;

    // Reads the rest of the current line; values the line lacks keep their fields.
    // False when a value that is there does not parse.
    bool Read(ModelFileInput& in, std::string& next);
    // The settings line when the rate is above 0; nothing otherwise.
    void Write(std::ostream& out) const;
    // The line itself, whatever the rate.
    void WriteLine(std::ostream& out) const;
    // Piecewise linear in the wound curve, constant beyond its ends; 0 for an empty curve.
    double WoundCurveValueAt(double x) const;
};

int ProtrusionRateTypeFromName(const std::string& word);
int ProtrusionDirectionFromName(const std::string& word);
int EdgeSelectionFromName(const std::string& word);
const char* ProtrusionRateTypeName(int code);
const char* ProtrusionDirectionName(int code);
const char* EdgeSelectionName(int code);

// Value of a piecewise linear curve of (abscissa, value) points, constant before the first and
// after the last point; 0 for an empty curve. Shared by the wound curves of the run controls.
double CurveValueAt(const std::map<double, double>& curve, double x);
// Inserts the points "(a,b)" found in `text` into `curve`; a point whose abscissa is already
// present keeps its old value. Each number is the leading number of its text (0 when none).
void InsertBracketedPoints(std::string_view text, std::map<double, double>& curve);
// Writes the points of `curve` as "(a,b),(c,d)", the form InsertBracketedPoints reads back; the
// caller writes the brackets around them.
void WriteBracketedPoints(std::ostream& out, const std::map<double, double>& curve);
