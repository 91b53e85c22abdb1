// Scar mapping for the CMM input: a run that maps its edges and cells onto a series of scar
// models and writes the edge tonus and cell area tables that a later run reads.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/driver/Model.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements/Element.h"
#include "engine/io/CMMTables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/DirUtil.h"
#include "platform/ExactCast.h"
#include "platform/Format.h"
#include "platform/InputFile.h"
#include "engine/model/EdgeFaceRegistry.h"

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

constexpr double kDegrees = 180.0 / 3.14159265358979323846;

Vector2 BoxCentre(const CMekonData& model)
{
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    for (const auto& [id, node] : model.m_Nodes) {
        minX = std::min(minX, node->m_Current[0]);
        maxX = std::max(maxX, node->m_Current[0]);
        minY = std::min(minY, node->m_Current[1]);
        maxY = std::max(maxY, node->m_Current[1]);
    }
    if (model.m_Nodes.empty()) return Vector2(0.0, 0.0);
    return Vector2((minX + maxX) / 2.0, (minY + maxY) / 2.0);
}

// Degrees from `reference` to the vector from `centre` to `point`, in (-180, 180].
double AngleAround(const Vector2& centre, const Vector2& point, const Vector2& reference)
{
    const double vx = point[0] - centre[0], vy = point[1] - centre[1];
    const double cross = reference[0] * vy - reference[1] * vx;
    const double dot = reference[0] * vx + reference[1] * vy;
    double angle = std::atan2(cross, dot) * kDegrees;
    if (angle <= -180.0) angle += 360.0;
    if (angle > 180.0) angle -= 360.0;
    return angle;
}

// Nearest-angle look-up over a fixed table in O(log n) per query, with the result of the
// linear search: the nearest angle, and of equal distances the first id of the table.
class NearestAngleIndex {
public:
    explicit NearestAngleIndex(const std::map<int, double>& table)
    {
        m_Sorted.reserve(table.size());
        for (const auto& [id, angle] : table) m_Sorted.emplace_back(angle, id);
        std::sort(m_Sorted.begin(), m_Sorted.end());
    }
    int Find(double angle) const
    {
        if (m_Sorted.empty()) return -1;
        // The group of the largest angle at or below, and of the smallest angle at or above; the
        // smallest id of a group comes first in it, as the pairs sort by angle then id.
        const auto above = std::lower_bound(m_Sorted.begin(), m_Sorted.end(),
                                            std::make_pair(angle, std::numeric_limits<int>::min()));
        const std::pair<double, int>* best = nullptr;
        double bestDistance = 0.0;
        auto consider = [&](const std::pair<double, int>& candidate) {
            const double d = std::fabs(candidate.first - angle);
            if (!best || d < bestDistance || (d == bestDistance && candidate.second < best->second)) {
                best = &candidate;
                bestDistance = d;
            }
        };
        if (above != m_Sorted.end()) consider(*above);
        if (above != m_Sorted.begin()) {
            const double below = std::prev(above)->first;
            consider(*std::lower_bound(m_Sorted.begin(), above, std::make_pair(below, std::numeric_limits<int>::min())));
        }
        return best->second;
    }

private:
    std::vector<std::pair<double, int>> m_Sorted;
};

// The reference direction of the scar models' angles. Only its direction counts: one with
// components as large as 1e308 is scaled down first, as its products with the coordinates
// would overflow and give every object the same angle.
Vector2 ScarReference(const ControlParameters& c)
{
    double x = c.m_ScarOrient[0], y = c.m_ScarOrient[1];
    const double scale = std::max(std::fabs(x), std::fabs(y));
    if (scale > 1e100) {
        x /= scale;
        y /= scale;
    }
    return Vector2(x, y);
}

int DescGroup(int desc) { return desc == 10000003 ? 0 : desc == 10000002 ? 1 : 2; }

// The angles of the 2D edges (type 0) of a model, by description group.
void EdgeAngles(const CMekonData& model, const Vector2& reference, std::map<int, double> groups[3])
{
    const Vector2 centre = BoxCentre(model);
    for (const auto& [id, edge] : model.m_Edges) {
        if (!IsOfType<CSEdge2DA>(edge)) continue;
        const auto* e = korvo::DownCast<const CSEdge2DA>(edge.get());
        if (!e) continue;
        groups[DescGroup(e->m_Desc)][id] = AngleAround(centre, e->GetMidPoint(false), reference);
    }
}

