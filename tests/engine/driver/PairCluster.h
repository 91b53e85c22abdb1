#pragma once

// A small hand-built cluster for the triangle-pair exchange: a short edge E between two
// triangles T and O, whose end cells m and o already share two triangles K1 and K2.

#include <initializer_list>

#include "engine/model/CMekonData.h"
#include "tests/engine/elements3d/CellModel3D.h"

namespace foamtest {

// Seen along E (x from -1 to 1): T rises towards +y, O towards -y, both under the cell S above;
// T's other cell AT lies at +y below, O's other cell BO at -y below, and AT|BO hangs under E.
// The cell m wraps the cluster on the -x side, o on the +x side; they meet in the plane x = 0
// in the triangles K1 (at T's apex) and K2 (at O's apex), which also touch S. Only the faces
// around E are built: outer edges lie in fewer than three faces.
struct PairCluster {
    static constexpr int S = 1, AT = 2, BO = 3, m = 4, o = 5;

    // triangleAB: AT|BO is the triangle (Em, Eo, p) with one node p below E instead of the quad
    // (Em, Eo, po, pm), so the first collapse makes one edge to N, not two.
    explicit PairCluster(bool triangleAB = false)
    {
        Em = b.Node({-1, 0, 0});
        Eo = b.Node({1, 0, 0});
        hT = b.Node({0, 1.732, 1});
        hO = b.Node({0, -1.732, 1});
        G1 = b.Node({0, 1.2, 3});
        G2 = b.Node({0, -1.2, 3});
        qT = b.Node({0, 3.5, -0.5});
        qO = b.Node({0, -3.5, -0.5});
        const int pm = b.Node({triangleAB ? 0.0 : -2.0, 0, -1.5});
        const int po = triangleAB ? pm : b.Node({2, 0, -1.5});
        const int gm = b.Node({-1.5, 0, 3.5}), go = b.Node({1.5, 0, 3.5});
        b.NewCell(S, {0, 0, 2});
        b.NewCell(AT, {0, 2, -0.8});
        b.NewCell(BO, {0, -2, -0.8});
        b.NewCell(m, {-2, 0, 1});
        b.NewCell(o, {2, 0, 1});
        auto face = [&](std::initializer_list<int> ring, int c1, int c2) {
            const int id = b.Face(ring, c1, c2);
            b.Cell(c1).m_Faces.push_back(id);
            b.Cell(c2).m_Faces.push_back(id);
            return id;
        };
        T = face({Em, Eo, hT}, S, AT);
        O = face({Em, Eo, hO}, S, BO);
        if (triangleAB) face({Em, Eo, pm}, AT, BO);
        else face({Em, Eo, po, pm}, AT, BO);
        face({pm, Em, hT, qT}, AT, m);
        face({po, Eo, hT, qT}, AT, o);
        face({pm, Em, hO, qO}, BO, m);
        face({po, Eo, hO, qO}, BO, o);
        face({Em, hT, G1, gm, G2, hO}, S, m);
        face({Eo, hT, G1, go, G2, hO}, S, o);
        K1 = face({hT, G1, qT}, m, o);
        K2 = face({hO, G2, qO}, m, o);
        E = b.Edge(Em, Eo);
        b.m.RebuildFaceLookups();
        b.m.FillEmptySlotsWithOutside();
    }

    enginetest::CellModel3D b;
    int Em = 0, Eo = 0, hT = 0, hO = 0, G1 = 0, G2 = 0, qT = 0, qO = 0;
    int E = 0, T = 0, O = 0, K1 = 0, K2 = 0;
};

}  // namespace foamtest
