#include "engine/elements/Cell2D.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "engine/elements/CellRecordHead.h"
#include "engine/elements/IdLines.h"
#include "engine/elements/SMaterial.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/FindById.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/ExactCast.h"
#include "platform/Format.h"

namespace {

// A cell id names a real cell when it is below 10000001 compared unsigned (this also leaves
// out -1 for an unset side and 999888777 for "none").
bool IsRealCell(int id) { return static_cast<unsigned>(id) < Cell2D::kNoCell; }

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

}  // namespace

Cell2D::Cell2D()
{
    m_ElementType = kTypeCode;
    m_ControlType = 3;
}

CSEdge2DA* Cell2D::FindEdge2D(int id) const
{
    if (!m_pOwner) return nullptr;
    return korvo::DownCast<CSEdge2DA>(FindById(m_pOwner->m_Edges, id));
}

void Cell2D::PrefetchFields() const
{
    // Every line of the cell: the step's passes read fields all over it. The count is known
    // here, so the loop is laid out as one hint per line.
    constexpr std::size_t kLines = (sizeof(Cell2D) + 63) / 64;
#pragma GCC unroll 32
    for (std::size_t line = 0; line < kLines; ++line)
        __builtin_prefetch(reinterpret_cast<const char*>(this) + 64 * line);
}

void Cell2D::PrefetchEdges() const
{
    // The vtable pointer and the ends and cells read by SetNodesFromEdges, where it last found
    // the edges: no id look-up for a hint.
    for (int i = 0; i < m_EdgeHintCount; ++i) {
        const auto* e = reinterpret_cast<const char*>(m_EdgeHints[i]);
        __builtin_prefetch(e);
        __builtin_prefetch(e + 64);
    }
}

void Cell2D::PrefetchNodes() const
{
    for (int i = 0; i < m_NodeHintCount; ++i) __builtin_prefetch(reinterpret_cast<const void*>(m_NodeHints[i]));
}

void Cell2D::PrefetchForceFields() const
{
    __builtin_prefetch(&m_NodeIDs);
    __builtin_prefetch(&m_DragBlocks);
    __builtin_prefetch(&m_DragEquations);
    __builtin_prefetch(&m_ElementForce);
}

// --- Record ---

bool Cell2D::Read(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    const int recordLine = in.LineNumber();
    double growthRate = 0.0;   // the record's growth rate is not taken over
    if (!ReadCellRecordHead(in, "Cell2D", m_MaterialName, m_ControlName, m_Color, m_CellType, m_Thickness,
                            growthRate))
        return false;
    m_MaterialType = MaterialTypeFromName(m_MaterialName);

    // The keywords may only come in this order; each is optional.
    in.NextWord(token);
    ReadKeyedDouble(in, token, "InitialArea", m_InitialArea);
    ReadKeyedDouble(in, token, "Area", m_Area);
    ReadKeyedDouble(in, token, "Age", m_Age);
    if (token == "SuperID") {
        ReadIdValue(in, m_SuperID, "the SuperID value");
        in.NextWord(token);
    }
    if (token == "Clone") {
        ReadIdValue(in, m_Clone, "the Clone value");
        in.NextWord(token);
    }
    if (token == "LamellipodSource") {
        m_LamellipodSource = 1;
        in.NextWord(token);
    }
    if (token == "LamellipodSource2") {
        in.ReadInt(m_LamellipodSource, "the LamellipodSource2 value");
        in.NextWord(token);
    }
    ReadKeyedDouble(in, token, "SpecialActionValue", m_SpecialActionValue);
    ReadKeyedDouble(in, token, "ViscosityAdjustFactor", m_ViscosityAdjustFactor);
    if (token == "Description") {
        in.ReadWord(m_Description, "the Description word");
        in.NextWord(token);
    }
    if (token == "NucleusColors") {
        in.ReadInt(m_NucleusColors[0], "the first NucleusColors value");
        in.ReadInt(m_NucleusColors[1], "the second NucleusColors value");
        in.NextWord(token);
    }
    if (token == "Nucleus") {
        ReadIdValue(in, m_Nucleus, "the Nucleus value");
        in.NextWord(token);
    }
    ReadKeyedDouble(in, token, "Special1", m_Special1);
    ReadKeyedDouble(in, token, "Special2", m_Special2);
    ReadKeyedDouble(in, token, "Special3", m_Special3);
    if (token == "Centroid0") {
        in.ReadDouble(m_Centroid0.x, "the Centroid0 x value");
        in.ReadDouble(m_Centroid0.y, "the Centroid0 y value");
        in.NextWord(token);
    }
    ReadDivisionCycle(in, token);
    if (in.Failed()) return false;

    if (!ReadEdgesLine(in, token, "Cell2D")) return false;
    if (m_Edges.empty()) WarnCellWithoutEdges(in, recordLine, "Cell2D", m_ID);
    if (m_Clone == kNone) m_Clone = m_ID;
    return !in.Failed();
}