std::map<int, double> CellAngles(CMekonData& model, const Vector2& reference)
{
    std::map<int, double> angles;
    const Vector2 centre = BoxCentre(model);
    const int yolk = model.FindYolkCell();
    for (const auto& [id, element] : model.m_Elements) {
        if (id == yolk) continue;
        auto* cell = AsType<Cell2D>(element.get());   // flat cells, as the CMM tables hold
        if (!cell) continue;
        if (cell->m_NodeIDs.empty()) cell->SetNodesFromEdges();
        angles[id] = AngleAround(centre, cell->GetNodeCentroid(), reference);
    }
    return angles;
}

// The scar folder: a relative one lies beside the model file.
std::string ScarFolder(const CMekonData& model)
{
    namespace fs = std::filesystem;
    std::string folder = model.m_Controls.m_ScarFile;
    for (char& c : folder)
        if (c == '\\') c = '/';
    while (!folder.empty() && (folder.back() == ' ' || folder.back() == '\t' || folder.back() == '\r')) folder.pop_back();
    const fs::path path(folder);
    if (path.is_absolute()) return folder;
    return (fs::path(model.m_FileName).parent_path() / path).lexically_normal().string();
}

}  // namespace

int Model::FindNearestAngle(double angle, const std::map<int, double>& table)
{
    int best = -1;
    double bestDistance = 0.0;
    for (const auto& [id, a] : table) {
        const double d = std::fabs(a - angle);
        if (best == -1 || d < bestDistance) {
            best = id;
            bestDistance = d;
        }
    }
    return best;
}

void Model::SetEdgeMappingToScar(const CMekonData& scar, CMMIdMap& edgeIds)
{
    std::map<int, double> mine[3], theirs[3];
    EdgeAngles(*m_pModel, Vector2(0.0, -1.0), mine);
    EdgeAngles(scar, ScarReference(m_pModel->m_Controls), theirs);
    for (int g = 0; g < 3; ++g) {
        const NearestAngleIndex index(theirs[g]);
        for (const auto& [id, angle] : mine[g]) {
            const int match = index.Find(angle);
            if (match == -1) Log("SetEdgeMappingToScar Error\n");
            edgeIds[id] = match;
        }
    }
}

void Model::SetElementMappingToScar(CMekonData& scar, CMMIdMap& cellIds)
{
    const std::map<int, double> mine = CellAngles(*m_pModel, Vector2(0.0, -1.0));
    const NearestAngleIndex index(CellAngles(scar, ScarReference(m_pModel->m_Controls)));
    for (const auto& [id, angle] : mine) {
        const int match = index.Find(angle);
        if (match == -1) Log("SetElementMappingToScar Error\n");
        cellIds[id] = match;
    }
}

void Model::MapEdgesToThemselves(CMMIdMap& edgeIds)
{
    for (const auto& [id, edge] : m_pModel->m_Edges) edgeIds[id] = id;
}

void Model::MapCellsToThemselves(CMMIdMap& cellIds)
{
    for (const auto& [id, element] : m_pModel->m_Elements)
        if (AsType<Cell2D>(element.get())) cellIds[id] = id;
}

