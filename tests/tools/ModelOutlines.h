#pragma once

// Model files a program wrote, read back as the engine reads them, and the areas of their cells
// measured from the nodes, apart from the engine's own measures.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/Node.h"

namespace korvoprogram {

// The model file at `path` as the engine reads it (a failure to read it fails the test).
inline std::unique_ptr<CMekonData> LoadModelFile(const std::filesystem::path& path) {
    auto model = std::make_unique<CMekonData>(path.string());
    EXPECT_EQ(model->LoadModel(false), 3) << path << ": " << model->LastError();
    return model;
}

// The area of a Cell2D from its nodes: its edges joined end to end into one outline (the
// shoelace sum); -1 when they do not close.
inline double OutlineArea(const CMekonData& model, const Cell2D& cell) {
    std::vector<std::pair<int, int>> ends;
    for (int id : cell.m_Edges) {
        const CSEdge* edge = model.FindEdge(id);
        if (!edge) return -1;
        ends.emplace_back(static_cast<int>(edge->m_Node1), static_cast<int>(edge->m_Node2));
    }
    if (ends.empty()) return -1;
    std::vector<int> outline{ends[0].first, ends[0].second};
    std::vector<bool> used(ends.size(), false);
    used[0] = true;
    for (std::size_t joined = 1; joined < ends.size(); ++joined) {
        std::size_t i = 0;
        while (i < ends.size() && (used[i] || (ends[i].first != outline.back() && ends[i].second != outline.back()))) ++i;
        if (i == ends.size()) return -1;
        used[i] = true;
        outline.push_back(ends[i].first == outline.back() ? ends[i].second : ends[i].first);
    }
    if (outline.front() != outline.back()) return -1;
    double twice = 0;
    for (std::size_t i = 0; i + 1 < outline.size(); ++i) {
        const Node* a = model.FindNode(outline[i]);
        const Node* b = model.FindNode(outline[i + 1]);
        if (!a || !b) return -1;
        twice += a->m_Current[0] * b->m_Current[1] - b->m_Current[0] * a->m_Current[1];
    }
    return std::fabs(twice) / 2;
}

}  // namespace korvoprogram
