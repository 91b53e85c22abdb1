#pragma once

#include <string>

class CMekonData;

namespace korvo {
class Progress;
}

// A rectangular block of four-node quadrilaterals of one elastic material, held at its
// bottom-left corner and kept rectangular by four conditions that tie the corners in pairs.
struct QuadBlockSettings {
    double m_Width = 1000.0;
    int m_XBays = 20;
    double m_Height = 1000.0;
    int m_YBays = 20;

    // The most bays a block may have: a million quadrilaterals take about 1.4 GB.
    static constexpr long long kMaxBays = 1000000;

    // "" when the settings make a block; else why not, naming the field.
    std::string Validate() const;
    long long Bays() const { return static_cast<long long>(m_XBays) * m_YBays; }
    // The node of row i (0 at the bottom) and column j (0 at the left).
    int NodeID(int i, int j) const { return (m_XBays + 1) * i + j + 1; }
};

// Builds the block into a new, empty model: nodes row by row from the bottom left, one Quad
// per bay counter-clockwise, material "EL1", control "ECQuad1", conditions "1" to "5".
class CQuadBlock {
public:
    CQuadBlock(const QuadBlockSettings& settings, CMekonData& model) : m_s(settings), m_model(model) {}
    // Reports each row of nodes and of quadrilaterals; a Cancel stops between rows.
    void SetProgress(korvo::Progress* progress) { m_progress = progress; }
    // The settings must have passed Validate(). False when cancelled (the model is then
    // incomplete and to be dropped).
    bool Generate();

    bool CreateGridNodes();
    bool CreateQuads();
    void CreateMaterials();
    void CreateElementControls();
    void CreateBoundaryConditions();

private:
    const QuadBlockSettings& m_s;
    CMekonData& m_model;
    korvo::Progress* m_progress = nullptr;

    bool RowDone();
};
