#include "engine/boundary/BCPeriodic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"

namespace {

// Key of an unordered pair of node ids, exact for every pair of ints.
std::int64_t PairKey(int a, int b)
{
    const auto lo = static_cast<std::uint32_t>(std::min(a, b));
    const auto hi = static_cast<std::uint32_t>(std::max(a, b));
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(lo) << 32) | hi);
}

// Node ids joined into groups by the pairs made so far.
class Groups {
public:
    // Joins the groups of a and b; false when they were one group already.
    bool Join(int a, int b)
    {
        const int ra = Root(a), rb = Root(b);
        if (ra == rb) return false;
        m_up[ra] = rb;
        return true;
    }

private:
    int Root(int id)
    {
        auto it = m_up.try_emplace(id, id).first;
        while (it->second != it->first) {
            auto up = m_up.find(it->second);
            it->second = up->second;   // halves the path
            it = m_up.find(it->second);
        }
        return it->first;
    }
    std::unordered_map<int, int> m_up;
};

}  // namespace

BCPeriodic::BCPeriodic() { m_Type = kPeriodic; }

int BCPeriodic::Components() const
{
    const int dimension = m_pOwner ? m_pOwner->m_Dimension : -1;
    return dimension == 1 ? 2 : dimension == 5 ? 3 : 0;
}

bool BCPeriodic::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    in.NextWord(token);
    return !in.Failed();
}

void BCPeriodic::Write(std::ostream& out) { out << m_Name << '\t' << TypeWord(m_Type) << '\n'; }

void BCPeriodic::AppendPair(int node, int buddy, int axis)
{
    const Node* n = m_pOwner->FindNode(node);
    const Node* b = m_pOwner->FindNode(buddy);
    const bool buddyFirst = !(b->m_Initial[axis] < n->m_Initial[axis]);
    m_FirstNodes.push_back(buddyFirst ? buddy : node);
    m_SecondNodes.push_back(buddyFirst ? node : buddy);
    m_PairAxes.push_back(axis);
    if (Reference(axis) == kNoReference) Reference(axis) = static_cast<int>(m_FirstNodes.size()) - 1;
}

int BCPeriodic::FindPair(int a, int b) const
{
    for (std::size_t i = 0; i < m_FirstNodes.size(); ++i)
        if ((m_FirstNodes[i] == a && m_SecondNodes[i] == b) || (m_FirstNodes[i] == b && m_SecondNodes[i] == a))
            return static_cast<int>(i);
    return -1;
}

void BCPeriodic::CollectPairs()
{
    if (Components() == 2) CollectPairsXY();
    else if (Components() == 3) CollectPairsXYZ();
}

void BCPeriodic::CollectPairsXY()
{
    m_FirstNodes.clear();
    m_SecondNodes.clear();
    m_PairAxes.clear();
    m_RefX = m_RefY = m_RefZ = kNoReference;
    std::vector<int> missing;
    // Images tied around a cycle (four corner images, or two images of each of two nodes a
    // hair apart) hold one tie more than they need: its equations would repeat the others' and
    // leave the step singular. A pair whose nodes are tied already, through the pairs before
    // it, is left out; each group of images is then tied by a tree of pairs.
    Groups groups;
    for (const auto& [id, node] : m_pOwner->m_Nodes) {
        for (int buddy : node->m_PeriodicBuddies) {
            if (!m_pOwner->FindNode(buddy) || buddy == id) {
                missing.push_back(buddy);
                continue;
            }
            if (!groups.Join(id, buddy)) continue;
            AppendPair(id, buddy, node->GetAxisToNode(buddy) == 1 ? 1 : 0);
        }
    }
    ReportGaps(missing, 2);
}

