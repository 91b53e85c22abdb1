#include "engine/elements3d/Cell3D.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/boundary/BoundaryCondition.h"
#include "engine/elements/SMaterial.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/geometry/Matrix3.h"
#include "platform/geometry/SymmetricEigen.h"

Cell3D::Cell3D()
{
    m_MaterialName = "InvalidMaterial";
    m_ControlName = "InvalidControl";
    m_ElementType = 13;
    m_ControlType = 11;
    m_GrowthRate = 1.0;
}

// --- Record ---

void Cell3D::Write(std::ostream& out)
{
    out << m_ID << "\tCell3D\t" << m_MaterialName << '\t' << m_ControlName << '\t';
    PutDouble(out, m_GrowthRate);
    out << '\t' << m_CellType << '\t';
    if (m_pOwner && m_pOwner->m_Dimension == 5) {
        out << "Age ";
        PutDouble(out, m_Age);
        out << "\tColor (" << m_Color[0] << ',' << m_Color[1] << ',' << m_Color[2] << ")\t";
        out << "CentroidnodeID\t" << m_CentroidNode << '\t';
        out << "InitialVolume\t";
        PutDouble(out, m_InitialVolume);
        out << "\tVolume\t";
        PutDouble(out, m_Volume);
        if (m_Special1 != 0.0) {
            out << "\tSpecial1 ";
            PutDouble(out, m_Special1);
        }
        if (m_RefSphere) {
            out << "\tRefSphere ";
            PutDouble(out, m_RefSphereRadius);
            for (double c : m_RefSphereCentre) {
                out << ' ';
                PutDouble(out, c);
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
    line.ReadWord(m_MaterialName, "the material name of a Cell3D");
    line.ReadWord(m_ControlName, "the control name of a Cell3D");
    line.ReadDouble(m_GrowthRate, "the growth rate of a Cell3D");
    line.ReadWord(m_CellType, "the cell type of a Cell3D");
    if (in.Failed()) return false;
    m_MaterialType = MaterialTypeFromName(m_MaterialName);
    if (std::fabs(m_GrowthRate) < 1e-7) m_GrowthRate = 1.0;

    const KeyedField fields[] = {
        {"Age", &m_Age, "the Age value"},
        {"Color", &m_Color},
        {"InitialVolume", &m_InitialVolume, "the InitialVolume value"},
        {"Special1", &m_Special1, "the Special1 value"},
    };
    std::string_view key;
    while (line.NextWord(key)) {
        if (line.ReadField(key, fields)) continue;
        if (key == "CentroidnodeID") {
            unsigned node = 0;
            if (line.ReadUInt(node, "the CentroidnodeID value")) m_CentroidNode = static_cast<int>(node);
        } else if (key == "Volume") {
            // The volume is measured from the geometry, never taken from a file: the number
            // is read past and the cell keeps the volume it has.
            double recorded = 0.0;
            line.ReadDouble(recorded, "the Volume value");
        } else if (key == "RefSphere") {
            line.ReadDouble(m_RefSphereRadius, "the RefSphere radius");
            for (double& c : m_RefSphereCentre) line.ReadDouble(c, "a RefSphere centre value");
            m_RefSphere = true;
        }
    }
    if (in.Failed()) return false;

    std::string word;
    in.NextWord(word);
    if (word != "Faces") {
        // A record without a face line (as written outside the XYZ mode): the word is the
        // first word of the next record.
        token = word;
        return !in.Failed();
    }
    LineScanner faces(in.RestOfLine(), in, in.LineNumber());
    int f = 0;
    while (faces.OptInt(f, "a face id")) m_Faces.push_back(f);
    in.NextWord(token);
    return !in.Failed();
}

// --- Faces ---

const CSFace3DA* Cell3D::Face(int faceId) const
{
    const CSFace* face = m_pOwner ? m_pOwner->FindFace(faceId) : nullptr;
    return face && face->m_FaceType == 0 ? static_cast<const CSFace3DA*>(face) : nullptr;
}

Vector3 Cell3D::Position(int nodeId) const
{
    const Node* n = m_pOwner ? m_pOwner->FindNode(nodeId) : nullptr;
    return n ? n->GetXYZ() : Vector3();
}

namespace {

// The end node two edges share; -1 when none or when either edge is missing.
int CommonNode(const CMekonData& model, int a, int b)
{
    const CSEdge* e = model.FindEdge(a);
    const CSEdge* o = model.FindEdge(b);
    if (!e || !o) return -1;
    if (e->m_Node1 == o->m_Node1 || e->m_Node1 == o->m_Node2) return static_cast<int>(e->m_Node1);
    if (e->m_Node2 == o->m_Node1 || e->m_Node2 == o->m_Node2) return static_cast<int>(e->m_Node2);
    return -1;
}

}  // namespace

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

bool Cell3D::IsFaceNormalOutward(const CSFace3DA& face) const
{
    if (face.m_Orientation == 0) return m_ID > face.m_Cell1 || m_ID > face.m_Cell2;
    if (face.m_Orientation == 1) return m_ID <= face.m_Cell1 && m_ID <= face.m_Cell2;
    return false;
}

bool Cell3D::HasBoundaryFace() const
{
    for (int fid : m_Faces)
        if (const CSFace3DA* face = Face(fid); face && face->m_Cell2 >= kNoCell) return true;
    return false;
}

bool Cell3D::HasConstrainedInteriorFace() const
{
    if (!m_pOwner) return false;
    // Face conditions (type 9) are not part of this version of the engine: a model cannot
    // hold one, so no face of a cell can be constrained by one.
    for (const auto& [name, condition] : m_pOwner->m_BoundaryConditions) {
        if (condition->m_Type != BoundaryCondition::kFace3D) continue;
        MessageLog::Instance()->Write("error Cell3D::HasConstrainedInteriorFace: face condition " + name +
                                      " cannot be asked for its nodes in this version of the engine\n");
    }
    return false;
}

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
            const double d = n.Dot(P0 - X);
            if (d == 0.0) continue;
            const double t = n.Dot(A - X) / d;
            if (t >= 0.0 && t <= 1.0) return false;
        }
    }
    return true;
}

