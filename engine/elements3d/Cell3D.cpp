/*
 * Models a tissue cell as a polyhedron of faces around a centroid node and cuts it into
 * tetrahedra, one for each edge of each face, from which volume, centroid and inertia are summed.
 * UpdateGeometry builds the tetrahedra once, moves the centroid node, measures the volume and
 * renews the volume condition. GetNumTriplets then announces the matrix size, and SetStiffness
 * fills the drag matrix and adds tension, sphere and pressure forces. m_NodeIDs is shared working
 * state: SetNodesFromFaces overwrites it, with or without the centroid node, so its content
 * depends on the last call.
 */
#include "engine/elements3d/Cell3D.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>

#include "engine/boundary/ConditionTypes.h"
#include "engine/boundary/BCFace3D.h"
#include "engine/boundary/BCVolume.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/elements/ECCell3D.h"
#include "engine/elements/ECTetra.h"
#include "engine/elements/Viscous.h"
#include "engine/elements3d/Tetra.h"
#include "engine/elements/MaterialFirstParameter.h"
#include "engine/elements/SMaterial.h"
#include "engine/elements3d/Cell3DRecord.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/geometry/Matrix3.h"
#include "platform/geometry/SphereFit.h"
#include "platform/geometry/SymmetricEigen.h"
#include "foundation/EllipsoidFit.h"
#include "platform/Format.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/EdgeFaceRegistry.h"

Cell3D::Cell3D()
{
    m_MaterialName = "InvalidMaterial";
    m_ControlName = "InvalidControl";
    m_ElementType = kTypeCode;
    m_ControlType = 11;
    m_GrowthRate = 1.0;
}

// --- Record ---

void Cell3D::Write(std::ostream& out)
{
    out << m_ID << '\t' << ElementTypeName(m_ElementType) << '\t' << m_MaterialName << '\t' << m_ControlName << '\t';
    PutExactDouble(out, m_GrowthRate);
    out << '\t' << m_CellType << '\t';
    // The geometric fields and the faces line belong to a model of dimension 5; for other models
    // the record ends after the cell type.
    if (m_pOwner && m_pOwner->m_Dimension == 5) {
        out << "Age ";
        PutExactDouble(out, m_Age);
        out << "\tColor (" << m_Color[0] << ',' << m_Color[1] << ',' << m_Color[2] << ")\t";
        out << "CentroidnodeID\t" << m_CentroidNode << '\t';
        out << "InitialVolume\t";
        PutExactDouble(out, m_InitialVolume);
        out << "\tVolume\t";
        // A measured volume wins; a cell not yet measured writes back the number its record held,
        // so loading and saving without a step does not turn it into 0.
        PutDouble(out, m_Volume != 0.0 ? m_Volume : m_VolumeRead);
        if (m_Special1 != 0.0) {
            out << "\tSpecial1 ";
            PutExactDouble(out, m_Special1);
        }
        if (m_RefSphere) {
            out << "\tRefSphere ";
            PutExactDouble(out, m_RefSphereRadius);
            for (double c : m_RefSphereCentre) {
                out << ' ';
                PutExactDouble(out, c);
            }
        }
        out << "\n\tFaces";
        for (int f : m_Faces) out << '\t' << f;
    }
    out << '\n';
}

bool Cell3D::Read(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    LineScanner line(in.RestOfLine(), in, in.LineNumber());
    if (!ReadCell3DRecordHead(in, line, "Cell3D", m_MaterialName, m_ControlName, m_GrowthRate, m_CellType))
        return false;
    // The type is derived from the name, so this must follow the reading of the record's head.
    m_MaterialType = MaterialTypeFromName(m_MaterialName);

    const KeyedField fields[] = {
        {"Age", &m_Age, "the Age value"},
        {"Color", &m_Color},
        {"InitialVolume", &m_InitialVolume, "the InitialVolume value"},
        {"Special1", &m_Special1, "the Special1 value"},
    };
    std::string_view key;
    // Keys may come in any order, and a word that matches no key is passed over without an error.
    while (line.NextWord(key)) {
        if (line.ReadField(key, fields)) continue;
        if (key == "CentroidnodeID") {
            unsigned node = 0;
            if (line.ReadUInt(node, "the CentroidnodeID value")) m_CentroidNode = static_cast<int>(node);
        } else if (key == "Volume") {
            // The volume is measured from the geometry, never taken from a file: the cell
            // keeps the volume it has, and the number is kept only to be written back. A word
            // that is no finite number there ("nan", "inf") is passed over, and said.
            std::string_view recorded;
            if (line.NextWord(recorded)) {
                double value = 0.0;
                if (ParseDoublePrefix(recorded, value) != recorded.size() || !std::isfinite(value))
                    MessageLog::Instance()->Write(korvo::Format(
                        "WARNING %s: line %d: Cell3D %d: its Volume '%s' is no finite number; the volume is measured "
                        "from the cell's faces, so the word is passed over\n",
                        in.FileName().c_str(), in.LineNumber(), id, std::string(recorded).c_str()));
                else
                    m_VolumeRead = value;
            }
        } else if (key == "RefSphere") {
            // Four numbers follow the key in the order Write puts them: the radius, then the
            // centre's x, y and z. The presence of the key alone switches the sphere on.
            line.ReadDouble(m_RefSphereRadius, "the RefSphere radius");
            for (double& c : m_RefSphereCentre) line.ReadDouble(c, "a RefSphere centre value");
            m_RefSphere = true;
        }
    }
    // The results of most single reads above are not tested; a failure noted on the input ends the
    // record here, before the faces line is read.
    if (in.Failed()) return false;

    return ReadCell3DFacesLine(in, m_Faces, token, "Cell3D", m_ID);
}

// --- Faces ---

const CSFace3DA* Cell3D::Face(int faceId) const
{
    const CSFace* face = m_pOwner ? m_pOwner->FindFace(faceId) : nullptr;
    if (face && IsOfType<CSFace3DA>(face)) return static_cast<const CSFace3DA*>(face);
    // The flag is shared with Position, so a cell reports at most one missing face or node,
    // however often it is asked during a run. Without a model nothing is reported.
    if (m_pOwner && !m_ReportedMissing) {
        m_ReportedMissing = true;
        MessageLog::Instance()->Write(korvo::Format(
            "ERROR: Cell3D %d names face %d, which is not a face of the model; the face is left out\n", m_ID, faceId));
    }
    return nullptr;
}

