// The node-based cell: construction, record, per-edge lists, sub-triangles and measures.

#include "engine/elements/Cell.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/boundary/BCNode.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/SMaterial.h"
#include "engine/elements/Tri.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/Format.h"

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

// More lengths than any FlipOnShrinking window keeps of an edge (its steps and one more).
constexpr int kMostLengths = 1000000;

// The leading decimal digits of a word as a number (0 without any).
int LeadingNumber(const std::string& word)
{
    // The loop stops as soon as the value passes 2147483647, so v stays below 2.2e10 and cannot
    // overflow. Write puts node ids out as unsigned, and this reads them back: an id of -1 is
    // written 4294967295, the loop ends on its last digit and the cast gives -1 again. A word such
    // as "12ab" gives 12.
    long long v = 0;
    for (char c : word) {
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
        if (v > 2147483647LL) break;
    }
    return static_cast<int>(v);
}

template <class T>
void EraseAt(std::vector<T>& v, int p)
{
    // A position outside the list leaves it as it is, so a negative index from a failed node
    // lookup, or a list that is shorter than the others, needs no test at the call.
    if (p >= 0 && p < static_cast<int>(v.size())) v.erase(v.begin() + p);
}

template <class T>
void InsertAt(std::vector<T>& v, int p, T value)
{
    // The position is clamped rather than refused: a negative one inserts at the front, one past
    // the end appends. The list always grows by exactly one entry, which the callers count on to
    // keep the per-edge lists equally long.
    p = std::clamp(p, 0, static_cast<int>(v.size()));
    v.insert(v.begin() + p, std::move(value));
}

}  // namespace

Cell::Cell()
{
    m_ElementType = kTypeCode;
    m_ControlType = 3;
}

// --- Record ---

