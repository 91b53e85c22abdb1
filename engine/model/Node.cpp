/*
 * Ties a mesh node to its model: it keeps the node's edge slots and periodic list, turns the node
 * into one line of the model file and back, and answers questions about its surroundings. The
 * owner supplies the dimension code and the look-up maps, so it has to be set before a record is
 * read or written. Neighbourhood queries run from the edge slots to the owner's edges, from those
 * to the cells on either side, and then through a sort that drops repeats. The wound, cell type,
 * area and key queries are built on these cell lists. Write and ReadNode both consult the owner's
 * initial-configuration flag, which must agree between them for the columns to match.
 */
#include "engine/model/Node.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>

#include "engine/elements/Cell2D.h"
#include "engine/elements/Element.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/DimensionCode.h"
#include "engine/model/MessageLog.h"
#include "platform/ExactCast.h"
#include "platform/Format.h"
#include "engine/model/EdgeFaceRegistry.h"
#include "engine/model/CSEdge2DXYZ.h"

namespace {

// A current coordinate as written: a value that is no finite number becomes 0, so a model that
// has blown up still writes a readable file, and a negative zero is written as 0. A tiny one is
// kept as it is (it was written as 0: a node a rounding's width off its line came back on it,
// and a run going on from the snapshot left the whole run in the last bits).
double Clean(double v)
{
    if (!std::isfinite(v) || v == 0.0) return 0.0;
    return v;
}

// The least significant digits of the model file's numbers (more where a number needs them
// to read back exactly).
constexpr int kFileDigits = 15;

// An all-zero vector counts as unset, so it is left out of the record and comes back as the
// default zero on reading.
bool IsSet(const Vector3& v) { return v != Vector3(); }
bool IsSet(const Vector2& v) { return v != Vector2(); }

}  // namespace

// A node without an owner reports -1, which matches no mode. Callers that first test for mode 1 or
// 5 may therefore use m_pOwner without a null check of their own.
int Node::Dimension() const { return m_pOwner ? m_pOwner->m_Dimension : -1; }

// The new index is stored before the owner is told, so the owner finds the new value in the node
// and receives the old one as an argument. Setting the same index again sends no notice.
void Node::SetNodeIndex(int index)
{
    const int before = m_NodeIndex;
    m_NodeIndex = index;
    if (m_pOwner && before != index) m_pOwner->NodeIndexChanged(*this, before);
}

// Copies all eight values, the five beyond x, y and z included, whatever the dimension.
void Node::SaveInitialState() { std::copy(std::begin(m_Current), std::end(m_Current), m_Initial); }

// Takes the first slot that holds exactly -1. An id that is already listed is not recognised, so
// adding it twice uses two slots.
void Node::AddeasyLookupEdge(int edgeId)
{
    for (int& slot : m_EdgeSlots) {
        if (slot == -1) { slot = edgeId; return; }
    }
    MessageLog::Instance()->Write(korvo::Format(
        "AddeasyLookupEdge failed Node %d, Edge %d, more than 4 edges per node\n", m_ID, edgeId));
}

// Closes the gap as it removes: slots 4, 7, 9, -1 without edge 7 become 4, 9, -1, -1. The order of
// the remaining edges is kept, which matters because several queries read only the first three
// slots or take the first match.
void Node::RemoveEdge(int edgeId)
{
    int kept[kEdgeSlots];
    int n = 0;
    for (int slot : m_EdgeSlots)
        if (slot != edgeId && slot >= 0) kept[n++] = slot;
    // Slots past the kept ids are reset to -1, the value AddeasyLookupEdge looks for.
    for (int i = 0; i < kEdgeSlots; ++i) m_EdgeSlots[i] = i < n ? kept[i] : -1;
}

bool Node::HasThreeEdges() const { return m_EdgeSlots[0] >= 1 && m_EdgeSlots[1] >= 1 && m_EdgeSlots[2] >= 1; }
bool Node::HasFourEdges() const { return HasThreeEdges() && m_EdgeSlots[3] >= 1; }

// The first slot that differs from all three ids decides, even a free one, so -1 can come from a
// free slot as well as from the final return.
int Node::GetEdgeNotAmong(int a, int b, int c) const
{
    for (int slot : m_EdgeSlots)
        if (slot != a && slot != b && slot != c) return slot;
    return -1;
}

