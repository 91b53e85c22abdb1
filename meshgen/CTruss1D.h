#pragma once

#include <string>

class CMekonData;

namespace korvo {
class Progress;
}

// Two rows of rod trusses along the x axis, the second shifted along the first by its offset
// (in its own segments) and joined to it node by node by cross trusses of a second material;
// the first node is held and a unit force pulls the last node of the second row.
struct Truss1DSettings {
    int m_NumSegments1 = 20;
    double m_SegmentLength1 = 1.0;
    double m_Offset1 = 0.0;
    int m_NumSegments2 = 20;
    double m_SegmentLength2 = 1.0;
    double m_Offset2 = 5.0;

    // The most segments of a row.
    static constexpr int kMaxSegments = 1000000;

    // "" when the settings make a model; else why not, naming the field: counts below 0, and
    // offsets for which a cross truss would name a node that does not exist.
    std::string Validate() const;
    // The first and last row-1 node that a cross truss starts from (none when first > last).
    int FirstCrossNode() const;
    int LastCrossNode() const { return m_NumSegments1 + 1; }
    // The row-2 node that the cross truss from row-1 node q ends on.
    int CrossPartner(int q) const;
};

// Builds the rows into a new, empty model (dimension "X", one degree of freedom per node).
class CTruss1D {
public:
    CTruss1D(const Truss1DSettings& settings, CMekonData& model) : m_s(settings), m_model(model) {}
    // Reports every 10000 trusses made; a Cancel stops there.
    void SetProgress(korvo::Progress* progress) { m_progress = progress; }
    // The settings must have passed Validate(). False when cancelled (the model is then
    // incomplete and to be dropped).
    bool Generate();

    void CreateNodes();
    bool CreateTrusses();
    void CreateMaterials();
    void CreateBoundaryConditions();

private:
    const Truss1DSettings& m_s;
    CMekonData& m_model;
    korvo::Progress* m_progress = nullptr;
};