bool Cell::Read(ModelFileInput& in, int id, std::string& token)
{
    // The record is read strictly in the order Write puts it out: fixed header, optional keyed
    // values, nodes, neighbours, then optional per-edge lists. On success `token` holds the first
    // word after the record, already consumed from the input, so the caller must go on from it.
    m_ID = id;
    // Taken before any word is read, because the record spans several lines and the reader's line
    // number moves on. It is kept only for a cell that has to be turned round below.
    const int recordLine = in.LineNumber();
    in.ReadWord(m_MaterialName, "the material name of a Cell");
    in.ReadWord(m_ControlName, "the control name of a Cell");
    char c = 0;
    in.ReadChar(c, "'(' before the colour of a Cell");
    in.ReadInt(m_Color[0], "the red component of a Cell colour");
    in.ReadChar(c, "',' in the colour of a Cell");
    in.ReadInt(m_Color[1], "the green component of a Cell colour");
    in.ReadChar(c, "',' in the colour of a Cell");
    in.ReadInt(m_Color[2], "the blue component of a Cell colour");
    in.ReadChar(c, "')' after the colour of a Cell");
    in.ReadWord(m_CellType, "the cell type of a Cell");
    in.ReadDouble(m_Thickness, "the thickness of a Cell");
    in.ReadDouble(m_GrowthRate, "the growth rate of a Cell");
    if (in.Failed()) return false;
    m_MaterialType = MaterialTypeFromName(m_MaterialName);

    auto fail = [&](const std::string& why) {
        in.Fail(korvo::Format("Cell %d: ", m_ID) + why);
        return false;
    };
    // The optional keys are tested once each and in this order, and a match moves `w` on to the
    // next word. A key out of its place is therefore not recognised: "Area" after "BirthTime"
    // would reach the node loop and count as node 0. A new key has to take the same place here and
    // in Write.
    std::string w;
    if (!in.NextWord(w)) return fail("the record ends before its Neighbours list");
    if (w == "InitialArea") {
        in.ReadDouble(m_InitialArea, "the InitialArea value of a Cell");
        in.NextWord(w);
    }
    if (w == "Area") {
        in.ReadDouble(m_Area, "the Area value of a Cell");
        in.NextWord(w);
    }
    if (w == "CentroidNodeID") {
        in.ReadInt(m_CentroidNodeID, "the CentroidNodeID value of a Cell");
        in.NextWord(w);
    }
    if (w == "MitosisPhase") {
        in.ReadInt(m_DivisionState, "the MitosisPhase value of a Cell");
        in.ReadInt(m_DivisionCounter, "the MitosisPhase step count of a Cell");
        in.NextWord(w);
    }
    if (w == "BirthTime") {
        in.ReadDouble(m_BirthTime, "the BirthTime value of a Cell");
        in.NextWord(w);
    }
    if (w == "RandomSteps") {
        in.ReadInt(m_RandomCountdown, "the RandomSteps value of a Cell");
        in.NextWord(w);
    }
    if (w == "Pseudopod") {
        in.ReadInt(m_PseudopodNode1, "the first pseudopod node of a Cell");
        in.ReadInt(m_PseudopodNode2, "the second pseudopod node of a Cell");
        in.ReadWord(m_PseudopodType, "the pseudopod type of a Cell");
        in.ReadInt(m_PseudopodSourceCell, "the pseudopod source cell of a Cell");
        in.ReadDouble(m_PseudopodAge, "the pseudopod age of a Cell");
        in.NextWord(w);
        m_Pseudopod = true;
    }
    if (w == "Nodes") in.NextWord(w);
    if (in.Failed()) return false;

    // Node ids up to the word "Neighbours". A record cut short (the file ends, or the next
    // block begins) fails here rather than taking the following words for node ids.
    while (w != "Neighbours") {
        if (w.empty() || w.compare(0, 5, "BEGIN") == 0)
            return fail("the record ends before its Neighbours list");
        m_NodeIDs.push_back(LeadingNumber(w));
        in.NextWord(w);
    }
    const int n = static_cast<int>(m_NodeIDs.size());
    if (n < 3) return fail(korvo::Format("a cell needs at least three nodes, the record lists %d", n));
    const bool old = m_pOwner && m_pOwner->m_Version < 2.0;
    for (int i = 0; i < n; ++i) {
        // Neighbour ids are read unsigned because Write casts them to unsigned, and the cast to
        // int restores negative ids. Records of models before version 2.0 mark the medium with
        // kOldMedium, which is translated here so that later code has to compare with kMedium
        // only.
        unsigned v = 0;
        if (!in.ReadUInt(v, "a neighbour id of a Cell")) return false;
        int neighbour = static_cast<int>(v);
        if (old && neighbour == kOldMedium) neighbour = kMedium;
        m_Neighbours.push_back(neighbour);
    }
    in.NextWord(token);
    if (token == "Ages") {
        // From here on each per-edge list holds n entries, entry i belonging to the edge from node
        // i to node i + 1, the last edge closing the polygon. A list the record leaves out is
        // filled with a default, since the insert and remove functions edit all of them at one
        // shared position.
        m_Ages.resize(static_cast<std::size_t>(n));
        for (double& a : m_Ages) in.ReadDouble(a, "an edge age of a Cell");
        in.NextWord(token);
    } else {
        m_Ages.assign(static_cast<std::size_t>(n), 0.0);
    }
    if (token == "Tris") {
        // In an initial configuration the ids are still read, so that the following words keep
        // their meaning, but they are dropped and m_Tris stays as it was.
        const bool keep = !(m_pOwner && m_pOwner->m_InitialConfiguration);
        for (int i = 0; i < n; ++i) {
            int t = 0;
            in.ReadInt(t, "a sub-triangle id of a Cell");
            if (keep) m_Tris.push_back(t);
        }
        in.NextWord(token);
    }
    if (token == "Flip") {
        m_Flip.resize(static_cast<std::size_t>(n));
        for (int& f : m_Flip) in.ReadInt(f, "a Flip stage of a Cell");
        in.NextWord(token);
    } else {
        m_Flip.assign(static_cast<std::size_t>(n), -1);
    }
    if (token == "Step") {
        m_Step.resize(static_cast<std::size_t>(n));
        for (int& s : m_Step) in.ReadInt(s, "a Step count of a Cell");
        in.NextWord(token);
    } else {
        m_Step.assign(static_cast<std::size_t>(n), 0);
    }
    if (token == "EdgeExchanges") {
        if (!ReadEdgeExchanges(in)) return false;
        in.NextWord(token);
    }
    // Sized before the key is tested, so that every edge has a history, if an empty one, even when
    // the record holds none. The loop below also relies on this size to know how many counts to
    // read.
    m_LengthHistories.assign(static_cast<std::size_t>(n), {});
    if (token == "LengthHistories") {
        // Per edge the count, then the lengths, newest first.
        for (std::vector<double>& h : m_LengthHistories) {
            int count = 0;
            if (!in.ReadInt(count, "a LengthHistories count of a Cell")) return false;
            // The count is checked before the resize, so a damaged record cannot ask for an
            // arbitrary amount of memory: the largest accepted count takes 8 MB for one edge.
            if (count < 0 || count > kMostLengths)
                return fail(korvo::Format("its LengthHistories count %d is no count (0 to %d)", count, kMostLengths));
            h.resize(static_cast<std::size_t>(count));
            for (double& L : h) {
                if (!in.ReadDouble(L, "a length of the LengthHistories of a Cell")) return false;
                if (!(std::isfinite(L) && L >= 0.0))
                    return fail(korvo::Format("its LengthHistories hold %.17g, which is no length", L));
            }
        }
        in.NextWord(token);
    }
    if (in.Failed()) return false;
    // Everything below needs the model: the node lookup, the direction of the polygon and the
    // centroid node. A cell without an owner is accepted as read, with its lists in the order of
    // the record.
    if (!m_pOwner) return true;

    for (int node : m_NodeIDs)
        if (!m_pOwner->FindNode(node)) return fail(korvo::Format("its node %d is not in the model", node));
    // The cell's shape stiffness, neighbour changes and divisions take its polygon counter-
    // clockwise; listed the other way its ellipse has negative moments and its first matrix is
    // no number. The same polygon is kept, walked the other way: the first node stays first, the
    // rest are reversed, and every per-edge list is reversed with them (edge i ran from node i to
    // node i + 1; it is now edge n - 1 - i).
    if (GetPolygonArea() < 0.0) {
        // With nodes A B C D the edge entries stand for AB, BC, CD, DA. The turned nodes are A D C
        // B with the edges AD, DC, CB, BA, which is the old list read backwards, so the edge lists
        // are reversed whole while the node list keeps its first entry. m_EdgeExchanges needs no
        // change, as its keys are node pairs without a direction.
        std::reverse(m_NodeIDs.begin() + 1, m_NodeIDs.end());
        std::reverse(m_Neighbours.begin(), m_Neighbours.end());
        std::reverse(m_Ages.begin(), m_Ages.end());
        std::reverse(m_Tris.begin(), m_Tris.end());
        std::reverse(m_Flip.begin(), m_Flip.end());
        std::reverse(m_Step.begin(), m_Step.end());
        std::reverse(m_LengthHistories.begin(), m_LengthHistories.end());
        // An initial area taken from a clockwise polygon carries the sign of that direction. It is
        // made positive along with the turn, so that it agrees with the area the turned polygon
        // now has.
        if (m_InitialArea < 0.0) m_InitialArea = -m_InitialArea;
        m_TurnedAtLoad = true;
        m_TurnedAtLoadFile = in.FileName();
        m_TurnedAtLoadLine = recordLine;
    }
    // An initial configuration gets a new centroid node even if the record names one, as does any
    // cell whose id is -1. The node is added at the area centroid and held at once with zero
    // displacement on both axes. This comes after the node check above because the centroid is
    // computed from the coordinates of those nodes.
    if (m_pOwner->m_InitialConfiguration || m_CentroidNodeID == -1) {
        double x = 0.0, y = 0.0, area = 0.0;
        GetCentroid(x, y, area);
        m_CentroidNodeID = m_pOwner->AddNodeXY(x, y);
        m_CentroidConditionName = "cnode" + std::to_string(m_ID);
        HoldNode(m_CentroidConditionName, m_CentroidNodeID);
    } else if (!m_pOwner->FindNode(m_CentroidNodeID)) {
        return fail(korvo::Format("its centroid node %d is not in the model", m_CentroidNodeID));
    }
    return true;
}

