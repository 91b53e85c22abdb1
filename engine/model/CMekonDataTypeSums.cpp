// Sums and shape statistics grouped by cell type and by pair of cell types, per-type surface
// counts of 3D tissues and the sampling of "Red" 3D cells: the tables the output variables
// turn into columns. None of them changes the model.

#include <cmath>
#include <set>

#include "engine/boundary/BoundaryCondition.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/ECCell3D.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/boundary/BCFace3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "platform/geometry/Matrix3.h"
#include "platform/geometry/SymmetricEigen.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/EdgeFaceRegistry.h"

namespace {

Cell3D* AsCell3D(Element* e) { return e && IsOfType<Cell3D>(e) ? static_cast<Cell3D*>(e) : nullptr; }

// sum / count, 0 for an empty group (never a NaN in the step table).
double MeanOrZero(double sum, int count) { return count > 0 ? sum / count : 0.0; }

const std::vector<std::string>* TypeList(const CMekonData& model, const std::string& controlName, bool threeD)
{
    const auto it = model.m_ElementControls.find(controlName);
    if (it == model.m_ElementControls.end()) return nullptr;
    if (threeD) {
        const auto* control = dynamic_cast<const ECCell3D*>(it->second.get());
        return control ? &control->m_CellTypeNames : nullptr;
    }
    const auto* control = dynamic_cast<const ECCell*>(it->second.get());
    return control ? &control->m_CellTypeNames : nullptr;
}

// Every pair (i <= j) of the list as a key, inserted with zeros where missing.
template <class Map>
void PreparePairKeys(const std::vector<std::string>& types, Map& sums, std::map<std::string, int>& counts)
{
    for (std::size_t i = 0; i < types.size(); ++i)
        for (std::size_t j = i; j < types.size(); ++j) {
            const std::string key = MakeTypePairName(types[j], types[i]);
            sums.emplace(key, 0.0);
            counts.emplace(key, 0);
        }
}

// The classes of a 3D cell by its faces: 0 CP (outside face and a constrained interior
// face), 1 Med (outside face only), 2 Int (no outside face).
int CellClass(const Cell3D& cell)
{
    if (!cell.HasBoundaryFace()) return 2;
    return cell.HasConstrainedInteriorFace() ? 0 : 1;
}

// k1 and k2 of principal moments (any order): the ratios of the first and second semi-axis of
// the ellipsoid of these moments to its third; the volume factor cancels. 0 and 0 when the
// moments are all zero (an empty class).
void RatiosOfMoments(const double tensor[6], double& k1, double& k2)
{
    const Matrix3 m(tensor[0], tensor[1], tensor[2], tensor[1], tensor[3], tensor[4], tensor[2], tensor[4], tensor[5]);
    Matrix3 axes;
    double I[3] = {0.0, 0.0, 0.0};
    SymmetricEigen3(m, EigenOrder::Increasing, I, axes);
    const double c2 = I[0] + I[1] - I[2];
    if (!(c2 > 0.0)) {
        k1 = k2 = 0.0;
        return;
    }
    k1 = std::sqrt((I[1] + I[2] - I[0]) / c2);
    k2 = std::sqrt((I[0] + I[2] - I[1]) / c2);
}

}  // namespace

int CMekonData::SumFaceAreasByTypePair(std::map<std::string, double>& areas, std::map<std::string, int>& counts)
{
    for (const auto& [id, element] : m_Elements)
        if (IsOfType<Cell3D>(element))
            if (const auto* types = TypeList(*this, element->m_ControlName, true)) PreparePairKeys(*types, areas, counts);
    for (const auto& [id, base] : m_Faces) {
        const auto* face = dynamic_cast<const CSFace3DA*>(base.get());
        if (!face) continue;
        const std::string key = MakeTypePairName(face->GetCellTypeName(face->m_Cell2), face->GetCellTypeName(face->m_Cell1));
        const auto it = areas.find(key);
        if (it == areas.end()) {
            m_LastError = korvo::Format("face %d lies between the cell types %s, a pair no ECCell3D control of "
                                        "its cells lists",
                                        id, key.c_str());
            return -1;
        }
        it->second += face->GetArea();
        if (const auto c = counts.find(key); c != counts.end()) ++c->second;
    }
    return 1;
}