bool Cell2D::ReadEdgesLine(ModelFileInput& in, std::string& token, const char* typeName)
{
    if (token == "Edges") {
        // Edge-id lines: a line holding the word "CONT" goes on in the next line.
        if (!ReadContinuedIds(in, m_Edges, std::string("an edge id of ") + typeName + ' ' + std::to_string(m_ID)))
            return false;
        in.NextWord(token);
    } else if (!token.empty() && token.compare(0, 5, "BEGIN") != 0) {
        std::int64_t value = 0;
        if (ParseIntPrefix(token, value) != token.size()) {
            in.Fail(korvo::Format("%s %d: unexpected word '%s' (the keywords of a %s record come in a fixed "
                                  "order and the record ends with its Edges line)",
                                  typeName, m_ID, token.c_str(), typeName));
            return false;
        }
        // A record without edge ids: the word is the next element's id.
    }
    return true;
}

void Cell2D::ReadIdValue(ModelFileInput& in, int& field, const char* what)
{
    unsigned value = 0;
    if (in.ReadUInt(value, what)) field = static_cast<int>(value);
}

void Cell2D::Write(std::ostream& out)
{
    CalculateArea();
    // A run going on from a snapshot reads the record's numbers back (the initial area the cell
    // is pulled towards, its age, its specials): each reads back as the number the run had. Its
    // area is a measure, which keeps the file's digits.
    out << m_ID << '\t' << ElementTypeName(m_ElementType) << '\t';
    out << m_MaterialName << '\t' << m_ControlName << "\t(" << m_Color[0] << ','
        << m_Color[1] << ',' << m_Color[2] << ")\t" << m_CellType << '\t';
    PutExactDouble(out, m_Thickness);
    out << '\t';
    PutExactDouble(out, m_GrowthRate);
    out << "\tInitialArea\t";
    PutExactDouble(out, m_InitialArea);
    // The area a reload computes: from the coordinates as the file keeps them, so that a save
    // of the reloaded model writes the same number.
    out << "\tArea\t";
    PutDouble(out, GetPolygonAreaAsWritten());
    out << "\tAge\t";
    PutExactDouble(out, m_Age);
    if (m_SuperID != kNone) out << "\tSuperID " << static_cast<unsigned>(m_SuperID);
    if (m_pOwner && m_pOwner->m_Controls.m_Mitosis[0].m_Rate > 0.0) out << "\tClone " << static_cast<unsigned>(m_Clone);
    if (m_LamellipodSource > 0) out << "\tLamellipodSource2 " << m_LamellipodSource;
    if (m_SpecialActionValue > 0.0) {
        out << " SpecialActionValue ";
        PutExactDouble(out, m_SpecialActionValue);
    }
    if (m_ViscosityAdjustFactor != 1.0) {
        out << "\tViscosityAdjustFactor\t";
        PutExactDouble(out, m_ViscosityAdjustFactor);
    }
    if (!m_Description.empty()) {
        // The description is read back as one word: white space inside it would end the
        // word and spoil the rest of the record, so it is written as '_'.
        std::string word = m_Description;
        for (char& ch : word)
            if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') ch = '_';
        out << "\tDescription " << word;
    }
    if (m_NucleusColors[0] != 0 || m_NucleusColors[1] != 0)
        out << "\tNucleusColors " << m_NucleusColors[0] << ' ' << m_NucleusColors[1];
    if (m_Nucleus != kNone) out << " Nucleus " << static_cast<unsigned>(m_Nucleus);
    const double specials[3] = {m_Special1, m_Special2, m_Special3};
    for (int i = 0; i < 3; ++i) {
        if (specials[i] == 0.0) continue;
        out << "\tSpecial" << (i + 1) << ' ';
        PutExactDouble(out, specials[i]);
    }
    if (m_Centroid0.x != 0.0 || m_Centroid0.y != 0.0) {
        out << "\tCentroid0 ";
        PutExactDouble(out, m_Centroid0.x);
        out << ' ';
        PutExactDouble(out, m_Centroid0.y);
    }
    WriteDivisionCycle(out);
    out << "\n\tEdges";
    for (std::size_t i = 0; i < m_Edges.size(); ++i) {
        if (i > 0 && i % kEdgesPerLine == 0) out << "  CONT\n\t\t\t";
        out << '\t' << m_Edges[i];
    }
    out << '\n';
}