void Cell::Write(std::ostream& out)
{
    // Every number of the record is read back by a run going on from a snapshot (the initial
    // area the cell is pulled towards, the edge ages its exchanges wait on): each reads back
    // as the number the run had.
    const ExactNumbersScope exact(out);
    out << static_cast<unsigned>(m_ID) << '\t' << ElementTypeName(m_ElementType) << '\t';
    out << m_MaterialName << '\t' << m_ControlName << "\t("
        << m_Color[0] << ',' << m_Color[1] << ',' << m_Color[2] << ")\t" << m_CellType << '\t';
    PutDouble(out, m_Thickness);
    out << '\t';
    PutDouble(out, m_GrowthRate);
    out << "\tInitialArea\t";
    PutDouble(out, m_InitialArea);
    // The id is left out of an initial configuration because Read makes a new centroid node there
    // in any case. The keys from here to Pseudopod must keep the order in which Read tests for
    // them.
    if (!(m_pOwner && m_pOwner->m_InitialConfiguration)) out << "\tCentroidNodeID\t" << m_CentroidNodeID;
    if (m_DivisionState != -1) out << "\tMitosisPhase\t" << m_DivisionState << '\t' << m_DivisionCounter;
    if (m_BirthTime != 0.0) {
        out << "\tBirthTime\t";
        PutDouble(out, m_BirthTime);
    }
    if (m_RandomCountdown != 0) out << "\tRandomSteps\t" << m_RandomCountdown;
    if (m_Pseudopod) {
        out << "\n\tPseudopod\t" << m_PseudopodNode1 << '\t' << m_PseudopodNode2 << '\t' << m_PseudopodType << '\t'
            << m_PseudopodSourceCell << '\t';
        PutDouble(out, m_PseudopodAge);
    }
    out << "\n\tNodes\t";
    for (int id : m_NodeIDs) out << static_cast<unsigned>(id) << '\t';
    out << "\n\tNeighbours\t";
    for (int id : m_Neighbours) out << static_cast<unsigned>(id) << '\t';
    out << "\n\tAges\t";
    for (double a : m_Ages) {
        PutDouble(out, a);
        out << '\t';
    }
    // Stages and step counts are stored only while the cell's control asks for the flip
    // constraint. Without them Read fills in -1 for every stage and 0 for every count, so these
    // values do not outlast a snapshot of a cell without the constraint.
    if (HasFlipConstraint()) {
        out << "\n\tFlip\t";
        for (int f : m_Flip) out << f << '\t';
        out << "\n\tStep\t";
        for (int s : m_Step) out << s << '\t';
    }
    WriteEdgeExchanges(out);
    // The edges' last lengths, from which FlipOnShrinking judges that an edge keeps shrinking:
    // a run going on from a snapshot judges as the whole run (a difference in the last bit
    // decides "grew").
    if (std::any_of(m_LengthHistories.begin(), m_LengthHistories.end(), [](const auto& h) { return !h.empty(); })) {
        out << "\n\tLengthHistories";
        // Once one edge has a history, every edge writes its count, zero included, because Read
        // takes exactly one count per edge. Three edges with the lengths {0.5, 0.25}, {} and {1}
        // come out as 2 0.5 0.25, then 0, then 1 1.
        for (const std::vector<double>& h : m_LengthHistories) {
            out << '\t' << h.size();
            for (double L : h) {
                out << ' ';
                PutDouble(out, L);
            }
        }
    }
    out << '\n';
}

