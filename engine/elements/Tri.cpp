/*
 * Computes a three-node triangle's frame, area, element matrices and nodal forces, and reads and
 * writes its record. Data runs from node positions to local coordinates, then the area, then the
 * strain-displacement matrix, and from there into the owner's triplets and force vectors. m_Area,
 * m_BMatrix and m_DMatrix are working state that several methods overwrite, so that order has to
 * be kept. SetMaxwellForce reuses the matrix SetStiffness left behind, and in the XYZ mode
 * SetElasticForce relies on the transform and local coordinates of the last update.
 */
#include "engine/elements/Tri.h"

#include <algorithm>
#include <cmath>

#include "engine/elements/ECCell.h"
#include "engine/elements/ECQuad.h"
#include "engine/elements/ECTri.h"
#include "engine/elements/IsotropicMatrix.h"
#include "engine/elements/SMaterial.h"
#include "engine/io/ModelFileInput.h"
#include "engine/elements/MaxwellForceRecord.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "platform/Vector3.h"
#include "platform/geometry/Line3.h"
#include "platform/geometry/Plane3.h"

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

constexpr double kPi = 3.14159265359;

// Rounding can push a cosine slightly past 1 or -1, where acos returns NaN; a NaN passed in comes
// out unchanged, since both comparisons fail.
double Clamp(double v) { return v > 1.0 ? 1.0 : (v < -1.0 ? -1.0 : v); }

}  // namespace

Tri::Tri()
{
    m_ElementType = kTypeCode;
    m_ControlType = 1;
    m_Color[0] = 0;
    m_Color[1] = 255;
    m_Color[2] = 0;
    // Both transforms take their 9 x 9 shape at their first computation.
    m_Transform.SetSize(6, 6);
    // The smaller size also marks that no frame exists yet: SetGlobalCoords and GetLocalCoords
    // return early while a transform has fewer than 9 rows or columns.
    m_InitialTransform.SetSize(6, 6);
}

// Mode 1 is the XY mode and 5 the XYZ mode. Without an owner the result is -1, so code inside a
// mode 1 or mode 5 branch may use m_pOwner without testing it again.
int Tri::Dimension() const { return m_pOwner ? m_pOwner->m_Dimension : -1; }

// --- Record ---

bool Tri::Read(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    if (!in.ReadWord(m_MaterialName, "the material name of a Tri")) return false;
    if (!in.ReadWord(m_ControlName, "the control name of a Tri")) return false;
    m_MaterialType = MaterialTypeFromName(m_MaterialName);
    // Colour "(r,g,b)": the separators are taken whatever they are.
    char c = 0;
    in.ReadChar(c, "'(' before the colour of a Tri");
    in.ReadInt(m_Color[0], "the red component of a Tri's colour");
    in.ReadChar(c, "',' in the colour of a Tri");
    in.ReadInt(m_Color[1], "the green component of a Tri's colour");
    in.ReadChar(c, "',' in the colour of a Tri");
    in.ReadInt(m_Color[2], "the blue component of a Tri's colour");
    in.ReadChar(c, "')' after the colour of a Tri");
    unsigned nodes[3] = {0, 0, 0};
    for (unsigned& n : nodes) in.ReadUInt(n, "a node id of a Tri");
    in.ReadDouble(m_Thickness, "the thickness of a Tri");
    in.ReadDouble(m_GrowthRate, "the growth rate of a Tri");
    // One check covers all the reads since the names. On failure the node list keeps its former
    // contents, though the colour, thickness and growth rate may already have changed.
    if (in.Failed()) return false;
    m_NodeIDs.clear();
    for (unsigned n : nodes) m_NodeIDs.push_back(static_cast<int>(n));

    // From here token is always one word ahead: each block that recognises its key reads the value
    // and then fetches the next word. A key out of order is therefore not taken by an earlier
    // block but stays in token.
    in.NextWord(token);
    if (token == "Kappa") {
        std::string skipped;
        in.ReadDouble(m_Kappa, "the Kappa of a Tri");
        in.ReadWord(skipped, "the word Alpha");
        in.ReadDouble(m_Alpha, "the Alpha of a Tri");
        in.ReadWord(skipped, "the word numCells");
        in.ReadDouble(m_numCells, "the numCells of a Tri");
        // Earlier runs stored the count of a clockwise triangle with the sign of its area.
        m_numCells = std::fabs(m_numCells);
        in.NextWord(token);
    }
    // Each key at most once, in this order.
    if (token == "Special1") {
        in.ReadDouble(m_Special1, "the Special1 value of a Tri");
        in.NextWord(token);
    }
    if (token == "Special2") {
        in.ReadDouble(m_Special2, "the Special2 value of a Tri");
        in.NextWord(token);
    }
    if (token == "Special3") {
        in.ReadDouble(m_Special3, "the Special3 value of a Tri");
        in.NextWord(token);
    }
    if (token == "ForceArea") {
        in.ReadDouble(m_ForceArea, "the ForceArea value of a Tri");
        // A zero counts as not given. The flag makes the next SetElasticForce that gets as far as
        // its area step use the stored value once, in place of the area it finds in m_Area.
        m_ForceAreaRead = m_ForceArea != 0.0;
        in.NextWord(token);
    }
    // The expected number of force values comes from the node count, so m_NodeIDs has to be filled
    // before this call.
    if (!maxwellrecord::Read(in, token, m_MaxwellForce, m_ID, static_cast<int>(m_NodeIDs.size()) * DofsPerNode())) return false;
    return !in.Failed();
}

