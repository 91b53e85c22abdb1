// The model's nodes, edges, faces and elements come from the object pool: every class that
// derives from a pooled base must fit its slot alignment and must not bring its own operator
// new, and a model built in order keeps its nodes next to each other.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "engine/elements/Cell2D.h"
#include "engine/elements/InterfaceTruss.h"
#include "engine/elements/Quad.h"
#include "engine/elements/Tri.h"
#include "engine/elements/Truss.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge2DXYZ.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSEdgePartial2DA.h"
#include "engine/model/CSEdgePartial3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/CSFace3DPE.h"
#include "engine/model/Node.h"
#include "platform/ObjectPool.h"

namespace {

// Pool slots are aligned to alignof(std::max_align_t) only.
template <class... T>
constexpr bool AllFitPoolAlignment = ((alignof(T) <= alignof(std::max_align_t)) && ...);
static_assert(AllFitPoolAlignment<Node, CSEdge, CSEdge2DA, CSEdge2DXYZ, CSEdge3DA, CSEdgePartial2DA,
                                  CSEdgePartial3DA, CSFace, CSFace3DA, CSFace3DPE, Element, Cell2D, Cell3D,
                                  Truss, InterfaceTruss, Tri, Quad>);

// A class's own operator new would bypass the pool (and its sized operator delete).
template <class T, class Base>
constexpr bool UsesBaseOperatorNew = std::is_same_v<decltype(&T::operator new), decltype(&Base::operator new)> &&
                                     &T::operator new == &Base::operator new;

TEST(ObjectPoolModel, EveryDerivedClassAllocatesThroughItsBase)
{
    EXPECT_TRUE((UsesBaseOperatorNew<CSEdge2DA, CSEdge>));
    EXPECT_TRUE((UsesBaseOperatorNew<CSEdge2DXYZ, CSEdge>));
    EXPECT_TRUE((UsesBaseOperatorNew<CSEdge3DA, CSEdge>));
    EXPECT_TRUE((UsesBaseOperatorNew<CSEdgePartial2DA, CSEdge>));
    EXPECT_TRUE((UsesBaseOperatorNew<CSEdgePartial3DA, CSEdge>));
    EXPECT_TRUE((UsesBaseOperatorNew<CSFace3DA, CSFace>));
    EXPECT_TRUE((UsesBaseOperatorNew<CSFace3DPE, CSFace>));
    EXPECT_TRUE((UsesBaseOperatorNew<Cell2D, Element>));
    EXPECT_TRUE((UsesBaseOperatorNew<Cell3D, Element>));
    EXPECT_TRUE((UsesBaseOperatorNew<Truss, Element>));
    EXPECT_TRUE((UsesBaseOperatorNew<InterfaceTruss, Element>));
    EXPECT_TRUE((UsesBaseOperatorNew<Tri, Element>));
    EXPECT_TRUE((UsesBaseOperatorNew<Quad, Element>));
}

TEST(ObjectPoolModel, NodesAddedInOrderLieNextToEachOtherAndAllGoBackWithTheModel)
{
    const std::size_t nodeLive = korvo::ObjectPoolStats(sizeof(Node)).liveObjects;
    const std::size_t edgeLive = korvo::ObjectPoolStats(sizeof(CSEdge2DA)).liveObjects;
    {
        auto model = std::make_unique<CMekonData>();
        model->m_Dimension = 1;
        for (int id = 1; id <= 500; ++id) model->AddNodeXYZ(id, id, 0.0, 0.0);
        for (int id = 1; id < 500; ++id) model->AddEdge(0, id, id, id + 1);
        // With no other node alive, the node chunks start empty and are carved in order.
        if (korvo::ObjectPoolActive() && nodeLive == 0) {
            EXPECT_EQ(korvo::ObjectPoolStats(sizeof(Node)).liveObjects, nodeLive + 500);
            const std::size_t slot = korvo::ObjectPoolStats(sizeof(Node)).slotSize;
            int adjacent = 0;
            for (int id = 2; id <= 500; ++id) {
                const auto a = reinterpret_cast<std::uintptr_t>(model->FindNode(id - 1));
                const auto b = reinterpret_cast<std::uintptr_t>(model->FindNode(id));
                adjacent += b - a == slot;
            }
            EXPECT_EQ(adjacent, 499);
        }
    }
    EXPECT_EQ(korvo::ObjectPoolStats(sizeof(Node)).liveObjects, nodeLive);
    EXPECT_EQ(korvo::ObjectPoolStats(sizeof(CSEdge2DA)).liveObjects, edgeLive);
}

}   // namespace
