#pragma once

// A small foam around one short edge, built by code, for the neighbour-exchange tests.
//
// Seen from above, an equilateral triangle (inradius 20, corners at radius 40) is cut by three
// radial faces a, b, c from the centre axis to the midpoints of its sides (directions 90, 210
// and 330 degrees: 120 degrees apart) into three column cells between z = -1 and z = 1:
//
//                 Kca (30)                    X = 1 between a and b (corner Kab, 150 degrees)
//          a     /                            Y = 2 between a and c (corner Kca, 30 degrees)
//    Kab --Ra---+                             Z = 3 between b and c (corner Kbc, 270 degrees)
//      \   |   /                              D = 4 the slab below, z from -10 to -1
//       Rb-E--Rc                              U = 5 the slab above, z from 1 to 10
//        \ b c/
//         Kbc
//
// The short edge E runs along the axis from N1 = (0, 0, -1) to N2 = (0, 0, 1); each of its
// end nodes has four edges and each interior edge three faces. Without D (or U) the caps
// below (above) the columns are surface faces. Face ids follow the order of creation: a, b, c,
// the caps X|D, Y|D, Z|D, X|U, Y|U, Z|U, then the outer faces. Face cells are ascending and
// the adjacency is built as the model core builds it (slots from the primary lists, free
// slots filled with the Medium).
//
// With `periodicD`, D lies across a periodic boundary in z (period 100): the caps below the
// columns face the periodic side (43211234), and their copies 100 higher, on the nodes' and
// edges' periodic copies, bound D, which lies from z = 90 to 99. N1's copy N1' has only the
// three cap edges.

#include <cmath>
#include <numbers>

#include "engine/model/CMekonData.h"
#include "tests/engine/elements3d/CellModel3D.h"

namespace foamtest {

struct ExchangeFoam {
    static constexpr int X = 1, Y = 2, Z = 3, D = 4, U = 5, kMedium = 10000001;

    static constexpr int kPeriodicSide = 43211234;
    static constexpr double kPeriod = 100.0;

