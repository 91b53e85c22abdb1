#include "engine/model/CSFace3DA.h"

#include <algorithm>
#include <iterator>

#include "engine/elements/Element.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/MessageLog.h"

int CSFace3DA::FindEdgeIndex(int edgeId) const
{
    for (std::size_t i = 0; i < m_Edges.size(); ++i)
        if (m_Edges[i] == edgeId) return static_cast<int>(i);
    return -1;
}

int CSFace3DA::GetPreviousEdge(int edgeId) const
{
    const int i = FindEdgeIndex(edgeId);
    if (i < 0) return kAbsent;
    return i == 0 ? m_Edges.back() : m_Edges[i - 1];
}

int CSFace3DA::GetNextEdge(int edgeId) const
{
    const int i = FindEdgeIndex(edgeId);
    if (i < 0) return kAbsent;
    return i + 1 == static_cast<int>(m_Edges.size()) ? m_Edges.front() : m_Edges[i + 1];
}

int CSFace3DA::ReplaceEdge(int oldId, int newId)
{
    const int i = FindEdgeIndex(oldId);
    if (i >= 0) m_Edges[i] = newId;
    return i;
}

void CSFace3DA::RemoveEdge(int edgeId)
{
    const int i = FindEdgeIndex(edgeId);
    if (i >= 0) m_Edges.erase(m_Edges.begin() + i);
}

void CSFace3DA::InsertEdgeBetween(int firstId, int newId, int secondId)
{
    const int i = FindEdgeIndex(firstId);
    const int j = FindEdgeIndex(secondId);
    if (i < 0 || j < 0) return;
    const int last = static_cast<int>(m_Edges.size()) - 1;
    if (i == last && j == 0) {   // across the wrap, in ring order: last, new, first
        m_Edges.insert(m_Edges.begin(), newId);
    } else if (std::abs(i - j) == 1) {
        m_Edges.insert(m_Edges.begin() + std::max(i, j), newId);
    }
}

int CSFace3DA::GetOtherEdgeAtNode(int nodeId, int edgeId) const
{
    if (!m_pOwner) return -1;
    for (int e : m_Edges) {
        if (e == edgeId) continue;
        const CSEdge* edge = m_pOwner->FindEdge(e);
        if (edge && (static_cast<int>(edge->m_Node1) == nodeId || static_cast<int>(edge->m_Node2) == nodeId))
            return e;
    }
    return -1;
}

void CSFace3DA::GetNodeIDs(std::vector<int>& out) const
{
    out.clear();
    const std::size_t n = m_Edges.size();
    for (std::size_t i = 0; i < n; ++i) {
        const CSEdge* e = m_pOwner ? m_pOwner->FindEdge(m_Edges[i]) : nullptr;
        const int prev = m_Edges[i == 0 ? n - 1 : i - 1];
        out.push_back(e && e->m_EdgeType == 2 ? static_cast<const CSEdge3DA*>(e)->GetCommonNodeWithEdge(prev) : -1);
    }
}

int CSFace3DA::GetFirstEndInRing(int edgeId) const
{
    const CSEdge* e = m_pOwner ? m_pOwner->FindEdge(edgeId) : nullptr;
    if (!e) return -1;
    std::vector<int> corners;
    GetNodeIDs(corners);
    for (int c : corners) {
        if (c == static_cast<int>(e->m_Node1)) return c;
        if (c == static_cast<int>(e->m_Node2)) return c;
    }
    return -1;
}

std::vector<int> CSFace3DA::SortedCommonEdges(int faceId) const
{
    std::vector<int> common;
    const CSFace* other = m_pOwner ? m_pOwner->FindFace(faceId) : nullptr;
    if (!other) return common;
    std::vector<int> a = m_Edges, b = other->m_Edges;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
    return common;
}

int CSFace3DA::GetCommonEdge(int faceId) const
{
    const std::vector<int> common = SortedCommonEdges(faceId);
    return common.size() == 1 ? common[0] : -1;
}

int CSFace3DA::GetCommonEdgeAtNode(int faceId, int nodeId) const
{
    for (int e : SortedCommonEdges(faceId)) {
        const CSEdge* edge = m_pOwner->FindEdge(e);
        if (edge && (static_cast<int>(edge->m_Node1) == nodeId || static_cast<int>(edge->m_Node2) == nodeId))
            return e;
    }
    return -1;
}

int CSFace3DA::GetCommonCell(int faceId) const
{
    const CSFace* other = m_pOwner ? m_pOwner->FindFace(faceId) : nullptr;
    if (!other) return kNoCell;
    if (m_Cell1 == other->m_Cell1 || m_Cell1 == other->m_Cell2) return m_Cell1;
    if (m_Cell2 < kNoCell && (m_Cell2 == other->m_Cell1 || m_Cell2 == other->m_Cell2)) return m_Cell2;
    return kNoCell;
}

