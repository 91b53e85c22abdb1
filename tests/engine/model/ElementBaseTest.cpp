/*
 * Checks geometry, colour and name queries of elements on small models filled by hand. The stub
 * element and the face store ids only, so the lookups go through m_pOwner to the model that holds
 * the nodes or cells. Fields are changed between calls to reach the next case on the same objects.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/elements/Element.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSFace3DA.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

using TestElement = enginetest::StubElement;

}  // namespace

//  4 ---- 3
//  |      |      a 2 x 1 rectangle, nodes counter-clockwise
//  1 ---- 2
TEST(ElementBase, NodeQueries)
{
    CMekonData m;
    m.m_Dimension = 1;
    m.AddNodeXYZ(1, 0, 0, 0);
    m.AddNodeXYZ(2, 2, 0, 0);
    m.AddNodeXYZ(3, 2, 1, 0);
    m.AddNodeXYZ(4, 0, 1, 0);
    TestElement e;
    e.m_pOwner = &m;
    e.m_NodeIDs = {1, 2, 3, 4};
    EXPECT_EQ(e.GetPolygonArea(), 2.0);
    // Positions wrap around the four-node list: 4 comes back to position 0 (node 1), and -1 to
    // position 3 (node 4).
    EXPECT_EQ(e.GetNodeID(4), 1);
    EXPECT_EQ(e.GetNodeID(-1), 4);
    EXPECT_EQ(e.GetNodeCentroid(), Vector2(1, 0.5));
    double x = 0, y = 0;
    EXPECT_EQ(e.GetNodeCentroidXY(x, y), 1);
    EXPECT_EQ(y, 0.5);
    EXPECT_EQ(e.GetOppositeNodeID(1), 3);
    e.m_NodeIDs = {4, 3, 2, 1};
    EXPECT_EQ(e.GetPolygonArea(), -2.0) << "clockwise is negative";
    e.m_NodeIDs = {1, 2};
    EXPECT_EQ(e.GetPolygonArea(), 0.0);
    e.SetFirstColor(300);
    EXPECT_EQ(e.m_Color[0], 239);
    m.m_Dimension = 5;
    EXPECT_EQ(e.GetNodeCentroidXY(x, y), -1);
}

TEST(ElementBase, ColorByAge)
{
    CMekonData m;
    const double ages[] = {5, 3, 4};
    for (int id = 1; id <= 3; ++id) {
        auto e = std::make_unique<TestElement>();
        e->m_Age = ages[id - 1];
        m.m_Elements.emplace(id, std::move(e));
    }
    m.ColorElementsByAge();
    EXPECT_EQ(m.FindElement(1)->m_Color[1], 255);
    EXPECT_EQ(m.FindElement(2)->m_Color[1], 0);
    // Ages run from 3 to 5, so age 4 is halfway: 0.5 * 255 = 127.5, expected with the fraction
    // dropped.
    EXPECT_EQ(m.FindElement(3)->m_Color[2], 127);
}

TEST(ElementBase, FaceControlNameComesFromItsCell)
{
    CMekonData m;
    auto cell = std::make_unique<TestElement>();
    cell->m_ControlName = "ECCell3D1";
    m.m_Elements.emplace(7, std::move(cell));
    CSFace3DA face;
    face.m_pOwner = &m;
    face.m_Cell1 = 10000002;
    face.m_Cell2 = 7;
    EXPECT_EQ(face.GetControlName(), "ECCell3D1");
    // Unlike 10000002 above, an unknown id 8 does not fall through to m_Cell2: the name is empty
    // although cell 7 exists.
    face.m_Cell1 = 8;
    EXPECT_EQ(face.GetControlName(), "");
}