void Tri::Write(std::ostream& out)
{
    // The return comes before any output, so a sub-triangle leaves not even an empty line.
    if (m_SubTriangle) return;
    out << static_cast<unsigned>(m_ID) << '\t' << ElementTypeName(m_ElementType) << '\t';
    out << m_MaterialName << '\t' << m_ControlName << "\t(" << m_Color[0]
        << ',' << m_Color[1] << ',' << m_Color[2] << ")\t";
    for (int id : m_NodeIDs) out << static_cast<unsigned>(id) << '\t';
    PutExactDouble(out, m_Thickness);
    out << '\t';
    PutExactDouble(out, m_GrowthRate);
    if (m_MaterialType == 5) {
        out << "\n\tKappa ";
        PutExactDouble(out, m_Kappa);
        out << "\tAlpha ";
        PutExactDouble(out, m_Alpha);
        out << "\tnumCells ";
        PutExactDouble(out, m_numCells);
    }
    // Zero values are left out, which Read accepts because each key is optional. The ascending
    // order matters: with Special2 written before Special1, Read would take Special2 and then
    // leave Special1 unread.
    const double specials[3] = {m_Special1, m_Special2, m_Special3};
    for (int i = 0; i < 3; ++i)
        if (specials[i] != 0.0) {
            out << "\tSpecial" << i + 1 << ' ';
            PutExactDouble(out, specials[i]);
        }
    // Only the state of a run has it (a model at its initial state makes no elastic force).
    if (m_ForceArea != 0.0 && !(m_pOwner && m_pOwner->m_InitialConfiguration)) {
        out << "\tForceArea ";
        RecordOut r(out);
        r.ExactNumbers();
        r << m_ForceArea;
    }
    maxwellrecord::Write(out, m_MaxwellForce);
    out << '\n';
}

void Tri::WriteFaces(std::ostream& out)
{
    if (Dimension() != 5 || m_NodeIDs.size() < 3) return;
    const unsigned a = static_cast<unsigned>(m_NodeIDs[0]), b = static_cast<unsigned>(m_NodeIDs[1]),
                   c = static_cast<unsigned>(m_NodeIDs[2]);
    out << "3\t" << b << '\t' << c << '\t' << a << '\n';
    out << "3\t" << b << '\t' << a << '\t' << c << '\n';
}

// --- Geometry ---

void Tri::UpdateGeometry()
{
    if (Dimension() == 5) {
        SetLocalCoords(m_LocalX, m_LocalY, m_Transform);
        GetArea();
        // Zero stands for "not recorded yet", so later updates leave the first non-zero area in
        // place.
        if (m_InitialArea == 0.0) m_InitialArea = m_Area;
    }
    SetLocalCoords(m_LocalX, m_LocalY, m_Transform);
    GetArea();
}

// Builds the frame from the two sides leaving node 0. With nodes (0,0,0), (2,0,0), (1,3,0), L is
// 2, along is 1 and h is 3, so X = (0,2,1) and Y = (0,0,3). Since h is a length, the third node
// has positive local y for either numbering; reversing the numbering turns e3 over instead.
void Tri::LocalCoords(bool initial, std::vector<double>& X, std::vector<double>& Y, matrixT<double>& T,
                      Matrix3* rotation)
{
    const std::size_t n = m_NodeIDs.size();
    X.resize(n);
    Y.resize(n);
    // With fewer than three nodes X and Y are resized, but T and the rotation keep their previous
    // values.
    if (n < 3) return;
    const int a = m_NodeIDs[0], b = m_NodeIDs[1], c = m_NodeIDs[2];
    Vector3 g, s;
    if (initial) {
        g = Vector3(GetInitialDeltaX(a, b), GetInitialDeltaY(a, b), GetInitialDeltaZ(a, b));
        s = Vector3(GetInitialDeltaX(a, c), GetInitialDeltaY(a, c), GetInitialDeltaZ(a, c));
    } else {
        g = Vector3(GetDeltaX(a, b), GetDeltaY(a, b), GetDeltaZ(a, b));
        s = Vector3(GetDeltaX(a, c), GetDeltaY(a, c), GetDeltaZ(a, c));
    }
    const double L = g.Length();
    const Vector3 e1 = g / L;
    // The cross product of the unit side with s has the triangle's height over the first side as
    // its length, which is why h serves both as Y[2] and as the divisor that makes e3 a unit
    // vector.
    const Vector3 normal = e1.Cross(s);
    const double h = normal.Length();
    const Vector3 e3 = normal / h;
    const double along = e1.Dot(s);
    X[0] = 0.0;
    X[1] = L;
    X[2] = along;
    Y[0] = 0.0;
    Y[1] = 0.0;
    Y[2] = h;

    // R = [g s e3] P with P = [[1/L, -(e1.s)/(L h), 0], [0, 1/h, 0], [0, 0, 1]]: its columns
    // are e1, the unit in-plane normal to e1 towards node 2, and e3.
    const double p00 = 1.0 / L, p01 = -along / (L * h), p11 = 1.0 / h;
    Matrix3 R;
    for (int i = 0; i < 3; ++i) {
        R(i, 0) = g[i] * p00;
        R(i, 1) = g[i] * p01 + s[i] * p11;
        R(i, 2) = e3[i];
    }
    if (rotation) *rotation = R;
    T.SetSize(9, 9);
    T.Null();
    // The same rotation is repeated on the diagonal, one 3 x 3 block per node, so a vector of nine
    // nodal components is turned node by node without mixing nodes.
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j) T(3 * k + i, 3 * k + j) = R(static_cast<int>(i), static_cast<int>(j));
}