void Cell2D::WriteDivisionCycle(std::ostream& out) const
{
    if (m_MitosisPhase != -1) out << "\tMitosisPhase\t" << m_MitosisPhase << '\t' << m_MitosisPhaseSteps;
    if (m_RegrowArea != 0.0) {
        out << "\tRegrowArea\t";
        PutExactDouble(out, m_RegrowArea);
    }
    if (m_BirthTime != 0.0) {
        out << "\tBirthTime\t";
        PutExactDouble(out, m_BirthTime);
    }
    if (m_RandomRateSteps != 0) {
        // The record's own growth rate is not read back: the rate drawn goes with the count.
        RecordOut r(out);
        r.ExactNumbers();
        r << "\tRandomGrowth\t" << m_RandomRateSteps << '\t' << m_GrowthRate;
    }
    // The cell's contraction pulse: its start (by which the rule weighs the cell for the next
    // pulse), amplitude and duration, and whether it is running, so that a run going on from
    // the file goes on with the pulse and picks the cells the whole run picks.
    if (m_PulseActive || m_Contracting || m_PulseStart != 0.0 || m_PulseAmplitude != 0.0 || m_PulseDuration != 0.0) {
        RecordOut r(out);
        r.ExactNumbers();
        r << "\tContractionPulse\t" << m_PulseStart << '\t' << m_PulseAmplitude << '\t' << m_PulseDuration << '\t'
          << (m_PulseActive ? 1 : 0) << '\t' << (m_Contracting ? 1 : 0);
    }
}

