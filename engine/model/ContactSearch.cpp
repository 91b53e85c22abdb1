// The contact pair search of a step and the release of point contacts whose node has slid off.

#include <algorithm>
#include <set>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/boundary/BCPointTriN3D.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/boundary/Contact.h"
#include "engine/elements/ECContact.h"
#include "engine/model/CMekonData.h"
#include "engine/model/ContactSearch.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

namespace {

// The box of a contact's current node positions (x, y for a line, x, y, z for a triangle).
struct ContactBox {
    double low[3] = {0.0, 0.0, 0.0};
    double high[3] = {0.0, 0.0, 0.0};
    int index = 0;   // position of the contact in id order
    int type = 0;
};

bool Overlap(const ContactBox& a, const ContactBox& b, int axes)
{
    for (int k = 0; k < axes; ++k)
        if (a.high[k] < b.low[k] || b.high[k] < a.low[k]) return false;
    return true;
}

int Axes(int type) { return type == 1 ? 3 : 2; }

// The boxes of the contacts whose nodes all exist and stand at finite positions, widened by
// `margin` so that every pair the contacts' own intersection tests (with their small absolute
// tolerances) call touching has overlapping boxes.
std::vector<ContactBox> ContactBoxes(const CMekonData& model, const std::vector<const Contact*>& contacts)
{
    std::vector<ContactBox> boxes;
    boxes.reserve(contacts.size());
    double scale = 0.0;
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        const Contact& c = *contacts[i];
        if (c.m_Type != 0 && c.m_Type != 1) continue;
        const std::size_t expected = c.m_Type == 1 ? 3 : 2;
        if (c.m_NodeIDs.size() != expected) continue;
        ContactBox box;
        box.index = static_cast<int>(i);
        box.type = c.m_Type;
        const int axes = Axes(c.m_Type);
        bool usable = true;
        for (std::size_t n = 0; n < c.m_NodeIDs.size() && usable; ++n) {
            const Node* node = model.FindNode(c.m_NodeIDs[n]);
            if (!node) {
                usable = false;
                break;
            }
            for (int k = 0; k < axes; ++k) {
                const double v = node->m_Current[k];
                if (!std::isfinite(v)) usable = false;
                box.low[k] = n == 0 ? v : std::min(box.low[k], v);
                box.high[k] = n == 0 ? v : std::max(box.high[k], v);
                scale = std::max(scale, std::fabs(v));
            }
        }
        if (usable) boxes.push_back(box);
    }
    const double margin = 1e-6 + 1e-9 * scale;
    for (ContactBox& box : boxes)
        for (int k = 0; k < 3; ++k) {
            box.low[k] -= margin;
            box.high[k] += margin;
        }
    return boxes;
}