Vector3 Cell3D::Position(int nodeId) const
{
    // A missing node yields the origin, so geometry goes on with a wrong corner rather than
    // stopping; callers that must leave such a node out look it up themselves, as
    // CalculateBoundingBox does.
    const Node* n = m_pOwner ? m_pOwner->FindNode(nodeId) : nullptr;
    if (n) return n->GetXYZ();
    if (m_pOwner && !m_ReportedMissing) {
        m_ReportedMissing = true;
        MessageLog::Instance()->Write(korvo::Format(
            "ERROR: Cell3D %d names node %d, which is not a node of the model; it counts as the origin\n", m_ID, nodeId));
    }
    return {};
}

Tetra* Cell3D::SubTetra(int id) const
{
    // Null for an id the model no longer has and for an element of another type; the sums over
    // m_SubElements skip such entries.
    Element* e = m_pOwner ? m_pOwner->FindElement(id) : nullptr;
    return e && IsOfType<Tetra>(e) ? static_cast<Tetra*>(e) : nullptr;
}

namespace {

// The end node two edges share; -1 when none or when either edge is missing.
int CommonNode(const CMekonData& model, int a, int b)
{
    const CSEdge* e = model.FindEdge(a);
    const CSEdge* o = model.FindEdge(b);
    if (!e || !o) return -1;
    // When two edges share both end nodes, the first edge's m_Node1 is the answer.
    if (e->m_Node1 == o->m_Node1 || e->m_Node1 == o->m_Node2) return static_cast<int>(e->m_Node1);
    if (e->m_Node2 == o->m_Node1 || e->m_Node2 == o->m_Node2) return static_cast<int>(e->m_Node2);
    return -1;
}

// Calls f(edge, first, second) for each edge of a face of the cell: the edge's two end nodes
// in the order that, followed by the face's centre node, turns outward from the cell.
template <class F>
void ForEachOutwardEdge(const Cell3D& cell, const CMekonData& model, const CSFace3DA& face, F f)
{
    const bool outward = cell.IsFaceNormalOutward(face);
    for (int e : face.m_Edges) {
        // The corner shared with the previous edge and the corner shared with the next are this
        // edge's two ends. In a face with the edges AB, BC, CA, the edge AB meets CA at A and BC
        // at B. This works whichever way round the edge itself stores its nodes.
        const int previous = CommonNode(model, e, face.GetPreviousEdge(e));
        const int next = CommonNode(model, e, face.GetNextEdge(e));
        if (outward) f(e, next, previous);
        else f(e, previous, next);
    }
}

// The lists are taken by value because set_intersection needs sorted ranges, while the cells' own
// face order must stay as it is.
std::vector<int> SortedIntersection(std::vector<int> a, std::vector<int> b)
{
    std::vector<int> common;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
    return common;
}

}  // namespace

int Cell3D::FindFaceIndex(int faceId) const
{
    const auto it = std::find(m_Faces.begin(), m_Faces.end(), faceId);
    return it == m_Faces.end() ? -1 : static_cast<int>(it - m_Faces.begin());
}

// Takes the first match out of m_Faces and keeps the order of the rest. The face's own cell ids
// and the tetrahedra already standing on it are not touched. Returns -1 when the cell does not
// have the face.
int Cell3D::RemoveFace(int faceId)
{
    const auto it = std::find(m_Faces.begin(), m_Faces.end(), faceId);
    if (it == m_Faces.end()) return -1;
    m_Faces.erase(it);
    return 1;
}

