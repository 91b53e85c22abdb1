#pragma once

#include <ostream>
#include <string>
#include <vector>

class CMekonData;
class ModelFileInput;

// Abstract base of the contacts: a piece of cell surface that other surfaces must not pass
// through, a segment of two nodes in a 2D model (ContactLine, type 0, "Line") or a triangle of
// three nodes in a 3D model (ContactTri, type 1, "Tri"). Contacts are grouped; the ECContact
// control they name says which pairs of groups are tested against each other. Owned by
// CMekonData (contact map, keyed by id) and deleted through this base.
//
// Positions: a node's current position is its stored coordinates, which the driver has already
// moved by the step's solution; its increment is its block of the model's step displacements
// (m_StepDisplacements at node index x degrees of freedom per node + axis). The position at
// fraction f of the step is current - (1 - f) x increment.
//
// Record (one line of the BEGIN_CONTACTS block):
//     id \t Line|Tri \t control name \t group name \t node 0 \t node 1 [\t node 2] \n
class Contact {
public:
    static constexpr int kControlType = 9;   // the code of ECContact among the element controls

    virtual ~Contact() = default;

    // Reads the rest of the record after the id and the kind word (the control name, the group
    // name and the node ids), then the first word after the record into `token`. False when the
    // input failed (its message names the file and the line).
    virtual bool Read(ModelFileInput& in, int id, std::string& token) = 0;
    virtual void Write(std::ostream& out) = 0;
    // The fraction of the step, in (0, 1), at which this contact and `other` first touch, with
    // the node that touches (nodeOut) and the contact it touches (contactOut); 1.0 when there is
    // nothing to report (the outputs are then left alone). `tolerance` ends the bisection on the
    // fraction (the model passes 1e-6). A contact of the other kind gives 1.0 and a log line.
    virtual double GetGoodFraction(const Contact& other, double tolerance, int& nodeOut, int& contactOut) const = 0;
    // True when the node's current position projects outside this contact's segment or
    // triangle: a node held against the contact has slid off it. A node the model lacks, and a
    // contact whose own nodes are missing or of zero length or area, count as outside.
    virtual bool CheckNodeProjection(int nodeId) const = 0;

    int m_ID = 0;
    int m_Type = 0;                   // 0 ContactLine, 1 ContactTri
    std::vector<int> m_NodeIDs;       // 2 or 3 ids, in record order
    std::string m_GroupName;          // the contact's group within its control
    std::string m_ControlName;        // the ECContact that governs the contact
    int m_ControlType = kControlType;
    CMekonData* m_pOwner = nullptr;   // borrowed

protected:
    // The shared record body: `count` node ids after the two names.
    bool ReadRecord(ModelFileInput& in, int id, std::string& token, int count, const char* kind);
    void WriteRecord(std::ostream& out, const char* word) const;
    // Current coordinates (x, y, z) of node i of the list, and its step increment (zeros when
    // the node has no degrees of freedom in the last solve). False when the node is missing.
    bool NodePosition(int nodeId, double (&xyz)[3]) const;
    void NodeIncrement(int nodeId, double (&dxyz)[3]) const;
};

// Shared bisection of the contacts: narrows [low, high] towards the first fraction at which
// `touching(fraction)` holds, keeping the contacts apart at low and touching at high. Each pass
// counts one entry; it stops when high - low is at most the tolerance, or when the counter has
// reached `maximum` (then logs "GoodFractionRecursive reached 1000 iterations\n" with the
// maximum). Fraction 0 is never tested.
template <class Touching>
void BisectContactFraction(Touching touching, double tolerance, double& low, double& high, int& counter, int maximum);

void LogBisectionCap(int maximum);

template <class Touching>
void BisectContactFraction(Touching touching, double tolerance, double& low, double& high, int& counter, int maximum)
{
    for (;;) {
        ++counter;
        if (high - low <= tolerance) return;
        if (counter >= maximum) {
            LogBisectionCap(maximum);
            return;
        }
        const double mid = (high + low) * 0.5;
        if (touching(mid)) high = mid;
        else low = mid;
    }
}