void Cell::WriteEdgeExchanges(std::ostream& out) const
{
    // Without entries the key is left out altogether, and Read then never calls ReadEdgeExchanges.
    // The count written below must match the number of lines, as the reader expects that many
    // "Edge" words.
    if (m_EdgeExchanges.empty()) return;
    RecordOut r(out);
    r.ExactNumbers();
    r << "\n\tEdgeExchanges\t" << static_cast<unsigned long>(m_EdgeExchanges.size());
    // One line per edge, each member under its own key.
    for (const auto& [nodes, e] : m_EdgeExchanges)
        r << "\n\t\tEdge\t" << nodes.first << '\t' << nodes.second << "\tExchanges\t" << e.exchanges << "\tCellsBefore\t"
          << e.cellsBefore[0] << '\t' << e.cellsBefore[1] << "\tLength\t" << e.length << "\tGrown\t" << (e.grown ? 1 : 0)
          << "\tHeldSaid\t" << (e.heldSaid ? 1 : 0) << "\tHeldSince\t" << e.heldSince << "\tEndSaid\t"
          << (e.endSaid ? 1 : 0);
}

bool Cell::ReadEdgeExchanges(ModelFileInput& in)
{
    int count = 0;
    if (!in.ReadInt(count, "the EdgeExchanges count of a Cell")) return false;
    if (count < 0) {
        in.Fail(korvo::Format("Cell %d: the EdgeExchanges count %d is below 0", m_ID, count));
        return false;
    }
    for (int k = 0; k < count; ++k) {
        std::string word;
        if (!in.NextWord(word) || word != "Edge") {
            in.Fail(korvo::Format("Cell %d: expected the line \"Edge\" of exchange %d of %d, found '%s'", m_ID, k + 1,
                                  count, word.c_str()));
            return false;
        }
        // The rest of the line is scanned on its own, so a missing value or an unknown key cannot
        // run on into the next "Edge" line. After the two node ids the keys may come in any order,
        // and one that is absent leaves its default.
        LineScanner line(in.RestOfLine(), in, in.LineNumber());
        // The flags are read as integers and turned into bool after the line is done. `grown`
        // starts at 1, so a line without the key "Grown" counts as grown, while the two other
        // flags start as not set.
        int a = 0, b = 0, grown = 1, said = 0, endSaid = 0;
        EdgeExchange e;
        e.line = in.LineNumber();
        line.ReadInt(a, "the first node of an EdgeExchanges line");
        line.ReadInt(b, "the second node of an EdgeExchanges line");
        // A key this build does not know is passed over (its value too: it is no key).
        std::string_view key;
        while (line.NextWord(key)) {
            if (key == "Exchanges") {
                line.ReadInt(e.exchanges, "the Exchanges count of an EdgeExchanges line");
            } else if (key == "CellsBefore") {
                line.ReadInt(e.cellsBefore[0], "the first of the CellsBefore of an EdgeExchanges line");
                line.ReadInt(e.cellsBefore[1], "the second of the CellsBefore of an EdgeExchanges line");
            } else if (key == "Length") {
                line.ReadDouble(e.length, "the Length of an EdgeExchanges line");
            } else if (key == "Grown") {
                line.ReadInt(grown, "the Grown flag (0 or 1) of an EdgeExchanges line");
            } else if (key == "HeldSaid") {
                line.ReadInt(said, "the HeldSaid flag (0 or 1) of an EdgeExchanges line");
            } else if (key == "HeldSince") {
                line.ReadInt(e.heldSince, "the HeldSince step of an EdgeExchanges line");
            } else if (key == "EndSaid") {
                line.ReadInt(endSaid, "the EndSaid flag (0 or 1) of an EdgeExchanges line");
            }
        }
        if (in.Failed()) return false;
        e.grown = grown != 0;
        e.heldSaid = said != 0;
        e.endSaid = endSaid != 0;
        // The key is the node pair with the smaller id first, so both directions of an edge lead
        // to one entry: "Edge 7 3" is stored under (3, 7). If a pair is listed twice, the later
        // line replaces the earlier one.
        m_EdgeExchanges[std::minmax(a, b)] = e;
    }
    return true;
}

int Cell::GetNumTriplets()
{
    // One triplet for every pair of the cell's unknowns, as for a dense square matrix. Five nodes
    // with two unknowns each make nd = 10 and so 100 triplets. The number changes whenever a node
    // is inserted or removed.
    const int nd = static_cast<int>(m_NodeIDs.size()) * DofsPerNode();
    return nd * nd;
}

// --- Control values ---

const ECCell* Cell::CellControl() const { return dynamic_cast<const ECCell*>(GetControl()); }

double Cell::GetMinLength() const
{
    // CellControl gives null both when there is no control and when the control is of another type
    // than ECCell. This getter and those below then answer with 0 or false instead of failing.
    const ECCell* c = CellControl();
    return c ? c->m_MinLength : 0.0;
}

double Cell::GetNewLength() const
{
    const ECCell* c = CellControl();
    return c ? c->m_NewLength : 0.0;
}

bool Cell::HasFlipConstraint() const
{
    const ECCell* c = CellControl();
    return c && c->m_FlipConstraint;
}

int Cell::GetFlipSteps() const
{
    const ECCell* c = CellControl();
    return c ? c->m_FlipSteps : 0;
}

int Cell::GetFlipHoldSteps() const
{
    const ECCell* c = CellControl();
    return c ? c->m_FlipHoldSteps : 0;
}

// --- Edges ---

int Cell::GetNeighbourID(int i) const
{
    // The index may go one step past either end, so that callers can ask for the edge before or
    // after without wrapping it themselves. With five edges, 5 gives the first and -1 the last.
    // Any other index, or an empty list, is logged and gives 0, which the return value alone does
    // not tell from a real id 0.
    const int n = static_cast<int>(m_Neighbours.size());
    if (n > 0 && i >= 0 && i < n) return m_Neighbours[static_cast<std::size_t>(i)];
    if (n > 0 && i == n) return m_Neighbours.front();
    if (n > 0 && i == -1) return m_Neighbours.back();
    Log("error in Cell::GetNeighbourID");
    return 0;
}