void Tri::SetLocalCoords(std::vector<double>& X, std::vector<double>& Y, matrixT<double>& T)
{
    LocalCoords(false, X, Y, T, &m_Rotation);
}

void Tri::SetInitialLocalCoords(std::vector<double>& X, std::vector<double>& Y, matrixT<double>& T)
{
    // No rotation is kept here, so m_Rotation goes on describing the current configuration, which
    // GetLocalAngle depends on.
    LocalCoords(true, X, Y, T, nullptr);
}

namespace {

// Positive for counter-clockwise nodes: (0,0), (1,0), (0,1) give 1, and swapping the last two
// gives -1.
double TwiceArea(const double x[3], const double y[3])
{
    return (y[1] - y[2]) * x[0] + (y[2] - y[0]) * x[1] + (y[0] - y[1]) * x[2];
}

// Missing entries become 0, so vectors that were never filled give an area of 0 rather than a read
// past their end.
void Take(const std::vector<double>& from, double to[3])
{
    for (std::size_t k = 0; k < 3; ++k) to[k] = k < from.size() ? from[k] : 0.0;
}

}  // namespace

// In the XYZ mode this measures the stored local coordinates, not the nodes, so moved nodes count
// only after SetLocalCoords has run again.
double Tri::GetArea()
{
    double x[3] = {0, 0, 0}, y[3] = {0, 0, 0};
    const int mode = Dimension();
    if (mode == 1) {
        for (std::size_t k = 0; k < 3 && k < m_NodeIDs.size(); ++k) {
            x[k] = GetNodeX(m_NodeIDs[k]);
            y[k] = GetNodeY(m_NodeIDs[k]);
        }
        m_Area = TwiceArea(x, y) / 2.0;
    } else if (mode == 5) {
        Take(m_LocalX, x);
        Take(m_LocalY, y);
        m_Area = TwiceArea(x, y) / 2.0;
    } else {
        Log("error Tri::GetArea not defined for current dimension");
        m_Area = -1.0;
    }
    return m_Area;
}

// Needs m_Area set beforehand and non-zero, and keeps its sign. For a clockwise triangle the
// coordinate differences and m_Area both change sign, so the strains come out the same as for the
// counter-clockwise numbering.
void Tri::FillB(const double x[3], const double y[3])
{
    if (m_BMatrix.size() != 3 || m_BMatrix[0].size() != 6) m_BMatrix.assign(3, std::vector<double>(6, 0.0));
    const double c = 1.0 / (2.0 * m_Area);
    const double r0[6] = {y[1] - y[2], 0.0, y[2] - y[0], 0.0, y[0] - y[1], 0.0};
    const double r1[6] = {0.0, x[2] - x[1], 0.0, x[0] - x[2], 0.0, x[1] - x[0]};
    // The shear row pairs each node's x displacement with its y derivative and its y displacement
    // with its x derivative, which gives engineering shear, without a factor of one half.
    const double r2[6] = {x[2] - x[1], y[1] - y[2], x[0] - x[2], y[2] - y[0], x[1] - x[0], y[0] - y[1]};
    for (std::size_t j = 0; j < 6; ++j) {
        m_BMatrix[0][j] = c * r0[j];
        m_BMatrix[1][j] = c * r1[j];
        m_BMatrix[2][j] = c * r2[j];
    }
}

void Tri::SetBLocal()
{
    double x[3], y[3];
    Take(m_LocalX, x);
    Take(m_LocalY, y);
    FillB(x, y);
}

void Tri::SetB()
{
    const int mode = Dimension();
    if (mode == 1) {
        double x[3] = {0, 0, 0}, y[3] = {0, 0, 0};
        for (std::size_t k = 0; k < 3 && k < m_NodeIDs.size(); ++k) {
            x[k] = GetNodeX(m_NodeIDs[k]);
            y[k] = GetNodeY(m_NodeIDs[k]);
        }
        FillB(x, y);
    } else if (mode == 5) {
        SetBLocal();
    } else {
        Log("error Tri::SetB not defined for current dimension");
    }
}

