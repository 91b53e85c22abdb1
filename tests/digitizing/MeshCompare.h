/*
 * Compares two meshes member by member with Google Test checks, for tests that expect a copy or a
 * reread mesh to equal its source. Sizes are asserted before elements are visited, and keyed
 * members are matched by id while polygons and triplets are matched by position.
 */
#pragma once

#include <gtest/gtest.h>

#include "digitizing/objectdata.h"

// Field-by-field comparison of the stored content of two meshes.
inline void ExpectSameContent(const objectdata& a, const objectdata& b) {
    // Equal sizes, together with each id of a being found in b, prove that both hold the same ids.
    // A failed ASSERT leaves this function but not the calling test.
    ASSERT_EQ(a.m_points.size(), b.m_points.size());
    for (const auto& [id, p] : a.m_points) {
        const ZPoint* q = b.FindPoint(id);
        ASSERT_NE(q, nullptr) << "point " << id;
        EXPECT_EQ(p.x, q->x) << id;
        EXPECT_EQ(p.y, q->y) << id;
        EXPECT_EQ(p.value, q->value) << id;
        EXPECT_EQ(p.iden, q->iden) << id;
        EXPECT_EQ(p.home, q->home) << id;
        EXPECT_EQ(p.misc, q->misc) << id;
    }
    ASSERT_EQ(a.m_polygons.size(), b.m_polygons.size());
    // Order counts here: the same polygons stored in another order are reported as different. The
    // size check above keeps the index within b.
    for (size_t i = 0; i < a.m_polygons.size(); ++i) {
        const ZPoly &p = a.m_polygons[i], &q = b.m_polygons[i];
        EXPECT_EQ(p.id, q.id);
        EXPECT_EQ(p.pointIds, q.pointIds);
        EXPECT_EQ(p.area0, q.area0);
        EXPECT_EQ(p.area, q.area);
        EXPECT_EQ(p.centreX, q.centreX);
        EXPECT_EQ(p.centreY, q.centreY);
        EXPECT_EQ(p.r, q.r);
        EXPECT_EQ(p.g, q.g);
        EXPECT_EQ(p.b, q.b);
    }
    ASSERT_EQ(a.m_edges.size(), b.m_edges.size());
    for (const auto& [id, e] : a.m_edges) {
        // Checked first because at() would throw on a missing id and hide which edge it was.
        ASSERT_EQ(b.m_edges.count(id), 1u) << "edge " << id;
        EXPECT_EQ(e.first, b.m_edges.at(id).first);
        EXPECT_EQ(e.second, b.m_edges.at(id).second);
    }
    ASSERT_EQ(a.m_triplets.size(), b.m_triplets.size());
    for (size_t i = 0; i < a.m_triplets.size(); ++i) {
        const ZTri &s = a.m_triplets[i], &t = b.m_triplets[i];
        EXPECT_EQ(s.centre, t.centre);
        EXPECT_EQ(s.arm1, t.arm1);
        EXPECT_EQ(s.arm2, t.arm2);
        EXPECT_EQ(s.arm3, t.arm3);
        EXPECT_EQ(s.c12, t.c12);
        EXPECT_EQ(s.c13, t.c13);
        EXPECT_EQ(s.c23, t.c23);
        EXPECT_EQ(s.weight, t.weight);
        EXPECT_EQ(s.comment, t.comment);
    }
    ASSERT_EQ(a.m_multiEdges.size(), b.m_multiEdges.size());
    for (const auto& [id, m] : a.m_multiEdges) {
        ASSERT_EQ(b.m_multiEdges.count(id), 1u);
        EXPECT_EQ(m.pointIds, b.m_multiEdges.at(id).pointIds);
    }
    EXPECT_TRUE(a.m_structureGrid == b.m_structureGrid);
}