void Cell2D::ReadDivisionCycle(ModelFileInput& in, std::string& token)
{
    if (token == "MitosisPhase") {
        in.ReadInt(m_MitosisPhase, "the MitosisPhase value");
        in.ReadInt(m_MitosisPhaseSteps, "the MitosisPhase step count");
        in.NextWord(token);
    }
    ReadKeyedDouble(in, token, "RegrowArea", m_RegrowArea);
    ReadKeyedDouble(in, token, "BirthTime", m_BirthTime);
    if (token == "RandomGrowth") {
        in.ReadInt(m_RandomRateSteps, "the RandomGrowth step count");
        in.ReadDouble(m_GrowthRate, "the RandomGrowth rate");
        in.NextWord(token);
    }
    if (token == "ContractionPulse") {
        int active = 0, contracting = 0;
        in.ReadDouble(m_PulseStart, "the ContractionPulse start time");
        in.ReadDouble(m_PulseAmplitude, "the ContractionPulse amplitude");
        in.ReadDouble(m_PulseDuration, "the ContractionPulse duration");
        in.ReadInt(active, "the ContractionPulse running flag (0 or 1)");
        in.ReadInt(contracting, "the ContractionPulse contracting flag (0 or 1)");
        if (in.Failed()) return;
        if (!std::isfinite(m_PulseStart) || !std::isfinite(m_PulseAmplitude) || !std::isfinite(m_PulseDuration) ||
            m_PulseDuration < 0.0 || (active != 0 && active != 1) || (contracting != 0 && contracting != 1)) {
            in.Fail(korvo::Format("Cell2D %d: ContractionPulse %.17g %.17g %.17g %d %d is no pulse (a start, an "
                                  "amplitude and a duration of 0 or more, then two flags of 0 or 1)",
                                  m_ID, m_PulseStart, m_PulseAmplitude, m_PulseDuration, active, contracting));
            return;
        }
        m_PulseActive = active == 1;
        m_Contracting = contracting == 1;
        in.NextWord(token);
    }
}

namespace {

// A cell's special-action value is held within these.
double HeldSpecialActionValue(double value) { return value < 0.1 ? 0.1 : value > 0.9 ? 0.9 : value; }

}  // namespace

double Cell2D::GetSpecialActionValue(double sigma)
{
    if (m_SpecialActionValue >= 0.0) return m_SpecialActionValue;
    const double mean = m_pOwner ? m_pOwner->m_Controls.m_SpecialActionValue : 0.0;
    const double value = HeldSpecialActionValue(EngineUtil().RandomGaussian(sigma, false) + mean);
    m_SpecialActionValue = value;
    Log(korvo::Format("special Action = %f, cell %d\n", value, m_ID));
    return value;
}

double Cell2D::PeekSpecialActionValue() const
{
    if (m_SpecialActionValue >= 0.0) return m_SpecialActionValue;
    return HeldSpecialActionValue(m_pOwner ? m_pOwner->m_Controls.m_SpecialActionValue : 0.0);
}

bool Cell2D::IsWound() const { return m_CellType == "Wound" || m_CellType == "wound"; }

double Cell2D::GetPressure() const
{
    if (!m_pOwner || !m_pOwner->m_pOutputVariables) return 0.0;
    const int index = m_pOwner->m_pOutputVariables->FindVariableIndex(7, std::to_string(m_ID));
    if (index < 0 || static_cast<std::size_t>(index) >= m_pOwner->m_Multipliers.size()) return 0.0;
    return -m_pOwner->m_Multipliers[static_cast<std::size_t>(index)];
}

// --- Edge list ---

int Cell2D::FindEdgeIndex(int edge) const
{
    const auto it = std::find(m_Edges.begin(), m_Edges.end(), edge);
    return it == m_Edges.end() ? -1 : static_cast<int>(it - m_Edges.begin());
}

bool Cell2D::HasEdge(int edge) const { return FindEdgeIndex(edge) >= 0; }

int Cell2D::GetNextEdgeIndex(int edge) const
{
    const int i = FindEdgeIndex(edge);
    if (i < 0) return -1;
    return i + 1 == static_cast<int>(m_Edges.size()) ? 0 : i + 1;
}

int Cell2D::GetPreviousEdgeIndex(int edge) const
{
    const int i = FindEdgeIndex(edge);
    if (i < 0) return -1;
    return i == 0 ? static_cast<int>(m_Edges.size()) - 1 : i - 1;
}

int Cell2D::GetNextEdgeID(int edge) const
{
    const int i = GetNextEdgeIndex(edge);
    return i < 0 ? kNone : m_Edges[static_cast<std::size_t>(i)];
}

int Cell2D::GetPreviousEdgeID(int edge) const
{
    const int i = GetPreviousEdgeIndex(edge);
    return i < 0 ? kNone : m_Edges[static_cast<std::size_t>(i)];
}

