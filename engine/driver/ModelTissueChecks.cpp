// What a run's tissue is left with: cells and other elements that turned over (the elements of
// every kind whose area or volume has a sign, see ElementSense.h), cells whose outline crosses
// itself and, in a periodic tissue, edges that reach across half the box and images that no
// longer lie one period apart; in a foam, cells held to a volume whose volume lies far off it
// and cells whose faces pass through one another. Neither stops a run, but a run that ends with
// them has not produced a tissue, and says so in its last lines.

#include <algorithm>
#include <set>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/boundary/BCNode.h"
#include "engine/driver/ElementSense.h"
#include "engine/driver/FoamFaceCrossings.h"
#include "engine/driver/Model.h"
#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Cell2DXYZ.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements/Quad.h"
#include "engine/elements/Truss.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "platform/geometry/SegmentCrossing.h"

namespace {

// The flat two-dimensional cells of an XY model; nullptr for any other element.
const Cell2D* FlatCell(const CMekonData& model, const Element* element)
{
    if (model.m_Dimension != 1 || !element || !IsOfType<Cell2D>(element)) return nullptr;
    return dynamic_cast<const Cell2D*>(element);
}

// The cells checked for outlines that cross themselves: the flat cells of an XY model, its
// node-based cells (a Cell's node list is its outline, its centroid node kept apart) and the
// cells of a sheet in space (an XYZ model's Cell2DXYZ), whose outline is looked at in the
// cell's own plane.
const Element* OutlinedCell(const CMekonData& model, const Element* element)
{
    if (const Cell2D* flat = FlatCell(model, element)) return flat;
    if (model.m_Dimension == 1 && element && IsOfType<Cell>(element)) return element;
    if (model.m_Dimension != 5 || !element || !IsOfType<Cell2DXYZ>(element)) return nullptr;
    return element;
}

// The cell's area as it walks its edges: a record may list a cell's edges against its walk,
// its node list and polygon area then running the other way round.
double WalkedArea(const Cell2D& cell) { return cell.GetPolygonArea() * cell.GetListSense(0); }

constexpr std::size_t kNamed = 5;   // ids named in the message, the rest counted

// The first kNamed ids, each followed by what `about` says of it (nothing when it gives ""),
// then how many more: "3 (first at step 4), 7 and 2 more".
std::string NamedIds(const std::vector<int>& ids, const std::function<std::string(int)>& about = {})
{
    std::string list;
    for (std::size_t k = 0; k < ids.size() && k < kNamed; ++k) {
        list += korvo::Format("%s%d", k ? ", " : "", ids[k]);
        if (about)
            if (const std::string said = about(ids[k]); !said.empty()) list += " (" + said + ")";
    }
    if (ids.size() > kNamed) list += korvo::Format(" and %zu more", ids.size() - kNamed);
    return list;
}

// Whether two sides of the polygon that share no corner cross each other. A cell pulled through
// itself keeps its area (its area condition holds it), so only its outline shows the damage.
// Sides that merely touch are not counted: rounding puts corners on sides in sound tissues.
bool OutlineCrossesItself(const std::vector<double>& xs, const std::vector<double>& ys)
{
    std::vector<Vector2> corners(std::min(xs.size(), ys.size()));
    for (std::size_t k = 0; k < corners.size(); ++k) corners[k] = Vector2(xs[k], ys[k]);
    return korvo::PolygonCrossesItself(corners);
}

// Whether the outline of a flat cell, or of a sheet's cell seen along its own normal (the
// Newell normal of its corners, laid onto the plane across it), crosses itself. A sheet's cell
// folded over itself in space keeps a positive area in its own plane, as a flat cell pulled
// through itself does; a cell with no normal at all is left to the solve's own checks.
// The cell's own frame (`Cell2DXYZ::UpdateLocalFrame`) is not used: it rebuilds the cell's node
// list and normal, and a check must leave the cell as the run left it.
bool CellOutlineCrossesItself(const CMekonData& model, const Element& cell)
{
    std::vector<double> xs, ys;
    if (model.m_Dimension == 1) {
        cell.GetNodeXYLists(xs, ys);
        return OutlineCrossesItself(xs, ys);
    }
    std::vector<double> zs;
    cell.GetNodeXYZLists(xs, ys, zs);
    const std::size_t n = std::min({xs.size(), ys.size(), zs.size()});
    if (n < 3) return false;
    Vector3 normal;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t j = (k + 1) % n;
        normal.x += (ys[k] - ys[j]) * (zs[k] + zs[j]);
        normal.y += (zs[k] - zs[j]) * (xs[k] + xs[j]);
        normal.z += (xs[k] - xs[j]) * (ys[k] + ys[j]);
    }
    if (!(normal.Normalize() > 0.0)) return false;
    // Any direction across the normal, then the third axis of the frame.
    const Vector3 axis = std::fabs(normal.x) < 0.6 ? Vector3(1.0, 0.0, 0.0) : Vector3(0.0, 1.0, 0.0);
    const Vector3 u = normal.UnitCross(axis), v = normal.Cross(u);
    std::vector<double> us(n), vs(n);
    for (std::size_t k = 0; k < n; ++k) {
        const Vector3 p(xs[k], ys[k], zs[k]);
        us[k] = p.Dot(u);
        vs[k] = p.Dot(v);
    }
    return OutlineCrossesItself(us, vs);
}

