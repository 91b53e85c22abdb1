/*
 * Turns a node list and a polygon list, both plain text, into a model of 2D cells and writes it as
 * a model file. ImportNodePolygonModel drives the order: nodes go into the model first, because
 * each polygon is checked against them, then cells and edges are built, then the file is written.
 * Both readers split lines with ForEachWord and ParseWord, finish their checks before they change
 * the model, and report through Fail. So a 0 from a reader means the model is as that reader found
 * it.
 */
#include "engine/io/NodePolygonImport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/boundary/BCNode.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/ElementControl.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "platform/InputFile.h"
#include "platform/Vector2.h"
#include "platform/geometry/Intersection2.h"
#include "platform/geometry/Segment2.h"

namespace {

// Returns false so that callers can write "return Fail(...)", which becomes 0 in the functions
// that return int. A line of 0 stands for the whole file and leaves the line number out; a null
// error drops the text but still fails.
bool Fail(std::string* error, const std::string& file, int line, const std::string& what)
{
    if (error) *error = line > 0 ? file + ": line " + std::to_string(line) + ": " + what : file + ": " + what;
    return false;
}

// The white-space separated words of a line, in order.
template <class Visit>
bool ForEachWord(std::string_view line, Visit visit)
{
    // Stops and returns false as soon as visit returns false, which is how both readers end at a
    // word they cannot parse. Visit never gets an empty word: trailing blanks leave i == j and are
    // passed over. The views point into the line, so a word kept for later must be copied.
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\v' || line[i] == '\f'))
            ++i;
        std::size_t j = i;
        while (j < line.size() && !(line[j] == ' ' || line[j] == '\t' || line[j] == '\r' || line[j] == '\v' || line[j] == '\f'))
            ++j;
        if (j > i && !visit(line.substr(i, j - i))) return false;
        i = j;
    }
    return true;
}

// A whole word as a number (C locale; a leading '+' allowed).
template <class T>
bool ParseWord(std::string_view word, T& value)
{
    // from_chars takes no leading '+', so one is removed here. "+-5" keeps its '+' and is
    // therefore refused rather than read as -5.
    if (word.size() > 1 && word[0] == '+' && word[1] != '-') word.remove_prefix(1);
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // Both tests are needed: ec catches words that are no number or overflow T, and the end test
    // catches a number with a tail. Read as int, "12.5" stops at the '.' and "4a" at the 'a', so
    // neither is an id. As double, "nan" and "inf" do parse, so callers must check for finite
    // values themselves.
    return ec == std::errc() && end == word.data() + word.size();
}

// A polygon that passed the checks on its own line. Its index in the list plus 1 is its cell id,
// so the order of the list must not change once messages or cells use it.
struct Polygon {
    std::vector<int> nodes;
    // Counted from 1 and kept because the checks across polygons run after reading, when the
    // current line is no longer the one at fault.
    int line = 0;
};

// For message text only: %g keeps six significant digits, too few to carry a coordinate onward.
std::string FormatNumber(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// What keeps the polygon from being a cell the model reader takes and the engine can run: ""
// when it is a simple polygon of at least three nodes that encloses an area.
std::string PolygonFault(const CMekonData& model, const std::vector<int>& ids)
{
    // Every id must already be known to exist in the model, as the node pointers below are used
    // without a null check. The tests run from cheap to costly, and the first fault found is the
    // one reported.
    if (ids.size() < 3) return "a cell needs at least three nodes, the polygon names " + std::to_string(ids.size());
    std::vector<int> sorted(ids);
    std::sort(sorted.begin(), sorted.end());
    if (auto twice = std::adjacent_find(sorted.begin(), sorted.end()); twice != sorted.end())
        return "the polygon names node " + std::to_string(*twice) + " twice";
    const std::size_t n = ids.size();
    std::vector<Vector2> p(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Node* node = model.FindNode(ids[i]);
        p[i] = Vector2(node->m_Current[0], node->m_Current[1]);
    }
    // Comes before the side tests so that a side of zero length gets its own message and is never
    // handed to IntersectSegments.
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        if (p[i] == p[j])
            return "its nodes " + std::to_string(ids[i]) + " and " + std::to_string(ids[j]) + " lie at one point";
    }
    // A cell's outline must not cross or touch itself: sides that are not neighbours share no
    // point, neighbours only their common node.
    for (std::size_t i = 0; i < n; ++i) {
        const Segment2 a = Segment2::FromEndpoints(p[i], p[(i + 1) % n]);
        for (std::size_t k = i + 1; k < n; ++k) {
            // The last side ends where side 0 starts, so with n = 4 sides 0 and 3 are neighbours
            // as well as 0 and 1. In a triangle all pairs are neighbours.
            const bool neighbours = k == i + 1 || (i == 0 && k == n - 1);
            const Intersection2 meet = IntersectSegments(a, Segment2::FromEndpoints(p[k], p[(k + 1) % n]));
            // Neighbours always meet at their common node, so only an overlap along a stretch is a
            // fault for them. Three nodes at x = 0, 1, 2 on one line fail here, since side 2-0
            // runs back over side 0-1. The outline (0,0), (1,1), (1,0), (0,1) fails because its
            // sides 0 and 2 cross at (0.5, 0.5).
            if (neighbours ? meet.Type == IntersectionType::Segment : meet.Type != IntersectionType::Empty)
                return "its side from node " + std::to_string(ids[i]) + " to node " + std::to_string(ids[(i + 1) % n]) +
                       (neighbours ? " folds back over" : " crosses or touches") + " its side from node " +
                       std::to_string(ids[k]) + " to node " + std::to_string(ids[(k + 1) % n]);
        }
    }
    // Shoelace sum, positive for counter-clockwise outlines: the unit square (0,0), (1,0), (1,1),
    // (0,1) gives 0 + 1 + 1 + 0 = 2. Only an exact zero is refused, which leaves each accepted
    // polygon a sign for the turning step of BuildCellModelFromPolygons.
    double twiceArea = 0.0;
    for (std::size_t i = 0; i < n; ++i) twiceArea += p[i].x * p[(i + 1) % n].y - p[(i + 1) % n].x * p[i].y;
    if (twiceArea == 0.0) return "it encloses no area";
    return {};
}

}  // namespace