int Cell2D::GetEdgeID(int k) const
{
    const int n = static_cast<int>(m_Edges.size());
    if (k >= n) k -= n;
    else if (k < 0) k += n;
    if (k < 0 || k >= n) return kNone;
    return m_Edges[static_cast<std::size_t>(k)];
}

int Cell2D::GetListSense(int at) const
{
    const int n = static_cast<int>(m_Edges.size());
    if (at < 0 || at >= n || n < 3) return +1;
    const CSEdge2DA* e = FindEdge2D(m_Edges[static_cast<std::size_t>(at)]);
    if (!e) return +1;
    const int start = e->GetStartNodeForCell(m_ID), end = e->GetOtherNode(start);
    const CSEdge2DA* before = FindEdge2D(m_Edges[static_cast<std::size_t>((at + n - 1) % n)]);
    const CSEdge2DA* after = FindEdge2D(m_Edges[static_cast<std::size_t>((at + 1) % n)]);
    // Only at the one end and not the other: an edge that touches both ends tells nothing.
    const auto onlyAt = [](const CSEdge2DA* f, int node, int other) {
        return f && f->HasNode(node) && !f->HasNode(other);
    };
    const bool forward = onlyAt(before, start, end) || onlyAt(after, end, start);
    const bool backward = onlyAt(before, end, start) || onlyAt(after, start, end);
    return backward && !forward ? -1 : +1;
}

int Cell2D::InsertEdgeBesideNode(int edge, int node, int inserted, bool before)
{
    const int n = static_cast<int>(m_Edges.size());
    if (const int at = FindEdgeIndex(edge); at >= 0 && n >= 3) {
        const auto endsAtNode = [&](int k) {
            const CSEdge2DA* f = FindEdge2D(m_Edges[static_cast<std::size_t>((k + n) % n)]);
            return f && f->HasNode(node);
        };
        if (endsAtNode(at - 1) != endsAtNode(at + 1)) before = endsAtNode(at - 1);
    }
    return before ? InsertEdgeBefore(edge, inserted) : InsertEdgeAfter(edge, inserted);
}

int Cell2D::ReplaceEdge(int edge, int replacement)
{
    const int i = FindEdgeIndex(edge);
    if (i < 0) return -1;
    m_Edges[static_cast<std::size_t>(i)] = replacement;
    return 1;
}

int Cell2D::InsertEdgeBefore(int edge, int inserted)
{
    const int i = FindEdgeIndex(edge);
    if (i < 0) return -1;
    m_Edges.insert(m_Edges.begin() + i, inserted);
    return 1;
}

int Cell2D::InsertEdgeAfter(int edge, int inserted)
{
    const int i = GetNextEdgeIndex(edge);
    if (i < 0) return -1;
    m_Edges.insert(m_Edges.begin() + i, inserted);
    return 1;
}

int Cell2D::RemoveEdge(int edge)
{
    const int i = FindEdgeIndex(edge);
    if (i < 0) return -1;
    m_Edges.erase(m_Edges.begin() + i);
    return 1;
}

int Cell2D::RemoveEdgeRange(int first, int last)
{
    const int p = FindEdgeIndex(first);
    // Without `last` in the list the forward walk would never stop: nothing is removed.
    if (p < 0 || FindEdgeIndex(last) < 0) return -1;
    // The range is found on the list as it stands, then removed: removing while walking by
    // position would, once the walk has wrapped to the start, skip every other edge there.
    const std::size_t n = m_Edges.size();
    std::vector<int> range;
    for (std::size_t k = static_cast<std::size_t>(p);; k = k + 1 == n ? 0 : k + 1) {
        range.push_back(m_Edges[k]);
        if (m_Edges[k] == last) break;
    }
    for (int e : range) RemoveEdge(e);
    return 1;
}