// The quadrilaterals of an XY model (the cytoplasm of an epithelium, a block of quads): a quad
// whose sides cross has a corner turned over, its shape functions folded there, as much as a
// cell pulled through itself.
const Quad* FlatQuad(const CMekonData& model, const Element* element)
{
    if (model.m_Dimension != 1 || !element || !IsOfType<Quad>(element) || element->m_NodeIDs.size() != 4) return nullptr;
    return dynamic_cast<const Quad*>(element);
}

bool QuadCrossesItself(const Quad& quad)
{
    std::vector<double> xs, ys;
    quad.GetNodeXYLists(xs, ys);
    return OutlineCrossesItself(xs, ys);
}

// The folded edges among `edges` that still exist, each with the trusses along it whose tonus
// pulls its ends together: "edge 12 folded, pulled by the tonus of truss 40 (TRApical3)".
std::string DescribeFoldedEdges(const CMekonData& model, const std::set<int>& edges)
{
    std::string text;
    std::size_t named = 0;
    std::vector<BoundaryCondition*> conditions;
    model.GetNodeConditions(conditions);
    for (int id : edges) {
        const auto* edge = dynamic_cast<const CSEdge2DA*>(model.FindEdge(id));
        if (!edge) continue;
        if (named == 3) {
            text += ", ...";
            break;
        }
        std::string trusses;
        for (const auto& [elementId, element] : model.m_Elements) {
            if (!dynamic_cast<const Truss*>(element.get()) || element->m_NodeIDs.size() != 2) continue;
            const int a = element->m_NodeIDs[0], b = element->m_NodeIDs[1];
            const bool along = (a == static_cast<int>(edge->m_Node1) && b == static_cast<int>(edge->m_Node2)) ||
                               (b == static_cast<int>(edge->m_Node1) && a == static_cast<int>(edge->m_Node2));
            const auto* material = dynamic_cast<const TrussMaterial*>(element->GetMaterial());
            if (!along || !material || !(material->m_Tonus > 0.0)) continue;
            trusses += korvo::Format("%s%d (%s, tonus %g)", trusses.empty() ? "" : ", ", elementId,
                                     element->m_MaterialName.c_str(), material->m_Tonus);
        }
        text += korvo::Format("%sedge %d folded", named ? ", " : "", id);
        // What keeps the neighbour exchange from it, when nothing will: its ends then stay
        // where the solve put them, and nothing mends the fold.
        std::string unreached;
        const auto* image = dynamic_cast<const CSEdge2DA*>(model.FindEdge(edge->m_Periodic));
        if (edge->IsSideEdgeBetweenSideEdges() && (!image || image->IsSideEdgeBetweenSideEdges()))
            unreached = "a side edge of the periodic box between side edges";
        for (const BoundaryCondition* bc : conditions) {
            const auto* held = dynamic_cast<const BCNode*>(bc);
            if (!held || !edge->HasNode(held->m_NodeID)) continue;
            unreached += korvo::Format("%sat node %d of condition \"%s\"", unreached.empty() ? "" : ", ",
                                       held->m_NodeID, held->m_Name.c_str());
            break;
        }
        if (!unreached.empty()) text += ", " + unreached + ", which no neighbour exchange reaches";
        if (!trusses.empty()) text += ", pulled shorter by the tonus of truss " + trusses;
        ++named;
    }
    return text;
}