// Only the coordinates are the initial ones; the factor still comes from whatever m_Area holds at
// the call. SetElasticForce depends on this and sets m_Area first. The result replaces the matrix
// SetB left.
void Tri::SetBOriginal()
{
    const int mode = Dimension();
    double x[3] = {0, 0, 0}, y[3] = {0, 0, 0};
    if (mode == 1) {
        for (std::size_t k = 0; k < 3 && k < m_NodeIDs.size(); ++k)
            if (const Node* node = m_pOwner->FindNode(m_NodeIDs[k])) {
                x[k] = node->m_Initial[0];
                y[k] = node->m_Initial[1];
            }
        FillB(x, y);
    } else if (mode == 5) {
        Take(m_InitialLocalX, x);
        Take(m_InitialLocalY, y);
        FillB(x, y);
    } else {
        Log("error Tri::SetBOriginal not defined for current dimension");
    }
}

void Tri::SetGlobalCoords(const matrixT<double>& T, const std::vector<double>& v, std::vector<double>& out) const
{
    const int mode = Dimension();
    if (mode != 1 && mode != 5) {
        Log("error Tri::SetGlobalCoords not defined for current dimension");
        return;
    }
    if (T.Rows() < 9 || T.Cols() < 9) return;   // no frame computed yet
    // The local z entry of every node stays 0, because a membrane has no component along its own
    // normal. The input is copied here before out is written.
    double column[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (std::size_t a = 0; a < 3; ++a) {
        column[3 * a] = 2 * a < v.size() ? v[2 * a] : 0.0;
        column[3 * a + 1] = 2 * a + 1 < v.size() ? v[2 * a + 1] : 0.0;
    }
    double global[9];
    for (std::size_t i = 0; i < 9; ++i) {
        double sum = 0.0;
        for (std::size_t j = 0; j < 9; ++j) sum += T(i, j) * column[j];
        global[i] = sum;
    }
    if (mode == 1) {
        out.resize(6);
        for (std::size_t a = 0; a < 3; ++a) {
            out[2 * a] = global[3 * a];
            out[2 * a + 1] = global[3 * a + 1];
        }
    } else {
        out.assign(global, global + 9);
    }
}

// g and out must be different vectors, since out is resized before g is read. That is why
// SetElasticForce writes to m_Out and swaps afterwards.
void Tri::GetLocalCoords(const matrixT<double>& T, const std::vector<double>& g, std::vector<double>& out) const
{
    if (out.size() != 6) out.assign(6, 0.0);
    if (Dimension() != 5) {
        Log("error Tri::GetLocalCoords not defined for current dimension");
        return;
    }
    if (T.Rows() < 9 || T.Cols() < 9) return;
    // T is a block rotation, so its inverse is its transpose.
    for (std::size_t a = 0; a < 3; ++a)
        for (std::size_t i = 0; i < 2; ++i) {
            double sum = 0.0;
            for (std::size_t j = 0; j < 9; ++j) sum += T(j, 3 * a + i) * (j < g.size() ? g[j] : 0.0);
            out[2 * a + i] = sum;
        }
}

void Tri::TransformStiffness(const matrixT<double>& T, const Matrix& K, matrixT<double>& out)
{
    double M[9][9] = {};
    for (std::size_t a = 0; a < 3; ++a)
        for (std::size_t b = 0; b < 3; ++b)
            for (std::size_t i = 0; i < 2; ++i)
                for (std::size_t j = 0; j < 2; ++j) {
                    // Index 2a + i counts two components per node and 3a + i three: the y entry of
                    // node 1 moves from 3 to 4. The z rows and columns are not touched and stay 0,
                    // so the membrane gets no stiffness along its normal.
                    const std::size_t r = 2 * a + i, c = 2 * b + j;
                    M[3 * a + i][3 * b + j] = r < K.size() && c < K[r].size() ? K[r][c] : 0.0;
                }
    // Two passes, first W = T M and then W times the transpose of T, need 2 x 729 products, where
    // a single nested sum over both inner indices would need 6561 terms.
    double W[9][9];
    for (std::size_t i = 0; i < 9; ++i)
        for (std::size_t j = 0; j < 9; ++j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < 9; ++k) sum += T(i, k) * M[k][j];
            W[i][j] = sum;
        }
    out.SetSize(9, 9);
    for (std::size_t i = 0; i < 9; ++i)
        for (std::size_t j = 0; j < 9; ++j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < 9; ++k) sum += W[i][k] * T(j, k);
            out(i, j) = sum;
        }
}