int Cell2D::FindProtrusionIndex(int protrusion) const
{
    const auto it = std::find(m_ProtrusionIDs.begin(), m_ProtrusionIDs.end(), protrusion);
    return it == m_ProtrusionIDs.end() ? -1 : static_cast<int>(it - m_ProtrusionIDs.begin());
}

int Cell2D::RemoveProtrusion(int protrusion)
{
    const int i = FindProtrusionIndex(protrusion);
    if (i < 0) return -1;
    m_ProtrusionIDs.erase(m_ProtrusionIDs.begin() + i);
    return 1;
}

// --- Node list ---

int Cell2D::SetNodesFromEdges()
{
    // Runs for every cell at every step: the edge table and the list's storage are held here,
    // and the edge's start node is found as GetStartNodeForCell and GetOtherNode find it.
    const std::size_t count = m_Edges.size();
    m_NodeIDs.resize(count);
    int* nodes = m_NodeIDs.data();
    std::size_t n = 0;
    if (m_pOwner) {
        const auto& table = m_pOwner->m_Edges;
        for (std::size_t i = 0; i < count; ++i) {
            const auto* e = korvo::DownCast<const CSEdge2DA>(FindById(table, m_Edges[i]));
            if (!e) continue;   // a broken model: the edge is missing
            m_EdgeHints[n % kHintSlots] = reinterpret_cast<std::uintptr_t>(e);
            const int forward = e->m_Orientation == 0 ? e->m_Cell1 : e->m_Cell2;
            const unsigned start = m_ID == forward ? e->m_Node1 : e->m_Node2;
            unsigned v = start;
            if (n > 0 && static_cast<int>(start) == nodes[n - 1])
                v = start == e->m_Node1 ? e->m_Node2 : (start == e->m_Node2 ? e->m_Node1 : CSEdge::kUnset);
            nodes[n++] = static_cast<int>(v);
        }
    }
    m_NodeIDs.resize(n);
    m_NodeCount = static_cast<int>(n);
    m_EdgeHintCount = static_cast<int>(n < std::size_t{kHintSlots} ? n : std::size_t{kHintSlots});
    return m_NodeCount;
}

int Cell2D::SetNodesFromEdgeJunctions()
{
    m_NodeIDs.clear();
    const std::size_t n = m_Edges.size();
    for (std::size_t i = 0; i < n; ++i) {
        const CSEdge2DA* a = FindEdge2D(m_Edges[i]);
        const CSEdge2DA* b = FindEdge2D(m_Edges[i + 1 == n ? 0 : i + 1]);
        const int common = a && b ? a->GetCommonNode(*b) : kNone;
        if (common == kNone) return -1;
        m_NodeIDs.push_back(common);
    }
    m_NodeCount = static_cast<int>(m_NodeIDs.size());
    return m_NodeCount;
}

bool Cell2D::HasNode(int node)
{
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    return std::find(m_NodeIDs.begin(), m_NodeIDs.end(), node) != m_NodeIDs.end();
}

// --- Loops and orientation ---

namespace {

// Chains the edges of `edges` into one loop starting with edges[0], from `start` (where the
// loop must close) through `v`. Each step takes the first edge of the list not taken yet, other
// than the last edge of the chain, that ends at v. Empty when a step finds none (as when the
// edges form more than one loop, the outlines of a cell in two pieces: walking the first loop
// again would drop the others) or the loop stays open.
// The walk takes exactly one step per further edge, so it always ends.
std::vector<int> Chain(const Cell2D& cell, const std::vector<int>& edges, int start, int v)
{
    std::vector<int> chain{edges[0]};
    std::vector<char> taken(edges.size(), 0);
    taken[0] = 1;
    for (std::size_t step = 1; step < edges.size(); ++step) {
        std::size_t index = edges.size();
        for (std::size_t i = 0; i < edges.size() && index == edges.size(); ++i) {
            if (taken[i] || edges[i] == chain.back()) continue;
            const auto* e = dynamic_cast<const CSEdge2DA*>(cell.m_pOwner->FindEdge(edges[i]));
            if (e && e->HasNode(v)) index = i;
        }
        if (index == edges.size()) return {};
        taken[index] = 1;
        const int next = edges[index];
        const auto* e = dynamic_cast<const CSEdge2DA*>(cell.m_pOwner->FindEdge(next));
        chain.push_back(next);
        v = e->GetOtherNode(v);
    }
    if (v != start) return {};
    return chain;
}

}  // namespace