// A foam cell whose volume condition holds it to its target volume and whose volume lies more
// than this many times off that target, above or below, is no longer the cell the condition
// keeps: a volume condition keeps a sound cell within a few percent of its target (the 64-cell
// foam's cells stay within 6 percent of theirs over 300 steps). Steps that diverge swell cells
// to thousands of times theirs; exchanges whose new edges are as long as the cells are wide
// swell the cells beside them by a third or a half at a time, faster than the condition, which
// takes back one VolumeConstraint-th of the gap a step, brings them back, and leave them at
// several times their volume.
constexpr double kVolumeOffLimit = 2.0;

// How many times the volume of a foam cell held to a volume lies off its target (at least 1;
// infinite for a cell with no volume left or a volume that is no number); 0 for any other
// element and for a cell with no target.
double VolumeOffFactor(const Element* element)
{
    const auto* cell = dynamic_cast<const Cell3D*>(element);
    if (!cell || !cell->HasVolumeConstraint()) return 0.0;
    const double target = cell->m_InitialVolume;
    if (!(target > 0.0) || !std::isfinite(target)) return 0.0;
    const double volume = cell->VolumeOfFaces();
    if (!std::isfinite(volume) || !(volume > 0.0)) return std::numeric_limits<double>::infinity();
    return std::max(volume / target, target / volume);
}

// Far off: over kVolumeOffLimit times off, and as much farther off than the cell began the run
// (`atStart`, at least 1): a model may give a cell a target apart from its volume, which its
// condition then pulls it to; that is no damage of the run.
bool VolumeFarOff(const Element* element, double atStart)
{
    return VolumeOffFactor(element) > kVolumeOffLimit * std::max(1.0, atStart);
}

// The foam cells on either side of each pair of crossing faces, each with the first pair that
// names it.
std::map<int, std::pair<int, int>> CellsOfCrossingFaces(const CMekonData& model,
                                                        const std::vector<std::pair<int, int>>& pairs)
{
    std::map<int, std::pair<int, int>> cells;
    for (const auto& pair : pairs)
        for (int faceId : {pair.first, pair.second})
            if (const auto* face = dynamic_cast<const CSFace3DA*>(model.FindFace(faceId)))
                for (int cell : {face->m_Cell1, face->m_Cell2})
                    if (cell >= 0 && cell < CSFace3DA::kNoCell && dynamic_cast<const Cell3D*>(model.FindElement(cell)))
                        cells.try_emplace(cell, pair);
    return cells;
}

// "faces 151 and 152 cross", or "face 371 crosses itself".
std::string DescribeFacePair(const std::pair<int, int>& faces)
{
    return faces.first == faces.second ? korvo::Format("face %d crosses itself", faces.first)
                                       : korvo::Format("faces %d and %d cross", faces.first, faces.second);
}

// The edges of the cell that fold its outline over; none for a node-based cell, whose sides
// are no edges of the model.
std::set<int> FoldedEdgesOf(const CMekonData& model, const Element& element)
{
    std::set<int> folded;
    const auto* cell = dynamic_cast<const Cell2D*>(&element);
    if (!cell) return folded;
    for (int id : cell->m_Edges)
        if (const auto* edge = dynamic_cast<const CSEdge2DA*>(model.FindEdge(id)); edge && edge->IsFolded(false))
            folded.insert(id);
    return folded;
}

// The word the end of a run names a damaged element by: nullptr for a cell of the tissue (a
// flat or node-based cell, a sheet's cell, a foam's cell), which are named as cells; the word
// of its type for an element of another kind ("Tri", "Quad", "Brick").
const char* ElementWord(const CMekonData& model, const Element* element)
{
    if (!element || OutlinedCell(model, element) || dynamic_cast<const Cell3D*>(element)) return nullptr;
    return ElementTypeName(element->m_ElementType);
}

}  // namespace