// Steps along a chain in which a node joins two edges: with slots 4 and 7, arriving by 4 gives 7.
// A real id in the third slot makes the node a junction with no single way on, and the answer is
// then 999888777, as it is at the end of a chain.
int Node::GetOtherChainEdge(int edgeId) const
{
    auto real = [](int id) { return id >= 0 && id <= 10000000; };
    if (real(m_EdgeSlots[2])) return 999888777;
    if (real(m_EdgeSlots[0]) && m_EdgeSlots[0] != edgeId) return m_EdgeSlots[0];
    if (real(m_EdgeSlots[1]) && m_EdgeSlots[1] != edgeId) return m_EdgeSlots[1];
    return 999888777;
}

// Changes only this node's list; the link back has to be added on the other node. Repeats are
// refused because HasPeriodicBuddy looks at three entries only and a duplicate would use one up.
void Node::AddPeriodicBuddy(int nodeId)
{
    if (std::find(m_PeriodicBuddies.begin(), m_PeriodicBuddies.end(), nodeId) == m_PeriodicBuddies.end())
        m_PeriodicBuddies.push_back(nodeId);
}

void Node::RemovePeriodicBuddy(int nodeId)
{
    auto it = std::find(m_PeriodicBuddies.begin(), m_PeriodicBuddies.end(), nodeId);
    if (it != m_PeriodicBuddies.end()) m_PeriodicBuddies.erase(it);
}

bool Node::HasPeriodicBuddy(int nodeId) const
{
    const std::size_t n = std::min<std::size_t>(3, m_PeriodicBuddies.size());
    for (std::size_t i = 0; i < n; ++i)
        if (m_PeriodicBuddies[i] == nodeId) return true;
    return false;
}

// Counts the node itself, so copies that all list one another agree on one representative: node 12
// with buddies 5 and 30 gives 5, and so does node 5 with buddies 12 and 30.
int Node::GetLowestPeriodicID() const
{
    int lowest = m_ID;
    for (int id : m_PeriodicBuddies) lowest = std::min(lowest, id);
    return lowest;
}

// The coordinates come first and have no keyword, so their number and order must match what
// ReadNode expects. The attributes after them each start with a keyword and are mostly written
// only when they differ from their default.
void Node::Write(std::ostream& out) const
{
    const int dim = Dimension();
    const bool initialConfiguration = m_pOwner && m_pOwner->m_InitialConfiguration;
    const int count = ComponentsOfDimension(dim);

    RecordOut r(out);
    // Coordinates read back exactly: a run on from a snapshot starts where the run that wrote
    // it stood, and decides each length threshold as the whole run does.
    r.ExactNumbers();
    r << m_ID << '\t';
    for (int i = 0; i < count; ++i) {
        if (i) r << '\t';
        r << Clean(m_Current[i]);
    }
    // In an initial configuration the current position is the initial one, so the second set of
    // columns is left out and ReadNode copies the first.
    if (!initialConfiguration)
        for (int i = 0; i < count; ++i) r << '\t' << m_Initial[i];

    if (m_Age != 0.0) r << "\tAge\t" << m_Age;
    if (m_Color != 0) r << "\tColor\t" << m_Color;
    const Vector3* specials[3] = {&m_Special1, &m_Special2, &m_Special3};
    for (int s = 0; s < 3; ++s) {
        if (!IsSet(*specials[s]) || count == 0) continue;
        r << "\tSpecial" << (s + 1) << '\t';
        for (int i = 0; i < count; ++i) {
            if (i) r << '\t';
            r << (*specials[s])[i];
        }
    }
    const Vector2* vecs[3] = {&m_Vec1, &m_Vec2, &m_Vec3};
    for (int s = 0; s < 3; ++s)
        if (IsSet(*vecs[s])) r << "\tVec" << (s + 1) << ' ' << vecs[s]->x << ' ' << vecs[s]->y;
    if (m_Desc != -1) r << "\tDesc\t" << m_Desc;
    // A middle node of a partial edge records that edge instead of its slots; a record never
    // carries both keywords.
    if (m_EdgePE == -1) {
        r << "\tEdge";
        // When the owner asks for slots not to be written, four -1 values stand in their place, so
        // the record keeps its shape and the reader still finds four numbers after the keyword.
        const bool unlisted = m_pOwner && m_pOwner->m_NodeEdgeSlotsNotWritten;
        for (int slot : m_EdgeSlots) r << '\t' << (unlisted ? -1 : slot);
    } else {
        r << "\tEdgePE\t" << m_EdgePE;
    }
    // This list has to stay last on the line, because ReadNode takes the numbers after the keyword
    // as buddies up to the end of the line.
    if (!m_PeriodicBuddies.empty()) {
        r << "\tPeriodic";
        for (int id : m_PeriodicBuddies) r << '\t' << id;
    }
    r << '\n';
}