int Cell2D::ChainEdges()
{
    if (m_Edges.size() < 3) return -1;
    const CSEdge2DA* first = FindEdge2D(m_Edges[0]);
    if (!first) return -1;
    std::vector<int> chain = Chain(*this, m_Edges, first->GetStartNodeForCell(m_ID), first->GetEndNodeForCell(m_ID));
    if (chain.empty()) return -1;
    m_Edges = std::move(chain);
    return 1;
}

int Cell2D::OrderEdgesAndOrient()
{
    if (m_Edges.size() < 3) {
        // One or two edges cannot be ordered; their sides follow the centroids of the cells.
        for (int id : m_Edges)
            if (CSEdge2DA* e = FindEdge2D(id)) e->OrientCells();
        return 1;
    }

    const CSEdge2DA* first = FindEdge2D(m_Edges[0]);
    if (!first) return -1;
    std::vector<int> chain =
        Chain(*this, m_Edges, static_cast<int>(first->m_Node1), static_cast<int>(first->m_Node2));
    if (chain.empty()) return -1;
    m_Edges = std::move(chain);
    if (SetNodesFromEdgeJunctions() < 0) return -1;

    const int mode = m_pOwner->m_Dimension;
    if (mode == 1 || mode == 5) {
        const std::size_t n = m_NodeIDs.size();
        double s = 0.0;
        if (mode == 1) {
            for (std::size_t i = 0; i < n; ++i) {
                const int a = m_NodeIDs[i], b = m_NodeIDs[i + 1 == n ? 0 : i + 1];
                s += GetNodeX(a) * GetNodeY(b) - GetNodeY(a) * GetNodeX(b);
            }
        } else {
            const Vector3 centre((m_pOwner->m_BoxMinX + m_pOwner->m_BoxMaxX) / 2,
                                 (m_pOwner->m_BoxMinY + m_pOwner->m_BoxMaxY) / 2,
                                 (m_pOwner->m_BoxMinZ + m_pOwner->m_BoxMaxZ) / 2);
            const Vector3 r = GetNodeCentroidPoint3D() - centre;
            for (std::size_t i = 0; i < n; ++i) {
                const int a = m_NodeIDs[i], b = m_NodeIDs[i + 1 == n ? 0 : i + 1];
                const Vector3 p(GetNodeX(a), GetNodeY(a), GetNodeZ(a));
                const Vector3 q(GetNodeX(b), GetNodeY(b), GetNodeZ(b));
                s += r.Dot(p.Cross(q));
            }
        }
        if (s < 0.0) {
            std::reverse(m_Edges.begin(), m_Edges.end());
            SetNodesFromEdgeJunctions();
        }
    }

    // Every edge carries the cell on its own side for the direction of travel.
    const std::size_t n = m_Edges.size();
    for (std::size_t i = 0; i < n; ++i) {
        CSEdge2DA* d = FindEdge2D(m_Edges[i]);
        const CSEdge2DA* before = FindEdge2D(m_Edges[i == 0 ? n - 1 : i - 1]);
        if (!d || !before) continue;
        const bool forward = before->HasNode(static_cast<int>(d->m_Node1));
        const bool set = d->m_Orientation != 0;
        const bool onSide = forward ? (set ? d->m_Cell2 == m_ID : d->m_Cell1 == m_ID)
                                    : (set ? d->m_Cell1 == m_ID : d->m_Cell2 == m_ID);
        if (!onSide) d->ReverseOrientation();
    }
    return 1;
}

// --- Edges at nodes and neighbours ---