void Model::NoteInvertedCells(int step)
{
    const CMekonData& model = *m_pModel;
    if (m_TissueSense == 0) {
        // The cells of a tissue all run the same way round (counter-clockwise in the generated
        // ones, where that gives a positive area): the sense of the whole tissue at the start
        // is the one a cell turns away from when it inverts.
        // A tissue of no flat cells (a sheet in space) has no such sense: only its outlines are
        // looked at below.
        double total = 0.0;
        for (const auto& [id, element] : model.m_Elements)
            if (const Cell2D* cell = FlatCell(model, element.get())) total += WalkedArea(*cell);
        if (total != 0.0) m_TissueSense = total > 0.0 ? 1 : -1;
    }
    for (const auto& [id, element] : model.m_Elements) {
        const Cell2D* cell = m_TissueSense == 0 ? nullptr : FlatCell(model, element.get());
        if (!cell) continue;
        const bool inverted = !(WalkedArea(*cell) * m_TissueSense > 0.0);
        if (inverted)
            m_InvertedSince.emplace(id, step);
        else
            m_InvertedSince.erase(id);
    }
    // The other elements whose area or volume has a sign, each against the signs it had when
    // the run began (or when it first saw it): a mesh numbered clockwise is no inverted one.
    std::vector<double> measures;
    for (const auto& [id, element] : model.m_Elements) {
        if (!SignedMeasures(model, *element, measures)) continue;
        auto [sense, added] = m_ElementSenses.try_emplace(id);
        if (added || sense->second.type != element->m_ElementType || sense->second.signs.size() != measures.size()) {
            sense->second.type = element->m_ElementType;
            sense->second.signs.clear();
            for (double m : measures) sense->second.signs.push_back(static_cast<signed char>(m > 0.0 ? 1 : m < 0.0 ? -1 : 0));
            m_InvertedSince.erase(id);
            continue;
        }
        bool turned = false;
        for (std::size_t k = 0; k < measures.size(); ++k)
            turned = turned || measures[k] * sense->second.signs[k] < 0.0;
        if (turned)
            m_InvertedSince.emplace(id, step);
        else
            m_InvertedSince.erase(id);
    }
    // Cells and elements that are gone (merged, removed) are no longer inverted.
    for (auto it = m_InvertedSince.begin(); it != m_InvertedSince.end();)
        it = model.m_Elements.count(it->first) ? std::next(it) : m_InvertedSince.erase(it);
    for (auto it = m_ElementSenses.begin(); it != m_ElementSenses.end();)
        it = model.m_Elements.count(it->first) ? std::next(it) : m_ElementSenses.erase(it);

    // Every cell damaged after this step, kept for the end of the run: a cell pulled through
    // itself and back again is as much a failure of the run as one left so at its end.
    auto noteDamage = [this, step](int id) -> DamageSeen& {
        auto [seen, added] = m_DamageSeen.try_emplace(id);
        if (added) seen->second.first = step;
        seen->second.last = step;
        ++seen->second.steps;
        return seen->second;
    };
    for (const auto& [id, element] : model.m_Elements) {
        const Element* cell = OutlinedCell(model, element.get());
        if (!cell) continue;
        const bool inverted = m_InvertedSince.count(id) > 0;
        const bool crossed = !inverted && CellOutlineCrossesItself(model, *cell);
        if (!inverted && !crossed) continue;
        DamageSeen& seen = noteDamage(id);
        seen.inverted = seen.inverted || inverted;
        seen.crossed = seen.crossed || crossed;
        for (int edge : FoldedEdgesOf(model, *cell))
            if (seen.folded.size() < 8) seen.folded.insert(edge);
    }
    // The elements of the other kinds turned inside out, and the quadrilaterals whose sides
    // cross.
    for (const auto& [id, element] : model.m_Elements) {
        if (OutlinedCell(model, element.get())) continue;
        const bool inverted = m_InvertedSince.count(id) > 0;
        const Quad* quad = FlatQuad(model, element.get());
        const bool crossed = !inverted && quad && QuadCrossesItself(*quad);
        if (!inverted && !crossed) continue;
        DamageSeen& seen = noteDamage(id);
        seen.inverted = seen.inverted || inverted;
        seen.crossed = seen.crossed || crossed;
    }
    if (!m_VolumeOffAtStartTaken) {
        m_VolumeOffAtStartTaken = true;
        for (const auto& [id, element] : model.m_Elements)
            if (const double off = VolumeOffFactor(element.get()); off > 1.0 && std::isfinite(off))
                m_VolumeOffAtStart[id] = off;
    }
    for (const auto& [id, element] : model.m_Elements) {
        const double off = VolumeOffFactor(element.get());
        if (!VolumeFarOff(element.get(), VolumeOffAtStart(id))) continue;
        DamageSeen& seen = noteDamage(id);
        seen.volumeOff = std::max(seen.volumeOff, off);
        if (seen.volumeFirst < 0) seen.volumeFirst = step;
    }
    if (model.m_Dimension == 5)
        for (const auto& [id, faces] : CellsOfCrossingFaces(model, CrossingFoamFaces(model))) {
            // A cell whose volume was far off in this step is noted once for the step.
            const auto it = m_DamageSeen.find(id);
            DamageSeen& seen = it != m_DamageSeen.end() && it->second.last == step ? it->second : noteDamage(id);
            if (!seen.facesCrossed) {
                seen.crossedFaces = faces;
                seen.facesFirst = step;
            }
            seen.facesCrossed = true;
        }
}