double Cell::GetEdgeAge(int i) const
{
    const int n = static_cast<int>(m_Ages.size());
    if (n > 0 && i >= 0 && i < n) return m_Ages[static_cast<std::size_t>(i)];
    if (n > 0 && i == n) return m_Ages.front();
    if (n > 0 && i == -1) return m_Ages.back();
    Log("error in Cell::GetEdgeAge");
    return 0.0;
}

bool Cell::TouchesMedium() const
{
    return std::find(m_Neighbours.begin(), m_Neighbours.end(), kMedium) != m_Neighbours.end();
}

std::string Cell::GetNeighbourMaterialName(int cellId) const
{
    // The medium is no element of the model, so its name is answered before any lookup. An id that
    // is not found gives an empty string.
    if (cellId == kMedium) return "Medium";
    const Element* e = m_pOwner ? m_pOwner->FindElement(cellId) : nullptr;
    return e ? e->m_MaterialName : std::string();
}

int Cell::GetPseudopodEdge()
{
    // The pseudopod is stored as two node ids and not as an edge index, since indices shift when
    // nodes come and go. If the two are no longer neighbours in the polygon, the call clears
    // m_Pseudopod: later calls return -1 at once and Write leaves the record out. A mere query can
    // thus change the cell.
    if (!m_Pseudopod) return -1;
    const int n = static_cast<int>(m_NodeIDs.size());
    const int a = FindNodeIndex(m_PseudopodNode1), b = FindNodeIndex(m_PseudopodNode2);
    if (a >= 0 && b >= 0) {
        // The edge is named by whichever of the two nodes comes first in the walk, whatever the
        // order they are stored in. With five nodes, a = 4 and b = 0 is the closing edge 4, and a
        // = 2 and b = 1 is edge 1.
        if (b - a == 1 || (b == 0 && a == n - 1)) return a;
        if (a - b == 1 || (a == 0 && b == n - 1)) return b;
    }
    m_Pseudopod = false;
    return -1;
}

// --- Nodes ---

void Cell::SetNodeX(int id, double x)
{
    if (Node* node = m_pOwner ? m_pOwner->FindNode(id) : nullptr) node->m_Current[0] = x;
}

void Cell::SetNodeY(int id, double y)
{
    if (Node* node = m_pOwner ? m_pOwner->FindNode(id) : nullptr) node->m_Current[1] = y;
}

int Cell::GetNodeConstraintNumber(int id) const
{
    const Node* node = m_pOwner ? m_pOwner->FindNode(id) : nullptr;
    return node ? node->m_ConstraintNumber : 0;
}

void Cell::SetNodeConstraintNumber(int id, int k)
{
    // The number is stored in 16 bits, so k must lie between 0 and 65535. An unknown node, or a
    // cell without an owner, leaves the call without effect.
    if (Node* node = m_pOwner ? m_pOwner->FindNode(id) : nullptr) node->m_ConstraintNumber = static_cast<std::uint16_t>(k);
}

double Cell::GetNodeDistance(int a, int b) const
{
    const double dx = GetNodeX(b) - GetNodeX(a), dy = GetNodeY(b) - GetNodeY(a);
    return std::sqrt(dx * dx + dy * dy);
}

int Cell::DeleteCentroidNode()
{
    if (m_pOwner) m_pOwner->DeleteNode(m_CentroidNodeID);
    return 1;
}

void Cell::HoldNode(const std::string& name, int nodeId)
{
    if (!m_pOwner) return;
    // The condition has to be added before it is fetched, because the lookup by name with [] would
    // otherwise create an empty entry. If the name belongs to a condition of another kind, that
    // one is left as it is and the node is not held.
    m_pOwner->AddBoundaryCondition(BoundaryCondition::kNode, name);
    auto* condition = dynamic_cast<BCNode*>(m_pOwner->m_BoundaryConditions[name].get());
    if (!condition) return;
    condition->m_NodeID = nodeId;
    condition->m_Axes[0].m_Kind = condition->m_Axes[1].m_Kind = BCNode::kDisplacement;
    condition->m_Axes[0].m_Value = condition->m_Axes[1].m_Value = 0.0;
}

int Cell::PinNode(int nodeId)
{
    // The node is first held on both axes, then the axes another condition already holds are
    // released again. A node that some other condition fixes in x ends up with a pin in y only.
    // The return value is the number of nodes of this cell, whether or not a pin was made.
    const std::string name = "PinchedOff" + std::to_string(nodeId);
    HoldNode(name, nodeId);
    if (!m_pOwner) return static_cast<int>(m_NodeIDs.size());
    // A direction that another condition of the model holds already stays free here: a second
    // equation on it would repeat the first, and the step's system would be singular.
    const auto found = m_pOwner->m_BoundaryConditions.find(name);
    auto* pin = found != m_pOwner->m_BoundaryConditions.end() ? dynamic_cast<BCNode*>(found->second.get()) : nullptr;
    if (pin && pin->m_NodeID == nodeId) {
        for (const auto& entry : m_pOwner->m_BoundaryConditions) {
            const auto* held = dynamic_cast<const BCNode*>(entry.second.get());
            // The pin itself is passed over, since it holds both axes at this point and would
            // otherwise count as the other condition and release itself.
            if (!held || held == pin || held->m_NodeID != nodeId) continue;
            for (int axis = 0; axis < 2; ++axis)
                if (held->AddsEquationOnAxis(axis)) pin->m_Axes[axis].m_Kind = BCNode::kFree;
        }
    }
    return static_cast<int>(m_NodeIDs.size());
}

