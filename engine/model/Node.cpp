#include "engine/model/Node.h"

#include <algorithm>
#include <cmath>

#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"

namespace {

// A current coordinate as written: tiny or non-finite values become 0, so a model that has
// blown up still writes a readable file.
double Clean(double v)
{
    if (!std::isfinite(v) || std::fabs(v) < 1e-8) return 0.0;
    return v;
}

bool IsSet(const Vector3& v) { return v != Vector3(); }
bool IsSet(const Vector2& v) { return v != Vector2(); }

}  // namespace

int Node::Dimension() const { return m_pOwner ? m_pOwner->m_Dimension : -1; }

void Node::SaveInitialState() { std::copy(std::begin(m_Current), std::end(m_Current), m_Initial); }

void Node::AddeasyLookupEdge(int edgeId)
{
    for (int& slot : m_EdgeSlots) {
        if (slot == -1) { slot = edgeId; return; }
    }
    MessageLog::Instance()->Write(korvo::Format(
        "AddeasyLookupEdge failed Node %d, Edge %d, more than 4 edges per node\n", m_ID, edgeId));
}

void Node::RemoveEdge(int edgeId)
{
    int kept[kEdgeSlots];
    int n = 0;
    for (int slot : m_EdgeSlots)
        if (slot != edgeId && slot >= 0) kept[n++] = slot;
    for (int i = 0; i < kEdgeSlots; ++i) m_EdgeSlots[i] = i < n ? kept[i] : -1;
}

bool Node::HasThreeEdges() const { return m_EdgeSlots[0] >= 1 && m_EdgeSlots[1] >= 1 && m_EdgeSlots[2] >= 1; }
bool Node::HasFourEdges() const { return HasThreeEdges() && m_EdgeSlots[3] >= 1; }

int Node::GetEdgeNotAmong(int a, int b, int c) const
{
    for (int slot : m_EdgeSlots)
        if (slot != a && slot != b && slot != c) return slot;
    return -1;
}

int Node::GetOtherChainEdge(int edgeId) const
{
    auto real = [](int id) { return id >= 0 && id <= 10000000; };
    if (real(m_EdgeSlots[2])) return 999888777;
    if (real(m_EdgeSlots[0]) && m_EdgeSlots[0] != edgeId) return m_EdgeSlots[0];
    if (real(m_EdgeSlots[1]) && m_EdgeSlots[1] != edgeId) return m_EdgeSlots[1];
    return 999888777;
}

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

int Node::GetLowestPeriodicID() const
{
    int lowest = m_ID;
    for (int id : m_PeriodicBuddies) lowest = std::min(lowest, id);
    return lowest;
}

void Node::Write(std::ostream& out) const
{
    const int dim = Dimension();
    const bool initialConfiguration = m_pOwner && m_pOwner->m_InitialConfiguration;
    const int count = dim == 0 ? 1 : dim == 1 ? 2 : dim == 5 ? 3 : 0;

    out << m_ID << '\t';
    for (int i = 0; i < count; ++i) {
        if (i) out << '\t';
        PutDouble(out, Clean(m_Current[i]));
    }
    if (!initialConfiguration)
        for (int i = 0; i < count; ++i) {
            out << '\t';
            PutDouble(out, m_Initial[i]);
        }

    if (m_Age != 0.0) {
        out << "\tAge\t";
        PutDouble(out, m_Age);
    }
    if (m_Color != 0) out << "\tColor\t" << m_Color;
    const Vector3* specials[3] = {&m_Special1, &m_Special2, &m_Special3};
    for (int s = 0; s < 3; ++s) {
        if (!IsSet(*specials[s]) || count == 0) continue;
        out << "\tSpecial" << (s + 1) << '\t';
        for (int i = 0; i < count; ++i) {
            if (i) out << '\t';
            PutDouble(out, (*specials[s])[i]);
        }
    }
    const Vector2* vecs[3] = {&m_Vec1, &m_Vec2, &m_Vec3};
    for (int s = 0; s < 3; ++s)
        if (IsSet(*vecs[s])) {
            out << "\tVec" << (s + 1) << ' ';
            PutDouble(out, vecs[s]->x);
            out << ' ';
            PutDouble(out, vecs[s]->y);
        }
    if (m_Desc != -1) out << "\tDesc\t" << m_Desc;
    if (m_EdgePE == -1) {
        out << "\tEdge";
        for (int slot : m_EdgeSlots) out << '\t' << slot;
    } else {
        out << "\tEdgePE\t" << m_EdgePE;
    }
    if (!m_PeriodicBuddies.empty()) {
        out << "\tPeriodic";
        for (int id : m_PeriodicBuddies) out << '\t' << id;
    }
    out << '\n';
}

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

bool Node::ReadNode(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    const int dim = Dimension();
    const bool initialConfiguration = m_pOwner && m_pOwner->m_InitialConfiguration;
    const int count = dim == 0 ? 1 : dim == 1 ? 2 : dim == 5 ? 3 : 0;

    LineScanner line(in.RestOfLine(), in, in.LineNumber());
    static const char* const kCurrent[3] = {"node x", "node y", "node z"};
    static const char* const kInitial[3] = {"initial x", "initial y", "initial z"};
    if (count == 0) {
        MessageLog::Instance()->Write("error Node::ReadNode not defined for current dimension");
    } else {
        for (int i = 0; i < count; ++i) line.ReadDouble(m_Current[i], kCurrent[i]);
        if (initialConfiguration) {
            for (int i = 0; i < count; ++i) m_Initial[i] = m_Current[i];
        } else {
            for (int i = 0; i < count; ++i) line.ReadDouble(m_Initial[i], kInitial[i]);
        }
    }

    std::string_view key;
    while (line.NextWord(key)) {
        if (key == "Age") {
            line.ReadDouble(m_Age, "the Age value");
        } else if (key == "Color") {
            line.ReadInt(m_Color, "the Color value");
        } else if (key == "Special1" || key == "Special2" || key == "Special3") {
            Vector3& v = key == "Special1" ? m_Special1 : key == "Special2" ? m_Special2 : m_Special3;
            for (int i = 0; i < count; ++i) line.ReadDouble(v[i], "a Special component");
        } else if (key == "Vec1" || key == "Vec2" || key == "Vec3") {
            Vector2& v = key == "Vec1" ? m_Vec1 : key == "Vec2" ? m_Vec2 : m_Vec3;
            line.ReadDouble(v.x, "a Vec component");
            line.ReadDouble(v.y, "a Vec component");
        } else if (key == "Desc") {
            line.ReadInt(m_Desc, "the Desc value");
        } else if (key == "Edge") {
            for (int& slot : m_EdgeSlots) line.ReadInt(slot, "an edge id");
        } else if (key == "EdgePE") {
            line.ReadInt(m_EdgePE, "the EdgePE id");
        } else if (key == "Periodic") {
            int buddy = 0;
            while (line.OptInt(buddy, "a periodic node id")) m_PeriodicBuddies.push_back(buddy);
        }
        // any other word is skipped
    }
    in.NextWord(token);
    return !in.Failed();
}