double Model::VolumeOffAtStart(int id) const
{
    const auto it = m_VolumeOffAtStart.find(id);
    return it == m_VolumeOffAtStart.end() ? 1.0 : it->second;
}

std::string Model::DescribeTissueDamage() const
{
    const CMekonData& model = *m_pModel;
    std::vector<std::string> parts;
    {
        // The first to turn are named first: where the damage began. The flat cells are weighed
        // against the sense of the tissue; the elements of each other kind against their own
        // signs at the run's start, named by their kind.
        std::vector<std::pair<int, int>> cellsByStep;                 // (step, id)
        std::map<std::string, std::vector<std::pair<int, int>>> byKind;   // kind -> (step, id)
        for (const auto& [id, step] : m_InvertedSince) {
            const Element* element = model.FindElement(id);
            if (FlatCell(model, element))
                cellsByStep.emplace_back(step, id);
            else if (element)
                byKind[ElementTypeName(element->m_ElementType)].emplace_back(step, id);
        }
        const auto since = [](std::vector<std::pair<int, int>>& byStep) {
            std::sort(byStep.begin(), byStep.end());
            std::string list;
            std::size_t named = 0;
            for (const auto& [step, id] : byStep) {
                if (named == kNamed) break;
                list += korvo::Format("%s%d (since step %d)", named ? ", " : "", id, step);
                ++named;
            }
            if (byStep.size() > named) list += korvo::Format(" and %zu more", byStep.size() - named);
            return list;
        };
        if (const std::size_t n = cellsByStep.size(); n > 0) {
            const std::string cells = since(cellsByStep);
            parts.push_back(korvo::Format("%zu cell%s turned inside out (%s area): %s", n, n == 1 ? "" : "s",
                                          m_TissueSense > 0 ? "a negative" : "a positive", cells.c_str()));
        }
        for (auto& [kind, byStep] : byKind) {
            const std::size_t n = byStep.size();
            const char* measure = SignedMeasureName(*model.FindElement(byStep.front().second));
            const std::string elements = since(byStep);
            parts.push_back(korvo::Format("%zu %s element%s turned inside out (%s %s changed sign against the run's "
                                          "start): %s",
                                          n, kind.c_str(), n == 1 ? "" : "s", n == 1 ? "its" : "their", measure,
                                          elements.c_str()));
        }
    }
    {
        // Cells whose outline runs through itself (and that have not turned over as a whole).
        std::vector<int> crossed;
        for (const auto& [id, element] : model.m_Elements) {
            const Element* cell = OutlinedCell(model, element.get());
            if (!cell || m_InvertedSince.count(id)) continue;
            if (CellOutlineCrossesItself(model, *cell)) crossed.push_back(id);
        }
        if (!crossed.empty()) {
            const std::string cells = NamedIds(crossed, [&](int id) {
                const Element* cell = model.FindElement(id);
                std::string about = cell ? DescribeFoldedEdges(model, FoldedEdgesOf(model, *cell)) : "";
                // The first step at whose end it was seen so.
                if (const auto seen = m_DamageSeen.find(id); seen != m_DamageSeen.end() && seen->second.crossed)
                    about = korvo::Format("first at step %d", seen->second.first) + (about.empty() ? "" : "; " + about);
                return about;
            });
            parts.push_back(korvo::Format("%zu cell%s whose edges cross each other: %s", crossed.size(),
                                          crossed.size() == 1 ? "" : "s", cells.c_str()));
        }
    }
    {
        std::vector<int> crossed;
        for (const auto& [id, element] : model.m_Elements)
            if (const Quad* quad = FlatQuad(model, element.get());
                quad && !m_InvertedSince.count(id) && QuadCrossesItself(*quad))
                crossed.push_back(id);
        if (!crossed.empty()) {
            const std::string quads = NamedIds(crossed, [&](int id) {
                const auto seen = m_DamageSeen.find(id);
                return seen == m_DamageSeen.end() ? std::string() : korvo::Format("first at step %d", seen->second.first);
            });
            parts.push_back(korvo::Format("%zu Quad element%s whose sides cross each other: %s", crossed.size(),
                                          crossed.size() == 1 ? "" : "s", quads.c_str()));
        }
    }
    {
        // Foam cells whose volume lies far off the target their volume condition holds them to.
        std::vector<int> off;
        for (const auto& [id, element] : model.m_Elements)
            if (VolumeFarOff(element.get(), VolumeOffAtStart(id))) off.push_back(id);
        if (!off.empty()) {
            const std::string cells = NamedIds(off, [&](int id) {
                const auto* cell = dynamic_cast<const Cell3D*>(model.FindElement(id));
                std::string about = korvo::Format("volume %g, target %g", cell->VolumeOfFaces(), cell->m_InitialVolume);
                if (const auto seen = m_DamageSeen.find(id); seen != m_DamageSeen.end() && seen->second.volumeOff > 0.0)
                    about += korvo::Format(", first at step %d", seen->second.volumeFirst);
                return about;
            });
            // Why, where the run knows it: the condition cannot keep up with exchanges that swell
            // the cells beside them by a large part of their volume.
            const char* why = m_FoamOutOfScale ? " (the new edges of the exchanges are about as wide as the cells, as "
                                                 "the warning on the cell control at the first exchange says)"
                                               : "";
            parts.push_back(korvo::Format("%zu Cell3D cell%s whose volume lies over %g times off its target: %s%s",
                                          off.size(), off.size() == 1 ? "" : "s", kVolumeOffLimit, cells.c_str(), why));
        }
    }
    // Foam cells whose faces pass through one another: their volume, summed over the faces,
    // counts some space twice and no longer says how big the cell is.
    const std::map<int, std::pair<int, int>> crossedNow =
        model.m_Dimension == 5 ? CellsOfCrossingFaces(model, CrossingFoamFaces(model))
                               : std::map<int, std::pair<int, int>>();
    if (!crossedNow.empty()) {
        std::vector<int> ids;
        for (const auto& [id, faces] : crossedNow) ids.push_back(id);
        const std::string cells = NamedIds(ids, [&](int id) {
            std::string about = DescribeFacePair(crossedNow.at(id));
            if (const auto seen = m_DamageSeen.find(id); seen != m_DamageSeen.end() && seen->second.facesCrossed)
                about += korvo::Format(", first at step %d", seen->second.facesFirst);
            return about;
        });
        parts.push_back(korvo::Format("%zu Cell3D cell%s whose faces cross each other: %s", ids.size(),
                                      ids.size() == 1 ? "" : "s", cells.c_str()));
    }
    double width = 0.0, height = 0.0;
    model.GetPeriodicBoxSize(width, height);
    if (model.m_Dimension == 1 && (width > 0.0 || height > 0.0)) {
        // An edge that joins a node to the image of its neighbour one period away, not to the
        // neighbour, reaches over half the box along a periodic axis and runs through the
        // tissue, across the edges of the cells there. A tissue only a few cells across has
        // whole edges that long too, but they cross no other edge.
        std::vector<const CSEdge2DA*> all;
        for (const auto& [id, base] : model.m_Edges)
            if (const auto* edge = dynamic_cast<const CSEdge2DA*>(base.get())) all.push_back(edge);
        auto ends = [&](const CSEdge2DA* edge, Vector2& p, Vector2& q) {
            const Node* a = model.FindNode(static_cast<int>(edge->m_Node1));
            const Node* b = model.FindNode(static_cast<int>(edge->m_Node2));
            if (!a || !b) return false;
            p = a->GetXY();
            q = b->GetXY();
            return true;
        };
        std::vector<std::string> edges;
        std::size_t n = 0;
        for (const CSEdge2DA* edge : all) {
            Vector2 p, q;
            if (!ends(edge, p, q)) continue;
            const double dx = std::fabs(p.x - q.x), dy = std::fabs(p.y - q.y);
            if (!((width > 0.0 && dx > width / 2.0) || (height > 0.0 && dy > height / 2.0))) continue;
            bool through = false;
            for (const CSEdge2DA* other : all) {
                if (other == edge || other->HasNode(static_cast<int>(edge->m_Node1)) ||
                    other->HasNode(static_cast<int>(edge->m_Node2)))
                    continue;
                Vector2 r, t;
                if (ends(other, r, t) && korvo::SegmentsCross(p, q, r, t)) {
                    through = true;
                    break;
                }
            }
            if (!through) continue;
            if (++n <= kNamed) edges.push_back(korvo::Format("%d (%g long)", edge->m_ID, std::hypot(dx, dy)));
        }
        if (n > 0) {
            std::string list;
            for (const std::string& e : edges) list += (list.empty() ? "" : ", ") + e;
            if (n > edges.size()) list += korvo::Format(" and %zu more", n - edges.size());
            const std::string box = width > 0.0 && height > 0.0 ? korvo::Format("%g x %g", width, height)
                                    : width > 0.0                  ? korvo::Format("%g wide", width)
                                                                   : korvo::Format("%g high", height);
            parts.push_back(korvo::Format("%zu edge%s reach%s over half the periodic box (%s) through the tissue: %s",
                                          n, n == 1 ? "" : "s", n == 1 ? "es" : "", box.c_str(), list.c_str()));
        }
        // A node and each of its images lie one period apart: along x, along y or diagonally
        // across the box. Images that lie otherwise leave the cells no longer tiling the box,
        // gaps and overlaps between the copies, also in a tissue two cells across whose edges
        // reach through nothing.
        const double tolerance = 1e-4 * std::max(width, height);
        const auto near = [tolerance](double a, double b) { return std::fabs(a - b) <= tolerance; };
        std::vector<std::string> pairs;
        std::set<std::pair<int, int>> seen;   // each pair once, whichever of its nodes names the other
        std::size_t apart = 0;
        for (const auto& [id, node] : model.m_Nodes) {
            for (int buddy : node->m_PeriodicBuddies) {
                const Node* image = model.FindNode(buddy);
                if (!image || !seen.emplace(std::min(id, buddy), std::max(id, buddy)).second) continue;
                const double dx = std::fabs(node->m_Current[0] - image->m_Current[0]);
                const double dy = std::fabs(node->m_Current[1] - image->m_Current[1]);
                if ((near(dx, width) && near(dy, 0.0)) || (near(dy, height) && near(dx, 0.0)) ||
                    (near(dx, width) && near(dy, height)))
                    continue;
                // Offsets within rounding of none are written as 0.
                if (++apart <= kNamed)
                    pairs.push_back(korvo::Format("nodes %d and %d (%g, %g apart)", id, buddy, near(dx, 0.0) ? 0.0 : dx,
                                                  near(dy, 0.0) ? 0.0 : dy));
            }
        }
        if (apart > 0) {
            std::string list;
            for (const std::string& p : pairs) list += (list.empty() ? "" : ", ") + p;
            if (apart > pairs.size()) list += korvo::Format(" and %zu more", apart - pairs.size());
            parts.push_back(korvo::Format("%zu pair%s of periodic images lie%s other than one period of the box (%g x %g) "
                                          "apart, so the cells no longer tile it: %s",
                                          apart, apart == 1 ? "" : "s", apart == 1 ? "s" : "", width, height,
                                          list.c_str()));
        }
    }
    // Cells damaged after some step of the run and whole at its end.
    std::string during;
    {
        std::vector<std::pair<int, int>> byStep;   // (first step, cell)
        for (const auto& [id, seen] : m_DamageSeen) {
            const Element* element = model.FindElement(id);
            if (ElementWord(model, element)) {
                const Quad* quad = FlatQuad(model, element);
                if (!m_InvertedSince.count(id) && !(quad && QuadCrossesItself(*quad))) byStep.emplace_back(seen.first, id);
                continue;
            }
            if (seen.volumeOff > 0.0 || seen.facesCrossed) {
                if (!VolumeFarOff(element, VolumeOffAtStart(id)) && !crossedNow.count(id))
                    byStep.emplace_back(seen.first, id);
                continue;
            }
            const Element* cell = OutlinedCell(model, element);
            if (!cell || m_InvertedSince.count(id)) continue;
            if (CellOutlineCrossesItself(model, *cell)) continue;
            byStep.emplace_back(seen.first, id);
        }
        std::sort(byStep.begin(), byStep.end());
        for (std::size_t k = 0; k < byStep.size() && k < kNamed; ++k) {
            const int id = byStep[k].second;
            const DamageSeen& seen = m_DamageSeen.at(id);
            std::string foam;
            if (seen.volumeOff > 0.0)
                foam = korvo::Format("lay over %g times off its target volume (at worst %g times)", kVolumeOffLimit,
                                     seen.volumeOff);
            if (seen.facesCrossed)
                foam += (foam.empty() ? "had faces crossing each other (" : " and had faces crossing each other (") +
                        DescribeFacePair(seen.crossedFaces) + ")";
            const std::string how =
                !foam.empty()                   ? foam
                : seen.inverted && seen.crossed ? "turned inside out or crossed over itself"
                : seen.inverted                 ? "turned inside out"
                                                : "crossed over itself";
            const char* word = ElementWord(model, model.FindElement(id));
            during += korvo::Format("%s%s %d %s after %d step%s", k ? "; " : "", word ? word : "cell", id, how.c_str(),
                                    seen.steps, seen.steps == 1 ? "" : "s");
            during += seen.first == seen.last ? korvo::Format(" (step %d)", seen.first)
                                              : korvo::Format(" from step %d to step %d", seen.first, seen.last);
            const std::string folded = DescribeFoldedEdges(model, seen.folded);
            if (!folded.empty()) during += " (" + folded + ")";
        }
        if (byStep.size() > kNamed) during += korvo::Format("; and %zu more", byStep.size() - kNamed);
    }
    if (parts.empty() && during.empty()) return "";
    std::string text;
    if (!parts.empty()) {
        text = "The tissue the run ended with is damaged: " + parts[0];
        for (std::size_t k = 1; k < parts.size(); ++k) text += "; " + parts[k];
        if (!during.empty()) text += ". Earlier in the run, whole again at its end: " + during;
    } else {
        text = "The tissue was damaged during the run, though whole at its end: " + during;
    }
    // Where the damage began, which the lists above (by cell, several steps apart) do not say:
    // what follows it in a run is mostly its consequence. A single damaged cell is named with
    // its step already.
    int first = -1;
    std::vector<int> firstCells;
    for (const auto& [id, seen] : m_DamageSeen) {
        if (first < 0 || seen.first < first) {
            first = seen.first;
            firstCells.clear();
        }
        if (seen.first == first) firstCells.push_back(id);
    }
    if (first >= 0 && m_DamageSeen.size() > 1) {
        // Cells first, then the elements of each other kind, each named as such.
        std::map<std::string, std::vector<int>> firstOfKind;
        for (auto it = firstCells.begin(); it != firstCells.end();)
            if (const char* word = ElementWord(model, model.FindElement(*it))) {
                firstOfKind[word].push_back(*it);
                it = firstCells.erase(it);
            } else {
                ++it;
            }
        std::string where;
        if (!firstCells.empty())
            where = korvo::Format("cell%s %s", firstCells.size() == 1 ? "" : "s", NamedIds(firstCells).c_str());
        for (const auto& [word, ids] : firstOfKind)
            where += korvo::Format("%s%s element%s %s", where.empty() ? "" : " and ", word.c_str(), ids.size() == 1 ? "" : "s",
                                   NamedIds(ids).c_str());
        text += korvo::Format(". The damage began at step %d, in %s", first, where.c_str());
    }
    return text + ".";
}

void Model::ReportTissueAtEnd()
{
    m_EndDamage = DescribeTissueDamage();
    // A run whose steps ran away reached its end with numbers that mean nothing: it ends as a
    // damaged one does, saying where the growth began.
    if (const std::string away = DescribeRunAway(); !away.empty())
        m_EndDamage = m_EndDamage.empty() ? away : m_EndDamage + " " + away;
    if (!m_EndDamage.empty()) MessageLog::Instance()->Write("WARNING " + m_EndDamage + "\n");
}
