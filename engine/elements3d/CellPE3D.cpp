/*
 * Reads and writes the record of a three-dimensional cell and gives its nodes a drag against
 * motion. In a step SetStiffness collects the node ids, takes the block matrix from
 * BuildSpringStiffness, divides it by the step length and passes it to the global triplets. The
 * first build fits the ellipsoid from the points of the cell's faces; while m_Fitted stays set,
 * later steps reuse those axes and extents even though the nodes have moved. The fit also leaves
 * two text files, each written to a temporary file before it takes the target's place.
 */
#include "engine/elements3d/CellPE3D.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

#include "engine/elements/MaterialFirstParameter.h"
#include "engine/elements/SMaterial.h"
#include "engine/elements3d/Cell3DRecord.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSFace.h"
#include "engine/model/CSFace3DPE.h"
#include "engine/model/MessageLog.h"
#include "foundation/EllipsoidFit.h"
#include "platform/ReplaceFile.h"

namespace fs = std::filesystem;

CellPE3D::CellPE3D()
{
    m_ElementType = kTypeCode;
    m_ControlType = 3;
    SetColor(0, 255, 0);
}

bool CellPE3D::Read(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    LineScanner line(in.RestOfLine(), in, in.LineNumber());
    if (!ReadCell3DRecordHead(in, line, "CellPE3D", m_MaterialName, m_ControlName, m_GrowthRate, m_CellType))
        return false;
    m_MaterialType = MaterialTypeFromName(m_MaterialName);

    const KeyedField fields[] = {
        {"Age", &m_Age, "the Age value"},
        {"Color", &m_Color},
        {"Special1", &m_Special1, "the Special1 value"},
    };
    // The volumes are never computed from a file and the centroid node is not used: their
    // keywords and numbers are passed over with every other word.
    std::string_view key;
    while (line.NextWord(key)) {
        if (line.ReadField(key, fields)) continue;
        // A word that matches no field is simply skipped, so only the input's failed state ends
        // the loop early.
        if (in.Failed()) return false;
    }
    if (in.Failed()) return false;

    return ReadCell3DFacesLine(in, m_Faces, token, "CellPE3D", m_ID);
}

void CellPE3D::Write(std::ostream& out)
{
    out << m_ID << '\t' << ElementTypeName(m_ElementType) << '\t' << m_MaterialName << '\t' << m_ControlName << '\t';
    PutExactDouble(out, m_GrowthRate);
    out << '\t' << m_CellType << "\tAge ";
    PutExactDouble(out, m_Age);
    out << "\tColor (" << m_Color[0] << ',' << m_Color[1] << ',' << m_Color[2] << ")\tCentroidnodeID\t"
        << static_cast<unsigned>(m_CentroidNode) << "\tInitialVolume\t";
    PutExactDouble(out, m_InitialVolume);
    out << "\tVolume\t";
    PutDouble(out, m_Volume);
    // A zero Special1 is left out of the record, so the keyword appears only for cells that use
    // it.
    if (m_Special1 != 0.0) {
        out << "\tSpecial1 ";
        PutExactDouble(out, m_Special1);
    }
    out << "\n\tFaces";
    for (int face : m_Faces) out << '\t' << face;
    out << '\n';
}

int CellPE3D::CollectNodeIds(std::vector<int>& ids) const
{
    // A filled list is taken as final: faces added to the model afterwards do not change it. Clear
    // the list to have it gathered again.
    if (!ids.empty()) return 1;
    if (!m_pOwner || m_pOwner->m_Nodes.empty()) {
        MessageLog::Instance()->Write("ERROR. NO NODES AVAILABLE. \n");
        return 0;
    }
    // The set drops ids shared between faces and sorts the rest: edge lists {4, 2} and {2, 7} give
    // 2, 4, 7.
    std::set<int> all;
    for (const auto& [id, face] : m_pOwner->m_Faces) all.insert(face->m_Edges.begin(), face->m_Edges.end());
    if (all.empty()) return 0;
    ids.assign(all.begin(), all.end());
    return 1;
}

int CellPE3D::GetNumTriplets()
{
    // The ids are gathered here too, so that the announced count and the matrix built later rest
    // on the same list. Four nodes with three degrees of freedom give 4 * 4 * 3 * 3 = 144 entries,
    // the full size of K.
    if (m_NodeIDs.empty()) CollectNodeIds(m_NodeIDs);
    const int n = static_cast<int>(m_NodeIDs.size()), d = DofsPerNode();
    return n * n * d * d;
}

void CellPE3D::SetStiffness()
{
    CollectNodeIds(m_NodeIDs);
    if (m_NodeIDs.empty() || !m_pOwner) return;
    ElementMatrix K = BuildSpringStiffness();
    // The matrix acts on displacements of one step; dividing by the step length turns them into
    // velocities, which is what a drag resists. The step length must not be zero.
    const double inverse = 1.0 / m_pOwner->m_CurrentStep;
    for (auto row : K)
        for (double& v : row) v *= inverse;
    AddToGlobalTriplets(K);
}