// Each corner is found as the node an edge shares with the next edge of its face, so a corner
// turns up once for each face that meets there; sorting and unique reduce it to one. The ascending
// order is relied on by the ellipsoid fit's comparison and by the tie rule of FindLamellipodEdge.
std::vector<int> Cell3D::CollectNodeIds(bool withCentroid, bool withFaceCentres) const
{
    std::vector<int> ids;
    if (withCentroid) ids.push_back(m_CentroidNode);
    if (m_pOwner) {
        for (int fid : m_Faces) {
            const CSFace3DA* face = Face(fid);
            if (!face) continue;
            if (withFaceCentres) ids.push_back(face->m_CentrenodeID);
            for (int e : face->m_Edges) {
                const int corner = CommonNode(*m_pOwner, e, face->GetNextEdge(e));
                if (corner >= 0) ids.push_back(corner);
            }
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void Cell3D::SetNodesFromFaces(bool withCentroid) { m_NodeIDs = CollectNodeIds(withCentroid, true); }

// Assumes three faces meet at each corner, so the faces' edge counts add up to three times the
// number of corners. A cube has 6 faces and 24 edge uses: 6 face centres + 24 / 3 corners + 1
// centroid node = 15. GetNumTriplets compares this with the nodes really found.
int Cell3D::GetExpectedNodeCount() const
{
    int edges = 0;
    for (int fid : m_Faces)
        if (const CSFace3DA* face = Face(fid)) edges += static_cast<int>(face->m_Edges.size());
    return static_cast<int>(m_Faces.size()) + edges / 3 + 1;
}

bool Cell3D::IsNeighbourOf(int other) const
{
    for (int fid : m_Faces) {
        const CSFace3DA* face = Face(fid);
        if (!face) continue;
        const int first = face->m_Cell1;
        int far = face->m_Cell2;
        // Across a periodic side the neighbour is the first cell of the partner face. m_pOwner
        // needs no test here, because Face returned a face and that takes a model.
        if (far == CSFace3DA::kPeriodicSide) {
            const CSFace* buddy = m_pOwner->FindFace(face->m_Periodic);
            far = buddy ? buddy->m_Cell1 : kNoCell;
        }
        if (far == kNoCell) continue;
        if ((first == m_ID && far == other) || (first == other && far == m_ID)) return true;
    }
    return false;
}

// The answer depends on the order of the cell ids, so the two cells of a face get opposite
// answers. For a face between cells 3 and 7, orientation 0 gives true for 7 and false for 3, and
// orientation 1 the reverse. An orientation other than 0 or 1 gives false for both.
bool Cell3D::IsFaceNormalOutward(const CSFace3DA& face) const
{
    if (face.m_Orientation == 0) return m_ID > face.m_Cell1 || m_ID > face.m_Cell2;
    if (face.m_Orientation == 1) return m_ID <= face.m_Cell1 && m_ID <= face.m_Cell2;
    return false;
}

bool Cell3D::HasBoundaryFace() const
{
    // The test is a range and not an equality, so markers above kNoCell in m_Cell2 count as
    // boundary too.
    for (int fid : m_Faces)
        if (const CSFace3DA* face = Face(fid); face && face->m_Cell2 >= kNoCell) return true;
    return false;
}

// Despite the name, the faces examined are the cell's boundary faces: true when one of them shares
// a node with a BCFace3D condition of the model. The conditions are gathered first, so a model
// without any returns before a face is looked at.
bool Cell3D::HasConstrainedInteriorFace() const
{
    if (!m_pOwner) return false;
    std::vector<const BCFace3D*> plates;
    for (const auto& [name, condition] : m_pOwner->m_BoundaryConditions)
        if (const auto* plate = ConditionAs<const BCFace3D>(condition.get())) plates.push_back(plate);
    if (plates.empty()) return false;
    std::vector<int> corners;
    for (int fid : m_Faces) {
        const CSFace3DA* face = Face(fid);
        if (!face || !face->IsBoundaryFace()) continue;
        face->GetNodeIDs(corners);
        for (const BCFace3D* plate : plates)
            if (plate->SharesNode(corners)) return true;
    }
    return false;
}

// Only the z distance between the two face centres counts, so the result is a height for cells
// standing along z. With several basal or apical faces the last in m_Faces is used; 0 when either
// kind is missing.
double Cell3D::GetApicoBasalHeight() const
{
    const CSFace3DA* basal = nullptr;
    const CSFace3DA* apical = nullptr;
    for (int fid : m_Faces) {
        const CSFace3DA* face = Face(fid);
        if (!face) continue;
        if (face->m_Cell2 == kBasal) basal = face;
        if (face->m_Cell2 == kApical) apical = face;
    }
    if (!basal || !apical) return 0.0;
    return std::fabs(apical->GetCentre().z - basal->GetCentre().z);
}

bool Cell3D::ContainsPoint(double x, double y, double z) const
{
    // Without a model there is no face to separate the point from the cell, so the answer is true.
    if (!m_pOwner) return true;
    const Vector3 P0 = Position(m_CentroidNode);
    const Vector3 X(x, y, z);
    for (int fid : m_Faces) {
        const CSFace3DA* face = Face(fid);
        if (!face) continue;
        const Vector3 C = Position(face->m_CentrenodeID);
        for (int e : face->m_Edges) {
            const Vector3 A = Position(CommonNode(*m_pOwner, e, face->GetPreviousEdge(e)));
            const Vector3 B = Position(CommonNode(*m_pOwner, e, face->GetNextEdge(e)));
            Vector3 n = (B - A).Cross(C - A);
            n.Normalize();
            // Solves X + t (P0 - X) for the plane of the triangle; t in [0, 1] puts the plane
            // between the point and the centroid node. With P0 at height 0 and the plane at 1, a
            // point at 2 gives -1 / -2 = 0.5 and is outside, and a point at 0.5 gives 0.5 / -0.5 =
            // -1 and passes. A point on the plane has t = 0 and counts as outside. A zero d means
            // the segment does not cross the plane, and the triangle decides nothing.
            const double d = n.Dot(P0 - X);
            if (d == 0.0) continue;
            const double t = n.Dot(A - X) / d;
            if (t >= 0.0 && t <= 1.0) return false;
        }
    }
    return true;
}

void Cell3D::ChangeID(int newId)
{
    if (m_pOwner)
        for (int fid : m_Faces) {
            CSFace* face = m_pOwner->FindFace(fid);
            if (!face) continue;
            if (face->m_Cell1 == m_ID) face->m_Cell1 = newId;
            if (face->m_Cell2 == m_ID) face->m_Cell2 = newId;
        }
    // Changed last, because the faces above are matched against the old id.
    m_ID = newId;
}

int Cell3D::GetSharedFaceID(int other) const
{
    const auto* cell = m_pOwner ? dynamic_cast<const Cell3D*>(m_pOwner->FindElement(other)) : nullptr;
    if (!cell) return -1;
    const std::vector<int> common = SortedIntersection(m_Faces, cell->m_Faces);
    // Two cells that share more than one face get -1 here, as do cells that share none;
    // GetSharedFacePair handles the case of exactly two.
    return common.size() == 1 ? common[0] : -1;
}

std::vector<int> Cell3D::GetSharedFacePair(int other) const
{
    const auto* cell = m_pOwner ? dynamic_cast<const Cell3D*>(m_pOwner->FindElement(other)) : nullptr;
    if (!cell) return {};
    std::vector<int> common = SortedIntersection(m_Faces, cell->m_Faces);
    if (common.size() != 2) common.clear();
    return common;
}

bool Cell3D::SharesTwoTriangularFaces(int other) const
{
    const std::vector<int> pair = GetSharedFacePair(other);
    if (pair.size() != 2) return false;
    for (int fid : pair) {
        const CSFace3DA* face = Face(fid);
        if (!face || face->m_Edges.size() != 3) return false;
    }
    return true;
}

// The edge where this cell, a and b meet: the common edge of the face towards a and the face
// towards b. Both pairs must share exactly one face, or the result is -1.
int Cell3D::GetSharedEdgeID(int a, int b) const
{
    const int f1 = GetSharedFaceID(a);
    const int f2 = GetSharedFaceID(b);
    if (f1 < 1 || f2 < 1) return -1;
    const CSFace3DA* face = Face(f1);
    return face ? face->GetCommonEdge(f2) : -1;
}

// The corner where four cells meet, found as the common node of two edges that both lie on the
// face towards a: the one shared with b and the one shared with c.
int Cell3D::GetSharedNodeID(int a, int b, int c) const
{
    const int e1 = GetSharedEdgeID(a, b);
    const int e2 = GetSharedEdgeID(a, c);
    if (e1 < 1 || e2 < 1) return -1;
    const CSEdge* edge = m_pOwner->FindEdge(e1);
    if (!edge || !IsOfType<CSEdge3DA>(edge)) return -1;
    return static_cast<const CSEdge3DA*>(edge)->GetCommonNodeWithEdge(e2);
}

// --- Sub-elements ---

int Cell3D::CreateSubTetra(int a, int b, int c, int d)
{
    if (!m_pOwner) return -1;
    int face = Tetra::kUnset;
    // Recovers from the node ids what BuildTetrahedra already knows: the face from its centre node
    // c and the edge from its end nodes a and b. Whichever is not found stays Tetra::kUnset.
    if (int found = 0; m_pOwner->FindFaceByCentreNode(c, found)) face = found;
    const int edge = m_pOwner->FindEdgeBetweenNodes(a, b);
    return NewSubTetra({a, b, c, d}, face, edge < 0 ? Tetra::kUnset : edge);
}

// Needs a model; both callers test m_pOwner first. The tetrahedron belongs to the model and the
// cell keeps only its id, so the caller has to add that id to m_SubElements. Returns -1 when the
// model does not accept the element.
int Cell3D::NewSubTetra(const std::array<int, 4>& nodes, int sourceFace, int sourceEdge)
{
    CMekonData& model = *m_pOwner;
    const std::string control = "ECTetra" + m_ControlName;
    const int id = model.GetNextElementID();
    if (!model.AddElement(Tetra::kTypeCode, id)) return -1;
    auto& t = static_cast<Tetra&>(*model.FindElement(id));
    t.m_MaterialName = m_MaterialName;
    t.m_MaterialType = m_MaterialType;
    t.m_GrowthRate = m_GrowthRate;
    t.m_ControlName = control;
    t.m_NodeIDs.assign(nodes.begin(), nodes.end());
    t.m_SubElement = true;
    t.m_ParentCell = m_ID;
    t.m_SourceFace = sourceFace;
    t.m_SourceEdge = sourceEdge;
    // The name is derived from the cell control's name, so later tetrahedra find the control in
    // the map and skip this block.
    if (!model.m_ElementControls.count(control) && model.AddElementControl(10, control)) {
        // One control for the sub-elements of all cells of this cell control, never stored.
        auto& c = static_cast<ECTetra&>(*model.m_ElementControls.at(control));
        c.m_VolumeConstraint = false;
        c.m_VolumeConstraintValue = 0.0;
        c.m_DoNotWrite = true;
    }
    return id;
}

// Replaces the whole set: the old tetrahedra leave the model before new ones are made, or they
// would stay there unreferenced. A cube gets 6 x 4 = 24. m_SubElementsBuilt is not set here but in
// UpdateGeometry; until then GetCentroid and CalculateInertiaTensor rebuild the set at each call.
void Cell3D::BuildTetrahedra()
{
    if (!m_pOwner) return;
    for (int id : m_SubElements) m_pOwner->DeleteElement(id);
    m_SubElements.clear();
    for (int fid : m_Faces) {
        const CSFace3DA* face = Face(fid);
        if (!face) continue;
        ForEachOutwardEdge(*this, *m_pOwner, *face, [&](int e, int first, int second) {
            // The face and the edge are those the tetrahedron stands on: the face whose centre
            // node is its third node, the edge joining its first two.
            const int id = NewSubTetra({first, second, face->m_CentrenodeID, m_CentroidNode}, fid, e);
            if (id >= 0) m_SubElements.push_back(id);
        });
    }
}

// The node order is that of BuildTetrahedra: two corners, the face's centre node, the centroid
// node. CalculateInertiaTensor relies on the centroid node being last.
std::vector<std::array<int, 4>> Cell3D::SubTetrahedra() const
{
    std::vector<std::array<int, 4>> tetrahedra;
    for (int id : m_SubElements)
        if (const Tetra* t = SubTetra(id); t && t->m_NodeIDs.size() == 4)
            tetrahedra.push_back({t->m_NodeIDs[0], t->m_NodeIDs[1], t->m_NodeIDs[2], t->m_NodeIDs[3]});
    return tetrahedra;
}

// --- Measures ---

double Cell3D::CalculateVolume()
{
    // The tetrahedra name nodes and not positions, so an existing set still serves after the nodes
    // have moved; only an empty one is built. The absolute value makes the sum independent of the
    // order of each tetrahedron's nodes.
    if (m_SubElements.empty()) BuildTetrahedra();
    double volume = 0.0;
    for (int id : m_SubElements)
        if (Tetra* t = SubTetra(id)) volume += std::fabs(t->UpdateVolume());
    m_Volume = volume;
    return m_Volume;
}

// The same sum as CalculateVolume, but taken from the faces and node positions directly: it
// creates no elements and leaves m_Volume alone. Each term is |a . (b x c)| / 6 with the centroid
// node as origin; edges a, b, c of length 1 along the axes give 1/6.
double Cell3D::VolumeOfFaces() const
{
    if (!m_pOwner) return 0.0;
    const Vector3 D = Position(m_CentroidNode);
    double volume = 0.0;
    for (int fid : m_Faces) {
        const CSFace3DA* face = Face(fid);
        if (!face) continue;
        const Vector3 C = Position(face->m_CentrenodeID) - D;
        ForEachOutwardEdge(*this, *m_pOwner, *face, [&](int, int first, int second) {
            volume += std::fabs((Position(first) - D).Dot((Position(second) - D).Cross(C)) / 6.0);
        });
    }
    return volume;
}

Vector3 Cell3D::GetCentroid()
{
    if (!m_SubElementsBuilt) BuildTetrahedra();
    Vector3 S;
    double V = 0.0;
    for (int id : m_SubElements)
        if (const Tetra* t = SubTetra(id)) {
            const double v = t->GetVolume();
            S += t->GetCentroid() * v;
            V += v;
        }
    // The mean of the tetrahedra's centroids weighted by their volumes. When the weights add up to
    // 0 there is no mean, and the largest double in each component is the signal MoveCentroidNode
    // tests for.
    if (V != 0.0) return S / V;
    const double big = std::numeric_limits<double>::max();
    return {big, big, big};
}

void Cell3D::MoveCentroidNode()
{
    Node* centre = m_pOwner ? m_pOwner->FindNode(m_CentroidNode) : nullptr;
    if (!centre) return;
    const Vector3 c = GetCentroid();
    // A cell without volume has no centroid: its node stays where it is rather than being
    // sent to the largest double.
    if (c.x == std::numeric_limits<double>::max()) return;
    centre->SetXYZ(c.x, c.y, c.z);
}

// The tensor is taken about the centroid node with unit density and is not shifted afterwards. It
// is therefore central only when MoveCentroidNode has placed that node for the present positions.
void Cell3D::CalculateInertiaTensor()
{
    if (!m_SubElementsBuilt) BuildTetrahedra();
    double xx = 0.0, xy = 0.0, xz = 0.0, yy = 0.0, yz = 0.0, zz = 0.0;
    m_K1 = m_K2 = 0.0;
    double V = 0.0;
    for (const auto& t : SubTetrahedra()) {
        const Vector3 D = Position(t[3]);
        const Vector3 p[3] = {Position(t[0]) - D, Position(t[1]) - D, Position(t[2]) - D};
        const double v = std::fabs(p[0].Dot(p[1].Cross(p[2])) / 6.0);   // the sub-element's volume
        V += v;
        // Six times the volume is the determinant of the three corner vectors. With corners at
        // distance 1 along the axes, v = 1/6, w = 1 and each S is 1, so the tetrahedron adds 2/60
        // = 1/30 to each diagonal entry. P(0, 1) is 1 there, so xy loses 1/120: off the diagonal
        // the tensor holds the negative products.
        const double w = 6.0 * v;
        // Second moments of the tetrahedron with one corner at the origin: the squares and the
        // pairwise products of the other three corners' coordinates.
        auto S = [&p](int i) {
            return p[0][i] * p[0][i] + p[1][i] * p[1][i] + p[2][i] * p[2][i] + p[0][i] * p[1][i] +
                   p[0][i] * p[2][i] + p[1][i] * p[2][i];
        };
        auto P = [&p](int i, int j) {
            return 2.0 * p[0][i] * p[0][j] + 2.0 * p[1][i] * p[1][j] + 2.0 * p[2][i] * p[2][j] + p[0][i] * p[1][j] +
                   p[1][i] * p[0][j] + p[0][i] * p[2][j] + p[2][i] * p[0][j] + p[1][i] * p[2][j] +
                   p[2][i] * p[1][j];
        };
        const double sxx = S(0), syy = S(1), szz = S(2);
        xx += w / 60.0 * (syy + szz);
        yy += w / 60.0 * (sxx + szz);
        zz += w / 60.0 * (sxx + syy);
        xy -= w / 120.0 * P(0, 1);
        xz -= w / 120.0 * P(0, 2);
        yz -= w / 120.0 * P(1, 2);
    }
    // The upper triangle, row by row.
    m_Inertia[0] = xx;
    m_Inertia[1] = xy;
    m_Inertia[2] = xz;
    m_Inertia[3] = yy;
    m_Inertia[4] = yz;
    m_Inertia[5] = zz;

    const Matrix3 tensor(xx, xy, xz, xy, yy, yz, xz, yz, zz);
    Matrix3 axes;
    // Increasing order ties moment k to column k of the axes and puts the smallest moment first.
    // That is the axis along which the cell is longest, and it is the one the centroid node
    // receives.
    SymmetricEigen3(tensor, EigenOrder::Increasing, m_PrincipalMoments, axes);
    for (int k = 0; k < 3; ++k) m_PrincipalAxes[static_cast<std::size_t>(k)] = axes.GetColumn(k);
    if (Node* centre = m_pOwner ? m_pOwner->FindNode(m_CentroidNode) : nullptr)
        centre->m_Special3 = m_PrincipalAxes[0];

    const double I1 = m_PrincipalMoments[0], I2 = m_PrincipalMoments[1], I3 = m_PrincipalMoments[2];
    // Semi-axes of the solid ellipsoid with the same volume and moments. There I1 = V (b^2 + c^2)
    // / 5 and likewise for the others, so I2 + I3 - I1 = 2 V a^2 / 5. A unit sphere has three
    // moments of 2V/5 and gives sqrt(5 x 0.4 / 2) = 1. As the moments increase, the semi-axes
    // decrease, and m_K1 and m_K2 are the longest and the middle one over the shortest.
    m_SemiAxes[0] = std::sqrt(5.0 * (I2 + I3 - I1) / (2.0 * V));
    m_SemiAxes[1] = std::sqrt(5.0 * (I1 + I3 - I2) / (2.0 * V));
    m_SemiAxes[2] = std::sqrt(5.0 * (I1 + I2 - I3) / (2.0 * V));
    m_K1 = m_SemiAxes[0] / m_SemiAxes[2];
    m_K2 = m_SemiAxes[1] / m_SemiAxes[2];
}

int Cell3D::FitEllipsoid(double& r1, double& r2)
{
    std::vector<Vector3> points = EllipsoidFitPoints();
    // The fit is repeated only when a point has changed. KeepFit comes after FitRatios because it
    // moves the points away.
    if (LastFitOf(points, r1, r2)) return 1;
    FitRatios(points, r1, r2, &m_FitMemory);
    KeepFit(std::move(points), r1, r2);
    return 1;
}

std::vector<Vector3> Cell3D::EllipsoidFitPoints() const
{
    std::vector<Vector3> points;
    for (int id : CollectNodeIds(false, true)) points.push_back(Position(id));
    return points;
}

bool Cell3D::LastFitOf(const std::vector<Vector3>& points, double& r1, double& r2) const
{
    static_assert(sizeof(Vector3) == 3 * sizeof(double), "compared as plain doubles");
    // Compared bit by bit: equal bits give the same fit, and a negative zero or a NaN is not
    // taken for what it is not.
    if (!m_Fitted || points.size() != m_FitPoints.size()) return false;
    // The empty case is kept from memcmp, since data() of an empty vector may be null.
    if (!points.empty() && std::memcmp(points.data(), m_FitPoints.data(), points.size() * sizeof(Vector3)) != 0)
        return false;
    r1 = m_FitRatios[0];
    r2 = m_FitRatios[1];
    return true;
}

void Cell3D::FitRatios(const std::vector<Vector3>& points, double& r1, double& r2, EllipsoidFitMemory* memory)
{
    Vector3 centre;
    Matrix3 rotation;
    double e[3] = {0.0, 0.0, 0.0};
    double ax = 0.0, ay = 0.0, az = 0.0;
    ::FitEllipsoid(static_cast<int>(points.size()), points.data(), centre, rotation, e, ax, ay, az, memory);
    // Sorted from largest to smallest, so r1 is largest over smallest and r2 largest over middle:
    // extents 2, 4, 1 give r1 = 4 and r2 = 2.
    std::sort(e, e + 3, std::greater<double>());
    r1 = e[0] / e[2];
    r2 = e[0] / e[1];
}

void Cell3D::KeepFit(std::vector<Vector3> points, double r1, double r2)
{
    m_FitPoints = std::move(points);
    m_FitRatios[0] = r1;
    m_FitRatios[1] = r2;
    m_Fitted = true;
}

int Cell3D::CalculateBoundingBox()
{
    bool first = true;
    for (int id : CollectNodeIds(false, true)) {
        const Node* n = m_pOwner ? m_pOwner->FindNode(id) : nullptr;
        if (!n) continue;
        const double x = n->m_Current[0], y = n->m_Current[1], z = n->m_Current[2];
        // The first node found sets both ends of each range, so no starting limits are needed. The
        // layout is maximum before minimum for x, y and z in turn. If no node is found, the former
        // box stays.
        if (first) {
            m_BoundingBox[0] = m_BoundingBox[1] = x;
            m_BoundingBox[2] = m_BoundingBox[3] = y;
            m_BoundingBox[4] = m_BoundingBox[5] = z;
            first = false;
            continue;
        }
        m_BoundingBox[0] = std::max(m_BoundingBox[0], x);
        m_BoundingBox[1] = std::min(m_BoundingBox[1], x);
        m_BoundingBox[2] = std::max(m_BoundingBox[2], y);
        m_BoundingBox[3] = std::min(m_BoundingBox[3], y);
        m_BoundingBox[4] = std::max(m_BoundingBox[4], z);
        m_BoundingBox[5] = std::min(m_BoundingBox[5], z);
    }
    return 1;
}

void Cell3D::FitRefSphere()
{
    // Fits to the corners and face centres without the centroid node, and leaves m_NodeIDs in that
    // state. Fewer than four points do not determine a sphere, and then, as when the fit fails,
    // the former reference sphere stays.
    SetNodesFromFaces(false);
    if (m_NodeIDs.size() < 4) return;
    std::vector<Vector3> points;
    for (int id : m_NodeIDs) points.push_back(Position(id));
    Sphere3 sphere;
    // Started from the algebraic sphere; from the points' mean when there is none.
    const bool started = QuadraticSphereFit3(static_cast<int>(points.size()), points.data(), sphere);
    if (!SphereFit3(static_cast<int>(points.size()), points.data(), 10000, sphere, !started)) return;
    m_RefSphereRadius = sphere.Radius;
    m_RefSphereCentre[0] = sphere.Center.x;
    m_RefSphereCentre[1] = sphere.Center.y;
    m_RefSphereCentre[2] = sphere.Center.z;
    m_RefSphere = true;
}

// Takes the corner lying furthest from the centroid in the given direction, then an edge leaving
// that corner away from the cell, then the cell opposite at the edge's far end. The return value
// is 1 in each case; failure shows in edge staying kNotFound and cell staying -1. The length of
// the direction does not matter, as it scales all keys alike.
int Cell3D::FindLamellipodEdge(double dx, double dy, double dz, int& edge, int& cell)
{
    edge = CMekonData::kNotFound;
    cell = -1;
    if (!m_pOwner) return 1;
    const Vector3 c = GetCentroid();
    const Vector3 direction(dx, dy, dz);
    int tip = -1;
    double best = 0.0;
    // Ascending ids: among equal keys the smallest id stays first.
    for (int id : CollectNodeIds(false, false)) {
        const double key = (Position(id) - c).Dot(direction);
        if (tip < 0 || key > best) {
            tip = id;
            best = key;
        }
    }
    const Node* node = tip < 0 ? nullptr : m_pOwner->FindNode(tip);
    if (!node) return 1;
    const CSEdge3DA* chosen = nullptr;
    for (int slot : node->m_EdgeSlots) {
        // Slots outside this range hold no edge.
        if (slot < 0 || slot >= kNoCell) continue;
        const CSEdge* e = m_pOwner->FindEdge(slot);
        if (!e || !IsOfType<CSEdge3DA>(e)) continue;
        const auto* e3 = static_cast<const CSEdge3DA*>(e);
        // An edge that borders this cell runs along its surface; the first one that does not is
        // taken, in slot order.
        if (e3->BordersCell(m_ID)) continue;
        chosen = e3;
        edge = slot;
        break;
    }
    if (!chosen) return 1;
    const int other = static_cast<int>(chosen->m_Node1) == tip ? static_cast<int>(chosen->m_Node2)
                                                                : static_cast<int>(chosen->m_Node1);
    cell = chosen->GetCellOppositeAtNode(other);
    return 1;
}

// --- Per step ---

void Cell3D::UpdateGeometry()
{
    if (!m_pOwner) return;
    if (!m_SubElementsBuilt) {
        // The sub-elements are built before the centroid node moves (they name nodes, not
        // positions), so the centroid is taken from the same tetrahedra once, not twice.
        BuildTetrahedra();
        // The old condition's triangles describe the faces as they were. Removing it makes
        // CreateVolumeConstraint fill a new one from the present faces.
        if (!m_VolumeConstraintName.empty()) m_pOwner->DeleteBoundaryCondition(m_VolumeConstraintName);
        m_VolumeConstraintName.clear();
        m_SubElementsBuilt = true;
    }
    // The node moves before the volume is measured, so m_Volume belongs to the positions the step
    // starts from.
    MoveCentroidNode();
    m_Volume = CalculateVolume();
    // Zero stands for no reference volume yet: the first measured volume becomes the one to keep,
    // unless the record gave one.
    if (m_InitialVolume == 0.0) m_InitialVolume = m_Volume;
    if (HasVolumeConstraint()) CreateVolumeConstraint();
}

void Cell3D::CreateVolumeConstraint()
{
    m_VolumeConstraintName = "Vol" + std::to_string(m_ID);
    bool made = false;
    BCVolume* condition =
        BCVolume::Ensure(*m_pOwner, m_VolumeConstraintName, GetVolumeConstraint(), m_InitialVolume, m_ID, made);
    // A condition of the model's own under that name (the load warned) stays the model's for
    // the whole run: the element makes none, and removes none by that name.
    if (!BCVolume::OwnedBy(condition, m_ID)) m_VolumeConstraintName.clear();
    // The triangles are filled in only when the condition has just been made. They name nodes, so
    // on later steps the existing list still fits the moved cell.
    if (!condition || !made) return;
    if (m_pOwner->m_Dimension != 5) {
        MessageLog::Instance()->Write("error Element::2 not defined for current dimension");
        return;
    }
    for (int fid : m_Faces) {
        const CSFace3DA* face = Face(fid);
        if (!face) continue;
        ForEachOutwardEdge(*this, *m_pOwner, *face, [&](int, int first, int second) {
            condition->m_Triangles.push_back({first, second, face->m_CentrenodeID});
        });
    }
}

// Announces the full square matrix, zeros included; SetStiffness has to append exactly this many
// entries. With 15 nodes of three unknowns that is 45 x 45 = 2025. A node count that differs from
// the expected one is only logged, and the nodes really found decide the size.
int Cell3D::GetNumTriplets()
{
    const int expected = GetExpectedNodeCount();
    SetNodesFromFaces(true);
    const int n = static_cast<int>(m_NodeIDs.size());
    if (expected != n)
        MessageLog::Instance()->Write(korvo::Format("\n\nERROR in Element = %d.  Not all nodes touch 3 faces\n\n", m_ID));
    const int dn = DofsPerNode() * n;
    return dn * dn;
}

void Cell3D::SetStiffness()
{
    if (!m_pOwner) return;
    SetNodesFromFaces(true);
    ElementMatrix K = BuildSpringStiffness();
    // The matrix is a drag: dividing by the time step turns displacements over the step into
    // velocities.
    K.Scale(1.0 / m_pOwner->m_CurrentStep);
    if (IsMatrixFinite(K) == 1) {
        AddToGlobalTriplets(K);
    } else {
        // A degenerate cell (nodes on a plane or a line) has no finite drag: its entries go in
        // as zeros, so the count stays as announced, and the model refuses the step.
        MessageLog::Instance()->Write(korvo::Format("ERROR Cell3D %d has invalid stiffness Matrix\n", m_ID));
        m_pOwner->RefuseElementMatrix(m_ID);
        const std::size_t dn = m_NodeIDs.size() * static_cast<std::size_t>(DofsPerNode());
        for (std::size_t k = 0; k < dn * dn; ++k) m_pOwner->AddTriplet(0, 0, 0.0);
    }
    // Measured again before the forces, because the volume pressure below needs m_Volume for the
    // present positions.
    CalculateVolume();
    ApplyFaceForces();
    const auto* control = dynamic_cast<const ECCell3D*>(GetControl());
    if (!control) return;
    const double p = control->m_AppliedPressure;
    // Values inside this narrow band around 0 count as no pressure, which saves the walk over the
    // faces.
    if (p < -1e-8 || p > 1e-9) ApplyPressure(p);
    // Proportional to the relative loss of volume: with an initial volume of 100, a present one of
    // 95 and a value of 2, the pressure is 5 x 2 / 100 = 0.1. A swollen cell gets a negative one.
    if (control->m_VolumePressure && m_InitialVolume != 0.0)
        ApplyPressure((m_InitialVolume - m_Volume) * control->m_VolumePressureValue / m_InitialVolume);
}

namespace {

// The cell's drag modulus: the first number of its material (the elastic modulus of an
// elastic or visco-elastic material, the viscosity of a viscous one).
double DragModulus(const Element& cell) { return MaterialFirstParameter(cell.GetMaterial()); }

// Gives the zero vector instead of a division by zero, so degenerate cells pass through the axis
// construction and are caught later by the test of the finished matrix.
Vector3 UnitOrZero(Vector3 v)
{
    const double length = v.Length();
    return length > 0.0 ? v / length : Vector3();
}

}  // namespace

// Treats the cell as a box along three perpendicular axes: the longest node distance, the normal
// to that and the shortest distance, and the normal to both. Measuring leaves out the centroid
// node. The node list is then rebuilt with it, so the rows match the m_NodeIDs that SetStiffness
// appends.
ElementMatrix Cell3D::BuildSpringStiffness()
{
    SetNodesFromFaces(false);
    std::vector<Vector3> p;
    p.reserve(m_NodeIDs.size());
    for (int id : m_NodeIDs) p.push_back(Position(id));
    const std::size_t m = p.size();
    Vector3 longest, shortest;
    double L = -1.0, S = -1.0;
    bool first = true;
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = i + 1; j < m; ++j) {
            const Vector3 d = p[i] - p[j];
            const double length = d.Length();
            if (length > L) {
                L = length;
                longest = d;
            }
            // A shortest distance of 0 comes from coinciding nodes and has no direction, so the
            // next pair replaces it whatever its length.
            if (first || length < S || S == 0.0) {
                S = length;
                shortest = d;
            }
            first = false;
        }
    const Vector3 a1 = UnitOrZero(longest);
    const Vector3 a2 = UnitOrZero(a1.Cross(shortest));
    const Vector3 a3 = UnitOrZero(a1.Cross(a2));
    double w2 = 0.0, w3 = 0.0;
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = i + 1; j < m; ++j) {
            const Vector3 d = p[i] - p[j];
            w2 = std::max(w2, d.Dot(a2));
            w3 = std::max(w3, d.Dot(a3));
        }

    SetNodesFromFaces(true);
    const std::size_t n = m_NodeIDs.size();
    const double N = GetExpectedNodeCount() - 1;
    // Cross-section over length for each axis, shared among the nodes other than the centroid
    // node. With L = 2, both widths 1 and N = 14, the long axis gets 1 / 2 / 14 = 0.036 and the
    // others 2 / 14 = 0.143. A width of 0 makes an entry infinite or NaN, which SetStiffness
    // detects.
    const double k[3] = {w2 * w3 / L / N, w3 * L / w2 / N, w2 * L / w3 / N};
    const double c = 17.69586 * DragModulus(*this);
    const Vector3 axes[3] = {a1, a2, a3};
    double M[3][3] = {};
    // Turns the three stiffnesses along the cell's axes into one symmetric 3 x 3 block in x, y, z.
    for (int a = 0; a < 3; ++a)
        for (int r = 0; r < 3; ++r)
            for (int s = 0; s < 3; ++s) M[r][s] += c * k[a] * axes[a][r] * axes[a][s];
    const std::size_t d = 3;
    ElementMatrix K(n * d, n * d, 0.0);
    // Makes each row of blocks add up to zero, so moving all nodes together meets no resistance:
    // with 15 nodes, 1 - 14 x 1/14 = 0.
    const double off = n > 1 ? -1.0 / static_cast<double>(n - 1) : 0.0;
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < n; ++b) {
            const double scale = a == b ? 1.0 : off;
            for (std::size_t r = 0; r < d; ++r)
                for (std::size_t s = 0; s < d; ++s) K[a * d + r][b * d + s] = M[r][s] * scale;
        }
    return K;
}