// Collects all numbers into one flat list and pairs them afterwards, so an x and its y may stand
// on different lines. For "1 2", then "3 END", the values are 1, 2, 3: node 1 is added at (1000,
// 2000, 0), the 3 is dropped and the warning names END.
int ReadNodeListFile(const std::string& fileName, CMekonData& model, std::string* error,
                     std::vector<std::string>* warnings)
{
    if (std::string refused = korvo::InputFileRefusal(fileName, korvo::kLargestTextFile, "node list"); !refused.empty()) {
        if (error) *error = refused;
        return 0;
    }
    std::ifstream in(fileName);
    if (!in) return Fail(error, fileName, 0, "the node list cannot be opened");
    // The list ends at the first word that is not a number: files written by other programs
    // often close with a word ("END") or a comment, and the pairs before it are the nodes.
    std::vector<double> values;
    // Runs parallel to values, so that a message about a node can name the line its number came
    // from.
    std::vector<int> lineOfValue;
    std::string line, stop;
    int lineNo = 0, stopLine = 0;
    // An empty stop doubles as the "still reading" flag, which works because ForEachWord never
    // passes an empty word.
    while (stop.empty() && std::getline(in, line)) {
        ++lineNo;
        ForEachWord(line, [&](std::string_view word) {
            double v = 0.0;
            if (!ParseWord(word, v)) {
                stop = word;
                stopLine = lineNo;
                return false;
            }
            values.push_back(v);
            lineOfValue.push_back(lineNo);
            return true;
        });
    }
    // Checked before the values are judged, since a read error would otherwise pass for a shorter
    // list. Reaching the end of the file sets eof and fail but not bad.
    if (in.bad()) return Fail(error, fileName, lineNo, "the node list could not be read");
    const std::size_t nodes = values.size() / 2;
    const std::string read = nodes == 1 ? "1 node" : std::to_string(nodes) + " nodes";
    if (!stop.empty()) {
        // A stop word is an error rather than a warning when no full pair precedes it, so a list
        // that opens with a heading line is refused.
        if (nodes == 0)
            return Fail(error, fileName, stopLine,
                        "expected a coordinate, found '" + stop + "': the node list holds no node (pairs of x y) before it");
        if (warnings)
            warnings->push_back(fileName + ": line " + std::to_string(stopLine) + ": '" + stop +
                                "' is not a number: the node list ends there, with " + read +
                                (values.size() % 2 != 0 ? "; the lone x before it is left out" : "") +
                                ", and nothing after it is read");
    } else if (values.size() % 2 != 0 && nodes > 0 && warnings) {
        warnings->push_back(fileName + ": line " + std::to_string(lineOfValue.back()) + ": node " +
                            std::to_string(nodes + 1) + " has an x but no y: the node list ends with node " +
                            std::to_string(nodes));
    }
    // Only reached without a stop word, so values holds either nothing or a single x.
    if (nodes == 0) {
        if (values.empty()) return Fail(error, fileName, lineNo, "the node list holds no node (pairs of x y)");
        return Fail(error, fileName, lineOfValue.back(), "node 1 has an x but no y: the node list holds no node");
    }
    // Drops a lone last x, so that the loops below can read k + 1 without a bounds check.
    values.resize(2 * nodes);
    // Tests the scaled value, as a finite number can overflow when multiplied: 1e306 becomes
    // infinite. The whole list is tested before the first AddNodeXYZ, which keeps the model
    // unchanged on failure.
    for (std::size_t k = 0; k < values.size(); k += 2)
        if (!std::isfinite(1000.0 * values[k]) || !std::isfinite(1000.0 * values[k + 1]))
            return Fail(error, fileName, lineOfValue[k + 1],
                        "node " + std::to_string(k / 2 + 1) + " at (" + FormatNumber(values[k]) + ", " +
                            FormatNumber(values[k + 1]) + ") is not a finite point");
    for (std::size_t k = 0; k < nodes; ++k)
        model.AddNodeXYZ(static_cast<int>(k) + 1, 1000.0 * values[2 * k], 1000.0 * values[2 * k + 1], 0.0);
    return 1;
}