// The pairs (i, j), i < j in id order, of contacts of one kind whose boxes overlap, sorted. A
// uniform grid of cells about as wide as a contact's box: each contact enters the cells its box
// covers, and a pair is taken in the first cell (lowest indices) that both boxes cover, so it is
// found once.
std::vector<std::pair<int, int>> NearContactPairs(const std::vector<ContactBox>& all, int type)
{
    std::vector<const ContactBox*> boxes;
    for (const ContactBox& b : all)
        if (b.type == type) boxes.push_back(&b);
    std::vector<std::pair<int, int>> pairs;
    if (boxes.size() < 2) return pairs;
    const int axes = Axes(type);
    double low[3] = {0.0, 0.0, 0.0}, high[3] = {0.0, 0.0, 0.0}, extent = 0.0;
    for (int k = 0; k < axes; ++k) {
        low[k] = std::numeric_limits<double>::max();
        high[k] = std::numeric_limits<double>::lowest();
    }
    for (const ContactBox* b : boxes) {
        double widest = 0.0;
        for (int k = 0; k < axes; ++k) {
            low[k] = std::min(low[k], b->low[k]);
            high[k] = std::max(high[k], b->high[k]);
            widest = std::max(widest, b->high[k] - b->low[k]);
        }
        extent += widest;
    }
    const double n = static_cast<double>(boxes.size());
    double cell = extent / n;
    // At most a few cells per contact, whatever the spread of the model.
    const double limit = 4.0 * n + 64.0;
    for (;;) {
        double cells = 1.0;
        for (int k = 0; k < axes; ++k) cells *= std::floor((high[k] - low[k]) / cell) + 1.0;
        if (cells <= limit) break;
        cell *= 1.5;
    }
    std::int64_t dims[3] = {1, 1, 1};
    for (int k = 0; k < axes; ++k) dims[k] = static_cast<std::int64_t>(std::floor((high[k] - low[k]) / cell)) + 1;
    const auto indexOf = [&](double v, int k) {
        const auto i = static_cast<std::int64_t>(std::floor((v - low[k]) / cell));
        return std::clamp<std::int64_t>(i, 0, dims[k] - 1);
    };
    struct Range {
        std::int64_t from[3] = {0, 0, 0}, to[3] = {0, 0, 0};
    };
    std::vector<Range> ranges(boxes.size());
    const std::int64_t total = dims[0] * dims[1] * dims[2];
    std::vector<std::int64_t> counts(static_cast<std::size_t>(total) + 1, 0);
    const auto forEachCell = [&](const Range& r, auto visit) {
        for (std::int64_t z = r.from[2]; z <= r.to[2]; ++z)
            for (std::int64_t y = r.from[1]; y <= r.to[1]; ++y)
                for (std::int64_t x = r.from[0]; x <= r.to[0]; ++x) visit((z * dims[1] + y) * dims[0] + x);
    };
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        for (int k = 0; k < axes; ++k) {
            ranges[i].from[k] = indexOf(boxes[i]->low[k], k);
            ranges[i].to[k] = indexOf(boxes[i]->high[k], k);
        }
        forEachCell(ranges[i], [&](std::int64_t c) { ++counts[static_cast<std::size_t>(c) + 1]; });
    }
    for (std::size_t c = 1; c < counts.size(); ++c) counts[c] += counts[c - 1];
    std::vector<int> members(static_cast<std::size_t>(counts.back()));
    std::vector<std::int64_t> fill(counts.begin(), counts.end() - 1);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        forEachCell(ranges[i], [&](std::int64_t c) { members[static_cast<std::size_t>(fill[static_cast<std::size_t>(c)]++)] = static_cast<int>(i); });
    for (std::int64_t c = 0; c < total; ++c) {
        const auto begin = static_cast<std::size_t>(counts[static_cast<std::size_t>(c)]);
        const auto end = static_cast<std::size_t>(counts[static_cast<std::size_t>(c) + 1]);
        const std::int64_t at[3] = {c % dims[0], (c / dims[0]) % dims[1], c / (dims[0] * dims[1])};
        for (std::size_t p = begin; p < end; ++p)
            for (std::size_t q = p + 1; q < end; ++q) {
                const Range& a = ranges[static_cast<std::size_t>(members[p])];
                const Range& b = ranges[static_cast<std::size_t>(members[q])];
                bool first = true;
                for (int k = 0; k < 3 && first; ++k) first = std::max(a.from[k], b.from[k]) == at[k];
                if (!first) continue;
                const ContactBox& ba = *boxes[static_cast<std::size_t>(members[p])];
                const ContactBox& bb = *boxes[static_cast<std::size_t>(members[q])];
                if (!Overlap(ba, bb, axes)) continue;
                pairs.emplace_back(std::min(ba.index, bb.index), std::max(ba.index, bb.index));
            }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

const ECContact* ContactControl(const CMekonData& model, const Contact& c)
{
    const auto it = model.m_ElementControls.find(c.m_ControlName);
    return it != model.m_ElementControls.end() ? dynamic_cast<const ECContact*>(it->second.get()) : nullptr;
}

}  // namespace

bool CanTestContactPair(const CMekonData& model, const Contact& a, const Contact& b)
{
    if (a.m_ID == b.m_ID) return false;
    if (a.m_ControlName != b.m_ControlName) return false;
    const ECContact* control = ContactControl(model, a);
    if (!control || !control->IsPairActive(a.m_GroupName, b.m_GroupName)) return false;
    // Two contacts of one kind: a node held against the other, or a node they share, keeps the
    // pair from being tested.
    if (a.m_Type == b.m_Type && (a.m_Type == 0 || a.m_Type == 1)) {
        const auto heldBy = [&](int node, int contact) {
            const auto held = model.m_PointContactNodes.find(node);
            return held != model.m_PointContactNodes.end() && held->second == contact;
        };
        for (int node : a.m_NodeIDs)
            if (heldBy(node, b.m_ID)) return false;
        for (int node : b.m_NodeIDs)
            if (heldBy(node, a.m_ID)) return false;
        for (int p : a.m_NodeIDs)
            for (int q : b.m_NodeIDs)
                if (p == q) return false;
    }
    return true;
}

std::vector<MixedContactPair> UntestedMixedContactPairs(const CMekonData& model)
{
    std::vector<MixedContactPair> found;
    std::set<std::string> controls;
    for (const auto& [lineId, line] : model.m_Contacts) {
        if (line->m_Type != 0 || controls.count(line->m_ControlName)) continue;
        const ECContact* control = ContactControl(model, *line);
        if (!control) continue;
        for (const auto& [triId, tri] : model.m_Contacts) {
            if (tri->m_Type != 1 || tri->m_ControlName != line->m_ControlName) continue;
            if (!control->IsPairActive(line->m_GroupName, tri->m_GroupName)) continue;
            found.push_back({line->m_ControlName, lineId, triId});
            controls.insert(line->m_ControlName);
            break;
        }
    }
    std::sort(found.begin(), found.end(), [](const MixedContactPair& a, const MixedContactPair& b) { return a.control < b.control; });
    return found;
}