void Cell3D::ApplyPressure(double p)
{
    if (!m_pOwner) return;
    std::vector<double>& forces = m_pOwner->m_BodyForces;
    auto add = [&](int nodeId, const Vector3& f) {
        const Node* node = m_pOwner->FindNode(nodeId);
        // Nodes without an equation index have no place in the force vector and are passed over.
        if (!node || node->GetNodeIndex() < 0 || node->GetNodeIndex() == Node::kUnsetIndex) return;
        const auto at = static_cast<std::size_t>(node->GetNodeIndex()) * 3;
        if (at + 2 >= forces.size()) return;
        forces[at] += f.x;
        forces[at + 1] += f.y;
        forces[at + 2] += f.z;
    };
    for (int fid : m_Faces) {
        const CSFace3DA* face = Face(fid);
        if (!face) continue;
        // Here an unoriented face counts as oriented away from the cell with the smaller id.
        const bool outward = face->m_Orientation == 0 ? (m_ID > face->m_Cell1 || m_ID > face->m_Cell2)
                                                      : (m_ID <= face->m_Cell1 && m_ID <= face->m_Cell2);
        const Vector3 C = Position(face->m_CentrenodeID);
        for (int e : face->m_Edges) {
            const CSEdge* edge = m_pOwner->FindEdge(e);
            if (!edge) continue;
            const int P = CommonNode(*m_pOwner, e, face->GetPreviousEdge(e));
            const int Q = CommonNode(*m_pOwner, e, face->GetNextEdge(e));
            const Vector3 e1 = Position(static_cast<int>(edge->m_Node1)), e2 = Position(static_cast<int>(edge->m_Node2));
            const double area = (C - e1).Cross(C - e2).Length() / 2.0;
            // A triangle without area carries no force, and its normal of length 0 would be
            // divided by below.
            if (area == 0.0) continue;
            const Vector3 pP = Position(P), pQ = Position(Q);
            const Vector3 n = outward ? (C - pP).Cross(C - pQ) : (C - pQ).Cross(C - pP);
            // The unit normal times a third of the pressure on the triangle, given to each of its
            // three nodes. With p = 3 and an area of 2 each node gets 2, together the full 6.
            const Vector3 F = n * (p * area / 3.0 / n.Length());
            add(face->m_CentrenodeID, F);
            add(P, F);
            add(Q, F);
        }
    }
}