ECCell* AddGeneratedCellMaterialAndControl(CMekonData& model)
{
    // The name and the 3 are repeated in each cell that BuildCellModelFromPolygons makes
    // (m_MaterialName, m_MaterialType), and "ECCell1" in m_ControlName, so a change here must be
    // made there too.
    model.AddMaterial(3, "VI1", 1.0, 0.0);
    model.AddElementControl(3, "ECCell1");
    auto* control = dynamic_cast<ECCell*>(model.m_ElementControls["ECCell1"].get());
    // An element control of another type may already hold this name; the cast then gives null and
    // its settings are left alone.
    if (!control) return nullptr;
    control->m_PlaneState = 0;   // PlaneStress
    control->m_PlaneValue = 0.0;
    control->m_MinLength = 0.0;
    control->m_NewLength = 0.0;
    control->m_MaxLength = 0.0;
    control->m_VolumeConstraint = true;
    control->m_VolumeConstraintValue = -1.0;
    control->m_CellTypeNames = {"Normal", "Medium"};
    control->m_EdgeProperties = {0.0, 0.0, 0.0};
    AddBorderCellTypes(*control);
    return control;
}

// Works in two phases. The first reads the file, checks each polygon alone, then checks them
// against each other and turns the odd ones, all in local lists. The second fills the model and
// has no failing return, so any new check belongs before the first assignment to the model.
int BuildCellModelFromPolygons(CMekonData& model, const std::string& polygonFile, double initialArea,
                               std::string* error, std::vector<int>* turned, std::vector<std::string>* warnings)
{
    if (turned) turned->clear();
    if (std::string refused = korvo::InputFileRefusal(polygonFile, korvo::kLargestTextFile, "polygon file"); !refused.empty()) {
        if (error) *error = refused;
        return 0;
    }
    std::ifstream in(polygonFile);
    if (!in) return Fail(error, polygonFile, 0, "the polygon list cannot be opened");

    // Everything is read and checked before the model changes, so a bad file leaves it as it was.
    std::vector<Polygon> polygons;
    std::vector<std::string> cut;   // the lines read only up to a word that is no node id
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        Polygon p;
        p.line = lineNo;
        // A line's polygon ends at the first word that is not a whole number (a comment, a
        // label): the ids before it are the polygon.
        std::string stop;
        ForEachWord(line, [&](std::string_view word) {
            int id = 0;
            if (!ParseWord(word, id)) {
                stop = word;
                return false;
            }
            // A -1 is dropped wherever it stands, so "1 2 3 -1" is a triangle and a line of
            // nothing but -1 counts as blank.
            if (id != -1) p.nodes.push_back(id);
            return true;
        });
        // Said with a refusal of the polygon, where it most likely explains it.
        const std::string stopped = stop.empty() ? "" : " (the line is read up to '" + stop + "', which is not a node id)";
        if (!stop.empty())
            cut.push_back(polygonFile + ": line " + std::to_string(lineNo) + ": '" + stop + "' is not a node id: " +
                          (p.nodes.empty() ? "the line holds no polygon and is skipped"
                                           : "the polygon ends before it and the rest of the line is left out"));
        if (p.nodes.empty()) continue;
        // Must come before PolygonFault, which uses the nodes without a null check.
        for (int id : p.nodes)
            if (!model.FindNode(id))
                return Fail(error, polygonFile, lineNo,
                            "the polygon names node " + std::to_string(id) + ", which the node list lacks" + stopped);
        const int cellId = static_cast<int>(polygons.size()) + 1;
        if (const std::string fault = PolygonFault(model, p.nodes); !fault.empty())
            return Fail(error, polygonFile, lineNo, "polygon " + std::to_string(cellId) + ": " + fault + stopped);
        if (model.FindElement(cellId))
            return Fail(error, polygonFile, lineNo, "the model already holds an element " + std::to_string(cellId));
        polygons.push_back(std::move(p));
    }
    if (in.bad()) return Fail(error, polygonFile, lineNo, "the polygon list could not be read");
    // The stored warning starts with the file name and ": ", which Fail puts in front again, so
    // substr cuts that many characters plus two.
    if (polygons.empty())
        return Fail(error, polygonFile, lineNo,
                    cut.empty() ? "the polygon list holds no polygon"
                                : "the polygon list holds no polygon (" + cut.front().substr(polygonFile.size() + 2) + ")");
    if (model.m_Nodes.empty()) return Fail(error, polygonFile, 0, "the model has no node to build cells on");
    // Two polygons of the same nodes (in any rotation or direction) would be two cells on one
    // area, which no step of a run can solve.
    {
        // Sorting the ids makes the key independent of start and direction: 1 2 3, 3 1 2 and 3 2 1
        // all give {1, 2, 3}. The value is the index of the first polygon with that key, for the
        // message.
        std::map<std::vector<int>, std::size_t> polygonOfNodes;
        for (std::size_t k = 0; k < polygons.size(); ++k) {
            std::vector<int> nodes = polygons[k].nodes;
            std::sort(nodes.begin(), nodes.end());
            const auto [it, fresh] = polygonOfNodes.emplace(std::move(nodes), k);
            if (fresh) continue;
            const std::size_t first = it->second;
            return Fail(error, polygonFile, polygons[k].line,
                        "polygon " + std::to_string(k + 1) + " is the same polygon as polygon " + std::to_string(first + 1) +
                            " on line " + std::to_string(polygons[first].line) +
                            " (the same nodes): two cells would cover one area");
        }
    }
    // A side borders at most two cells.
    {
        // Neighbouring cells usually run along their common side in opposite directions, so this
        // count relies on MakePairKey giving one key for (a, b) and (b, a). It has to pass before
        // edges are built: an edge has room for two cells, and a third would overwrite m_Cell2.
        std::unordered_map<std::int64_t, std::vector<int>> cellsOfSide;
        for (std::size_t k = 0; k < polygons.size(); ++k) {
            const std::vector<int>& ids = polygons[k].nodes;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                std::vector<int>& cells = cellsOfSide[MakePairKey(ids[i], ids[(i + 1) % ids.size()])];
                cells.push_back(static_cast<int>(k) + 1);
                if (cells.size() > 2)
                    return Fail(error, polygonFile, polygons[k].line,
                                "polygon " + std::to_string(k + 1) + ": its side from node " + std::to_string(ids[i]) +
                                    " to node " + std::to_string(ids[(i + 1) % ids.size()]) + " is already a side of polygons " +
                                    std::to_string(cells[0]) + " and " + std::to_string(cells[1]) +
                                    "; a side borders at most two cells");
            }
        }
    }

    // A cell's edges follow its polygon, and a run takes the way round of the tissue's area as
    // the cells' outside: a polygon listed the other way round from the rest would start its run
    // inside out. Such polygons are turned (their first node kept) to go round as most do,
    // counter-clockwise when as many go each way.
    {
        // Sorts the polygons by the sign of their shoelace sum. This has to precede the edge
        // building, which takes the order of each cell's edges and the end nodes of each new edge
        // from the polygon.
        std::vector<std::size_t> clockwise, counter;
        for (std::size_t k = 0; k < polygons.size(); ++k) {
            const std::vector<int>& ids = polygons[k].nodes;
            double twiceArea = 0.0;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                const Node* a = model.FindNode(ids[i]);
                const Node* b = model.FindNode(ids[(i + 1) % ids.size()]);
                twiceArea += a->m_Current[0] * b->m_Current[1] - b->m_Current[0] * a->m_Current[1];
            }
            (twiceArea < 0.0 ? clockwise : counter).push_back(k);
        }
        // The "<=" settles a tie by turning the clockwise ones. With three clockwise and one
        // counter-clockwise, the single one is turned and all end up clockwise.
        const std::vector<std::size_t>& fewer = clockwise.size() <= counter.size() ? clockwise : counter;
        for (std::size_t k : fewer) {
            // Starting at begin() + 1 keeps the first node in place: 1 2 3 4 becomes 1 4 3 2.
            std::reverse(polygons[k].nodes.begin() + 1, polygons[k].nodes.end());
            if (turned) turned->push_back(static_cast<int>(k) + 1);
        }
    }

    // Passed on only now, so a refused polygon list adds no warnings; its error text carries the
    // stop word instead.
    if (warnings) warnings->insert(warnings->end(), cut.begin(), cut.end());
    model.m_Version = 2.0;
    model.m_Dimension = 1;
    // Node ids are checked above, so they are all non-negative and every key is exact.
    std::unordered_map<std::int64_t, CSEdge2DA*> edgeOfPair;
    edgeOfPair.reserve(polygons.size() * 4);
    for (std::size_t k = 0; k < polygons.size(); ++k) {
        const int cellId = static_cast<int>(k) + 1;
        model.AddElement(Cell2D::kTypeCode, cellId);
        auto& cell = static_cast<Cell2D&>(*model.FindElement(cellId));
        cell.SetColor(177, 241, 0);
        cell.m_MaterialName = "VI1";
        cell.m_MaterialType = 3;
        cell.m_ControlName = "ECCell1";
        cell.m_Area = 0.0;
        cell.m_InitialArea = initialArea;
        const std::vector<int>& ids = polygons[k].nodes;
        cell.m_Edges.reserve(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const int a = ids[i], b = ids[(i + 1) % ids.size()];
            // The first polygon to use a side creates the edge and becomes m_Cell1; the second
            // only fills in m_Cell2. Polygons 1 2 3 4 and 2 5 6 3 give 4 + 3 = 7 edges, and edge
            // 2-3 lies between cells 1 and 2.
            auto [it, fresh] = edgeOfPair.try_emplace(MakePairKey(a, b), nullptr);
            if (fresh) {
                const int edgeId = model.GetNextEdgeID();
                model.AddEdge(CSEdge2DA::kTypeCode, edgeId, a, b);
                auto* edge = static_cast<CSEdge2DA*>(model.FindEdge(edgeId));
                edge->m_Cell1 = cellId;
                edge->m_Orientation = 0;
                // Stays like this for a side on the rim of the tissue, which no second polygon
                // replaces.
                edge->m_Cell2 = CSEdge::kNoCell;
                it->second = edge;
            } else {
                it->second->m_Cell2 = cellId;
            }
            cell.m_Edges.push_back(it->second->m_ID);
        }
    }

    AddGeneratedCellMaterialAndControl(model);
    model.AddBoundaryCondition(BoundaryCondition::kNode, "1");
    if (auto* hold = dynamic_cast<BCNode*>(model.m_BoundaryConditions["1"].get())) {
        // Comes before the node id is set, so that the defaults cannot overwrite it.
        hold->SetDefaults();
        hold->m_NodeID = model.m_Nodes.begin()->first;
    }
    model.m_Controls.m_StepSize = 0.1;
    model.m_Controls.m_NumberSteps = 10;
    model.m_Controls.m_OutputEvery = 1;
    model.m_Controls.m_ActiveTime = 0.0;
    model.m_Controls.m_BlowUp = true;
    model.m_HistoryRow = false;
    model.m_InitialConfiguration = true;
    // Left to the end, when all cells and edges exist and each shared edge has both its cells.
    model.OrientEdges();
    return 1;
}