// Sides from node 0 form the columns of both matrices, so a pure translation drops out. If the
// reference sides are (1,0) and (0,1) and the current ones (2,0) and (0,1), F is diag(2, 1): a
// stretch of 2 along x.
void Tri::GetDeformationGradient(double F[2][2], const std::vector<double>& refX, const std::vector<double>& refY,
                                 const std::vector<double>& curX, const std::vector<double>& curY)
{
    double rx[3], ry[3], cx[3], cy[3];
    Take(refX, rx);
    Take(refY, ry);
    Take(curX, cx);
    Take(curY, cy);
    const double r00 = rx[1] - rx[0], r01 = rx[2] - rx[0], r10 = ry[1] - ry[0], r11 = ry[2] - ry[0];
    const double c00 = cx[1] - cx[0], c01 = cx[2] - cx[0], c10 = cy[1] - cy[0], c11 = cy[2] - cy[0];
    const double det = r00 * r11 - r01 * r10;
    const double i00 = r11 / det, i01 = -r01 / det, i10 = -r10 / det, i11 = r00 / det;
    F[0][0] = c00 * i00 + c01 * i10;
    F[0][1] = c00 * i01 + c01 * i11;
    F[1][0] = c10 * i00 + c11 * i10;
    F[1][1] = c10 * i01 + c11 * i11;
}

// Turns the global in-plane direction into the frame of the last SetLocalCoords, which must have
// run before. Directions 180 degrees apart name the same axis, so the result is folded: with the
// first side along global x, 150 becomes -30; with it along global y, 30 becomes -60.
double Tri::GetLocalAngle(double phi) const
{
    const double r = phi * kPi / 180.0;
    const Vector3 d = m_Rotation.Inverse() * Vector3(std::cos(r), std::sin(r), 0.0);
    // u = (1, 0, 0): d.u / |u| is d.x and the z component of u x d is d.y.
    double C = std::fabs(std::acos(Clamp(d.x)) * 180.0 / kPi);
    if (d.y < 0.0) C = -C;
    if (C <= -90.0) C += 180.0;
    else if (C > 90.0) C -= 180.0;
    return C;
}

bool Tri::GetAngleToDirection(const double a[3], double& angle) const
{
    if (m_NodeIDs.size() < 3) return false;
    const int n0 = m_NodeIDs[0], n1 = m_NodeIDs[1], n2 = m_NodeIDs[2];
    const Vector3 e(GetDeltaX(n0, n1), GetDeltaY(n0, n1), GetDeltaZ(n0, n1));
    const int mode = Dimension();
    if (mode == 5) {
        Vector3 centroid;
        if (GetNodeCentroid3D(centroid) != 1) return false;
        const Vector3 p0(GetNodeX(n0), GetNodeY(n0), GetNodeZ(n0));
        const Vector3 p1(GetNodeX(n1), GetNodeY(n1), GetNodeZ(n1));
        const Vector3 p2(GetNodeX(n2), GetNodeY(n2), GetNodeZ(n2));
        Vector3 normal(a[0], a[1], a[2]);
        // The direction is scaled to unit length before it serves as a plane normal.
        normal.Normalize();
        Line3 line;
        // Passing the second plane through the centroid makes the line cross the triangle itself.
        // A triangle whose plane is parallel to the second one has no such line, so no angle is
        // given.
        if (!Plane3::Intersect(Plane3(p0, p1, p2), Plane3(normal, centroid), line)) return false;
        // The line's angle in the triangle's own frame (x along the first side, y in the plane
        // towards the third node), signed, so that the stress set at that angle lies along the
        // line: the unsigned angle between the side and the line put the stress at the line's
        // mirror image about the first side whenever the line turned away from the third node
        // (a direction of 120 degrees on a flat sheet pulled along 150, not 30).
        const double length = e.Length();
        if (length == 0.0 || line.Direction.Length() == 0.0) return false;
        const Vector3 x = e / length;
        const Vector3 s = p2 - p0;
        // Removing from s its part along the first side leaves the in-plane normal towards the
        // third node, the same second axis that LocalCoords builds.
        Vector3 y = s - x * x.Dot(s);
        const double height = y.Length();
        if (height == 0.0) return false;   // a collapsed triangle has no frame
        y = y / height;
        angle = std::atan2(line.Direction.Dot(y), line.Direction.Dot(x)) * 180.0 / kPi;
        return true;
    }
    if (mode == 1) {
        // The angle of the direction in the triangle's own frame (x along the first side, y
        // towards the third node), signed, so that the stress set along it lies along the
        // direction in the plane: a product of crossed components put a direction of 30 degrees
        // at 60, and an unsigned angle could not tell 30 from -30, nor a triangle listed
        // clockwise (whose frame is turned over) from one listed counter-clockwise.
        const Vector3 s(GetDeltaX(n0, n2), GetDeltaY(n0, n2), 0.0);
        // The sign of turn tells the listing order: positive means counter-clockwise. For a
        // clockwise triangle with its first side along x, the local y axis points down, so a
        // direction of 30 degrees comes out as -30.
        const double turn = e.x * s.y - e.y * s.x;
        const double along = a[0] * e.x + a[1] * e.y;
        const double across = (turn < 0.0 ? -1.0 : 1.0) * (a[1] * e.x - a[0] * e.y);
        if (along == 0.0 && across == 0.0) return false;   // no direction or a collapsed side: no angle
        angle = std::atan2(across, along) * 180.0 / kPi;
        return true;
    }
    return false;
}

