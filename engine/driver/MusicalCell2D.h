#pragma once

class CMekonData;

// The topology operations on the two-dimensional cell mesh of a model: polygonal Cell2D
// cells bounded by shared two-dimensional edges. The object owns nothing and keeps no state
// between calls; every user builds one on its stack with the model, calls an operation and
// lets it go. All state lives in the model (ids, maps, node positions, edge records, the
// cells' edge lists).
class MusicalCell2D {
public:
    explicit MusicalCell2D(CMekonData& model) : m_pModel(&model) {}
    virtual ~MusicalCell2D() = default;

    // Divides the Cell2D with that id in two along a new edge; both daughters end in mitosis
    // phase 2. Returns 1 when the cell was divided, -1 when the division was refused (the
    // reason is in the engine log and the model is unchanged).
    // This build does not divide yet: every call is refused.
    int DivideCell2D(int cellId);

    bool m_Verbose = false;   // progress messages of the exchange and periodic repair

private:
    CMekonData* m_pModel;     // borrowed
};