int CMekonData::SumEdgeLengthsByTypePair(std::map<std::string, double>& lengths, std::map<std::string, int>& counts)
{
    for (const auto& [id, element] : m_Elements)
        if (IsOfType<Cell2D>(element))
            if (const auto* types = TypeList(*this, element->m_ControlName, false)) PreparePairKeys(*types, lengths, counts);
    for (const auto& [id, base] : m_Edges) {
        if (!IsOfType<CSEdge2DA>(base)) continue;
        const auto& edge = static_cast<const CSEdge2DA&>(*base);
        const std::string key = MakeTypePairName(edge.GetCellType(edge.m_Cell2), edge.GetCellType(edge.m_Cell1));
        const auto it = lengths.find(key);
        if (it == lengths.end()) {
            m_LastError = korvo::Format("edge %d lies between the cell types %s, a pair no ECCell control of "
                                        "its cells lists",
                                        id, key.c_str());
            return -1;
        }
        it->second += edge.GetLength();
        if (const auto c = counts.find(key); c != counts.end()) ++c->second;
    }
    return 1;
}

int CMekonData::GetAverageCurvatures(std::map<std::string, double>& values)
{
    double k1 = 0.0, k2 = 0.0;
    int count = 0;
    for (const auto& [id, element] : m_Elements)
        if (Cell3D* cell = AsCell3D(element.get())) {
            cell->CalculateInertiaTensor();
            k1 += cell->m_K1;
            k2 += cell->m_K2;
            ++count;
        }
    values.emplace("Avg_k1", MeanOrZero(k1, count));
    values.emplace("Avg_k2", MeanOrZero(k2, count));
    return 1;
}

int CMekonData::GetK1ByHeightBand(std::map<std::string, double>& values, double top, double bottom)
{
    const double band = (top - bottom) / 5.0;
    // Groups: A_CP, A_Med, A_Int, B_Med, B_Int, C_Med, C_Int.
    double sums[7] = {};
    int counts[7] = {};
    for (const auto& [id, element] : m_Elements) {
        Cell3D* cell = AsCell3D(element.get());
        if (!cell) continue;
        // The cell's height is that of its own centroid node; a cell without one is skipped.
        const Node* centre = FindNode(cell->m_CentroidNode);
        if (!centre) continue;
        const double z = centre->m_Current[2];
        int group = -1;
        const bool outside = cell->HasBoundaryFace();
        if ((top - band <= z && z < top) || (bottom <= z && z < top - 4.0 * band)) {
            group = CellClass(*cell);   // 0, 1, 2
        } else if ((top - 2.0 * band <= z && z < top - band) || (top - 4.0 * band <= z && z < top - 3.0 * band)) {
            group = outside ? 3 : 4;
        } else if (top - 3.0 * band <= z && z < top - 2.0 * band) {
            group = outside ? 5 : 6;
        }
        if (group < 0) continue;
        cell->CalculateInertiaTensor();
        sums[group] += cell->m_K1;
        ++counts[group];
    }
    static const char* const names[7] = {"A_CP_k1", "A_Med_k1", "A_Int_k1", "B_Med_k1", "B_Int_k1", "C_Med_k1", "C_Int_k1"};
    for (int g = 0; g < 7; ++g) values.emplace(names[g], MeanOrZero(sums[g], counts[g]));
    return 1;
}