// --- List operations ---

Cell* Cell::CellAt(int cellId) const
{
    // Null stands for the medium, an unknown id, an element that is not a Cell and a missing owner
    // alike. The list operations below return without effect on null, so a neighbour id can be
    // passed to them without testing for the medium first.
    if (cellId == kMedium || !m_pOwner) return nullptr;
    return dynamic_cast<Cell*>(m_pOwner->FindElement(cellId));
}

void Cell::InsertNodeAfter(int cellId, int nodeId, int newNodeId)
{
    Cell* c = CellAt(cellId);
    if (!c) return;
    // With the nodes 4, 7, 9, inserting 12 after 7 gives 4, 7, 12, 9. If the given node is not in
    // the cell, the new one goes to the front. Only the node list grows here: the matching edge
    // entry has to be added with InsertEdgeEntry to keep the lists equally long.
    InsertAt(c->m_NodeIDs, c->FindNodeIndex(nodeId) + 1, newNodeId);
}

void Cell::InsertNodeBefore(int cellId, int nodeId, int newNodeId)
{
    Cell* c = CellAt(cellId);
    if (!c) return;
    InsertAt(c->m_NodeIDs, std::max(0, c->FindNodeIndex(nodeId)), newNodeId);
}

void Cell::InsertEdgeEntry(int cellId, int nodeId, int neighbourId)
{
    InsertEdgeEntryWithAge(cellId, nodeId, neighbourId, 0.0);
}

void Cell::InsertEdgeEntryWithAge(int cellId, int nodeId, int neighbourId, double age)
{
    Cell* c = CellAt(cellId);
    if (!c) return;
    // The entry belongs to the edge that starts at nodeId, so that node must be in the list
    // already. With nodes A B C and X inserted after A, an entry for X goes to position 1: the old
    // data of AB stay at 0 for AX, the new entry describes XB, and BC and CA move up by one.
    const int p = std::max(0, c->FindNodeIndex(nodeId));
    InsertAt(c->m_Neighbours, p, neighbourId);
    InsertAt(c->m_Ages, p, age);
    InsertAt(c->m_LengthHistories, p, std::vector<double>());
    InsertAt(c->m_Flip, p, 2);
    InsertAt(c->m_Step, p, 0);
    // CreateSubTriangle takes its corners from the node list at p and p + 1, a second reason to
    // insert the node first. The triangle of the edge before still has its old corners until
    // RefreshSubTriangles is called.
    if (c->m_SubTrianglesBuilt) InsertAt(c->m_Tris, p, c->CreateSubTriangle(p));
}

void Cell::RemoveNodeFromCell(int cellId, int nodeId)
{
    Cell* c = CellAt(cellId);
    if (!c) return;
    // The node goes together with the edge that starts at it. Removing B from A B C D drops the
    // data of BC, and the entry of AB stays at position 0, where it now describes AC.
    const int p = c->FindNodeIndex(nodeId);
    if (p < 0) return;
    EraseAt(c->m_NodeIDs, p);
    EraseAt(c->m_Neighbours, p);
    EraseAt(c->m_Ages, p);
    EraseAt(c->m_LengthHistories, p);
    EraseAt(c->m_Flip, p);
    EraseAt(c->m_Step, p);
    if (c->m_SubTrianglesBuilt && p < static_cast<int>(c->m_Tris.size())) {
        // The element is deleted before its id is erased, because the id is read from the list.
        // The triangle of the edge before keeps the removed node as a corner until
        // RefreshSubTriangles is called.
        c->DeleteSubTriangle(c->m_Tris[static_cast<std::size_t>(p)]);
        EraseAt(c->m_Tris, p);
    }
}

void Cell::RemoveNodeAndEdgeFromCell(int cellId, int nodeId, int otherNodeId)
{
    Cell* c = CellAt(cellId);
    if (!c) return;
    // The node is erased before the second lookup, so that q is a position in the shortened
    // polygon. Removing B from A B C D with C as the other node gives q = 1, the entry of BC.
    // Looked up beforehand it would be 2 and drop CD. The other node must stay in the cell, or the
    // edge lists keep their length while the node list has shrunk.
    EraseAt(c->m_NodeIDs, c->FindNodeIndex(nodeId));
    const int q = c->FindNodeIndex(otherNodeId);
    if (q < 0) return;
    EraseAt(c->m_Neighbours, q);
    EraseAt(c->m_Ages, q);
    EraseAt(c->m_LengthHistories, q);
    EraseAt(c->m_Flip, q);
    EraseAt(c->m_Step, q);
    if (q < static_cast<int>(c->m_Tris.size())) {
        c->DeleteSubTriangle(c->m_Tris[static_cast<std::size_t>(q)]);
        EraseAt(c->m_Tris, q);
    }
}

void Cell::ReplaceNeighbour(int cellId, int oldId, int newId)
{
    Cell* c = CellAt(cellId);
    if (!c) return;
    // Only the first edge with oldId is changed. A cell that meets the same neighbour along
    // several edges, as is common with the medium, keeps oldId on the others.
    auto it = std::find(c->m_Neighbours.begin(), c->m_Neighbours.end(), oldId);
    if (it != c->m_Neighbours.end()) *it = newId;
}

