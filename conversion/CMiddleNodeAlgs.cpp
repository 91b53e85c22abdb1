/*
 * Turns a model of Cell2D cells into one of CellPE2D cells by cutting each source edge with evenly
 * spaced horizontal lines. CreateCellPE2DModel drives the run: it builds an empty target, lets
 * BuildPartialEdges fill it with edges and cells, then has AddMiddleNodes average each edge's
 * points into a node. The source and target pointers are shared state and must be set before
 * BuildPartialEdges, which does nothing if either is null. Edge, middle node and cell entries are
 * tied together by the source ids alone, so ids must survive every step unchanged.
 */
#include "conversion/CMiddleNodeAlgs.h"

#include <cmath>
#include <filesystem>
#include <memory>

#include "engine/driver/MusicalCell2D.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/CellPE2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdgePartial2DA.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "platform/geometry/Intersection2.h"
#include "engine/elements/ElementRegistry.h"

namespace fs = std::filesystem;

CMiddleNodeAlgs::~CMiddleNodeAlgs() = default;

std::string CMiddleNodeAlgs::MiddleNodeModelName(const std::string& sourceFileName)
{
    const fs::path path(sourceFileName);
    std::string name = path.filename().string();
    // Cutting at the first dot drops every later suffix too: "a.b/cells.v2.txt" becomes
    // "a.b/cells_PE.txt", while the dot in the folder name is untouched.
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    name += "_PE.txt";
    return (path.parent_path() / name).string();
}

int CMiddleNodeAlgs::CountScanLines(double spacing) const
{
    // Because both extremes start at 0, the range always includes y = 0: nodes between y = 60 and
    // 120 count as 0 to 120, which at spacing 50 gives 120 / 50 + 1 = 3.4, so 3 lines.
    double smallest = 0.0, largest = 0.0;
    if (m_pSource) {
        for (const auto& [id, node] : m_pSource->m_Nodes) {
            const double y = node->m_Current[1];
            if (y < smallest) smallest = y;
            if (y > largest) largest = y;
        }
    }
    // Written as a negated comparison so that a NaN spacing is refused along with zero and
    // negative ones.
    if (!(spacing > 0.0)) return 0;
    return static_cast<int>((largest - smallest) / spacing + 1.0);
}

void CMiddleNodeAlgs::BuildPartialEdges(double start, double spacing)
{
    if (!m_pSource || !m_pNew) return;
    CMekonData& source = *m_pSource;
    CMekonData& target = *m_pNew;
    const MusicalCell2D neighbourhood(source);
    // Holds the edges that no line has met so far. An id enters before its scan and leaves at its
    // first hit, so an edge the target already held under that id is not handed to a cell below.
    std::set<int> uncrossed;

    const int lines = CountScanLines(spacing);
    for (const auto& [id, edge] : source.m_Edges) {
        m_Edge = id;
        const Node* a = source.FindNode(static_cast<int>(edge->m_Node1));
        const Node* b = source.FindNode(static_cast<int>(edge->m_Node2));
        if (!a || !b) continue;
        const Vector2 p(a->m_Current[0], a->m_Current[1]);
        const Vector2 q(b->m_Current[0], b->m_Current[1]);
        const Vector2 d = q - p;
        const double length = d.Length();
        // An edge of almost no length gets a zero direction, which avoids dividing by a length
        // near zero.
        const Vector2 direction = length > 1e-8 ? d / length : Vector2(0.0, 0.0);
        // The segment is given as centre, unit direction and half length: ends (0, 0) and (0, 100)
        // give centre (0, 50), direction (0, 1) and 50.
        const Segment2 segment((p + q) * 0.5, direction, length * 0.5);
        uncrossed.insert(id);
        for (int k = 0; k < lines; ++k) {
            const Line2 line(Vector2(0.0, start + k * spacing), Vector2(1.0, 0.0));
            const Intersection2 hit = IntersectLineSegment(line, segment);
            // Only a hit in a single point adds a crossing.
            if (!hit.IsPoint()) continue;
            auto* partial = dynamic_cast<CSEdgePartial2DA*>(target.FindEdge(id));
            if (!partial) {
                // The record is made at the first crossing, so its cell and neighbour fields are
                // filled once; later lines only append points, in the order of k.
                partial = dynamic_cast<CSEdgePartial2DA*>(target.NewEdge(CSEdgePartial2DA::kTypeCode, id));
                if (!partial) break;
                partial->m_Points.push_back(hit.Point[0]);
                if (const auto* sourceEdge = dynamic_cast<const CSEdge2DA*>(edge.get())) {
                    // The record has no cell fields of its own: the two spare integers carry them.
                    partial->m_Int1 = sourceEdge->m_Cell1;
                    partial->m_Int2 = sourceEdge->m_Cell2;
                }
                int A, C, B, D, AC, CB, DB, AD;
                neighbourhood.GetEdgeNeighbourhood(id, A, C, B, D, AC, CB, DB, AD);
                partial->m_NeighbourEdges[0] = AC;
                partial->m_NeighbourEdges[1] = CB;
                partial->m_NeighbourEdges[2] = DB;
                partial->m_NeighbourEdges[3] = AD;
            } else {
                partial->m_Points.push_back(hit.Point[0]);
            }
            uncrossed.erase(id);
        }
    }

    // Ids are gathered first and deleted afterwards, so m_Edges is not changed while it is being
    // iterated. Edges of other types are left alone.
    std::vector<int> dropped;
    for (const auto& [id, edge] : target.m_Edges) {
        const auto* partial = dynamic_cast<const CSEdgePartial2DA*>(edge.get());
        if (partial && partial->m_Points.size() < 2) dropped.push_back(id);
    }
    for (int id : dropped) target.DeleteEdge(id);

    for (const auto& [id, element] : source.m_Elements) {
        if (!IsOfType<Cell2D>(element)) continue;
        if (!target.AddElement(CellPE2D::kTypeCode, element->m_ID)) continue;
        Element* made = target.FindElement(element->m_ID);
        made->m_MaterialName = element->m_MaterialName;
        made->m_ControlName = element->m_ControlName;
    }
    // Runs after the short edges are gone, so FindEdge rejects edges crossed only once.
    for (const auto& [id, element] : source.m_Elements) {
        const auto* cell = dynamic_cast<const Cell2D*>(element.get());
        if (!cell) continue;
        auto* made = dynamic_cast<CellPE2D*>(target.FindElement(cell->m_ID));
        if (!made) continue;
        for (int edgeId : cell->m_Edges) {
            if (!target.FindEdge(edgeId) || uncrossed.count(edgeId)) continue;
            made->m_Edges.push_back(edgeId);
            // The edge id doubles as the node id; AddMiddleNodes creates that node later.
            made->m_NodeIDs.push_back(edgeId);
        }
    }
}

