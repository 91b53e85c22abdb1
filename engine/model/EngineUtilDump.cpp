// EngineUtil::PrintMatrix and SortNodeIdsByCoordinate live in the engine library because they
// use the engine's message log and nodes; the rest of EngineUtil is in the foundation
// library, which must not depend on the engine.
#include <algorithm>

#include "engine/model/IdMap.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/Format.h"

void EngineUtil::PrintMatrix(const NestedMatrix& M) const {
    MessageLog* log = MessageLog::Instance();
    if (!M.empty()) {
        const std::size_t cols = M[0].size();
        for (const auto& row : M) {
            for (std::size_t j = 0; j < cols; ++j) log->Write(korvo::Format("%0.2f\t", row[j]));
            log->Write("\n");
        }
    }
    log->Write("\n");
}

namespace {

template <class NodeMap>
void SortByCoordinate(std::vector<int>& ids, const NodeMap& nodes, bool ascending, bool byY) {
    const int axis = byY ? 1 : 0;
    std::vector<int> present, missing;
    std::vector<double> keys;
    present.reserve(ids.size());
    keys.reserve(ids.size());
    for (int id : ids) {
        const auto it = nodes.find(id);
        if (it == nodes.end() || !it->second) {
            missing.push_back(id);
            continue;
        }
        present.push_back(id);
        keys.push_back(it->second->m_Current[axis]);
    }
    for (int id : missing)
        MessageLog::Instance()->Write(korvo::Format(
            "WARNING EngineUtil::SortNodeIdsByCoordinate: node %d is not in the model\n", id));
    // The insertion sort this stands for is stable; so is stable_sort over the positions.
    std::vector<std::size_t> order(present.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return ascending ? keys[a] < keys[b] : keys[a] > keys[b];
    });
    ids.clear();
    for (std::size_t i : order) ids.push_back(present[i]);
    ids.insert(ids.end(), missing.begin(), missing.end());
}

}  // namespace

void EngineUtil::SortNodeIdsByCoordinate(std::vector<int>& ids,
                                         const std::map<int, std::unique_ptr<Node>>& nodes,
                                         bool ascending, bool byY) const {
    SortByCoordinate(ids, nodes, ascending, byY);
}

void EngineUtil::SortNodeIdsByCoordinate(std::vector<int>& ids, const IdMap<Node>& nodes, bool ascending,
                                         bool byY) const {
    SortByCoordinate(ids, nodes, ascending, byY);
}