// Cleaning comes before rounding, as in Write, so a value that is not finite gives 0 here too.
double Node::AsWritten(double v) { return Rounded(Clean(v)); }

// Prints the number and parses the text again, so the result is what the digits say. If no text
// could be made, v itself is returned.
double Node::Rounded(double v)
{
    char text[64];
    char* end = numberout::PutRoundTrip(text, text + sizeof text, v, kFileDigits);
    double back = v;
    if (end) std::from_chars(text, end, back);
    return back;
}

// In a mode without coordinates the line is still written, but empty.
void Node::WriteCoordinates(std::ostream& out) const
{
    switch (Dimension()) {
    case 0: out << m_Current[0]; break;
    case 1: out << m_Current[0] << '\t' << m_Current[1]; break;
    case 5: out << m_Current[0] << '\t' << m_Current[1] << '\t' << m_Current[2]; break;
    default: break;
    }
    out << '\n';
}

// Works on the rest of the current line through a scanner of its own, and only at the end fetches
// the next word of the file for the caller. Attributes missing from the line keep the values the
// node already had.
bool Node::ReadNode(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    const int dim = Dimension();
    const bool initialConfiguration = m_pOwner && m_pOwner->m_InitialConfiguration;
    const int count = ComponentsOfDimension(dim);

    LineScanner line(in.RestOfLine(), in, in.LineNumber());
    static const char* const kCurrent[3] = {"node x", "node y", "node z"};
    static const char* const kInitial[3] = {"initial x", "initial y", "initial z"};
    if (count == 0) {
        // The record is named, and the message ends its line (it ran into the next one).
        MessageLog::Instance()->Write("error Node::ReadNode not defined for current dimension" +
                                      korvo::Format(" (%s, line %d)\n", in.FileName().c_str(), in.LineNumber()));
    } else {
        for (int i = 0; i < count; ++i) line.ReadDouble(m_Current[i], kCurrent[i]);
        // This must be the same flag Write used: with the wrong one, the initial coordinates would
        // be taken for keywords, or keywords for coordinates.
        if (initialConfiguration) {
            for (int i = 0; i < count; ++i) m_Initial[i] = m_Current[i];
        } else {
            for (int i = 0; i < count; ++i) line.ReadDouble(m_Initial[i], kInitial[i]);
        }
        // A finite coordinate can still be too large to compute with: the cells' areas and
        // second moments multiply coordinates up to the fourth power, which beyond this bound
        // overflow to values that are not numbers, and a save would write them.
        for (int i = 0; i < count && !in.Failed(); ++i) {
            // At the bound of 1e50 a fourth power is 1e200, well inside the range of a double,
            // while 1e78 would already give 1e312 and overflow. Initial positions are held to the
            // same limit as current ones.
            for (const double v : {m_Current[i], m_Initial[i]}) {
                if (std::fabs(v) > kLargestCoordinate) {
                    line.Fail(korvo::Format("node %d: the coordinate %g is refused: node coordinates must lie within "
                                            "-%g and %g",
                                            id, v, kLargestCoordinate, kLargestCoordinate));
                    // Leaves only the inner loop; the outer one stops through its test of
                    // in.Failed().
                    break;
                }
            }
        }
    }

    // A value that is not there, or a word that is no number where one belongs, ends the
    // reading of the line: the node keeps what came before, and the place is said. (A number
    // cut out of a longer word is still refused, as everywhere in the file.)
    bool stopped = false;
    // Asks whether a number comes next, without consuming it, and has to be called before each
    // read of an attribute value. After the first miss it answers false for the rest of the line,
    // so only one warning is written and the keyword loop ends.
    const auto number = [&](const char* what) {
        if (stopped) return false;
        if (line.PeekNumber() || in.Failed()) return !in.Failed();
        const std::string_view rest = line.Rest();
        const auto first = rest.find_first_not_of(" \t\r");
        // For the last word on the line find_first_of gives npos; the count is then larger than
        // what is left, and substr cuts it at the end of the text.
        const std::string found =
            first == std::string_view::npos
                ? std::string("the end of the line")
                : "'" + std::string(rest.substr(first, rest.find_first_of(" \t\r", first) - first)) + "'";
        MessageLog::Instance()->Write(korvo::Format(
            "WARNING %s: line %d: node %d: expected %s, found %s; the rest of the line is not read\n",
            in.FileName().c_str(), in.LineNumber(), id, what, found.c_str()));
        stopped = true;
        return false;
    };
    std::string_view key;
    while (!stopped && line.NextWord(key)) {
        if (modelfile::Is(key, "Age")) {
            if (number("the Age value")) line.ReadDouble(m_Age, "the Age value");
        } else if (modelfile::Is(key, "Color")) {
            // The length is tested first, which keeps key[7] within the word and stops a longer
            // word such as Special12 from matching. The digit picks the vector: '2' - '1' is 1,
            // the second entry.
            if (number("the Color value")) line.ReadInt(m_Color, "the Color value");
        } else if (key.size() == 8 && modelfile::StartsWith(key, "Special") && key[7] >= '1' && key[7] <= '3') {
            Vector3* const specials[3] = {&m_Special1, &m_Special2, &m_Special3};
            Vector3& v = *specials[key[7] - '1'];
            for (int i = 0; i < count && number("a Special component"); ++i) line.ReadDouble(v[i], "a Special component");
        } else if (key.size() == 4 && modelfile::StartsWith(key, "Vec") && key[3] >= '1' && key[3] <= '3') {
            Vector2* const vecs[3] = {&m_Vec1, &m_Vec2, &m_Vec3};
            Vector2& v = *vecs[key[3] - '1'];
            if (number("a Vec component")) line.ReadDouble(v.x, "a Vec component");
            if (number("a Vec component")) line.ReadDouble(v.y, "a Vec component");
        } else if (modelfile::Is(key, "Desc")) {
            if (number("the Desc value")) line.ReadInt(m_Desc, "the Desc value");
        } else if (modelfile::Is(key, "Edge")) {
            // Slots are filled in file order. If the numbers run out early, the remaining slots
            // keep their earlier values.
            for (int& slot : m_EdgeSlots)
                if (number("an edge id")) line.ReadInt(slot, "an edge id");
        } else if (modelfile::Is(key, "EdgePE")) {
            if (number("the EdgePE id")) line.ReadInt(m_EdgePE, "the EdgePE id");
        } else if (modelfile::Is(key, "Periodic")) {
            // Ids up to the end of the line.
            int buddy = 0;
            // AtEnd is asked before number, so the ordinary end of the list is not reported as a
            // missing value.
            while (!line.AtEnd() && number("a periodic node id") && line.OptInt(buddy, "a periodic node id"))
                m_PeriodicBuddies.push_back(buddy);
        }
        // any other word is skipped
    }
    // The scanner has dealt with the node's own line, so this word belongs to what follows the
    // record, and the caller uses it to decide how to go on.
    in.NextWord(token);
    return !in.Failed();
}