// --- Sub-triangles ---

int Cell::CreateSubTriangle(int i)
{
    if (!m_pOwner) return 0;
    auto tri = std::make_unique<Tri>();
    // The triangle spans edge i and the centroid node and copies material, thickness and growth
    // rate from the cell as they are now. m_SubTriangle and m_OwnerCell mark it as this cell's
    // own, which DeleteSubTriangle and RefreshSubTriangles test before touching it.
    const int id = m_pOwner->GetNextElementID();
    tri->m_ID = id;
    tri->m_pOwner = m_pOwner;
    tri->m_MaterialName = m_MaterialName;
    tri->m_ControlName = "ECTri" + m_ControlName;
    tri->m_Thickness = m_Thickness;
    tri->m_GrowthRate = m_GrowthRate;
    tri->m_MaterialType = m_MaterialType;
    tri->m_NodeIDs = {GetNodeID(i), GetNodeID(i + 1), m_CentroidNodeID};
    tri->m_SubTriangle = true;
    tri->m_OwnerCell = m_ID;
    // The model takes ownership, and `tri` is empty after the move, so the id is returned from its
    // own copy. The id is not entered in m_Tris here: the caller has to store it at the position
    // of the edge.
    m_pOwner->m_Elements.emplace(id, std::move(tri));
    return id;
}

void Cell::DeleteSubTriangle(int elementId)
{
    if (!m_pOwner) return;
    // Ids read from a file under "Tris" may name anything: only this cell's own
    // sub-triangles are ever deleted through them.
    const auto* tri = dynamic_cast<const Tri*>(m_pOwner->FindElement(elementId));
    if (tri && tri->m_SubTriangle && tri->m_OwnerCell == m_ID) m_pOwner->DeleteElement(elementId);
}

void Cell::RefreshSubTriangles()
{
    if (!m_SubTrianglesBuilt || !m_pOwner) return;
    // Triangle i is given the corners of edge i again, purely by position, which is why m_Tris
    // must be edited at the same positions as the other edge lists. Call this after the nodes have
    // changed, since inserting and removing leave the neighbouring triangles with their old
    // corners.
    for (std::size_t i = 0; i < m_Tris.size() && i < m_NodeIDs.size(); ++i) {
        auto* tri = dynamic_cast<Tri*>(m_pOwner->FindElement(m_Tris[i]));
        if (!tri || !tri->m_SubTriangle || tri->m_OwnerCell != m_ID) continue;
        const int k = static_cast<int>(i);
        tri->m_NodeIDs = {GetNodeID(k), GetNodeID(k + 1), m_CentroidNodeID};
    }
}

// --- Geometry ---

void Cell::GetCentroidOfPoints(double& x, double& y, double& area, const std::vector<double>& xs,
                               const std::vector<double>& ys)
{
    const std::size_t n = std::min(xs.size(), ys.size());
    // The buffer is kept per thread and reused, so repeated calls need no new allocation once it
    // is large enough, and threads do not share it.
    thread_local std::vector<double> pairs;
    GetCentroidOfPointPairs(x, y, area, InterleavePoints(xs, ys, n, pairs), n);
}

const double* Cell::InterleavePoints(const std::vector<double>& xs, const std::vector<double>& ys, std::size_t n,
                                     std::vector<double>& into)
{
    into.resize(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        into[2 * i] = xs[i];
        into[2 * i + 1] = ys[i];
    }
    return into.data();
}

void Cell::GetCentroidOfPointPairs(double& x, double& y, double& area, const double* xy, std::size_t n,
                                   double* lowest)
{
#if defined(__SSE2__)
    // x in the low lane and y in the high one: each lane takes the steps of its coordinate's
    // scalar sums below, in the same order; the triangle's area is a scalar as there.
    __m128d m = _mm_setzero_pd();
    if (lowest && n > 0) {
        // A later point replaces the one kept only when it is smaller: minpd(p, kept) is
        // exactly p < kept ? p : kept (the first point against itself keeps it).
        __m128d low = _mm_loadu_pd(xy);
        for (std::size_t i = 0; i < n; ++i) {
            const __m128d p = _mm_loadu_pd(xy + 2 * i);
            m = _mm_add_pd(m, p);
            low = _mm_min_pd(p, low);
        }
        _mm_storeu_pd(lowest, low);
    } else {
        for (std::size_t i = 0; i < n; ++i) m = _mm_add_pd(m, _mm_loadu_pd(xy + 2 * i));
    }
    m = _mm_div_pd(m, _mm_set1_pd(static_cast<double>(n)));
    const __m128d three = _mm_set1_pd(3.0);
    __m128d s = _mm_setzero_pd();
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = i + 1 == n ? 0 : i + 1;
        const __m128d p = _mm_loadu_pd(xy + 2 * i), q = _mm_loadu_pd(xy + 2 * j);
        // (q - p) x (m - p): (xj - xi)(my - yi) - (yj - yi)(mx - xi).
        const __m128d d = _mm_sub_pd(q, p), r = _mm_sub_pd(m, p);
        // Swapping the lanes of r pairs xj - xi with my - yi in the low lane and yj - yi with mx -
        // xi in the high one. The cross product is the low lane minus the high lane, taken on the
        // next line.
        const __m128d cross = _mm_mul_pd(d, _mm_shuffle_pd(r, r, 1));
        const double a = std::fabs(_mm_cvtsd_f64(cross) - _mm_cvtsd_f64(_mm_unpackhi_pd(cross, cross))) / 2.0;
        sum += a;
        // a (p + q + m) / 3, the product first.
        s = _mm_add_pd(s, _mm_div_pd(_mm_mul_pd(_mm_set1_pd(a), _mm_add_pd(_mm_add_pd(p, q), m)), three));
    }
    area = sum;
    // The weighted sum is divided by the total area, so the points must enclose some: with no
    // points, or all at one place, this is 0 / 0 and both coordinates are not a number, while the
    // area is 0.
    const __m128d c = _mm_div_pd(s, _mm_set1_pd(sum));
    x = _mm_cvtsd_f64(c);
    y = _mm_cvtsd_f64(_mm_unpackhi_pd(c, c));