void CMiddleNodeAlgs::AddMiddleNodes(CMekonData& model)
{
    for (const auto& [id, edge] : model.m_Edges) {
        auto* partial = dynamic_cast<CSEdgePartial2DA*>(edge.get());
        // Skipping edges without points also keeps the mean from dividing by zero. Points (10, 0),
        // (14, 50) and (18, 100) give the node (14, 50).
        if (!partial || partial->m_Points.empty()) continue;
        Vector2 sum(0.0, 0.0);
        for (const Vector2& p : partial->m_Points) sum += p;
        const Vector2 mean = sum / static_cast<double>(partial->m_Points.size());
        partial->m_MeanPoint = mean;
        partial->m_MiddleNode = id;
        model.AddNodeXYZ(id, mean.x, mean.y, 0.0);
    }
}

int CMiddleNodeAlgs::CreateCellPE2DModel(CMekonData* source, const std::string& nameFile,
                                         const std::function<bool(const std::vector<std::string>&)>& mayReplace)
{
    // Cleared before any return, so results of an earlier run cannot be taken for this one's.
    m_Written.clear();
    m_LastMessage.clear();
    m_Shortfall.clear();
    if (!source) {
        m_LastMessage = "Create CellPE2D Model: the current image holds no engine model.";
        return 0;
    }
    auto made = std::make_unique<CMekonData>(MiddleNodeModelName(nameFile.empty() ? source->m_FileName : nameFile));
    made->m_Controls.m_ActiveTime = source->m_Controls.m_ActiveTime;
    made->m_Version = 2.0;
    made->m_Dimension = 1;
    m_pSource = source;
    m_pNew = made.get();
    BuildPartialEdges(0.0, 50.0);
    AddMiddleNodes(*made);
    // The target is owned by this function and freed on return, so the member must not keep
    // pointing at it.
    m_pNew = nullptr;
    // The model's snapshot, read back before it replaces anything: a model said to be written
    // always opens.
    const std::string name =
        SnapshotFileName(made->m_FileName, made->m_Controls.m_ActiveTime, made->m_InitialConfiguration);
    made->m_SnapshotName = name;
    // Asked once the names are known but before anything is written, so a refusal leaves existing
    // files as they were.
    if (mayReplace && !mayReplace({name, made->RunFileBase() + ".xls"})) {
        m_LastMessage = "Create CellPE2D Model: nothing was written; " + name + " is kept as it was.";
        return 2;
    }
    std::string error;
    if (WriteLoadableModelFile(*made, name, true, &error) != 1) {
        m_LastMessage = "Create CellPE2D Model: " + (error.empty() ? name + " could not be written" : error) +
                        "; nothing was written.";
        NoteOutputFailure(m_LastMessage);
        return 0;
    }
    m_Written = name;
    int cells = 0, bare = 0;
    for (const auto& [id, element] : made->m_Elements) {
        const auto* cell = dynamic_cast<const CellPE2D*>(element.get());
        if (!cell) continue;
        ++cells;
        if (cell->m_Edges.empty()) ++bare;
    }
    // Cells without edges do not fail the conversion: the file stays written and 1 is returned,
    // with the count reported through Shortfall().
    if (bare > 0)
        m_Shortfall = korvo::Format(
            "%d of its %d cells %s no partial edge: no edge of %s is crossed by two of the scan lines, which lie 50 "
            "apart from y = 0 upwards (a cell under 50 across, or below y = 0, keeps none)",
            bare, cells, bare == 1 ? "has" : "have", bare == 1 ? "it" : "theirs");
    return 1;
}