namespace {

constexpr int kNone = 999888777;

bool IsRealId(int id) { return id >= 0 && id <= 10000000; }

// Callers must test the result for null: a slot may hold an id for which the model has no edge.
const CSEdge2DA* Edge2D(const CMekonData* model, int id)
{
    return model ? korvo::DownCast<const CSEdge2DA>(model->FindEdge(id)) : nullptr;
}

const CSEdge3DA* Edge3D(const CMekonData* model, int id)
{
    const CSEdge* e = model ? model->FindEdge(id) : nullptr;
    return e && IsOfType<CSEdge3DA>(e) ? static_cast<const CSEdge3DA*>(e) : nullptr;
}

// The cells of a 2D edge: first then second, each when below 10000001.
void AppendCells(const CSEdge2DA& e, std::vector<int>& out)
{
    if (e.m_Cell1 < CSEdge::kNoCell) out.push_back(e.m_Cell1);
    if (e.m_Cell2 < CSEdge::kNoCell) out.push_back(e.m_Cell2);
}

// Sorting is more than tidiness: IsAdjacentToCell runs a binary search on the result, and the
// queries that return the first match rely on ascending order.
void SortUnique(std::vector<int>& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// An edge that does not have the node at either end gives 999888777, so a stale slot cannot pass
// for a link to a real node.
int OtherEnd(const CSEdge& e, int nodeId)
{
    if (static_cast<int>(e.m_Node1) == nodeId) return static_cast<int>(e.m_Node2);
    if (static_cast<int>(e.m_Node2) == nodeId) return static_cast<int>(e.m_Node1);
    return kNone;
}

// 0, 1 or 2 for the first axis along which d runs (cosine strictly within 1e-5 of 1), else -1;
// `cosines` receives |d . axis| / |d| for each axis examined.
int AxisOf(const double* d, int count, double* cosines)
{
    double length2 = 0.0;
    for (int i = 0; i < count; ++i) length2 += d[i] * d[i];
    const double length = std::sqrt(length2);
    int axis = -1;
    // The loop goes on after an axis has been found, because GetAxisToNode may compare the cosines
    // afterwards. Signs are dropped: d = (3, 4) has length 5 and cosines 0.6 and 0.8, which is no
    // axis, while (0, -2) gives axis 1.
    for (int i = 0; i < count; ++i) {
        cosines[i] = std::fabs(d[i]) / length;
        if (axis < 0 && 0.99999 < cosines[i] && cosines[i] < 1.00001) axis = i;
    }
    return axis;
}

}  // namespace

// Entries are not merged, so two edges to the same node list it twice. A slot whose edge the model
// lacks is left out, and the count can be lower than the number of filled slots.
int Node::GetNeighbourNodeIDs(std::vector<int>& out) const
{
    out.clear();
    const int dim = Dimension();
    if (dim != 1 && dim != 5) return 0;
    for (int slot : m_EdgeSlots) {
        if (slot < 0) continue;
        if (const CSEdge* e = m_pOwner->FindEdge(slot)) out.push_back(OtherEnd(*e, m_ID));
    }
    return static_cast<int>(out.size());
}

int Node::GetAdjacentCellIDs(std::vector<int>& out) const
{
    out.clear();
    const int dim = Dimension();
    if (dim == 1) {
        for (int s = 0; s < 3; ++s)
            if (m_EdgeSlots[s] >= 1)
                if (const CSEdge2DA* e = Edge2D(m_pOwner, m_EdgeSlots[s])) AppendCells(*e, out);
    } else if (dim == 5) {
        std::vector<int> cells;
        for (int slot : m_EdgeSlots) {
            if (slot < 1) continue;
            const CSEdge* e = m_pOwner->FindEdge(slot);
            if (!e) continue;
            // A sheet edge in space keeps its two cells as a 2D edge does, whereas a 3D edge works
            // its cells out from its faces, so each type needs its own way of reading.
            if (IsOfType<CSEdge2DXYZ>(e)) {
                if (const auto* e2 = dynamic_cast<const CSEdge2DA*>(e)) AppendCells(*e2, out);
            } else if (IsOfType<CSEdge3DA>(e)) {
                static_cast<const CSEdge3DA*>(e)->GetCellIDs(cells);
                out.insert(out.end(), cells.begin(), cells.end());
            }
        }
    }
    // Neighbouring edges share cells, so repeats are normal: edges between cells 1|2, 2|3 and 3|1
    // collect six ids, which become 1, 2, 3.
    SortUnique(out);
    return 1;
}

bool Node::GetJunctionCellIDs(std::vector<int>& out) const
{
    out.clear();
    if (Dimension() != 1) return false;
    for (int s = 0; s < 3; ++s)
        if (m_EdgeSlots[s] >= 1)
            if (const CSEdge2DA* e = Edge2D(m_pOwner, m_EdgeSlots[s])) AppendCells(*e, out);
    SortUnique(out);
    // The result speaks of the third slot and not of the number of cells: a junction at the rim of
    // the tissue is still true with only two cells listed.
    return m_EdgeSlots[2] >= 0;
}

bool Node::GetAdjacentCellIDs2D(std::vector<int>& out) const
{
    // The result is ignored on purpose, since a node with two edges also has valid neighbours.
    // Only the mode decides what is returned.
    GetJunctionCellIDs(out);
    return Dimension() == 1;
}

int Node::GetAssociatedTrussIDs(std::vector<int>& out) const
{
    out.clear();
    if (Dimension() != 1) return 0;
    for (int s = 0; s < 3; ++s)
        if (m_EdgeSlots[s] >= 1)
            if (const CSEdge2DA* e = Edge2D(m_pOwner, m_EdgeSlots[s]))
                if (e->m_AssocTrussID != CSEdge::kUnset) out.push_back(static_cast<int>(e->m_AssocTrussID));
    return static_cast<int>(out.size());
}

bool Node::HasTR1Truss() const
{
    // Without an owner, or outside XY, this list stays empty, so the loop never reaches m_pOwner.
    std::vector<int> trusses;
    GetAssociatedTrussIDs(trusses);
    for (int id : trusses)
        if (const Element* t = m_pOwner->FindElement(id); t && t->m_MaterialName == "TR1") return true;
    return false;
}

namespace {

// Gives null for an id with no element and for an element of another kind, which lets the callers
// pass over both with a single test.
Cell2D* Cell2DOf(const CMekonData* model, int id)
{
    return model ? dynamic_cast<Cell2D*>(model->FindElement(id)) : nullptr;
}

}  // namespace

bool Node::TouchesWound() const
{
    std::vector<int> cells;
    GetAdjacentCellIDs(cells);
    for (int id : cells)
        if (const Cell2D* cell = Cell2DOf(m_pOwner, id); cell && cell->IsWound()) return true;
    return false;
}

// Looks for a counterexample, so a node with no Cell2D around it also counts as surrounded.
// Combine it with TouchesWound where a wound must really be present.
bool Node::IsSurroundedByWound() const
{
    std::vector<int> cells;
    GetAdjacentCellIDs(cells);
    for (int id : cells)
        if (const Cell2D* cell = Cell2DOf(m_pOwner, id); cell && !cell->IsWound()) return false;
    return true;
}

bool Node::TouchesCellType(const std::string& name) const
{
    std::vector<int> cells;
    GetAdjacentCellIDs(cells);
    for (int id : cells)
        if (const Cell2D* cell = Cell2DOf(m_pOwner, id); cell && cell->m_CellType == name) return true;
    return false;
}

double Node::GetTributaryArea(bool skipWounds) const
{
    std::vector<int> cells;
    GetAdjacentCellIDs(cells);
    double area = 0.0;
    for (int id : cells) {
        Cell2D* cell = Cell2DOf(m_pOwner, id);
        if (!cell || (skipWounds && cell->IsWound())) continue;
        area += cell->GetNodeAreaShare(m_ID);
    }
    return area;
}

// When several cells match, the lowest id wins. Outside XY the list is empty and the result is
// false, with `out` left as it was.
bool Node::FindAdjacentCellOfType(const std::string& name, int& out) const
{
    std::vector<int> cells;
    GetAdjacentCellIDs2D(cells);
    for (int id : cells)
        if (const Cell2D* cell = Cell2DOf(m_pOwner, id); cell && cell->m_CellType == name) {
            out = id;
            return true;
        }
    return false;
}

// Around a junction of cells 2, 5 and 9, asking with 9 and 2 gives 5. A node without a third edge
// fails at once, even if its edges border some other cell.
bool Node::GetThirdCell(int cellA, int cellB, int& out) const
{
    std::vector<int> cells;
    if (!GetJunctionCellIDs(cells)) return false;
    for (int c : cells)
        if (c != cellA && c != cellB) {
            out = c;
            return true;
        }
    return false;
}

bool Node::IsAdjacentToCell(int cellId) const
{
    std::vector<int> cells;
    GetAdjacentCellIDs2D(cells);
    return std::binary_search(cells.begin(), cells.end(), cellId);
}

int Node::GetEdgeToNode(int nodeId) const
{
    if (!m_pOwner) return -1;
    for (int slot : m_EdgeSlots) {
        if (slot < 0) continue;
        if (const CSEdge* e = m_pOwner->FindEdge(slot); e && OtherEnd(*e, m_ID) == nodeId) return slot;
    }
    return -1;
}

// A slot that holds no 3D edge is passed over and not reported as lying outside the cell.
int Node::GetEdgeNotInCell(int cellId) const
{
    for (int slot : m_EdgeSlots)
        if (IsRealId(slot))
            if (const CSEdge3DA* e = Edge3D(m_pOwner, slot); e && !e->BordersCell(cellId)) return slot;
    return kNone;
}

int Node::GetEdgeWithCellPair(std::int64_t key) const
{
    for (int s = 0; s < 3; ++s)
        if (IsRealId(m_EdgeSlots[s]))
            if (const CSEdge2DA* e = Edge2D(m_pOwner, m_EdgeSlots[s]);
                e && e->GetCellPairKey() == key)
                return m_EdgeSlots[s];
    return kNone;
}

int Node::GetEdgeAlongDirection(double dx, double dy, bool isSigned, int excludedEdge) const
{
    if (Dimension() != 1) return -1;
    int candidates[3];
    int n = 0;
    for (int s = 0; s < 3; ++s)
        if (m_EdgeSlots[s] >= 0 && m_EdgeSlots[s] != excludedEdge) candidates[n++] = m_EdgeSlots[s];
    if (n == 0) return kNone;
    // The shortcut is for unsigned calls only; a signed call must still check that the single edge
    // does not point the other way.
    if (n == 1 && !isSigned) return candidates[0];

    Vector2 direction(dx, dy);
    direction = direction / direction.Length();   // a zero direction gives the largest double
    // An unsigned value is at least 0 and so beats this start. In a signed search an edge pointing
    // exactly backwards scores -1 and does not win. On a tie the edge in the lower slot stays.
    double best = -1.0;
    int winner = kNone;
    for (int i = 0; i < n; ++i) {
        const CSEdge* e = m_pOwner->FindEdge(candidates[i]);
        const Node* a = e ? m_pOwner->FindNode(static_cast<int>(e->m_Node1)) : nullptr;
        const Node* b = e ? m_pOwner->FindNode(static_cast<int>(e->m_Node2)) : nullptr;
        if (!a || !b) continue;
        // Unit vector pointing away from this node along the edge.
        Vector2 away = static_cast<int>(e->m_Node1) == m_ID ? b->GetXY() - a->GetXY() : a->GetXY() - b->GetXY();
        away.Normalize();
        double value = away.Dot(direction);
        // With direction (0, 1) and edges leaving along (1, 0) and (0, -1), the signed values are
        // 0 and -1 and the first edge wins; unsigned they are 0 and 1 and the second wins.
        if (!isSigned) value = std::fabs(value);
        if (value > best) {
            best = value;
            winner = candidates[i];
        }
    }
    if (isSigned && best < 0.0) return kNone;
    return winner;
}

// A real distance is never negative, so -1 cannot be mistaken for one; test for it before using
// the result in a comparison such as "closer than".
double Node::DistanceToNode(int nodeId) const
{
    const Node* other = m_pOwner ? m_pOwner->FindNode(nodeId) : nullptr;
    if (!other) return -1.0;
    const double dx = m_Current[0] - other->m_Current[0];
    const double dy = m_Current[1] - other->m_Current[1];
    const double dz = m_Current[2] - other->m_Current[2];
    switch (Dimension()) {
    case 0: return std::fabs(dx);
    case 1: return std::sqrt(dx * dx + dy * dy);
    case 5: return std::sqrt(dx * dx + dy * dy + dz * dz);
    default: return -1.0;
    }
}

int Node::GetCurrentAxisToNode(int nodeId) const
{
    const Node* other = m_pOwner ? m_pOwner->FindNode(nodeId) : nullptr;
    const int dim = Dimension();
    if (!other || (dim != 1 && dim != 5)) return -1;
    const int count = dim == 1 ? 2 : 3;
    double d[3], cosines[3];
    for (int i = 0; i < count; ++i) d[i] = m_Current[i] - other->m_Current[i];
    return AxisOf(d, count, cosines);
}

int Node::GetAxisToNode(int nodeId) const
{
    const Node* other = m_pOwner ? m_pOwner->FindNode(nodeId) : nullptr;
    const int dim = Dimension();
    if (!other || (dim != 1 && dim != 5)) return -1;
    const int count = dim == 1 ? 2 : 3;
    double d[3], cosines[3];
    for (int i = 0; i < count; ++i) d[i] = m_Initial[i] - other->m_Initial[i];
    const int axis = AxisOf(d, count, cosines);
    if (axis >= 0 || dim == 5) return axis;
    // Picks the axis the line leans towards: an initial offset of (3, 4) has cosines 0.6 and 0.8
    // and gives 1. XYZ has returned above, so its callers must still expect -1.
    return cosines[1] >= cosines[0] ? 1 : 0;
}

bool Node::IsBoundaryNode() const
{
    // An outside id in a slot settles the question before the owner is needed, so this test works
    // for a node without a model too.
    for (int slot : m_EdgeSlots)
        if (slot >= CSEdge::kNoCell) return true;
    if (!m_pOwner) return false;
    const int dofs = m_pOwner->m_DofsPerNode;
    // With 3 dofs per node the edges are examined only once the fourth slot is filled; with fewer
    // edges the function runs through to false.
    if (dofs == 3 && m_EdgeSlots[3] >= 1) {
        for (int slot : m_EdgeSlots)
            if (const CSEdge3DA* e = Edge3D(m_pOwner, slot); e && e->IsBoundaryEdge()) return true;
        return false;
    }
    if (dofs == 2) {
        // The highest filled slot sets how many are examined: slots 8, 12, -1, -1 give 2. Either
        // side of an edge lying outside is enough.
        const int tested = m_EdgeSlots[2] >= 1 ? 3 : m_EdgeSlots[1] >= 1 ? 2 : m_EdgeSlots[0] >= 1 ? 1 : 0;
        for (int s = 0; s < tested; ++s)
            if (const CSEdge2DA* e = Edge2D(m_pOwner, m_EdgeSlots[s]);
                e && (e->m_Cell1 >= CSEdge::kNoCell || e->m_Cell2 >= CSEdge::kNoCell))
                return true;
    }
    return false;
}

// Only x and y are compared, in every dimension mode.
Vector2 Node::GetOffsetFromPeriodicBuddy(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_PeriodicBuddies.size() || !m_pOwner) return Vector2();
    const Node* buddy = m_pOwner->FindNode(m_PeriodicBuddies[static_cast<std::size_t>(index)]);
    if (!buddy) return Vector2();
    return {m_Current[0] - buddy->m_Current[0], m_Current[1] - buddy->m_Current[1]};
}

