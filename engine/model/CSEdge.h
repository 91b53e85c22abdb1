#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "platform/ObjectPool.h"
#include "platform/Vector2.h"
#include "platform/Vector3.h"

class CMekonData;
class ModelFileInput;

// Abstract base of every edge of the engine model: a line from node1 to node2. Owned by
// CMekonData (edge map, keyed by id) and deleted through this base.
// Edge type codes: 0 CSEdge2DA "Edge2D", 1 CSEdge2DXYZ "Edge2DXYZ", 2 CSEdge3DA "Edge3D",
// 3 CSEdgePartial2DA "EdgePartial2D", 4 CSEdgePartial3DA "EdgePartial3D".
class CSEdge {
public:
    static constexpr int kNoCell = 10000001;   // this and every larger cell id: no cell
    static constexpr unsigned kUnset = 999888777;

    virtual ~CSEdge() = default;
    // Pooled: objects of one size lie together in 2 MiB chunks (see platform/ObjectPool.h).
    static void* operator new(std::size_t size) { return korvo::PoolAllocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { korvo::PoolFree(p, size); }

    // Reads the rest of the record after the id and the type word; leaves the word after the
    // record in `token`. False when the input failed (the message is in the input).
    virtual bool Read(ModelFileInput& in, int id, std::string& token) = 0;
    // Writes the record, starting with the id and the type word.
    virtual void Write(std::ostream& out) = 0;
    virtual double GetLength() const = 0;

    // Midpoint of the current (x, y, z) of the two end nodes.
    Vector3 GetMidPoint3D() const;
    // Current (x, y) of node1, of node2 ((0, 0) for a missing node).
    Vector2 GetStartPoint() const;
    Vector2 GetEndPoint() const;
    bool HasNode(int nodeId) const
    {
        return static_cast<unsigned>(nodeId) == m_Node1 || static_cast<unsigned>(nodeId) == m_Node2;
    }
    // Takes back the displacement of the last solve pass from both end nodes (a node that has
    // no equation index yet has not moved in it).
    void UndoStepDisplacement();
    // Takes back what the last solve pass moved the two end nodes relative to each other, and
    // keeps the rest: the edge gets back the length and direction it had before the pass, about
    // the midpoint where the pass put it. The cells round the edge moved with the pass; ends put
    // back by their whole displacements would be left behind by them (in a tissue that moves
    // by more than its short edges are long, across the outlines of the cells around).
    void UndoStepFold();
    // node2 for node1, node1 for node2, else 999888777.
    int GetOtherNode(int nodeId) const;
    // node1 when it is an end node of `other`, else node2 when it is, else 999888777.
    int GetCommonNode(const CSEdge& other) const;

    int m_ID = 0;
    double m_Age = 0.0;
    int m_Color[3] = {255, 0, 0};
    int m_EdgeType = 0;
    double m_Special1 = 0.0, m_Special2 = 0.0, m_Special3 = 0.0;
    CMekonData* m_pOwner = nullptr;   // borrowed
    unsigned m_Node1 = 0, m_Node2 = 0;

protected:
    // Distance between the current positions of the two end nodes in three dimensions;
    // 0 when either node is missing.
    double Distance3D() const;
};