int CMekonData::GetCurvatureStatistics(std::map<std::string, double>& values)
{
    double k1[3] = {}, k2[3] = {}, tensors[3][6] = {}, angles = 0.0;
    int counts[3] = {};
    for (const auto& [id, element] : m_Elements) {
        Cell3D* cell = AsCell3D(element.get());
        if (!cell) continue;
        cell->CalculateInertiaTensor();
        const int c = CellClass(*cell);
        k1[c] += cell->m_K1;
        k2[c] += cell->m_K2;
        for (int k = 0; k < 6; ++k) tensors[c][k] += cell->m_Inertia[k];
        ++counts[c];
        if (c != 1) continue;
        const CSFace3DA* outer = nullptr;
        for (int faceId : cell->m_Faces)
            if (const auto* face = dynamic_cast<const CSFace3DA*>(FindFace(faceId)); face && face->IsBoundaryFace())
                outer = face;
        if (!outer) continue;
        const Vector3 n = outer->GetNormal(), a = cell->m_PrincipalAxes[0];
        float angle = static_cast<float>(std::acos(a.Dot(n) / (a.Length() * n.Length())));
        if (angle > 1.570796326795) angle = static_cast<float>(3.14159265359 - angle);
        if (std::isfinite(angle)) angles += angle;
    }
    static const char* const classes[3] = {"CP", "Med", "Int"};
    for (int c = 0; c < 3; ++c) {
        values.emplace(std::string("Avg") + classes[c] + "_k1", MeanOrZero(k1[c], counts[c]));
        values.emplace(std::string("Avg") + classes[c] + "_k2", MeanOrZero(k2[c], counts[c]));
    }
    values.emplace("AvgMed_angle", MeanOrZero(angles, counts[1]));
    for (int c = 0; c < 3; ++c) {
        double a = 0.0, b = 0.0;
        RatiosOfMoments(tensors[c], a, b);
        values.emplace(std::string("Comp") + classes[c] + "_k1", a);
        values.emplace(std::string("Comp") + classes[c] + "_k2", b);
    }
    return 1;
}

int CMekonData::GetPlaneCurvatureStatistics(std::map<std::string, double>& values)
{
    // The reference planes are the levels of the Z-held face conditions: the first node's z of
    // a "MAX" plate is the upper level, of a "MIN" plate the lower one (a later one replaces an
    // earlier one; a plate whose first node is gone gives nothing).
    double upper = 0.0, lower = 0.0;
    for (const auto& [name, condition] : m_BoundaryConditions) {
        const auto* face = dynamic_cast<const BCFace3D*>(condition.get());
        if (!face || face->m_ConstrainZ != 2 || face->m_NodeIDs.empty()) continue;
        const Node* first = FindNode(face->m_NodeIDs.front());
        if (!first) continue;
        if (face->GetExtremeMode() == 1) upper = first->m_Current[2];
        if (face->GetExtremeMode() == 2) lower = first->m_Current[2];
    }
    return GetK1ByHeightBand(values, upper, lower);
}

int CMekonData::SumCellVolumesByType(std::map<std::string, double>& volumes)
{
    bool first = true;
    for (const auto& [id, element] : m_Elements) {
        Cell3D* cell = AsCell3D(element.get());
        if (!cell) continue;
        if (first) {
            first = false;
            if (const auto* types = TypeList(*this, cell->m_ControlName, true))
                for (const std::string& t : *types)
                    if (t != "Medium") volumes.emplace(t, 0.0);
        }
        const auto it = volumes.find(cell->m_CellType);
        if (it == volumes.end()) {
            m_LastError = korvo::Format("cell %d is of the type \"%s\", which the control of the first cell does "
                                        "not list",
                                        id, cell->m_CellType.c_str());
            return -1;
        }
        // A cell a neighbour exchange of this step has changed keeps the tetrahedra of before
        // until the next step rebuilds them; they may name a corner the exchange removed.
        const bool current = cell->m_SubElementsBuilt || cell->m_SubElements.empty();
        it->second += current ? cell->CalculateVolume() : cell->VolumeOfFaces();
    }
    return 1;
}