    explicit ExchangeFoam(bool withD = true, bool withU = true, bool periodicD = false)
    {
        auto at = [](double radius, double degrees, double z) {
            const double t = degrees * std::numbers::pi / 180.0;
            return Vector3(radius * std::cos(t), radius * std::sin(t), z);
        };
        const double ri = 20.0, rk = 40.0;
        N1 = b.Node({0, 0, -1});
        N2 = b.Node({0, 0, 1});
        const double ray[3] = {90.0, 210.0, 330.0};     // a, b, c
        const double corner[3] = {150.0, 270.0, 30.0};  // ab, bc, ca
        int Rlo[3], Rhi[3], Klo[3], Khi[3], Kbot[3], Ktop[3];
        for (int i = 0; i < 3; ++i) {
            Rlo[i] = b.Node(at(ri, ray[i], -1));
            Rhi[i] = b.Node(at(ri, ray[i], 1));
        }
        for (int i = 0; i < 3; ++i) {
            Klo[i] = b.Node(at(rk, corner[i], -1));
            Khi[i] = b.Node(at(rk, corner[i], 1));
            Kbot[i] = b.Node(at(rk, corner[i], -10));
            Ktop[i] = b.Node(at(rk, corner[i], 10));
        }
        const int A = 0, B = 1, C = 2, AB = 0, BC = 1, CA = 2;
        Cell3D& x = b.NewCell(X, at(20, 150, 0));
        Cell3D& y = b.NewCell(Y, at(20, 30, 0));
        Cell3D& z = b.NewCell(Z, at(20, 270, 0));
        Cell3D* d = withD ? &b.NewCell(D, {0, 0, periodicD ? kPeriod - 5 : -5}) : nullptr;
        Cell3D* dBelow = periodicD ? nullptr : d;   // the cell the caps at z = -1 face
        Cell3D* u = withU ? &b.NewCell(U, {0, 0, 5}) : nullptr;
        auto face = [&](std::initializer_list<int> ring, Cell3D* c1, Cell3D* c2) {
            const int id = b.Face(ring, c1 ? c1->m_ID : kMedium, c2 ? c2->m_ID : kMedium);
            auto& f = b.Face3D(id);
            if (f.m_Cell1 >= kMedium) std::swap(f.m_Cell1, f.m_Cell2);
            for (Cell3D* c : {c1, c2})
                if (c) c->m_Faces.push_back(id);
            return id;
        };
        a = face({N1, Rlo[A], Rhi[A], N2}, &x, &y);
        this->bFace = face({N1, Rlo[B], Rhi[B], N2}, &x, &z);
        c = face({N1, Rlo[C], Rhi[C], N2}, &y, &z);
        XD = face({N1, Rlo[A], Klo[AB], Rlo[B]}, &x, dBelow);
        YD = face({N1, Rlo[A], Klo[CA], Rlo[C]}, &y, dBelow);
        ZD = face({N1, Rlo[B], Klo[BC], Rlo[C]}, &z, dBelow);
        XU = face({N2, Rhi[A], Khi[AB], Rhi[B]}, &x, u);
        YU = face({N2, Rhi[A], Khi[CA], Rhi[C]}, &y, u);
        ZU = face({N2, Rhi[B], Khi[BC], Rhi[C]}, &z, u);
        face({Rlo[A], Klo[AB], Khi[AB], Rhi[A]}, &x, nullptr);
        face({Klo[AB], Rlo[B], Rhi[B], Khi[AB]}, &x, nullptr);
        face({Rlo[A], Klo[CA], Khi[CA], Rhi[A]}, &y, nullptr);
        face({Klo[CA], Rlo[C], Rhi[C], Khi[CA]}, &y, nullptr);
        face({Rlo[B], Klo[BC], Khi[BC], Rhi[B]}, &z, nullptr);
        face({Klo[BC], Rlo[C], Rhi[C], Khi[BC]}, &z, nullptr);
        if (d && periodicD) {
            // The copies 100 higher of N1, the cap nodes and D's own nodes.
            auto up = [&](int node) {
                const Vector3 p = model().FindNode(node)->GetXYZ();
                const int copy = b.Node({p.x, p.y, p.z + kPeriod});
                model().FindNode(node)->AddPeriodicBuddy(copy);
                model().FindNode(copy)->AddPeriodicBuddy(node);
                return copy;
            };
            N1Copy = up(N1);
            int rlo[3], klo[3], kbot[3];
            for (int i = 0; i < 3; ++i) {
                rlo[i] = up(Rlo[i]);
                klo[i] = up(Klo[i]);
                kbot[i] = b.Node(at(rk, corner[i], kPeriod - 10));
            }
            const int copies[3] = {face({N1Copy, rlo[A], klo[AB], rlo[B]}, d, nullptr), face({N1Copy, rlo[A], klo[CA], rlo[C]}, d, nullptr),
                                   face({N1Copy, rlo[B], klo[BC], rlo[C]}, d, nullptr)};
            const int caps[3] = {XD, YD, ZD};
            for (int i = 0; i < 3; ++i) {
                auto& cap = b.Face3D(caps[i]);
                auto& copy = b.Face3D(copies[i]);
                cap.m_Cell2 = copy.m_Cell2 = kPeriodicSide;
                cap.m_Periodic = copies[i];
                copy.m_Periodic = caps[i];
                model().FindNode(cap.m_CentrenodeID)->AddPeriodicBuddy(copy.m_CentrenodeID);
                model().FindNode(copy.m_CentrenodeID)->AddPeriodicBuddy(cap.m_CentrenodeID);
                for (std::size_t k = 0; k < cap.m_Edges.size(); ++k) {
                    b.Edge3D(cap.m_Edges[k]).m_Periodic = {copy.m_Edges[k]};
                    b.Edge3D(copy.m_Edges[k]).m_Periodic = {cap.m_Edges[k]};
                }
            }
            face({klo[CA], rlo[A], klo[AB], kbot[AB], kbot[CA]}, d, nullptr);
            face({klo[AB], rlo[B], klo[BC], kbot[BC], kbot[AB]}, d, nullptr);
            face({klo[BC], rlo[C], klo[CA], kbot[CA], kbot[BC]}, d, nullptr);
            face({kbot[AB], kbot[BC], kbot[CA]}, d, nullptr);
        } else if (d) {
            face({Klo[CA], Rlo[A], Klo[AB], Kbot[AB], Kbot[CA]}, d, nullptr);
            face({Klo[AB], Rlo[B], Klo[BC], Kbot[BC], Kbot[AB]}, d, nullptr);
            face({Klo[BC], Rlo[C], Klo[CA], Kbot[CA], Kbot[BC]}, d, nullptr);
            face({Kbot[AB], Kbot[BC], Kbot[CA]}, d, nullptr);
        }
        if (u) {
            face({Khi[CA], Rhi[A], Khi[AB], Ktop[AB], Ktop[CA]}, u, nullptr);
            face({Khi[AB], Rhi[B], Khi[BC], Ktop[BC], Ktop[AB]}, u, nullptr);
            face({Khi[BC], Rhi[C], Khi[CA], Ktop[CA], Ktop[BC]}, u, nullptr);
            face({Ktop[AB], Ktop[BC], Ktop[CA]}, u, nullptr);
        }
        E = b.Edge(N1, N2);
        model().RebuildFaceLookups();
        model().FillEmptySlotsWithOutside();
    }

    CMekonData& model() { return b.m; }

    enginetest::CellModel3D b;
    int N1 = 0, N2 = 0, E = 0;
    int N1Copy = -1;   // N1's periodic copy (periodicD only)
    int a = 0, bFace = 0, c = 0;   // the faces around E
    int XD = 0, YD = 0, ZD = 0, XU = 0, YU = 0, ZU = 0;
};

}  // namespace foamtest
