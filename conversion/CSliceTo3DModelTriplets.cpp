// Create Triplets: triple junctions followed through a stack of slice models (part of
// CSliceTo3DModel).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <utility>

#include "digitizing/CImageEntry.h"
#include "conversion/CSliceTo3DModel.h"
#include "digitizing/ZTri.h"
#include "digitizing/objectdata.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Element.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/EdgeFitRecord.h"
#include "engine/model/EquilibraOptions.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "inference/InferForces3D.h"
#include "platform/CrtRandom.h"
#include "platform/Format.h"
#include "platform/Prompts.h"
#include "platform/ReplaceFile.h"

namespace fs = std::filesystem;

namespace {

// One triple junction of one slice.
struct SliceJunction {
    int tripleKey = 0;
    int nodeId = 0;
    int slice = 0;
    std::vector<int> pairKeys;       // ascending
    std::vector<Vector2> tangents;   // in the order of the keys
    Vector2 position;                // node x, node y negated
};

constexpr int kOutside = 10000001;

}  // namespace

void CSliceTo3DModel::Warn(const std::string& line)
{
    m_Warnings.push_back(line);
    MessageLog::Instance()->Write(line + "\n");
}

int CSliceTo3DModel::CellTripleKey(std::vector<int> cells)
{
    std::sort(cells.begin(), cells.end());
    std::int64_t key;
    if (cells.size() == 3) key = static_cast<std::int64_t>(cells[0]) * 100000000 + static_cast<std::int64_t>(cells[1]) * 10000 + cells[2];
    else if (cells.size() == 2) key = static_cast<std::int64_t>(cells[0]) * 10000 + cells[1];
    else if (cells.size() == 1) key = cells[0];
    else key = 10000000000000000LL;
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(key)));
}

void CSliceTo3DModel::MiddleThird(int n, int& a, int& b)
{
    a = static_cast<int>(std::floor(n * 0.3333333432674408 + 0.5));
    b = static_cast<int>(std::floor(n * 0.6666666865348816 + 0.5));
    if (b == a) b = a + 1;
}

void CSliceTo3DModel::CountFollowedIds(const std::vector<CImageEntry*>& entries, int count, int& shared, int& followed,
                                       int& slices)
{
    shared = followed = slices = 0;
    struct Outline {
        Vector2 centre;
        double radius = 0.0;   // of the circle of the cell's area
    };
    const double pi = std::acos(-1.0);
    std::map<int, Outline> previous;
    bool havePrevious = false;
    const int n = std::min(count, static_cast<int>(entries.size()));
    for (int i = 0; i < n; ++i) {
        const CImageEntry* entry = entries[static_cast<std::size_t>(i)];
        if (!entry || !entry->m_pModel) continue;
        std::map<int, Outline> cells;
        for (const auto& [key, element] : entry->m_pModel->m_Elements) {
            if (!IsOfType<Cell2D>(element.get()) || element->m_NodeIDs.size() < 3) continue;
            Outline o;
            o.centre = element->GetNodeCentroid();
            o.radius = std::sqrt(std::fabs(element->GetPolygonArea()) / pi);
            cells[element->m_ID] = o;
        }
        if (cells.empty()) continue;
        ++slices;
        if (havePrevious)
            for (const auto& [id, below] : previous) {
                const auto above = cells.find(id);
                if (above == cells.end()) continue;
                ++shared;
                const Vector2 d = above->second.centre - below.centre;
                if (std::sqrt(d.x * d.x + d.y * d.y) < std::max(below.radius, above->second.radius)) ++followed;
            }
        previous = std::move(cells);
        havePrevious = true;
    }
}

