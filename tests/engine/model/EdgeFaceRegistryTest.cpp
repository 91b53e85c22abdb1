/*
 * Checks that the edge and face registries agree on word, type code and class. The first test goes
 * from a word to its entry, from the code back to the word, and from the code to a new object
 * whose exact type is then asked. The second offers entries that clash with existing ones and
 * checks that they leave no trace. The registries are called without an object, so their tables
 * are shared by the tests of one process, and an entry wrongly accepted in one test could upset
 * the word lists in another.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge2DXYZ.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSEdgePartial2DA.h"
#include "engine/model/CSEdgePartial3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/CSFace3DPE.h"
#include "engine/model/EdgeFaceRegistry.h"

// Each word of the edge and face tables makes an object of its own class under its code, the
// model's word lists are the tables', and the exact-type question tells a derived edge from its
// base.
TEST(EdgeFaceRegistry, EachWordMakesItsClassUnderItsCode)
{
    struct Case {
        const char* word;
        int code;
        bool (*isExactly)(const CSEdge*);
    };
    const Case edges[] = {
        {"Edge2D", CSEdge2DA::kTypeCode, &IsOfType<CSEdge2DA>},
        {"Edge2DXYZ", CSEdge2DXYZ::kTypeCode, &IsOfType<CSEdge2DXYZ>},
        {"Edge3D", CSEdge3DA::kTypeCode, &IsOfType<CSEdge3DA>},
        {"EdgePartial2D", CSEdgePartial2DA::kTypeCode, &IsOfType<CSEdgePartial2DA>},
        {"EdgePartial3D", CSEdgePartial3DA::kTypeCode, &IsOfType<CSEdgePartial3DA>},
    };
    CMekonData model;
    EXPECT_EQ(model.m_EdgeTypes, EdgeRegistry::Words());
    EXPECT_EQ(model.m_FaceTypes, FaceRegistry::Words());
    // Registering another edge type fails here until it gets a row in the table above.
    EXPECT_EQ(EdgeRegistry::Words().size(), std::size(edges));
    for (const Case& c : edges) {
        SCOPED_TRACE(c.word);
        const EdgeType* type = EdgeRegistry::Find(c.word);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->code, c.code);
        EXPECT_STREQ(EdgeRegistry::Word(c.code), c.word);
        std::unique_ptr<CSEdge> edge = EdgeRegistry::Make(c.code);
        ASSERT_NE(edge, nullptr);
        EXPECT_EQ(edge->m_EdgeType, c.code);
        EXPECT_TRUE(c.isExactly(edge.get()));
        // Each object is asked about the other classes too, so a check that also accepted a base
        // class would fail for a derived edge.
        for (const Case& other : edges)
            if (other.code != c.code) EXPECT_FALSE(other.isExactly(edge.get())) << other.word;
    }
    // No edge type has code 5: Make gives null, while Word still returns a printable fallback.
    EXPECT_EQ(EdgeRegistry::Make(5), nullptr);
    EXPECT_STREQ(EdgeRegistry::Word(5), "Edge");

    const std::unique_ptr<CSFace> face = FaceRegistry::Make(FaceRegistry::Find("Face")->code);
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(IsOfType<CSFace3DA>(*face));
    const std::unique_ptr<CSFace> partial = FaceRegistry::Make(FaceRegistry::Find("Face_Partial")->code);
    ASSERT_NE(partial, nullptr);
    EXPECT_TRUE(IsOfType<CSFace3DPE>(*partial));
    // The partial trait is looked up from the object itself, not from the word it was made by.
    EXPECT_TRUE(TraitsOf(*partial).partial);
    EXPECT_FALSE(TraitsOf(*face).partial);
    EXPECT_EQ(FaceRegistry::Make(2), nullptr);
}

// A taken code or word stays with its first owner.
TEST(EdgeFaceRegistry, TakenCodeOrWordIsRefused)
{
    // Each call clashes in one respect only: first a taken code with a new word, then the new code
    // 40 with a taken word.
    EXPECT_FALSE(EdgeRegistry::Register({CSEdge3DA::kTypeCode, "Fresh", &EdgeRegistry::Table::MakeOne<CSEdge2DA>, {}}));
    EXPECT_FALSE(EdgeRegistry::Register({40, "Edge2D", &EdgeRegistry::Table::MakeOne<CSEdge2DA>, {}}));
    EXPECT_FALSE(FaceRegistry::Register({CSFace3DA::kTypeCode, "Fresh", &FaceRegistry::Table::MakeOne<CSFace3DA>, {}}));
    EXPECT_FALSE(FaceRegistry::Register({40, "Face", &FaceRegistry::Table::MakeOne<CSFace3DA>, {}}));
    // A refused entry must not be half added, so neither its new word nor its new code can be
    // found.
    EXPECT_EQ(EdgeRegistry::Find("Fresh"), nullptr);
    EXPECT_EQ(EdgeRegistry::Find(40), nullptr);
    EXPECT_EQ(FaceRegistry::Find(40), nullptr);
}