// Follows the lists for one step beyond the node's own, so copies linked through a shared one are
// found: if node 1 lists 2 and node 2 lists 3, then 3 counts as an image of 1. Longer chains are
// not followed.
bool Node::IsPeriodicImageOf(int nodeId) const
{
    if (HasPeriodicBuddy(nodeId)) return true;
    if (!m_pOwner) return false;
    const std::size_t n = std::min<std::size_t>(3, m_PeriodicBuddies.size());
    for (std::size_t i = 0; i < n; ++i)
        if (const Node* buddy = m_pOwner->FindNode(m_PeriodicBuddies[i]); buddy && buddy->HasPeriodicBuddy(nodeId))
            return true;
    return false;
}

// A node with no cells and a node with more than four share the key 10^16, so that value does not
// identify a combination.
std::int64_t Node::GetCellCombinationKey() const
{
    std::vector<int> cells;
    GetAdjacentCellIDs(cells);
    return MakeIDKey(cells);
}

namespace {

// Blocks of four decimal digits in wrapping unsigned arithmetic: exact for ids below 10^4,
// and defined (if no longer unique) for larger ones.
std::int64_t Blocks(std::initializer_list<int> sorted)
{
    std::uint64_t key = 0;
    // Ids of 10^4 and above spill into the next block, so (1, 20000) and (2, 10000) both give
    // 30000. A leading 0 leaves no trace: (0, 5) gives 5, the key of the single id 5, so compare
    // keys of equal counts only.
    for (int id : sorted) key = key * 10000u + static_cast<std::uint64_t>(static_cast<std::int64_t>(id));
    return static_cast<std::int64_t>(key);
}

}  // namespace