int CSliceTo3DModel::CreateTriplets(const std::vector<CImageEntry*>& entries, int count, double spacing,
                                    const TripletsProgress& progress)
{
    m_LastMessage.clear();
    m_Warnings.clear();
    m_Lines.clear();
    m_Junctions.clear();
    m_Interfaces.clear();
    m_Outcome = TripletsOutcome();
    const int n = std::min(count, static_cast<int>(entries.size()));
    const EngineUtil util;
    // The inference takes the last 70 % of the work: on a large stack it takes most of the time.
    constexpr double kSolveStart = 0.3;
    const auto tell = [&](double fraction, const std::string& stage) {
        if (progress) progress(std::clamp(fraction, 0.0, 1.0), stage);
    };
    // The result file's name is checked before any digitisation is written: a name the tensions
    // cannot be written to (a folder, a pipe, a read-only file) would leave the triplets written
    // and the run failed.
    const CImageEntry* first = n > 0 ? entries.front() : nullptr;
    const fs::path folder = first ? fs::path(first->m_strPath).parent_path() : fs::path();
    const std::string resultFile = (folder / "Equilibra_OutputNew.csv").string();
    if (first) {
        const korvo::FileReplacement target = korvo::PrepareFileReplacement(resultFile);
        if (!target) {
            m_Outcome.refusedAtStart = true;
            m_LastMessage = "Create Triplets: " + ResultFileRefusal(resultFile, target.error);
            return 0;
        }
    }
    CountFollowedIds(entries, n, m_Outcome.idsShared, m_Outcome.idsFollowed, m_Outcome.slicesWithCells);

    // Junction groups: by the exact cells around the junction (the key alone can repeat for
    // cell ids of 10000 and more), ordered by key.
    using GroupKey = std::pair<int, std::vector<int>>;
    std::map<GroupKey, std::vector<SliceJunction>> groups;
    for (int i = 0; i < n; ++i) {
        tell(0.2 * i / n, "Following the junctions through the slices");
        CImageEntry* entry = entries[static_cast<std::size_t>(i)];
        if (!entry || !entry->m_pModel) continue;
        CMekonData& model = *entry->m_pModel;
        model.FillMissingNodeEdgeLookup();
        // Junctions not followed, told once for the slice (a large stack has thousands).
        std::vector<int> notFollowed;
        // The slice's junctions by the cells around them: a triple of cells that meets at two
        // nodes of one slice cannot be told which of them goes on in the next slice, so
        // neither is followed in that slice.
        std::map<GroupKey, std::vector<SliceJunction>> met;
        std::map<std::int64_t, EdgeFitRecord> fits;
        model.FitEdges(fits, 5, true);
        for (const auto& [id, node] : model.m_Nodes) {
            if (!node->HasThreeEdges()) continue;
            SliceJunction record;
            record.nodeId = id;
            record.slice = i;
            std::vector<int> cells;
            std::vector<int> keys;
            bool usable = true;
            for (int k = 0; k < 3; ++k) {
                const int edgeId = node->m_EdgeSlots[k];
                const auto* edge = dynamic_cast<const CSEdge2DA*>(model.FindEdge(edgeId));
                if (!edge) {
                    usable = false;
                    break;
                }
                for (int c : {edge->m_Cell1, edge->m_Cell2})
                    if (std::find(cells.begin(), cells.end(), c) == cells.end()) cells.push_back(c);
                const std::int64_t pair = edge->GetCellPairKey();
                const auto fit = fits.find(pair);
                if (pair > std::numeric_limits<int>::max() || fit == fits.end()) {
                    usable = false;
                    break;
                }
                keys.push_back(static_cast<int>(pair));
                record.tangents.push_back(EdgeTangentAtNode(model, id, edgeId, fit->second, 2));
            }
            if (!usable) {
                notFollowed.push_back(id);
                continue;
            }
            util.SortPointsByKey(record.tangents, keys, true);
            record.pairKeys = keys;
            record.position = Vector2(node->m_Current[0], -node->m_Current[1]);
            std::sort(cells.begin(), cells.end());
            record.tripleKey = CellTripleKey(cells);
            met[GroupKey(record.tripleKey, cells)].push_back(record);
        }
        std::vector<std::string> twice;
        std::size_t twiceNodes = 0;
        for (auto& [key, records] : met) {
            if (records.size() == 1) {
                groups[key].push_back(std::move(records.front()));
                continue;
            }
            std::string cellsOf, nodes;
            for (int c : key.second) cellsOf += (cellsOf.empty() ? "" : ", ") + std::to_string(c);
            for (const SliceJunction& r : records) nodes += (nodes.empty() ? "" : " and ") + std::to_string(r.nodeId);
            twice.push_back("cells " + cellsOf + " at nodes " + nodes);
            twiceNodes += records.size();
        }
        if (!twice.empty()) {
            constexpr std::size_t kNamed = 5;
            std::string list;
            for (std::size_t k = 0; k < twice.size() && k < kNamed; ++k) list += (k == 0 ? "" : "; ") + twice[k];
            if (twice.size() > kNamed) list += korvo::Format("; and %zu more", twice.size() - kNamed);
            Warn(korvo::Format("Create Triplets: slice %d: %zu junctions not followed (the same three cells meet at "
                               "more than one node of the slice, so which one goes on in the next slice is not "
                               "known): %s",
                               i, twiceNodes, list.c_str()));
        }
        m_Outcome.notFollowed += static_cast<int>(notFollowed.size() + twiceNodes);
        if (!notFollowed.empty()) {
            constexpr std::size_t kNamed = 5;
            std::string ids;
            for (std::size_t k = 0; k < notFollowed.size() && k < kNamed; ++k)
                ids += (k == 0 ? "" : ", ") + std::to_string(notFollowed[k]);
            if (notFollowed.size() > kNamed) ids += korvo::Format(" and %zu more", notFollowed.size() - kNamed);
            Warn(korvo::Format("Create Triplets: slice %d: %zu junction%s not followed (an edge is missing, or a cell "
                               "id is 1000 or more, past what the cell-pair key holds): node%s %s",
                               i, notFollowed.size(), notFollowed.size() == 1 ? " is" : "s are",
                               notFollowed.size() == 1 ? "" : "s", ids.c_str()));
        }
    }
    tell(0.2, "Writing the triplets");

    // An arm's end lies the scale factor along its edge from the junction, held as a float in
    // the digitisation: one that a float cannot hold (a scale of 1e308) would be written as
    // "inf" and the digitisation could not be read again. Refused before any file changes.
    for (const auto& [key, group] : groups) {
        if (group.size() < 2) continue;
        for (const SliceJunction& r : group)
            for (const Vector2& t : r.tangents) {
                const float x = static_cast<float>(r.position.x + spacing * t.x);
                const float y = static_cast<float>(r.position.y + spacing * t.y);
                if (std::isfinite(x) && std::isfinite(y)) continue;
                m_Outcome.refusedAtStart = true;
                m_LastMessage = korvo::Format("Create Triplets: the scale factor %g puts an arm of the triplet at node "
                                              "%d of slice %d at no place a digitisation can hold (x = %g, y = %g); "
                                              "nothing was written.",
                                              spacing, r.nodeId, r.slice, static_cast<double>(x),
                                              static_cast<double>(y));
                return 0;
            }
    }

    // Digitised triplets in every slice of every junction seen in two or more slices.
    int counter = 10;
    std::map<int, int> tripletsOf;   // by slice
    for (const auto& [key, group] : groups) {
        if (group.size() >= 2) {
            for (const SliceJunction& r : group) {
                CImageEntry* entry = entries[static_cast<std::size_t>(r.slice)];
                ++tripletsOf[r.slice];
                JunctionTripletRecord triplet;
                triplet.marks = r.pairKeys;
                for (const Vector2& t : r.tangents) {
                    triplet.directions.push_back(t.x);
                    triplet.directions.push_back(t.y);
                }
                triplet.x = r.position.x;
                triplet.y = r.position.y;
                triplet.length = spacing;
                triplet.centreId = counter;
                entry->m_ObjectData.AddTriplet(triplet);
            }
        }
        counter += 10;
    }
    for (int i = 0; i < n; ++i) {
        CImageEntry* entry = entries[static_cast<std::size_t>(i)];
        if (!entry || !entry->m_pModel) continue;
        const int made = tripletsOf[i];
        if (entry->m_strObjectDataPath.empty()) {
            Warn(korvo::Format("Create Triplets: slice %d has no digitisation file; its triplets are not saved", i));
            if (made > 0)
                m_Outcome.failed.push_back(
                    korvo::Format("slice %d: no digitisation file to hold its %d triplets", i, made));
            continue;
        }
        // A slice where no junction was followed has nothing to write (an empty digitisation
        // is never written over a file).
        if (made == 0 && entry->m_ObjectData.m_points.empty() && entry->m_ObjectData.m_polygons.empty()) continue;
        // The writer's message names the file and the cause (a full disk, a folder that cannot
        // be made); it is kept for the closing note instead of a box of its own.
        korvo::ScriptedPrompts told;
        korvo::Prompts* own = entry->m_ObjectData.m_prompts;
        entry->m_ObjectData.m_prompts = &told;
        const int wrote = entry->m_ObjectData.WriteObjectData(entry->m_strObjectDataPath);
        entry->m_ObjectData.m_prompts = own;
        if (wrote == 1) {
            m_Outcome.written.emplace_back(entry->m_strObjectDataPath, made);
        } else {
            const std::vector<std::string> said = told.Messages();
            m_Outcome.failed.push_back(said.empty() ? entry->m_strObjectDataPath + ": could not be written"
                                                    : said.back());
        }
        tell(0.2 + 0.05 * (i + 1) / n, "Writing the triplets");
    }
    tell(0.25, "Fitting the junction lines");

    // Junction lines through the stack and the tables of the inference. Every field is set:
    // ids the triplets do not know are -1, numbers 0.
    std::map<int, JunctionRecord> junctions;
    std::map<int, InterfaceRecord> interfaces;
    std::vector<std::string> notTriples;
    for (const auto& [key, group] : groups) {
        if (group.size() < 2) continue;
        // A node whose three edge slots do not bound exactly three cells (four cells meeting,
        // or two) is no triple junction: three of its arms do not balance, so it keeps its
        // triplets but stays out of the inference.
        if (key.second.size() != 3) {
            std::string cells;
            for (int c : key.second) cells += (cells.empty() ? "" : ", ") + std::to_string(c);
            notTriples.push_back("cells " + cells);
            continue;
        }
        if (junctions.count(key.first)) {
            Warn(korvo::Format("Create Triplets: the junction key %d stands for two different triples of cells; "
                               "the second is left out of the inference",
                               key.first));
            continue;
        }
        std::map<int, ZTri> spline;
        for (const SliceJunction& r : group) {
            ZTri z;
            z.vectors[0] = Vector3(r.position.x, r.position.y, 0.0);
            for (int k = 0; k < 3; ++k) z.vectors[static_cast<std::size_t>(k + 1)] = Vector3(r.tangents[static_cast<std::size_t>(k)].x, r.tangents[static_cast<std::size_t>(k)].y, 0.0);
            z.zStack = r.slice;
            z.centre = key.first;
            spline[r.slice] = z;
        }
        FitEdgeSpline3D(spline, 31.0, false);
        int a, b;
        MiddleThird(static_cast<int>(spline.size()), a, b);
        std::vector<Vector3> sums(3, Vector3(0.0, 0.0, 0.0));
        int position = 0;
        for (const auto& [slice, z] : spline) {
            if (position >= a && position < b)
                for (int k = 0; k < 3; ++k) sums[static_cast<std::size_t>(k)] += z.vectors[static_cast<std::size_t>(5 + k)];
            ++position;
        }
        JunctionRecord junction;
        junction.centre = key.first;
        junction.interfaces = group.front().pairKeys;
        junction.directions = sums;
        junction.residual = Vector3(0.0, 0.0, 0.0);
        junctions.emplace(key.first, junction);
        m_Lines[key.first] = spline;
        for (int edgeKey : junction.interfaces) {
            if (interfaces.count(edgeKey)) continue;
            InterfaceRecord edge;
            edge.id = edgeKey;
            edge.node1 = key.first;
            edge.node2 = -1;
            edge.uniqueId = -1;
            edge.direction = Vector3(0.0, 0.0, 0.0);
            edge.tension = 0.0;
            edge.stdError = 0.0;
            edge.length = 0.0;
            interfaces.emplace(edgeKey, edge);
        }
    }

    if (!notTriples.empty()) {
        std::string list;
        for (const std::string& n : notTriples) list += (list.empty() ? "" : "; ") + n;
        Warn(korvo::Format("Create Triplets: %zu junction%s of other than three cells %s left out of the inference "
                           "(their triplets are written): %s",
                           notTriples.size(), notTriples.size() == 1 ? "" : "s",
                           notTriples.size() == 1 ? "is" : "are", list.c_str()));
    }

    EquilibraOptions options;
    options.m_ConditionNumbers = true;
    options.m_StandardErrors = true;
    options.m_Residuals = true;
    options.m_ApplyNoise = true;
    options.m_OutputFileName = resultFile;
    korvo::CrtSrand(static_cast<unsigned>(std::time(nullptr)));
    std::string error;
    if (junctions.empty()) {
        m_LastMessage = m_Outcome.notFollowed > 0
                            ? korvo::Format("Create Triplets: no junction was followed through two or more slices "
                                            "(%d junction%s could not be followed, told slice by slice); nothing "
                                            "to infer.",
                                            m_Outcome.notFollowed, m_Outcome.notFollowed == 1 ? "" : "s")
                            : "Create Triplets: no junction was found in two or more slices; nothing to infer.";
        return 0;
    }
    tell(kSolveStart, "Solving the tensions");
    const int inferred = InferForces3D(junctions, interfaces, options, &error, &m_Outcome.note, [&](double done) {
        tell(kSolveStart + (1.0 - kSolveStart) * std::clamp(done, 0.0, 1.0), "Solving the tensions");
    });
    tell(1.0, "Solving the tensions");
    m_Junctions = junctions;
    m_Interfaces = interfaces;
    if (inferred != 1) {
        m_LastMessage = "Create Triplets: the force inference failed: " + error;
        return 0;
    }
    m_Outcome.resultFile = options.m_OutputFileName;
    for (const auto& [key, edge] : interfaces) {
        ++m_Outcome.tensions;
        if (!edge.determined) ++m_Outcome.undetermined;
    }
    return 1;
}
