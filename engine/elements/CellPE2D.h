#pragma once

#include <string>
#include <vector>

#include "engine/elements/PassiveElement.h"

// A planar cell bounded by partial edges (edges carrying intermediate points). It carries
// geometry and record data only: read, written and kept through a step, with no mechanics of
// its own (it adds no matrix entries and announces none).
class CellPE2D : public PassiveElement {
public:
    static constexpr int kTypeCode = 15;   // the model file's code of the type
    CellPE2D();
    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;

    std::vector<int> m_Edges;          // partial edges in boundary order
    int m_InitialArea = 0;             // a whole number in this cell's record
    double m_Area = 0.0;
    std::string m_CellType = "Normal";
    double m_Thickness = 1.0;
};