int Cell3D::GetSharedFaceID(int other) const
{
    const auto* cell = m_pOwner ? dynamic_cast<const Cell3D*>(m_pOwner->FindElement(other)) : nullptr;
    if (!cell) return -1;
    std::vector<int> a = m_Faces, b = cell->m_Faces, common;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
    return common.size() == 1 ? common[0] : -1;
}

int Cell3D::GetSharedEdgeID(int a, int b) const
{
    const int f1 = GetSharedFaceID(a);
    const int f2 = GetSharedFaceID(b);
    if (f1 < 1 || f2 < 1) return -1;
    const CSFace3DA* face = Face(f1);
    return face ? face->GetCommonEdge(f2) : -1;
}

// --- Measures ---

std::vector<std::array<int, 4>> Cell3D::SubTetrahedra() const
{
    std::vector<std::array<int, 4>> tetrahedra;
    if (!m_pOwner) return tetrahedra;
    for (int fid : m_Faces) {
        const CSFace3DA* face = Face(fid);
        if (!face) continue;
        const bool outward = IsFaceNormalOutward(*face);
        for (int e : face->m_Edges) {
            const int previous = CommonNode(*m_pOwner, e, face->GetPreviousEdge(e));
            const int next = CommonNode(*m_pOwner, e, face->GetNextEdge(e));
            if (outward) tetrahedra.push_back({next, previous, face->m_CentrenodeID, m_CentroidNode});
            else tetrahedra.push_back({previous, next, face->m_CentrenodeID, m_CentroidNode});
        }
    }
    return tetrahedra;
}

namespace {

// (pA - pD) . ((pB - pD) x (pC - pD)) / 6.
double SignedVolume(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d)
{
    return (a - d).Dot((b - d).Cross(c - d)) / 6.0;
}

}  // namespace

double Cell3D::CalculateVolume()
{
    double volume = 0.0;
    for (const auto& t : SubTetrahedra())
        volume += std::fabs(SignedVolume(Position(t[0]), Position(t[1]), Position(t[2]), Position(t[3])));
    m_Volume = volume;
    return m_Volume;
}

void Cell3D::CalculateInertiaTensor()
{
    double xx = 0.0, xy = 0.0, xz = 0.0, yy = 0.0, yz = 0.0, zz = 0.0;
    m_K1 = m_K2 = 0.0;
    double V = 0.0;
    for (const auto& t : SubTetrahedra()) {
        const Vector3 D = Position(t[3]);
        const Vector3 p[3] = {Position(t[0]) - D, Position(t[1]) - D, Position(t[2]) - D};
        const double v = std::fabs(p[0].Dot(p[1].Cross(p[2])) / 6.0);   // as SignedVolume(A, B, C, D)
        V += v;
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
    m_Inertia[0] = xx;
    m_Inertia[1] = xy;
    m_Inertia[2] = xz;
    m_Inertia[3] = yy;
    m_Inertia[4] = yz;
    m_Inertia[5] = zz;

    const Matrix3 tensor(xx, xy, xz, xy, yy, yz, xz, yz, zz);
    Matrix3 axes;
    SymmetricEigen3(tensor, EigenOrder::Increasing, m_PrincipalMoments, axes);
    for (int k = 0; k < 3; ++k) m_PrincipalAxes[static_cast<std::size_t>(k)] = axes.GetColumn(k);
    if (Node* centre = m_pOwner ? m_pOwner->FindNode(m_CentroidNode) : nullptr)
        centre->m_Special3 = m_PrincipalAxes[0];

    const double I1 = m_PrincipalMoments[0], I2 = m_PrincipalMoments[1], I3 = m_PrincipalMoments[2];
    m_SemiAxes[0] = std::sqrt(5.0 * (I2 + I3 - I1) / (2.0 * V));
    m_SemiAxes[1] = std::sqrt(5.0 * (I1 + I3 - I2) / (2.0 * V));
    m_SemiAxes[2] = std::sqrt(5.0 * (I1 + I2 - I3) / (2.0 * V));
    m_K1 = m_SemiAxes[0] / m_SemiAxes[2];
    m_K2 = m_SemiAxes[1] / m_SemiAxes[2];
}

int Cell3D::CalculateBoundingBox()
{
    bool first = true;
    for (int id : CollectNodeIds(false, true)) {
        const Node* n = m_pOwner ? m_pOwner->FindNode(id) : nullptr;
        if (!n) continue;
        const double x = n->m_Current[0], y = n->m_Current[1], z = n->m_Current[2];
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

void Cell3D::ApplyFaceForces()
{
    if (!m_pOwner) return;
    for (int fid : m_Faces) {
        CSFace* base = m_pOwner->FindFace(fid);
        if (!base || base->m_FaceType != 0) continue;
        auto* face = static_cast<CSFace3DA*>(base);
        if (face->GetOtherCell(m_ID) <= m_ID) continue;
        face->ApplyTensionForces();
        face->ApplyRefTargetForce();
    }
}