// Looks for the dot in the file name alone, so "run.1/cells" gives "run.1/cells_Mekon.txt". Only
// the last extension goes: "a.b.nodes" gives "a.b_Mekon.txt". Lists that differ only in their
// extension share one model file name.
std::string ImportedModelFileName(const std::string& nodeListFile)
{
    const std::filesystem::path path(nodeListFile);
    std::string name = path.filename().string();
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    return (path.parent_path() / (name + "_Mekon.txt")).string();
}

// The model lives only for this call, so an early return discards it before anything is written.
// Warnings from the node list stay in the caller's list even when the polygon list is then
// refused. Passing nullptr for turned means the caller is not told which polygons were turned.
int ImportNodePolygonModel(const std::string& nodeListFile, const std::string& polygonFile, double initialArea,
                           std::string& error, std::vector<std::string>* warnings)
{
    error.clear();
    const std::string modelFile = ImportedModelFileName(nodeListFile);
    CMekonData model(modelFile);
    if (!ReadNodeListFile(nodeListFile, model, &error, warnings)) return 0;
    if (!BuildCellModelFromPolygons(model, polygonFile, initialArea, &error, nullptr, warnings)) return 0;
    // Written as the model's first snapshot, but under the name above: the snapshot's own
    // name cuts at the first "." and would miss (or hit another file) for "a.b.nodes".
    return WriteLoadableModelFile(model, modelFile, true, &error);
}
