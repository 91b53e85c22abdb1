#pragma once

#include <ostream>
#include <string>
#include <vector>

class CMekonData;
class ModelFileInput;

// Abstract base of the faces of the three-dimensional models: a closed ring of edges between
// two cells (ids of 10000001 and more: no cell). Owned by CMekonData (face map, keyed by id)
// and deleted through this base. Face type codes: 0 CSFace3DA "Face", 1 CSFace3DPE "Face_Partial".
class CSFace {
public:
    virtual ~CSFace() = default;

    // Reads the rest of the record after the id and the type word; leaves the following word
    // in `token`. False when the input failed.
    virtual bool Read(ModelFileInput& in, int id, std::string& token) = 0;
    virtual void Write(std::ostream& out) = 0;

    int m_ID = 0;
    int m_EquationNumber = 0;   // row of the face's extra equation; set by the assembler
    double m_Age = 0.0;
    int m_Color[3] = {255, 0, 0};
    std::vector<int> m_Edges;   // ring order: consecutive edges share an end node
    int m_Cell1 = -1, m_Cell2 = -1;
    int m_FaceType = 0;
    CMekonData* m_pOwner = nullptr;   // borrowed
    double m_Special1 = 0.0;
};