// --- Mechanics ---

namespace {

// Contents survive when the shape already fits, so this does not clear a matrix; the caller has to
// overwrite every entry. Only the first row's width is checked, so all rows are expected to be
// equally long.
void SizeMatrix(Element::Matrix& M, std::size_t rows, std::size_t cols)
{
    if (M.size() != rows || M.empty() || M[0].size() != cols) M.assign(rows, std::vector<double>(cols, 0.0));
}

bool AllFinite(const std::vector<double>& v)
{
    for (double x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

}  // namespace

int Tri::GetPlaneState() const
{
    // A null control fails all three casts, because dynamic_cast of a null pointer gives null, and
    // ends at -1.
    const ElementControl* control = GetControl();
    if (const auto* t = dynamic_cast<const ECTri*>(control)) return t->m_PlaneState;
    if (const auto* c = dynamic_cast<const ECCell*>(control)) return c->m_PlaneState;
    if (const auto* q = dynamic_cast<const ECQuad*>(control)) return q->m_PlaneState;
    return -1;
}

// Must agree with what SetStiffness appends: one matrix per non-zero constant, 36 entries in the
// XY mode or 81 in the XYZ mode. An elastic and viscous membrane announces 9 x 9 x 2 = 162. A
// condition changed here has to change there and in AssembleMatrix too.
int Tri::GetNumTriplets()
{
    if (m_SubTriangle || m_NodeIDs.size() != 3) return 0;
    const int mode = Dimension();
    if (mode != 1 && mode != 5) return 0;   // nothing is assembled in other modes
    const int d = DofsPerNode();
    const int k = (GetViscosity() != 0.0) + (GetMaxwellModulus() != 0.0) + (GetElasticModulus() != 0.0);
    return 9 * d * d * k;
}

// Forms D B first and then its product with the transpose of B. SetB and the matching D must have
// been computed just before, as both matrices are overwritten for other uses.
void Tri::GetElementMatrix(Matrix& K) const
{
    SizeMatrix(K, 6, 6);
    double DB[3][6];
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 6; ++j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < 3; ++k) sum += m_DMatrix[i][k] * m_BMatrix[k][j];
            DB[i][j] = sum;
        }
    // The measure is the unsigned area: a triangle numbered clockwise is as stiff as the same
    // triangle numbered counter-clockwise.
    const double scale = m_Thickness * std::fabs(m_Area);
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t j = 0; j < 6; ++j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < 3; ++k) sum += m_BMatrix[k][i] * DB[k][j];
            K[i][j] = sum * scale;
        }
}

bool Tri::AssembleMatrix(const Matrix& K)
{
    const int mode = Dimension();
    if ((mode != 1 && mode != 5) || m_NodeIDs.size() != 3) return true;
    const bool finite = IsMatrixFinite(K) == 1;
    const Matrix* use = &K;
    // The zeros are passed on through a pointer to const, so one matrix per thread serves every
    // triangle.
    thread_local Matrix zeros;
    if (!finite) {
        // Once per step: the model's list makes the driver refuse to solve the step.
        if (!m_InvalidMatrix) {
            Log(korvo::Format("ERROR Tri %d has invalid stiffness Matrix (an entry is not finite: a collapsed "
                              "triangle, a zero step size or an unusable material); it is not assembled\n",
                              m_ID));
            m_pOwner->RefuseElementMatrix(m_ID);
        }
        m_InvalidMatrix = true;
        // Zeros at the element's own places keep the announced count and the matrix pattern.
        SizeMatrix(zeros, 6, 6);
        for (auto row : zeros) std::fill(row.begin(), row.end(), 0.0);
        use = &zeros;
    }
    if (mode == 1) {
        AddToGlobalTriplets(*use);
    } else {
        if (finite) {
            TransformStiffness(m_Transform, K, m_Global);
        } else {
            m_Global.SetSize(9, 9);   // not rotated: the frame of such a triangle is not finite either
            m_Global.Null();
        }
        AddMatrixToGlobalTriplets(m_Global);
    }
    return finite;
}