ElementMatrix CellPE3D::BuildSpringStiffness()
{
    if (!m_Fitted) FitEllipsoid();
    const double e1 = m_FitExtents[0], e2 = m_FitExtents[1], e3 = m_FitExtents[2];
    // A flat or empty point set fits no ellipsoid: the cell then has no drag.
    const bool proper = e1 > 0.0 && e2 > 0.0 && e3 > 0.0;
    // Each coefficient is the product of the other two extents over its own, so the drag is
    // weakest along the longest axis. Extents 1, 2, 4 give 8, 2 and 0.5.
    const double k[3] = {proper ? e3 * e2 / e1 : 0.0, proper ? e3 * e1 / e2 : 0.0, proper ? e2 * e1 / e3 : 0.0};
    // The drag follows the material's first parameter: the viscosity of a viscous material,
    // the modulus of an elastic one.
    const double c = 35.36 * MaterialFirstParameter(GetMaterial());
    double M[3][3] = {};
    // Sums the outer products of the axes, which turns the three coefficients from the ellipsoid's
    // frame into model coordinates; M comes out symmetric.
    for (int a = 0; a < 3; ++a)
        for (int r = 0; r < 3; ++r)
            for (int s = 0; s < 3; ++s) M[r][s] += c * k[a] * m_FitAxes[a][r] * m_FitAxes[a][s];
    const std::size_t n = m_NodeIDs.size();
    const std::size_t d = static_cast<std::size_t>(DofsPerNode());
    ElementMatrix K(n * d, n * d, 0.0);
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < n; ++b) {
            // Every pair of nodes is coupled, with the same sign as the diagonal. With four nodes,
            // one common displacement u loads each node with M u (1 + 3/4) = 1.75 M u.
            const double scale = a == b ? 1.0 : 1.0 / static_cast<double>(n);
            for (std::size_t r = 0; r < d; ++r)
                for (std::size_t s = 0; s < d; ++s) K[a * d + r][b * d + s] = M[r][s] * scale;
        }
    return K;
}

void CellPE3D::BuildPointCloud()
{
    // The cloud outlives the call and is only added to, so a second fit would also contain the
    // points of the first.
    if (!m_pPointCloud) m_pPointCloud = std::make_unique<PointCloud>();
    for (int faceId : m_Faces) {
        const auto* face = dynamic_cast<const CSFace3DPE*>(m_pOwner ? m_pOwner->FindFace(faceId) : nullptr);
        // Ids without a face, and faces of another class, contribute no points.
        if (!face) continue;
        m_pPointCloud->AddPoints(face->GetAllPoints().GetPointList());
        m_pPointCloud->RemoveDuplicates(0.001);
    }
}

void CellPE3D::FitEllipsoid()
{
    BuildPointCloud();
    std::vector<Vector3> points;
    m_pPointCloud->GetPoints(points);
    // The angles are required by the fitting function but not kept; the rotation carries the
    // orientation. The leading :: selects the free function, since the member of the same name
    // would hide it.
    double angles[3] = {0.0, 0.0, 0.0};
    ::FitEllipsoid(static_cast<int>(points.size()), points.data(), m_FitCentre, m_FitRotation, m_FitExtents,
                   angles[0], angles[1], angles[2]);
    // Axis i belongs to extent i; BuildSpringStiffness relies on this pairing.
    for (int i = 0; i < 3; ++i) m_FitAxes[i] = m_FitRotation.GetColumn(i);
    // Set whatever the fit gave, so a flat cell is not fitted again in each step and keeps its
    // zero drag.
    m_Fitted = true;
    WriteDiagnostics(points);
}

namespace {

// Writes through a temporary file renamed over the target; nothing on failure.
template <class Body>
void ReplaceTextFile(const fs::path& target, Body body)
{
    const korvo::FileReplacement replacement = korvo::PrepareFileReplacement(target.string());
    if (!replacement) return;
    const fs::path tmp = replacement.temporary;
    {
        std::ofstream out(tmp);
        if (!out) return;
        body(out);
        // Closed before the test because buffered text may reach the disk only now; a full disk
        // would otherwise go unnoticed and a cut-off file would replace the good one.
        out.close();
        if (out.fail()) {
            std::error_code ignored;
            fs::remove(tmp, ignored);
            return;
        }
    }
    // The error code is not reported: failing to leave a diagnostic file must not stop the run.
    std::error_code ec;
    korvo::FinishFileReplacement(replacement, ec);
}

void WritePoints(std::ostream& out, const std::vector<Vector3>& points)
{
    for (const Vector3& p : points) out << p.x << '\t' << p.y << '\t' << p.z << '\n';
}

}  // namespace

void CellPE3D::WriteDiagnostics(const std::vector<Vector3>& points) const
{
    // Beside the model file; a model that was never saved has no folder for them.
    if (!m_pOwner || m_pOwner->m_FileName.empty()) return;
    // A file name without a folder gives an empty path here, and the files then go to the current
    // directory.
    const fs::path folder = fs::path(m_pOwner->m_FileName).parent_path();
    const std::string id = std::to_string(m_ID);
    ReplaceTextFile(folder / ("Pointcloud_CellID_" + id + ".txt"), [&](std::ostream& out) {
        out << "Cell ID = " << m_ID << '\n';
        WritePoints(out, points);
    });
    ReplaceTextFile(folder / ("Ellipsoid_CellID_" + id + ".txt"), [&](std::ostream& out) {
        out << m_FitExtents[0] << '\t' << m_FitExtents[1] << '\t' << m_FitExtents[2] << '\n';
        out << m_FitCentre.x << '\t' << m_FitCentre.y << '\t' << m_FitCentre.z << '\n';
        // The nine rotation values share one line, row by row, with a tab after each but the last.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) out << m_FitRotation(r, c) << (r == 2 && c == 2 ? '\n' : '\t');
        out << '\n';
        WritePoints(out, points);
    });
}