std::string CSFace3DA::GetControlName() const
{
    const int cell = m_Cell1 < kNoCell ? m_Cell1 : m_Cell2;
    const Element* element = m_pOwner ? m_pOwner->FindElement(cell) : nullptr;
    return element ? element->m_ControlName : std::string();
}

void CSFace3DA::Write(std::ostream& out)
{
    out << m_ID << "\tFace\t";
    if (m_pOwner && m_pOwner->m_Dimension == 5) {
        out << m_Cell1 << '\t' << m_Cell2 << "\tOrientation " << m_Orientation << "\tAge " << m_Age
            << "\tColor (" << m_Color[0] << ',' << m_Color[1] << ',' << m_Color[2] << ")\tCentrenodeID\t"
            << m_CentrenodeID;
        if (m_Periodic >= 0) out << "\tPeriodic\t" << m_Periodic;
        if (m_Special1 != 0.0) out << "\tSpecial1\t" << m_Special1;
        if (m_TonusAdjustFactor != 1.0) out << "\tTonusAdjustFactor\t" << m_TonusAdjustFactor;
        if (m_RefTarget)
            out << "\tRefTarget\t" << m_RefTargetPoint[0] << ' ' << m_RefTargetPoint[1] << ' ' << m_RefTargetPoint[2]
                << '\t' << m_RefTargetNormal[0] << ' ' << m_RefTargetNormal[1] << ' ' << m_RefTargetNormal[2];
        if (m_SphereFit)
            out << "\tSphereFit\t" << m_SphereFitCentre[0] << ' ' << m_SphereFitCentre[1] << ' '
                << m_SphereFitCentre[2] << '\t' << m_SphereFitRadius;
        if (m_PlaneFit)
            out << "\tPlaneFit\t" << m_PlaneFitNormal[0] << ' ' << m_PlaneFitNormal[1] << ' ' << m_PlaneFitNormal[2]
                << '\t' << m_PlaneFitConstant;
        if (m_Filopod) out << "\tFilopod " << m_FilopodStart << ' ' << m_FilopodCell1 << ' ' << m_FilopodCell2;
        out << "\n\tEdges";
        for (int e : m_Edges) out << '\t' << e;
    }
    out << '\n';
}

bool CSFace3DA::Read(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    LineScanner line(in.RestOfLine(), in, in.LineNumber());
    if (m_pOwner && m_pOwner->m_Dimension == 5) {
        line.ReadInt(m_Cell1, "the first cell id");
        line.ReadInt(m_Cell2, "the second cell id");
    } else {
        MessageLog::Instance()->Write("error CSFace3DA::ReadCSFace3D not defined for current dimension");
    }
    std::string_view key;
    while (line.NextWord(key)) {
        if (key == "Orientation") {
            line.ReadInt(m_Orientation, "the Orientation value");
        } else if (key == "Age") {
            line.ReadDouble(m_Age, "the Age value");
        } else if (key == "Color") {
            line.ReadColor(m_Color);
        } else if (key == "CentrenodeID") {
            line.ReadInt(m_CentrenodeID, "the CentrenodeID value");
        } else if (key == "Periodic") {
            line.ReadInt(m_Periodic, "the Periodic face id");
        } else if (key == "Special1") {
            line.ReadDouble(m_Special1, "the Special1 value");
        } else if (key == "TonusAdjustFactor") {
            line.ReadDouble(m_TonusAdjustFactor, "the TonusAdjustFactor value");
        } else if (key == "RefTarget") {
            m_RefTarget = true;
            for (double& v : m_RefTargetPoint) line.ReadDouble(v, "a RefTarget point value");
            for (double& v : m_RefTargetNormal) line.ReadDouble(v, "a RefTarget normal value");
        } else if (key == "SphereFit") {
            m_SphereFit = true;
            for (double& v : m_SphereFitCentre) line.ReadDouble(v, "a SphereFit centre value");
            line.ReadDouble(m_SphereFitRadius, "the SphereFit radius");
        } else if (key == "PlaneFit") {
            m_PlaneFit = true;
            for (double& v : m_PlaneFitNormal) line.ReadDouble(v, "a PlaneFit normal value");
            line.ReadDouble(m_PlaneFitConstant, "the PlaneFit constant");
        } else if (key == "Filopod") {
            m_Filopod = true;
            line.ReadDouble(m_FilopodStart, "the Filopod start time");
            line.ReadUInt(m_FilopodCell1, "the first Filopod cell");
            line.ReadUInt(m_FilopodCell2, "the second Filopod cell");
        }
    }
    std::string word;
    in.NextWord(word);
    if (word == "Edges") {
        LineScanner edges(in.RestOfLine(), in, in.LineNumber());
        int e = 0;
        while (edges.OptInt(e, "an edge id")) m_Edges.push_back(e);
    } else {
        // A record without an edge line: the word is the next record's first word.
        token = word;
        return !in.Failed();
    }
    in.NextWord(token);
    return !in.Failed();
}