int Model::MapWoundToScar(CMMSeries& edgeSeries, CMMSeries& cellSeries, CMMIdMap& edgeIds, CMMIdMap& cellIds)
{
    // Angles cannot be measured from a direction of no length or one that is no number: every
    // object would map to the same scar object.
    const ControlParameters& c = m_pModel->m_Controls;
    const double x = c.m_ScarOrient[0], y = c.m_ScarOrient[1];
    if (c.m_ScarOrientOn && (!std::isfinite(x) || !std::isfinite(y) || (x == 0.0 && y == 0.0)))
        return Stop(korvo::Format("The ScarOrient direction (%g, %g) of \"CreateCMMInputFromScarFile\" is no "
                                  "direction to measure the scar models' angles from: no CMM input is made.\n",
                                  x, y));
    const std::string folder = ScarFolder(*m_pModel);
    if (std::error_code kind; !std::filesystem::is_directory(folder, kind))
        return Stop(korvo::Format("The scar folder \"%s\" (\"CreateCMMInputFromScarFile\") is not a folder that can "
                                  "be read: no CMM input is made.\n",
                                  folder.c_str()));
    std::vector<std::string> files;
    DirUtil().FindFiles(files, folder, "_postScar", "txt");
    if (files.empty())
        Log(korvo::Format("WARNING the scar folder \"%s\" holds no scar model (a file name with \"_postScar\" and "
                          "then \"txt\"): the CMM tables get no times.\n",
                          folder.c_str()));
    bool first = true;
    for (const std::string& file : files) {
        if (std::error_code kind; std::filesystem::is_directory(file, kind)) continue;
        auto scar = std::make_unique<CMekonData>(file);
        if (scar->LoadModel(false) != 3)
            return Stop(korvo::Format("The scar model %s cannot be read: %s\nNo CMM input is made.\n", file.c_str(),
                                      scar->LastError().c_str()));
        if (first) {
            if (m_pModel->m_Controls.m_ScarOrientOn) {
                SetEdgeMappingToScar(*scar, edgeIds);
                SetElementMappingToScar(*scar, cellIds);
            } else {
                MapEdgesToThemselves(edgeIds);
                MapCellsToThemselves(cellIds);
            }
            first = false;
        }
        const double time = scar->m_Controls.m_ActiveTime;
        std::map<int, double>& edges = edgeSeries[time];
        std::vector<int> undivided;
        for (const auto& [id, edge] : scar->m_Edges) {
            const auto* e = korvo::DownCast<const CSEdge2DA>(edge.get());
            // A divisor of 0 would put an infinity into the table: the value is taken as it is,
            // and the user is told which.
            const bool zero = e && e->m_Special1Divisor == 0.0;
            if (zero) undivided.push_back(id);
            edges[id] = edge->m_Special1 / (e && !zero ? e->m_Special1Divisor : 1.0);
        }
        if (!undivided.empty()) {
            std::string list;
            for (std::size_t k = 0; k < undivided.size() && k < 10; ++k)
                list += (k ? ", " : "") + std::to_string(undivided[k]);
            if (undivided.size() > 10) list += korvo::Format(" and %zu more", undivided.size() - 10);
            Log(korvo::Format("WARNING the scar model %s: edge%s %s ha%s \"Special1Divisor 0\": no value can be "
                              "divided by 0, so the CMM tonus table takes %s Special1 undivided\n",
                              file.c_str(), undivided.size() == 1 ? "" : "s", list.c_str(),
                              undivided.size() == 1 ? "s" : "ve", undivided.size() == 1 ? "its" : "their"));
        }
        std::map<int, double>& cells = cellSeries[time];
        for (const auto& [id, element] : scar->m_Elements)
            // A Cell2DXYZ of a sheet in space has no plane area: its x-y shadow is no area of it.
            if (auto* cell = AsType<Cell2D>(element.get())) cells[id] = cell->CalculateArea();
    }
    return 1;
}

int Model::CreateCMMInput()
{
    CMMSeries edgeSeries, cellSeries;
    CMMIdMap edgeIds, cellIds;
    if (!MapWoundToScar(edgeSeries, cellSeries, edgeIds, cellIds)) return 0;
    CMekonData& model = *m_pModel;
    if (!WriteCMMTonusFile(model, edgeSeries, edgeIds))
        return Stop("The CMM tonus table " + CMMTonusFileName(model) + " could not be written.\n");
    if (!WriteCMMAreaFile(model, cellSeries, cellIds))
        return Stop("The CMM area table " + CMMAreaFileName(model) + " could not be written.\n");
    return 1;
}

void Model::ReadCMMTables()
{
    CMekonData& model = *m_pModel;
    // Why a table is not read: a name that is no regular file (a named pipe, a folder) is not
    // opened at all.
    const auto unread = [](const std::string& file) {
        const std::string refused = korvo::InputFileRefusal(file, korvo::kLargestTextFile, "CMM table");
        return refused.empty() ? file + " cannot be opened:" : refused + ", and";
    };
    if (ReadCMMTonusFile(model) == -1)
        Log("WARNING the CMM tonus table " + unread(CMMTonusFileName(model)) +
            " edges that take their tonus from it have tonus 0.\n");
    if (model.m_Controls.m_AreaChange && ReadCMMAreaFile(model) == -1)
        Log("WARNING the CMM area table " + unread(CMMAreaFileName(model)) + " cells keep their own areas.\n");
}