void Tri::SetStiffness()
{
    // Cleared before the early return, so a refusal from an earlier step never lingers.
    m_InvalidMatrix = false;
    if (m_SubTriangle || !m_pOwner) return;
    SizeMatrix(m_BMatrix, 3, 6);
    SizeMatrix(m_DMatrix, 3, 3);
    SizeMatrix(m_ElasticStiffness, 6, 6);
    SizeMatrix(m_ViscousStiffness, 6, 6);
    SizeMatrix(m_MaxwellStiffness, 6, 6);
    const int mode = Dimension();
    // The nodes may have moved since the last update, so the frame is renewed before the area and
    // the strain-displacement matrix, which in the XYZ mode are both built from the local
    // coordinates.
    if (mode == 5) SetLocalCoords(m_LocalX, m_LocalY, m_Transform);
    const double nu = GetPoissonRatio();
    // The area comes first because SetB divides by it.
    GetArea();
    SetB();
    const int planeState = GetPlaneState();
    const double E = GetElasticModulus();
    const double Em = GetMaxwellModulus();
    const double eta = GetViscosity();
    if ((E != 0.0 || Em != 0.0 || eta != 0.0) && !GetControl() && !m_ReportedMissingControl) {
        Log(korvo::Format("Tri %d: element control \"%s\" not found: its matrices stay zero\n", m_ID,
                          m_ControlName.c_str()));
        // The flag is never reset here, so a missing control is reported once per triangle rather
        // than at every step.
        m_ReportedMissingControl = true;
    }
    // The three branches share m_DMatrix, so each one must finish its element matrix before the
    // next fills it again. When a constant is 0, its stiffness member keeps the values it had.
    if (E != 0.0) {
        IsotropicElasticMatrix(m_DMatrix, mode, E, nu, planeState, 1);
        GetElementMatrix(m_ElasticStiffness);
        AssembleMatrix(m_ElasticStiffness);
    }
    if (Em != 0.0) {
        IsotropicElasticMatrix(m_DMatrix, mode, Em, nu, planeState, 1);
        GetElementMatrix(m_MaxwellStiffness);
        AssembleMatrix(m_MaxwellStiffness);
    }
    if (eta != 0.0) {
        IsotropicViscousMatrix(m_DMatrix, mode, eta, nu, planeState, 1);
        GetElementMatrix(m_ViscousStiffness);
        const double inverse = 1.0 / m_pOwner->m_CurrentStep;
        for (auto row : m_ViscousStiffness)
            for (double& v : row) v *= inverse;
        AssembleMatrix(m_ViscousStiffness);
    }
    ApplyPatchForce();
}

void Tri::SetBodyForce(const std::vector<double>& force)
{
    if (!m_pOwner) return;
    GetArea();
    const int mode = Dimension();
    if (mode == 1) {
        const double bx = force.size() > 0 ? force[0] : 0.0, by = force.size() > 1 ? force[1] : 0.0;
        // The unsigned area keeps the load pointing along the force for either numbering. An area
        // of 2 and a thickness of 0.3 give a share of 0.2, so a force of 5 puts 1 on each node.
        const double share = std::fabs(m_Area) * m_Thickness / 3.0;
        m_F.assign(2 * m_NodeIDs.size(), 0.0);
        for (std::size_t k = 0; k < m_NodeIDs.size(); ++k) {
            m_F[2 * k] = bx * share;
            m_F[2 * k + 1] = by * share;
        }
        AddVectorToGlobal(m_F, m_pOwner->m_BodyForces);
    } else if (mode == 5) {
        for (std::size_t k = 0; k < m_NodeIDs.size(); ++k) Log("error Tri::SetBodyForce not defined for current dimension");
    }
}

void Tri::SetMaxwellForce()
{
    if (!m_pOwner) return;
    const std::size_t size = m_NodeIDs.size() * static_cast<std::size_t>(DofsPerNode());
    // The history starts at zero, and this happens before the mode and constants are tested, so it
    // is sized even where no branch force is computed.
    if (m_MaxwellForce.empty()) m_MaxwellForce.assign(size, 0.0);
    const double Em = GetMaxwellModulus(), etaM = GetMaxwellViscosity(), nu = GetPoissonRatio();
    // The size test on m_MaxwellStiffness catches a call before SetStiffness has ever sized the
    // matrix.
    if (Em == 0.0 || etaM == 0.0 || Dimension() != 1 || m_NodeIDs.size() != 3 || m_MaxwellForce.size() != 6 ||
        m_MaxwellStiffness.size() != 6)
        return;
    // The fraction of the old force that relaxes during one step: shear modulus times step size
    // over branch viscosity. With Em = 3, nu = 0.5, a step of 0.1 and etaM = 2 it is 1 x 0.1 / 2 =
    // 0.05, so a force of 10 without new displacement falls to 9.5.
    const double a = Em / (2.0 * (1.0 + nu)) * m_pOwner->m_CurrentStep / etaM;
    const std::vector<double>& steps = m_pOwner->m_StepDisplacements;
    double du[6] = {0, 0, 0, 0, 0, 0};
    for (std::size_t k = 0; k < 3; ++k) {
        const Node* node = m_pOwner->FindNode(m_NodeIDs[k]);
        // A node that is not found or has no equation index contributes zero displacement, while
        // the other nodes still count.
        if (!node || node->GetNodeIndex() < 0 || node->GetNodeIndex() == Node::kUnsetIndex) continue;
        const auto at = static_cast<std::size_t>(node->GetNodeIndex()) * 2;
        if (at + 1 < steps.size()) {
            du[2 * k] = steps[at];
            du[2 * k + 1] = steps[at + 1];
        }
    }
    for (std::size_t i = 0; i < 6; ++i) {
        double g = 0.0;
        for (std::size_t j = 0; j < 6; ++j) g += m_MaxwellStiffness[i][j] * du[j];
        // The decay acts on the force before this step's increment, so the new part g is added in
        // full and begins to relax only at the next step.
        m_MaxwellForce[i] = m_MaxwellForce[i] + g - a * m_MaxwellForce[i];
    }
    AddVectorToGlobal(m_MaxwellForce, m_pOwner->m_MaxwellForces);
}

