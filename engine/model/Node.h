#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Vector2.h"
#include "platform/Vector3.h"

class CMekonData;
class ModelFileInput;

// A finite-element node: current and initial position, the attributes the model file carries,
// the ids of the edges that end here (four fixed slots, -1 = free) and its periodic copies.
// Owned by CMekonData (node map, keyed by id); everything else refers to a node by id.
// The owner's dimension code decides how many coordinates are read and written
// (0 "X": x; 1 "XY": x, y; 5 "XYZ": x, y, z).
class Node {
public:
    static constexpr int kUnsetIndex = 999888777;   // node index before the model assigns one
    static constexpr int kNotWritten = 888555;      // a Desc that keeps the node out of the model file
    static constexpr int kEdgeSlots = 4;

    int m_ID = 0;
    double m_Age = 0.0;
    int m_Color = 0;
    double m_Current[8] = {};    // x, y, z, then five further per-node values
    double m_Initial[8] = {};    // the same, at the initial configuration
    std::uint16_t m_ConstraintNumber = 0;   // 0: not numbered by a boundary condition
    int m_Int1 = 0;
    int m_Int2 = -1;
    int m_EdgePE = -1;           // partial edge on which this node is a middle node; -1 none
    int m_EdgeSlots[kEdgeSlots] = {-1, -1, -1, -1};
    std::vector<int> m_PeriodicBuddies;
    std::uint8_t m_Selected = 0;
    std::uint8_t m_Marked = 0;
    CMekonData* m_pOwner = nullptr;   // borrowed
    int m_NodeIndex = kUnsetIndex;
    Vector3 m_Special1, m_Special2, m_Special3;   // zero vector = unset
    Vector2 m_Vec1, m_Vec2, m_Vec3;               // zero vector = unset
    int m_State = -1;
    int m_Desc = -1;
    bool m_Disconnected = false;   // set and cleared by a truss's maximum-length guard

    void SaveInitialState();
    void SetXY(double x, double y) { m_Current[0] = x; m_Current[1] = y; }
    void SetXYZ(double x, double y, double z) { m_Current[0] = x; m_Current[1] = y; m_Current[2] = z; }
    Vector2 GetXY() const { return {m_Current[0], m_Current[1]}; }
    Vector3 GetXYZ() const { return {m_Current[0], m_Current[1], m_Current[2]}; }

    // Edge look-up list.
    void AddeasyLookupEdge(int edgeId);   // logs and drops a fifth edge
    void RemoveEdge(int edgeId);
    bool HasThreeEdges() const;
    bool HasFourEdges() const;
    int GetEdgeNotAmong(int a, int b, int c) const;
    int GetOtherChainEdge(int edgeId) const;

    // Periodic copies.
    void AddPeriodicBuddy(int nodeId);
    void RemovePeriodicBuddy(int nodeId);
    bool IsPeriodic() const { return !m_PeriodicBuddies.empty(); }
    bool HasTwoPeriodicBuddies() const { return m_PeriodicBuddies.size() == 2; }
    bool HasPeriodicBuddy(int nodeId) const;   // compares the first three entries only
    int GetLowestPeriodicID() const;

    // Model file record: one line; numbers at the stream's precision.
    void Write(std::ostream& out) const;
    // Called after the block reader has read the id word: reads the rest of that line, then
    // the next word of the file into `token`. Returns false when the input failed.
    bool ReadNode(ModelFileInput& in, int id, std::string& token);
    // The current coordinates of the dimension mode and "\n" (vertex line of surface meshes).
    void WriteCoordinates(std::ostream& out) const;

private:
    int Dimension() const;
};
