#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <type_traits>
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
    int m_RecordLine = 0;             // line of its record in the model file read; 0 when made otherwise

protected:
    // The shared record body: `count` node ids after the two names.
    bool ReadRecord(ModelFileInput& in, int id, std::string& token, int count, const char* kind);
    void WriteRecord(std::ostream& out, const char* word) const;
    // Current coordinates (x, y, z) of node i of the list, and its step increment (zeros when
    // the node has no degrees of freedom in the last solve). False when the node is missing.
    bool NodePosition(int nodeId, double (&xyz)[3]) const;
    void NodeIncrement(int nodeId, double (&dxyz)[3]) const;

    // The current positions (GatherPositions) or step increments (GatherIncrements) of the
    // contact's N nodes as vectors V (x, y for a 2D vector, x, y, z for a 3D one), node 0 first.
    // False when the list does not hold N ids or, for positions, when a node is missing.
    template <class V, std::size_t N>
    bool GatherPositions(std::array<V, N>& out) const;
    template <class V, std::size_t N>
    bool GatherIncrements(std::array<V, N>& out) const;
    // The positions at fraction f of the step: current - (1 - f) x increment, node by node.
    template <class Positions>
    static Positions AtFraction(const Positions& p, const Positions& d, double f);
    // `other` as a contact of kind Kind; another kind logs "Undefined Contact\n" and gives null.
    template <class Kind>
    static const Kind* SameKind(const Contact& other);
    // One pass of FindClosestNode: every point (the nodes `ids`, in order) whose distance(point)
    // is below `limit` becomes the nearest node (nodeOut), near contact `nearId` (contactOut),
    // and lowers the limit to its distance. True when a point was taken.
    // Two distances within `tie` of each other count as equal: they differ only by rounding,
    // which the processor's arithmetic may tip either way (two nodes moving alike reach a wall
    // together). As with equal distances, the node taken first is kept: a later one replaces it
    // only when nearer by more than the tie, so every machine makes the same contact. `taken`
    // says whether nodeOut already holds a node at distance `limit` (from an earlier pass).
    template <class Positions, class Distance>
    static bool TakeNearerNodes(const Positions& points, const std::vector<int>& ids, int nearId, Distance distance,
                                double tie, bool taken, double& limit, int& nodeOut, int& contactOut);
    // The tie of TakeNearerNodes for a contact of the given size (a length): distances that
    // differ by less than this much of it count as equal.
    static double TieOfSize(double size) { return 1e-10 * size; }

private:
    static void LogUndefinedContact();
    template <class V>
    static V VectorOf(const double (&xyz)[3]);
};

template <class V>
V Contact::VectorOf(const double (&xyz)[3])
{
    if constexpr (std::is_constructible_v<V, double, double, double>) return V(xyz[0], xyz[1], xyz[2]);
    else return V(xyz[0], xyz[1]);
}

template <class V, std::size_t N>
bool Contact::GatherPositions(std::array<V, N>& out) const
{
    if (m_NodeIDs.size() != N) return false;
    for (std::size_t i = 0; i < N; ++i) {
        double xyz[3];
        if (!NodePosition(m_NodeIDs[i], xyz)) return false;
        out[i] = VectorOf<V>(xyz);
    }
    return true;
}

template <class V, std::size_t N>
bool Contact::GatherIncrements(std::array<V, N>& out) const
{
    if (m_NodeIDs.size() != N) return false;
    for (std::size_t i = 0; i < N; ++i) {
        double d[3];
        NodeIncrement(m_NodeIDs[i], d);
        out[i] = VectorOf<V>(d);
    }
    return true;
}

template <class Positions>
Positions Contact::AtFraction(const Positions& p, const Positions& d, double f)
{
    Positions out = p;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = p[i] - d[i] * (1.0 - f);
    return out;
}

template <class Kind>
const Kind* Contact::SameKind(const Contact& other)
{
    const auto* same = dynamic_cast<const Kind*>(&other);
    if (!same) LogUndefinedContact();
    return same;
}

template <class Positions, class Distance>
bool Contact::TakeNearerNodes(const Positions& points, const std::vector<int>& ids, int nearId, Distance distance,
                              double tie, bool taken, double& limit, int& nodeOut, int& contactOut)
{
    bool found = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double d = distance(points[i]);
        const bool nearer = taken || found ? d < limit - tie : d < limit;
        if (nearer) {
            limit = d;
            nodeOut = ids[i];
            contactOut = nearId;
            found = true;
        }
    }
    return found;
}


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

// The operations both kinds share, written once over the kind's N node positions (vectors V).
// Kind provides
//     static bool Touch(const Positions& a, const Positions& b)   (the two shapes share a point)
//     bool FindClosestNode(const Kind& other, const Positions& a, const Positions& b,
//                          double tolerance, int& nodeOut, int& contactOut) const
template <class Kind, class V, std::size_t N>
class ContactOf : public Contact {
public:
    using Positions = std::array<V, N>;

    // Nothing to report unless the two contacts of this kind intersect now; then the bisection
    // from [0, 1] (at most 1000 passes), and the nearest node at the middle of the final
    // interval, which must be found for that fraction to count.
    double GetGoodFraction(const Contact& other, double tolerance, int& nodeOut, int& contactOut) const override
    {
        if (!IntersectsContact(other)) return 1.0;
        const auto& same = static_cast<const Kind&>(other);
        Positions p1, d1, p2, d2;
        if (!GetNodePositions(p1) || !same.GetNodePositions(p2)) return 1.0;
        GetNodeIncrements(d1);
        same.GetNodeIncrements(d2);
        double low = 0.0, high = 1.0;
        int counter = 0;
        GoodFractionRecursive(p1, d1, p2, d2, tolerance, low, high, counter, 1000);
        const double f = (low + high) * 0.5;
        int node = 0, contact = 0;
        if (!static_cast<const Kind&>(*this).FindClosestNode(same, AtFraction(p1, d1, f), AtFraction(p2, d2, f),
                                                              tolerance, node, contact))
            return 1.0;
        nodeOut = node;
        contactOut = contact;
        return f;
    }

    // Current positions and step increments of the N nodes, node 0 first. False when a node of
    // the contact is missing (or the list does not hold N ids).
    bool GetNodePositions(Positions& out) const { return GatherPositions(out); }
    bool GetNodeIncrements(Positions& out) const { return GatherIncrements(out); }

    // Whether the two shapes share a point at their current positions. Another kind of contact
    // logs "Undefined Contact\n" and gives false.
    bool IntersectsContact(const Contact& other) const
    {
        const Kind* same = SameKind<Kind>(other);
        if (!same) return false;
        Positions a, b;
        if (!GetNodePositions(a) || !same->GetNodePositions(b)) return false;
        return Kind::Touch(a, b);
    }

    // The bisection of GetGoodFraction over the positions at fraction f (current - (1 - f) x
    // increment); low, high and counter are in-out.
    void GoodFractionRecursive(const Positions& p1, const Positions& d1, const Positions& p2, const Positions& d2,
                               double tolerance, double& low, double& high, int& counter, int maximum) const
    {
        BisectContactFraction([&](double f) { return Kind::Touch(AtFraction(p1, d1, f), AtFraction(p2, d2, f)); },
                              tolerance, low, high, counter, maximum);
    }
};
