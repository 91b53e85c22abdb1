#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ObjectPool.h"
#include "platform/Vector3.h"

class CMekonData;
class ModelFileInput;

// Abstract base of the faces of the three-dimensional models: a closed ring of edges between
// two cells (ids of 10000001 and more: no cell). Owned by CMekonData (face map, keyed by id)
// and deleted through this base. Face type codes: 0 CSFace3DA "Face", 1 CSFace3DPE "Face_Partial".
class CSFace {
public:
    virtual ~CSFace() = default;
    // Pooled: objects of one size lie together in 2 MiB chunks (see platform/ObjectPool.h).
    static void* operator new(std::size_t size) { return korvo::PoolAllocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { korvo::PoolFree(p, size); }

    // Reads the rest of the record after the id and the type word; leaves the following word
    // in `token`. False when the input failed.
    virtual bool Read(ModelFileInput& in, int id, std::string& token) = 0;
    virtual void Write(std::ostream& out) = 0;
    // Appends the face's gradient vectors to the step's triplets (row: the face's equation
    // number, column: a node's degree of freedom) through AddNodeTriplets; 1 when done, 0 when
    // the face adds nothing. The base adds nothing.
    virtual int AssembleAreaVectors() { return 0; }
    // Number of triplets AssembleAreaVectors appends this step (its share's announcement).
    virtual int GetNumTriplets() const { return 0; }

    // Three triplets for one node: (m_EquationNumber, k + j, v[j]) for j = 0, 1, 2, with k the
    // node's index times the model's degrees of freedom per node. A node that is not in the
    // model or has no index yet gets the three entries with value 0 at column 0 (logged), so
    // the count of the face's share still holds.
    void AddNodeTriplets(int nodeId, const Vector3& v);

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
