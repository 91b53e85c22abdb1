#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/elements/Element.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"

namespace {

// The next node index by its definition: the largest index over all nodes, compared as
// unsigned numbers, + 1; 1 without nodes.
int ScanNextNodeIndex(const CMekonData& m)
{
    if (m.m_Nodes.empty()) return 1;
    unsigned largest = 0;
    for (const auto& [id, node] : m.m_Nodes)
        if (static_cast<unsigned>(node->GetNodeIndex()) > largest) largest = static_cast<unsigned>(node->GetNodeIndex());
    return static_cast<int>(largest + 1);
}

int PickNode(const CMekonData& m, std::mt19937& rng)
{
    auto it = m.m_Nodes.lower_bound(static_cast<int>(rng() % 400));
    return it == m.m_Nodes.end() ? m.m_Nodes.begin()->first : it->first;
}

TEST(NodeIndexCache, AgreesWithAFullScanThroughAddsDeletesAndIndexChanges)
{
    CMekonData m;
    m.m_Dimension = 1;
    std::mt19937 rng(2024);
    for (int step = 0; step < 6000; ++step) {
        const int op = static_cast<int>(rng() % 9);
        if (op <= 2 || m.m_Nodes.empty()) {
            // AddNode numbers the node with the next index, AddNodeXYWithID with the index it
            // had before the node came in.
            if (op == 0) m.AddNodeXYWithID(static_cast<int>(rng() % 400), 1.0, 2.0);
            else m.AddNode(0.5, 0.25);
        } else if (op == 3) {
            m.AddNodeWithID(static_cast<int>(rng() % 400));   // unset index 999888777
        } else if (op == 4 || op == 5) {
            m.DeleteNode(PickNode(m, rng));
        } else if (op == 6) {
            // Lower an index, often the largest one.
            Node* node = m.FindNode(PickNode(m, rng));
            if (rng() % 2) {
                for (auto& [id, n] : m.m_Nodes)
                    if (static_cast<unsigned>(n->GetNodeIndex()) + 1 == static_cast<unsigned>(m.GetNextNodeIndex())) node = n.get();
            }
            node->SetNodeIndex(static_cast<int>(rng() % 50));
        } else if (op == 7) {
            // Raise an index, to a new largest, to the unset mark or to -1 (the largest unsigned).
            const int choices[] = {m.GetNextNodeIndex() + 3, Node::kUnsetIndex, -1, 7};
            m.FindNode(PickNode(m, rng))->SetNodeIndex(choices[rng() % 4]);
        } else {
            // Renumber everything as the driver does before a run.
            int k = 0;
            for (auto& [id, n] : m.m_Nodes) n->SetNodeIndex(k++);
        }
        ASSERT_EQ(m.GetNextNodeIndex(), ScanNextNodeIndex(m)) << "step " << step << " op " << op;
    }
    while (!m.m_Nodes.empty()) m.DeleteNode(m.m_Nodes.begin()->first);
    EXPECT_EQ(m.GetNextNodeIndex(), 1);
}

TEST(NodeIndexCache, NodesRemovedAsUnusedLeaveTheCacheExact)
{
    CMekonData m;
    m.m_Dimension = 1;
    for (int i = 0; i < 5; ++i) m.AddNode(i, 0.0);   // indices 1 to 5
    ASSERT_EQ(m.GetNextNodeIndex(), 6);
    ASSERT_EQ(m.AddElement(0, 1), 1);
    m.FindElement(1)->m_NodeIDs = {1, 2};
    m.DeleteUnusedNodesAndEdges();   // nodes 3, 4 and 5 (indices 3, 4, 5) go
    EXPECT_EQ(m.m_Nodes.size(), 2u);
    EXPECT_EQ(m.GetNextNodeIndex(), 3);
    EXPECT_EQ(m.AddNode(9.0, 9.0), 3);
    EXPECT_EQ(m.FindNode(3)->GetNodeIndex(), 3);
}

}  // namespace