// Strain comes from the total displacement and the present strain-displacement matrix, while the
// nodal forces come from the matrix of the initial coordinates. Both pass through m_BMatrix, so
// the order of the calls below is part of the result.
void Tri::SetElasticForce()
{
    if (!m_pOwner) return;
    const int mode = Dimension();
    if (mode == 5) SetInitialLocalCoords(m_InitialLocalX, m_InitialLocalY, m_InitialTransform);
    const double E = GetElasticModulus(), nu = GetPoissonRatio();
    if (E == 0.0 || (mode != 1 && mode != 5) || m_NodeIDs.size() != 3) return;
    SetElementTotalDisp(m_U);
    if (mode == 5) {
        // In the frame of the start of the step (the transform of the last update).
        GetLocalCoords(m_Transform, m_U, m_Out);
        m_U.swap(m_Out);
    }
    // Its factor is the area of the start of the step; the first forces of a run going on
    // from a snapshot take the one the saving run had then.
    if (m_ForceAreaRead) m_Area = m_ForceArea;
    m_ForceAreaRead = false;
    // Has to be stored before GetArea replaces m_Area, since this is the value Write puts in the
    // snapshot.
    m_ForceArea = m_Area;
    SetBOriginal();
    // A copy is needed because SetB fills the same member next.
    m_B0 = m_BMatrix;
    GetArea();
    SetB();
    SizeMatrix(m_DMatrix, 3, 3);
    IsotropicElasticMatrix(m_DMatrix, mode, E, nu, GetPlaneState(), 1);
    double strain[3], stress[3];
    for (std::size_t i = 0; i < 3; ++i) {
        double sum = 0.0;
        for (std::size_t j = 0; j < 6; ++j) sum += m_BMatrix[i][j] * (j < m_U.size() ? m_U[j] : 0.0);
        strain[i] = sum;
    }
    for (std::size_t i = 0; i < 3; ++i)
        stress[i] = m_DMatrix[i][0] * strain[0] + m_DMatrix[i][1] * strain[1] + m_DMatrix[i][2] * strain[2];
    m_Special1 = stress[0];
    m_Special2 = stress[1];
    m_Special3 = stress[2];
    // The same measure as the stiffness: thickness times unsigned area.
    const double measure = std::fabs(m_Area) * m_Thickness;
    m_F.assign(6, 0.0);
    for (std::size_t j = 0; j < 6; ++j)
        m_F[j] = (m_B0[0][j] * stress[0] + m_B0[1][j] * stress[1] + m_B0[2][j] * stress[2]) * measure;
    // The whole element is left out if one entry is bad, because a single NaN added to the shared
    // vector would spoil the entries of neighbouring triangles too.
    if (!AllFinite(m_F)) {
        Log(korvo::Format("ERROR Tri %d has invalid elastic forces: they are not added\n", m_ID));
        return;
    }
    if (mode == 1) {
        AddVectorToGlobal(m_F, m_pOwner->m_ElasticForces);
    } else {
        // The forces return through the same transform that brought the displacements into the
        // local frame.
        SetGlobalCoords(m_Transform, m_F, m_Out);
        AddVectorToGlobal(m_Out, m_pOwner->m_ElasticForces);
    }
}

// --- Viscous matrix lent to Cell2D ---

double Tri::GetEdgeRatio() const
{
    if (m_NodeIDs.size() < 3) return 0.0;
    const int a = m_NodeIDs[0], b = m_NodeIDs[1], c = m_NodeIDs[2];
    return 2.0 * GetLength(a, b) / (GetLength(b, c) + GetLength(c, a));
}

// Softens a triangle whose first side is short beside the others. With the control at 2, an
// equilateral triangle gets 1 / 2 = 0.5; with it at 0.5 the result is 1. A control of 0 or less,
// or no owner, switches the reduction off.
double Tri::GetStiffnessReduction() const
{
    const double s = m_pOwner ? m_pOwner->m_Controls.m_StiffnessReduction : 0.0;
    if (s <= 0.0) return 1.0;
    const double ratio = GetEdgeRatio();
    return s < ratio ? 1.0 : ratio / s;
}

// In the XYZ mode the local coordinates are taken as they stand, so the caller must have refreshed
// them. Even with a viscosity of 0, m_Area and m_BMatrix are recomputed before the return.
void Tri::GetViscousMatrix(Matrix& M)
{
    SizeMatrix(m_BMatrix, 3, 6);
    SizeMatrix(m_DMatrix, 3, 3);
    const double nu = GetPoissonRatio();
    GetArea();
    SetB();
    const double eta = GetViscosity();
    if (eta == 0.0) return;
    // The reduction multiplies the viscosity going into D, so it scales the whole element matrix
    // evenly.
    IsotropicViscousMatrix(m_DMatrix, Dimension(), GetStiffnessReduction() * eta, nu, GetPlaneState(), 1);
    GetElementMatrix(M);
}