std::vector<std::pair<int, int>> FindNearContactPairs(const CMekonData& model)
{
    std::vector<const Contact*> contacts;
    contacts.reserve(model.m_Contacts.size());
    for (const auto& [id, contact] : model.m_Contacts) contacts.push_back(contact.get());
    const std::vector<ContactBox> boxes = ContactBoxes(model, contacts);
    std::vector<std::pair<int, int>> pairs = NearContactPairs(boxes, 0);
    std::vector<std::pair<int, int>> triangles = NearContactPairs(boxes, 1);
    pairs.insert(pairs.end(), triangles.begin(), triangles.end());
    std::sort(pairs.begin(), pairs.end());
    for (auto& [a, b] : pairs) {
        a = contacts[static_cast<std::size_t>(a)]->m_ID;
        b = contacts[static_cast<std::size_t>(b)]->m_ID;
    }
    return pairs;
}

double FindFirstContact(CMekonData& model, int& node, double& value1, double& value2)
{
    // Two contacts can first touch during the step only if they touch at its end (the search
    // bisects back from there), so only pairs whose current boxes overlap are asked. They are
    // asked in the order of ascending ids, as a test of all pairs would, so ties go the same way.
    double best = 1.0;
    int bestNode = 0, bestContact = 0;
    const Contact* bestA = nullptr;
    const Contact* bestB = nullptr;
    for (const auto& [idA, idB] : FindNearContactPairs(model)) {
        const Contact& a = *model.m_Contacts.at(idA);
        const Contact& b = *model.m_Contacts.at(idB);
        if (!CanTestContactPair(model, a, b)) continue;
        int n = 0, k = 0;
        const double f = a.GetGoodFraction(b, 1e-6, n, k);
        if (f < best && !model.IsPairListed(n, k) && model.m_PointContactNodes.count(n) == 0) {
            best = f;
            bestNode = n;
            bestContact = k;
            bestA = &a;
            bestB = &b;
        }
    }
    if (best < 1.0 && bestA && bestB) {
        const ECContact* control = ContactControl(model, *bestA);
        value1 = control ? control->GetPairFriction1(bestA->m_GroupName, bestB->m_GroupName) : 0.0;
        value2 = control ? control->GetPairFriction2(bestA->m_GroupName, bestB->m_GroupName) : 0.0;
        model.m_PointContactNodes[bestNode] = bestContact;
        node = bestNode;
    }
    return best;
}

std::string PointContactName(int nodeId, int contactId)
{
    return korvo::Format("PointContact_%d_%d", nodeId, contactId);
}

int ReleasePointContacts(CMekonData& model)
{
    int count = 0;
    for (auto it = model.m_PointContactNodes.begin(); it != model.m_PointContactNodes.end();) {
        const int node = it->first, contactId = it->second;
        const auto contact = model.m_Contacts.find(contactId);
        // A contact that has gone holds nothing: its node is free.
        if (contact != model.m_Contacts.end() && !contact->second->CheckNodeProjection(node)) {
            ++it;
            continue;
        }
        const std::string name = PointContactName(node, contactId);
        // A condition naming a contact the model lacks (a hand-written record) held its node for
        // one step only: the next solve may lack the equation it gave.
        if (contact == model.m_Contacts.end() && model.m_BoundaryConditions.count(name))
            MessageLog::Instance()->Write(korvo::Format(
                "WARNING: boundary condition %s: its contact %d is not in the model; the condition is dropped "
                "after its first step and node %d is free from then on\n",
                name.c_str(), contactId, node));
        if (model.m_Dimension == 5) {
            // The friction partner goes first, with its constraint.
            const auto held = model.m_BoundaryConditions.find(name);
            const auto* point = held != model.m_BoundaryConditions.end()
                                    ? dynamic_cast<const BCPointTriN3D*>(held->second.get())
                                    : nullptr;
            if (point && point->m_HasCompanion && point->m_CompanionName != name)
                model.DeleteBoundaryCondition(point->m_CompanionName);
        }
        // A node held under another name (a condition the model read, without "_<contact>")
        // keeps its condition: only one of this name is deleted, and only then said.
        if (model.m_BoundaryConditions.count(name) != 0) {
            model.DeleteBoundaryCondition(name);
            MessageLog::Instance()->Write("Deleting Constraint " + name + "\n");
        }
        it = model.m_PointContactNodes.erase(it);
        ++count;
        model.m_PairList1First.push_back(node);
        model.m_PairList1Second.push_back(contactId);
    }
    return count;
}