std::int64_t MakeIDKey1(int a) { return a; }

std::int64_t MakeIDKey2(int a, int b) { return Blocks({std::min(a, b), std::max(a, b)}); }

std::int64_t MakeIDKey3(int a, int b, int c)
{
    int v[3] = {a, b, c};
    std::sort(v, v + 3);
    return Blocks({v[0], v[1], v[2]});
}

std::int64_t MakeIDKey4(int a, int b, int c, int d)
{
    int v[4] = {a, b, c, d};
    // As an unsigned value -1 is the largest, so 5, -1, 2, 9 is ordered 2, 5, 9, -1 and gives
    // 2000500089999. MakeIDKey3 compares signed values and would put the -1 first.
    std::sort(v, v + 4, [](int x, int y) { return static_cast<unsigned>(x) < static_cast<unsigned>(y); });
    return Blocks({v[0], v[1], v[2], v[3]});
}

std::int64_t MakeIDKey(const std::vector<int>& ids)
{
    switch (ids.size()) {
    case 1: return MakeIDKey1(ids[0]);
    case 2: return MakeIDKey2(ids[0], ids[1]);
    case 3: return MakeIDKey3(ids[0], ids[1], ids[2]);
    case 4: return MakeIDKey4(ids[0], ids[1], ids[2], ids[3]);
    // This lies just above the largest key of four ids below 10^4, which is 9999999999999999, so
    // it cannot collide with one of those.
    default: return 10000000000000000LL;
    }
}