void BCPeriodic::CollectPairsXYZ()
{
    m_FirstNodes.clear();
    m_SecondNodes.clear();
    m_PairAxes.clear();
    m_RefX = m_RefY = m_RefZ = kNoReference;
    const CMekonData& model = *m_pOwner;
    std::unordered_set<std::int64_t> met;
    std::vector<int> missing;
    for (const auto& [id, node] : model.m_Nodes) {
        if (node->GetLowestPeriodicID() != id) continue;
        for (int buddy : node->m_PeriodicBuddies) {
            if (!model.FindNode(buddy) || buddy == id) {
                missing.push_back(buddy);
                continue;
            }
            const int axis = node->GetAxisToNode(buddy);
            // A duplicate pair would repeat an equation and leave the system singular.
            if (axis < 0 || !met.insert(PairKey(id, buddy)).second) continue;
            AppendPair(id, buddy, axis);
        }
    }

    // Redundant quads: four images tied around a cycle overconstrain it by one pair. Every
    // node's buddies are indexed by pair, so finding the fourth node of a candidate is a
    // look-up instead of a walk over the model.
    std::unordered_map<std::int64_t, std::vector<int>> holders;   // buddy pair -> nodes listing both, ascending
    for (const auto& [id, node] : model.m_Nodes) {
        const std::vector<int>& b = node->m_PeriodicBuddies;
        if (b.size() < 2) continue;
        std::unordered_set<std::int64_t> own;
        for (std::size_t i = 0; i < b.size(); ++i)
            for (std::size_t j = i + 1; j < b.size(); ++j)
                if (b[i] != b[j] && own.insert(PairKey(b[i], b[j])).second) holders[PairKey(b[i], b[j])].push_back(id);
    }
    std::vector<std::array<int, 4>> quads;
    std::set<std::array<int, 4>> listed;
    for (const auto& [id, node] : model.m_Nodes) {
        const std::vector<int>& b = node->m_PeriodicBuddies;
        std::vector<std::pair<int, int>> candidates;
        if (b.size() == 2) candidates = {{b[0], b[1]}};
        else if (b.size() == 3) candidates = {{b[0], b[1]}, {b[1], b[2]}, {b[0], b[2]}};
        for (const auto& [c0, c1] : candidates) {
            const auto it = holders.find(PairKey(c0, c1));
            if (it == holders.end()) continue;
            const auto other = std::find_if(it->second.begin(), it->second.end(), [id = id](int n) { return n != id; });
            if (other == it->second.end()) continue;
            std::array<int, 4> quad = {id, c0, c1, *other};
            std::sort(quad.begin(), quad.end());
            if (listed.insert(quad).second) quads.push_back(quad);
        }
    }
    // Break each cycle: the pair of the quad's two smallest ids, else of its smallest and third
    // smallest, leaves the lists. Removed pairs are only marked here and the lists compacted
    // once at the end, so that each look-up is a hash look-up instead of a walk.
    std::unordered_map<std::int64_t, std::size_t> positions;
    for (std::size_t i = 0; i < m_FirstNodes.size(); ++i) positions.emplace(PairKey(m_FirstNodes[i], m_SecondNodes[i]), i);
    std::vector<char> removed(m_FirstNodes.size(), 0);
    auto find = [&](int a, int b) -> std::ptrdiff_t {
        const auto it = positions.find(PairKey(a, b));
        return it == positions.end() || removed[it->second] ? -1 : static_cast<std::ptrdiff_t>(it->second);
    };
    for (const std::array<int, 4>& e : quads) {
        std::ptrdiff_t found = find(e[0], e[1]);
        if (found < 0) found = find(e[0], e[2]);
        if (found < 0) continue;
        const auto position = static_cast<std::size_t>(found);
        const int axis = m_PairAxes[position];
        if (found == m_RefX || found == m_RefY || found == m_RefZ)
            MessageLog::Instance()->Write("\nERROR  BCPeriodic::reference pair Overconstrained\n\n");
        removed[position] = 1;
        // The reference follows to the axis's first remaining pair (all before it are gone).
        if (Reference(axis) == found) {
            Reference(axis) = kNoReference;
            for (std::size_t k = position + 1; k < m_PairAxes.size(); ++k)
                if (!removed[k] && m_PairAxes[k] == axis) {
                    Reference(axis) = static_cast<int>(k);
                    break;
                }
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_FirstNodes.size(); ++i) {
        if (removed[i]) continue;
        for (int axis = 0; axis < 3; ++axis)
            if (Reference(axis) == static_cast<int>(i)) Reference(axis) = static_cast<int>(kept);
        m_FirstNodes[kept] = m_FirstNodes[i];
        m_SecondNodes[kept] = m_SecondNodes[i];
        m_PairAxes[kept] = m_PairAxes[i];
        ++kept;
    }
    m_FirstNodes.resize(kept);
    m_SecondNodes.resize(kept);
    m_PairAxes.resize(kept);

    // Images the pairs above leave tied to nothing. Only the lowest id of a buddy list pairs its
    // buddies, so a group of four images (a vertical edge of a box periodic in x and y) is paired
    // as a star from one of them, the fourth image (diagonally across) is not paired, and the
    // quad then breaks one of the star's pairs: two images moved as if no condition held them.
    // Every image not yet joined to its group through the pairs is tied to a buddy along an axis,
    // one pair per join, so no cycle comes back; a group the pairs above tie whole is left as is.
    Groups groups;
    for (std::size_t i = 0; i < m_FirstNodes.size(); ++i) groups.Join(m_FirstNodes[i], m_SecondNodes[i]);
    for (const auto& [id, node] : model.m_Nodes) {
        for (int buddy : node->m_PeriodicBuddies) {
            if (buddy == id || !model.FindNode(buddy)) continue;
            const int axis = node->GetAxisToNode(buddy);
            if (axis < 0 || !groups.Join(id, buddy)) continue;
            AppendPair(id, buddy, axis);
        }
    }
    ReportGaps(missing, 3);
}

int BCPeriodic::CoefficientsOf(std::size_t i, int c) const
{
    const Node* f = m_pOwner->FindNode(m_FirstNodes[i]);
    const Node* s = m_pOwner->FindNode(m_SecondNodes[i]);
    if (!f || !s) return 0;
    const double delta = s->m_Current[c] - f->m_Current[c];
    if (std::fabs(delta) < m_Tolerance) return 2;
    const int ref = Reference(c);
    if (ref == static_cast<int>(i)) return 0;
    // Without a reference pair along this axis there is no offset to follow.
    if (ref == kNoReference) return 0;
    return 4;
}

void BCPeriodic::ReportGaps(const std::vector<int>& missingBuddies, int components)
{
    std::vector<int> missing = missingBuddies;
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    if (missing != m_ReportedMissing && !missing.empty()) {
        std::string ids;
        for (int id : missing) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
        Warn("the periodic buddies " + ids + " are not nodes of the model (or name their own node); they are left out");
    }
    m_ReportedMissing = std::move(missing);

    // Axes along which some pair is not across the axis but no reference pair exists.
    int axes = 0;
    for (int c = 0; c < components; ++c) {
        if (Reference(c) != kNoReference) continue;
        for (std::size_t i = 0; i < m_FirstNodes.size(); ++i) {
            const Node* f = m_pOwner->FindNode(m_FirstNodes[i]);
            const Node* s = m_pOwner->FindNode(m_SecondNodes[i]);
            if (f && s && !(std::fabs(s->m_Current[c] - f->m_Current[c]) < m_Tolerance)) {
                axes |= 1 << c;
                break;
            }
        }
    }
    if (axes != m_ReportedAxes && axes != 0) {
        std::string names;
        for (int c = 0; c < 3; ++c)
            if (axes & (1 << c)) names += (names.empty() ? "" : ", ") + std::string(1, "xyz"[c]);
        Warn("no periodic pair runs along " + names + ": the pairs' offsets along it are left free");
    }
    m_ReportedAxes = axes;
}

int BCPeriodic::GetNumTriplets()
{
    m_NumEquations = 0;
    const int components = Components();
    if (components == 0) {
        m_FirstNodes.clear();
        m_SecondNodes.clear();
        m_PairAxes.clear();
        m_RefX = m_RefY = m_RefZ = kNoReference;
        return 0;
    }
    SetTolerance(kDefaultTolerance);
    CollectPairs();
    int coefficients = 0;
    for (std::size_t i = 0; i < m_FirstNodes.size(); ++i)
        for (int c = 0; c < components; ++c)
            if (const int n = CoefficientsOf(i, c); n > 0) {
                coefficients += n;
                ++m_NumEquations;
            }
    return 2 * coefficients;
}

void BCPeriodic::Apply()
{
    if (Components() == 2) ApplyXY();
    else if (Components() == 3) ApplyXYZ();
}

void BCPeriodic::ApplyPairs(int components)
{
    const CMekonData& model = *m_pOwner;
    double deltaRef[3] = {0.0, 0.0, 0.0};
    for (int c = 0; c < components; ++c) {
        const int ref = Reference(c);
        if (ref == kNoReference || static_cast<std::size_t>(ref) >= m_FirstNodes.size()) continue;
        const Node* f = model.FindNode(m_FirstNodes[static_cast<std::size_t>(ref)]);
        const Node* s = model.FindNode(m_SecondNodes[static_cast<std::size_t>(ref)]);
        if (f && s) deltaRef[c] = s->m_Current[c] - f->m_Current[c];
    }
    for (std::size_t i = 0; i < m_FirstNodes.size(); ++i) {
        const int fBase = FirstDof(m_FirstNodes[i]);
        const int sBase = FirstDof(m_SecondNodes[i]);
        const Node* f = model.FindNode(m_FirstNodes[i]);
        const Node* s = model.FindNode(m_SecondNodes[i]);
        for (int c = 0; c < components; ++c) {
            const int n = CoefficientsOf(i, c);
            if (n == 0) continue;
            auto dof = [c](int base) { return base < 0 ? -1 : base + c; };
            m_Coefficients.clear();
            m_Dofs.clear();
            if (n == 2) {
                m_Coefficients = {1.0, -1.0};
                m_Dofs = {dof(fBase), dof(sBase)};
            } else {
                const auto ref = static_cast<std::size_t>(Reference(c));
                const int rfBase = FirstDof(m_FirstNodes[ref]);
                const int rsBase = FirstDof(m_SecondNodes[ref]);
                const double delta = s->m_Current[c] - f->m_Current[c];
                if (std::fabs(delta - deltaRef[c]) < m_Tolerance) {
                    // Oriented as the reference pair.
                    m_Coefficients = {1.0, -1.0, -1.0, 1.0};
                    m_Dofs = {dof(fBase), dof(sBase), dof(rfBase), dof(rsBase)};
                } else {
                    m_Coefficients = {1.0, -1.0, -1.0, 1.0};
                    m_Dofs = {dof(sBase), dof(fBase), dof(rfBase), dof(rsBase)};
                }
            }
            AddConstraintEquation(0.0, m_Coefficients, m_Dofs);
            RegisterConstraint(0, kRegisterOther);
        }
    }
}