void CMekonData::CollectCellHeightsByType(std::map<std::string, std::vector<double>>& heights)
{
    // Only cells with both an apical and a basal face have a height.
    for (const auto& [id, element] : m_Elements) {
        const Cell3D* cell = AsCell3D(element.get());
        if (!cell) continue;
        bool apical = false, basal = false;
        for (int faceId : cell->m_Faces)
            if (const auto* face = dynamic_cast<const CSFace3DA*>(FindFace(faceId))) {
                apical = apical || face->m_Cell1 == Cell3D::kApical || face->m_Cell2 == Cell3D::kApical;
                basal = basal || face->m_Cell1 == Cell3D::kBasal || face->m_Cell2 == Cell3D::kBasal;
            }
        if (!apical || !basal) continue;
        heights[cell->m_CellType].push_back(cell->GetApicoBasalHeight());
    }
}

int CMekonData::CountFacesEdgesVerticesByType(std::map<std::string, int>& faces, std::map<std::string, int>& edges,
                                              std::map<std::string, int>& vertices)
{
    std::map<std::string, std::set<int>> edgesOf, nodesOf;
    for (const auto& [id, element] : m_Elements) {
        if (!IsOfType<Cell3D>(element)) continue;
        if (const auto* types = TypeList(*this, element->m_ControlName, true))
            for (const std::string& t : *types) {
                if (t == "Medium") continue;
                faces.emplace(t, 0);
                edges.emplace(t, 0);
                vertices.emplace(t, 0);
                edgesOf[t];
                nodesOf[t];
            }
        break;
    }
    std::vector<int> corners;
    auto count = [&](const std::string& type, const CSFace3DA& face) {
        const auto e = edgesOf.find(type);
        if (e == edgesOf.end()) return;   // a type the first cell's control does not list
        auto& nodes = nodesOf[type];
        ++faces[type];
        e->second.insert(face.m_Edges.begin(), face.m_Edges.end());
        edges[type] = static_cast<int>(e->second.size());
        face.GetNodeIDs(corners);
        nodes.insert(corners.begin(), corners.end());
        vertices[type] = static_cast<int>(nodes.size());
    };
    for (const auto& [id, base] : m_Faces) {
        const auto* face = dynamic_cast<const CSFace3DA*>(base.get());
        if (!face) continue;
        const std::string b = face->GetCellTypeName(face->m_Cell1), a = face->GetCellTypeName(face->m_Cell2);
        if (a == b) continue;
        count(b, *face);
        if (face->m_Cell2 < Cell3D::kNoCell) count(a, *face);
    }
    return 1;
}

int CMekonData::SampleRedCells3D(double& distance, double& perCell, double s)
{
    std::vector<Vector3> points;
    int redCells = 0;
    for (const auto& [id, element] : m_Elements) {
        Cell3D* cell = AsCell3D(element.get());
        if (!cell || cell->m_CellType != "Red") continue;
        ++redCells;
        cell->CalculateBoundingBox();
        const double* box = cell->m_BoundingBox;   // max x, min x, max y, min y, max z, min z
        const double nx = (box[0] - box[1]) / s, ny = (box[2] - box[3]) / s, nz = (box[4] - box[5]) / s;
        if (!(nx >= 0.0) || !(ny >= 0.0) || !(nz >= 0.0)) continue;
        for (int i = 0; i <= nx; ++i)
            for (int j = 0; j <= ny; ++j)
                for (int k = 0; k <= nz; ++k) {
                    const Vector3 p(box[1] + s * i + s / 2.0, box[3] + s * j + s / 2.0, box[5] + s * k + s / 2.0);
                    if (cell->ContainsPoint(p.x, p.y, p.z)) points.push_back(p);
                }
    }
    const auto n = static_cast<int>(points.size());
    perCell = redCells > 0 ? static_cast<double>(n / redCells) : 0.0;
    // Over all ordered pairs (each point with itself too): every unordered pair twice.
    double sum = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = i + 1; j < points.size(); ++j) sum += 2.0 * (points[i] - points[j]).Length();
    distance = n > 0 ? sum / n / n : 0.0;
    return 1;
}