#else
    double mx = 0.0, my = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        mx += xy[2 * i];
        my += xy[2 * i + 1];
    }
    if (lowest && n > 0) {
        lowest[0] = xy[0];
        lowest[1] = xy[1];
        for (std::size_t i = 1; i < n; ++i) {
            if (xy[2 * i] < lowest[0]) lowest[0] = xy[2 * i];
            if (xy[2 * i + 1] < lowest[1]) lowest[1] = xy[2 * i + 1];
        }
    }
    mx /= static_cast<double>(n);
    my /= static_cast<double>(n);
    // Fan of triangles (P_i, P_i+1, M) about the node mean M, each with its unsigned area.
    double sx = 0.0, sy = 0.0;
    area = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = i + 1 == n ? 0 : i + 1;
        const double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
        // Because the area is unsigned, the result does not tell the direction of the polygon. For
        // the square (0,0), (2,0), (2,2), (0,2) the mean is (1,1) and each of the four triangles
        // has area 1. Their centroids have x = 1, 5/3, 1 and 1/3, which sum to 4, and 4 / 4 gives
        // x = 1.
        const double a = std::fabs((xj - xi) * (my - yi) - (yj - yi) * (mx - xi)) / 2.0;
        area += a;
        sx += a * (xi + xj + mx) / 3.0;
        sy += a * (yi + yj + my) / 3.0;
    }
    x = sx / area;
    y = sy / area;
#endif
}

void Cell::GetCentroid(double& x, double& y, double& area) const
{
    thread_local std::vector<double> xs, ys;
    GetNodeXYLists(xs, ys);
    GetCentroidOfPoints(x, y, area, xs, ys);
}

void Cell::GetSecondMomentsOfPoints(double& Ixx, double& Iyy, double& Ixy, double& area,
                                    const std::vector<double>& xs, const std::vector<double>& ys)
{
    double cx = 0.0, cy = 0.0;
    GetCentroidOfPoints(cx, cy, area, xs, ys);
    Ixx = Iyy = Ixy = 0.0;
    const std::size_t n = std::min(xs.size(), ys.size());
    // Signed triangles (C, P_i, P_i+1) over the edges, with C the centroid itself: each
    // triangle's moments about C in closed form, taken with its signed area, so that a
    // counter-clockwise polygon gives the true moments and a clockwise one their negation.
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = i + 1 == n ? 0 : i + 1;
        const double bx = xs[i] - cx, by = ys[i] - cy;
        const double qx = xs[j] - cx, qy = ys[j] - cy;
        // For a counter-clockwise square of side 2 each triangle has signed area 1. The bottom
        // edge, from (-1,-1) to (1,-1) about C, adds 3/6 to Ixx and 1/6 to Iyy. All four edges
        // together give 4/3 for both, the known side^4 / 12, and Ixy is 0.
        const double signedArea = (bx * qy - by * qx) / 2.0;
        Ixx += signedArea / 6.0 * (by * by + by * qy + qy * qy);
        Iyy += signedArea / 6.0 * (bx * bx + bx * qx + qx * qx);
        Ixy += signedArea / 12.0 * (2.0 * bx * by + 2.0 * qx * qy + bx * qy + qx * by);
    }
}

void Cell::GetSecondMoments(double& Ixx, double& Iyy, double& Ixy, double& area) const
{
    thread_local std::vector<double> xs, ys;
    GetNodeXYLists(xs, ys);
    GetSecondMomentsOfPoints(Ixx, Iyy, Ixy, area, xs, ys);
}

void Cell::GetEquivalentEllipse(double& minor, double& major, double& area, double& ratio, double& angle,
                                const std::vector<double>& xs, const std::vector<double>& ys)
{
    double Ixx = 0.0, Iyy = 0.0, Ixy = 0.0;
    // This call also fills `area`, which EllipseAxes needs next to the moments. The area is
    // positive for either direction while the moments change sign, so the points must run
    // counter-clockwise for the axes to make sense.
    GetSecondMomentsOfPoints(Ixx, Iyy, Ixy, area, xs, ys);
    const EngineUtil util;
    ratio = util.EllipseAxes(Ixx, Iyy, Ixy, area, minor, major);
    angle = util.PrincipalAngle(Ixx, Iyy, Ixy);
}

int Cell::GetNodeMean(double& x, double& y) const
{
    // The point comes from GetNodeCentroid and not from the area-weighted fan that GetCentroid
    // uses. The return value is 1 on every call and carries no status.
    const Vector2 c = GetNodeCentroid();
    x = c.x;
    y = c.y;
    return 1;
}