// Adds to the model's tonus forces rather than its body forces; a node that is missing, has no
// equation index or lies beyond the vector is skipped.
void Cell3D::AddNodeTonusForce(int nodeId, const Vector3& force)
{
    const Node* node = m_pOwner ? m_pOwner->FindNode(nodeId) : nullptr;
    if (!node || node->GetNodeIndex() < 0 || node->GetNodeIndex() == Node::kUnsetIndex) return;
    std::vector<double>& tonus = m_pOwner->m_TonusForces;
    const auto at = static_cast<std::size_t>(node->GetNodeIndex()) * static_cast<std::size_t>(DofsPerNode());
    if (at + 2 >= tonus.size()) return;
    tonus[at] += force.x;
    tonus[at + 1] += force.y;
    tonus[at + 2] += force.z;
}

void Cell3D::ApplyFaceForces()
{
    if (!m_pOwner) return;
    for (int fid : m_Faces) {
        CSFace* base = m_pOwner->FindFace(fid);
        if (!base || !IsOfType<CSFace3DA>(base)) continue;
        auto* face = static_cast<CSFace3DA*>(base);
        // A face between two cells is handled once, by the cell with the smaller id: between cells
        // 3 and 7, cell 3 applies the tension and cell 7 passes it over.
        if (face->GetOtherCell(m_ID) <= m_ID) continue;
        face->ApplyTensionForces();
        face->ApplyRefTargetForce();
    }
    if (!m_RefSphere) return;
    const Vector3 centre(m_RefSphereCentre[0], m_RefSphereCentre[1], m_RefSphereCentre[2]);
    std::string line;
    auto pull = [&](int nodeId) {
        const Vector3 d = Position(nodeId) - centre;
        const double r = d.Length();
        const double delta = r - m_RefSphereRadius;
        const double big = std::numeric_limits<double>::max();
        // A spring of stiffness 1 towards the sphere's surface. With a radius of 10, a node at
        // distance 12 is drawn inward with force 2 and one at 9 pushed outward with 1. A node
        // exactly at the centre has no direction to be pushed in and is handled apart.
        const Vector3 F = r == 0.0 ? Vector3(big, big, big) : d * (-delta / r);
        AddNodeTonusForce(nodeId, F);
        line += korvo::Format("\t%f", delta);
    };
    // Reads the m_NodeIDs that SetStiffness has just set. The centres of boundary faces are added
    // by the loop after this one.
    for (int id : m_NodeIDs)
        if (const Node* node = m_pOwner->FindNode(id); node && node->IsBoundaryNode()) pull(id);
    for (int fid : m_Faces)
        if (const CSFace3DA* face = Face(fid); face && face->IsBoundaryFace()) pull(face->m_CentrenodeID);
    MessageLog::Instance()->Write(line + "\n");
}

int Cell3D::CheckAfterStep()
{
    m_Special1 = 0.0;
    // Measured anew, because the nodes may have moved since m_Volume was last set.
    const double V = CalculateVolume();
    // A cell of no reference volume has nothing to be in error against.
    if (m_InitialVolume == 0.0) return 1;
    // Relative to the reference volume: 102 against 100 gives 0.02 and is logged as 2 percent. The
    // check only reports, and the return value stays 1.
    const double e = std::fabs(V - m_InitialVolume) / m_InitialVolume;
    if (e > 0.01)
        MessageLog::Instance()->Write(
            korvo::Format("Cell3D Element %d, Volume in Error by %f Percent\n", m_ID, 100.0 * e));
    return 1;
}