int Cell2D::FindOtherEdgeIndexAtNode(int node, int edge) const
{
    for (std::size_t i = 0; i < m_Edges.size(); ++i) {
        if (m_Edges[i] == edge) continue;
        const CSEdge2DA* e = FindEdge2D(m_Edges[i]);
        if (e && e->HasNode(node)) return static_cast<int>(i);
    }
    return -1;
}

int Cell2D::FindOtherEdgeAtNode(int node, int edge) const
{
    const int i = FindOtherEdgeIndexAtNode(node, edge);
    return i < 0 ? -1 : m_Edges[static_cast<std::size_t>(i)];
}

int Cell2D::GetRadialEdges(std::vector<int>& edges) const
{
    if (!m_pOwner || m_pOwner->m_Dimension != 1) return -1;
    edges.clear();
    for (int id : m_Edges) {
        const CSEdge2DA* e = FindEdge2D(id);
        // An edge that does not name this cell has no start node for it: it is skipped.
        if (!e || (e->m_Cell1 != m_ID && e->m_Cell2 != m_ID)) continue;
        const int v = e->GetStartNodeForCell(m_ID);
        const int c = e->GetOtherCell(m_ID);
        const Node* node = m_pOwner->FindNode(v);
        if (!node || !node->HasThreeEdges() || !IsRealCell(c)) continue;
        const auto* neighbour = dynamic_cast<const Cell2D*>(m_pOwner->FindElement(c));
        if (!neighbour) continue;
        const int radial = neighbour->FindOtherEdgeAtNode(v, id);
        if (radial >= 0) edges.push_back(radial);
    }
    return 1;
}

std::set<int> Cell2D::GetNeighbourIDs(bool acrossPeriodic) const
{
    std::set<int> ids;
    for (int id : m_Edges) {
        const CSEdge2DA* e = FindEdge2D(id);
        if (!e) continue;
        const int c = acrossPeriodic ? e->GetNeighbourCellAcross(m_ID) : e->GetOtherCell(m_ID);
        if (IsRealCell(c)) ids.insert(c);
    }
    return ids;
}

bool Cell2D::BordersCell(int cell) const
{
    for (int id : m_Edges) {
        const CSEdge2DA* e = FindEdge2D(id);
        if (e && (e->m_Cell1 == cell || e->m_Cell2 == cell)) return true;
    }
    return false;
}

bool Cell2D::IsIsolated() const
{
    // Neighbours first: counting the model's cells walks every element, which every cell
    // of a pass would otherwise do once.
    for (int id : m_Edges) {
        const CSEdge2DA* e = FindEdge2D(id);
        if (e && IsRealCell(e->GetOtherCell(m_ID))) return false;
    }
    return !(m_pOwner && m_pOwner->CountCells(false, false, std::string()) == 1);
}

int Cell2D::MarkApicalBasalEdges(int basalCell)
{
    for (int id : m_Edges) {
        CSEdge2DA* e = FindEdge2D(id);
        if (!e) continue;
        if (e->HasCell(basalCell)) e->m_Desc = kBasalSide;
        else if (e->IsBoundaryEdge()) e->m_Desc = kApicalSide;
    }
    return 1;
}

int Cell2D::FindPeriodicPartnerEdge(int edge, double lengthX, double lengthY) const
{
    const CSEdge2DA* e0 = FindEdge2D(edge);
    if (!e0) return -1;
    const double t = (lengthX + lengthY) * 0.5 * 1e-6;
    const Vector2 m0 = e0->GetMidPoint(false);
    for (int id : m_Edges) {
        const CSEdge2DA* e = FindEdge2D(id);
        if (!e) continue;
        const Vector2 d = m0 - e->GetMidPoint(false);
        const double dx = std::fabs(d.x), dy = std::fabs(d.y);
        if ((lengthX - t < dx && dx < lengthX + t) || (lengthY - t < dy && dy < lengthY + t)) return id;
    }
    return -1;
}
