/*
 * Writes small model files to a temporary directory, loads them through CMekonData and checks both
 * the objects in memory and the text saved from them. The round-trip test goes through LoadAndSave
 * twice, so the writer's output is also used as reader input. The other tests look up edges and
 * faces by number and cast them to the class they should have been read as. Two texts are shared:
 * kSurfaceEdges and kPartialFace, whose blocks one test also swaps around. The last test builds
 * its own text, because it depends on an exact line number.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DXYZ.h"
#include "engine/model/CSEdgePartial3DA.h"
#include "engine/model/CSFace3DPE.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

namespace {

// Nodes 1 and 2 lie at (0,0,0) and (0,3,4), which gives edge 5 the length 5 that LoadedObjects
// expects. Node 2 ends both edges, so it also serves the check of the node-to-edge lookup. Edge 5
// comes with GroupID 999888777 and edge 6 with a real group, 2, so that both ways of reading the
// group are covered.
const char* const kSurfaceEdges =
    "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXYZ\n\nBEGIN_BLOCK\n"
    "BEGIN_NODES\n"
    "1\t0\t0\t0\t0\t0\t0\n"
    "2\t0\t3\t4\t0\t3\t4\n"
    "3\t4\t0\t0\t4\t0\t0.5\n"
    "BEGIN_ALLEDGES\n"
    "5\tEdge2DXYZ\t1\t2\t7\t10000001\tAge 0.5\tColor (1,2,3)\tOrientation 0 GroupID 999888777"
    "\tTonusAdjustFactor\t0.5\tDesc\t10000002\n"
    "6\tEdge2DXYZ\t2\t3\t7\t8\tAge 0\tColor (255,0,0)\tOrientation -1 GroupID 2\tSpecial1\t1.25"
    "\tSpecial1Divisor\t3\n";

// A partial face of two partial edges, one of eight points (a continuation line) and one of a
// single point (no curve yet: its middle node stays unset), and a material after them whose
// number must keep its fifteen digits.
const char* const kPartialFace =
    "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXYZ\n\nBEGIN_BLOCK\n"
    "BEGIN_ALLEDGES\n"
    "1\tEdgePartial3D\t77\t4\t5\t6\t-1\t-1\t3\tColor (10,20,30)\n"
    "\tPoints [  (0.000,0.000,0.000) , (0.100,0.000,0.000) , (0.200,0.010,0.000) , (0.300,0.020,0.000) ,"
    " (0.400,0.020,0.000) , (0.500,0.010,0.000)   CONT\n"
    "\t\t, (0.600,0.000,0.000) , (0.7004,0,0)  ]\n"
    "2\tEdgePartial3D\t999888777\t-1\t-1\t-1\t-1\t-1\t0\tColor (255,0,0)\n"
    "\tPoints [  (0.000,0.500,0.000)  ]\n"
    "BEGIN_ALLFACES\n"
    "3\tFace_Partial\t7\t10000001\n"
    "\tEdges\t1\t2\n"
    "\tPoints [  (0.500,0.250,0.000) , (0.250,0.250,0.000) , (0.100,0.400,0.000)  ]\n"
    "BEGIN_MATERIALS\n"
    "VI1\t0.123456789012\t0.3\n";

}  // namespace

// Loaded (status 3), saved, loaded and saved again: the two saves are the same bytes.
TEST(PartialSurfaceModelFile, SavesReadBackToTheSameBytes)
{
    // One input text with the fragments its first save must contain. The pieces are not plain
    // copies of the input, as they also pin what loading changes.
    struct Case {
        const char* name;
        const char* text;
        const char* pieces[4];   // texts the first save must hold
    };
    // Edge 5 goes in with GroupID 999888777 and comes out with 5, its own number, while edge 6
    // keeps group 2. The eight-point partial edge goes in with 77 and comes out with 1; the
    // one-point edge keeps 999888777. Coordinates lose their trailing zeros, 0.600 becoming 0.6,
    // but 0.7004 keeps its fourth decimal.
    const Case cases[] = {
        {"surface edges", kSurfaceEdges,
         {"5\tEdge2DXYZ\t1\t2\t7\t10000001\tAge 0.5\tColor (1,2,3)\tOrientation 0 GroupID 5\tTonusAdjustFactor\t0.5"
          "\tDesc\t10000002\n",
          "6\tEdge2DXYZ\t2\t3\t7\t8\tAge 0\tColor (255,0,0)\tOrientation -1 GroupID 2\tSpecial1\t1.25"
          "\tSpecial1Divisor\t3\n",
          "3\t4\t0\t0\t4\t0\t0.5", nullptr}},
        {"partial face", kPartialFace,
         {"1\tEdgePartial3D\t1\t4\t5\t6\t-1\t-1\t3\tColor (10,20,30)\n",
          "  CONT\n\t\t, (0.6,0,0) , (0.7004,0,0)  ]\n",
          "2\tEdgePartial3D\t999888777\t-1\t-1\t-1\t-1\t-1\t0\tColor (255,0,0)\n\tPoints [  (0,0.5,0)  ]\n",
          "0.123456789012"}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const fs::path source = dir / "source.txt";
        WriteAll(source, c.text);
        const std::string first = LoadAndSave(source.string(), dir / "first.txt");
        const std::string second = LoadAndSave((dir / "first.txt").string(), dir / "second.txt");
        // This has to stand before the comparison: two empty results would compare equal and let a
        // failed load pass.
        ASSERT_FALSE(first.empty()) << c.name;
        EXPECT_EQ(first, second) << c.name;
        for (const char* piece : c.pieces) {
            // A null entry fills the array where a case has fewer than four pieces; passing it to
            // find would be undefined.
            if (!piece) continue;
            EXPECT_NE(first.find(piece), std::string::npos) << c.name << ": " << piece << "\n" << first;
        }
    }
}

// Reads both texts and checks the fields behind the values seen in the saved files, together with
// the class each record is turned into.
TEST(PartialSurfaceModelFile, LoadedObjects)
{
    TempDir dir;
    const fs::path source = dir / "face.txt";
    WriteAll(source, kPartialFace);
    CMekonData m(source.string());
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    auto* e1 = dynamic_cast<CSEdgePartial3DA*>(m.FindEdge(1));
    auto* e2 = dynamic_cast<CSEdgePartial3DA*>(m.FindEdge(2));
    auto* f = dynamic_cast<CSFace3DPE*>(m.FindFace(3));
    // dynamic_cast gives null for an object of another class, so this one check covers both the
    // lookup and the type before the pointers are used.
    ASSERT_TRUE(e1 && e2 && f);
    EXPECT_EQ(e1->GetNumPoints(), 8);
    // The file says 77 here; the edge has enough points for a curve and carries 1 after loading.
    EXPECT_EQ(e1->m_MiddleNodeID, 1u);
    EXPECT_EQ(e1->m_ExtraInt, 3);
    EXPECT_EQ(e2->GetNumPoints(), 1);
    EXPECT_EQ(f->m_Edges, (std::vector<int>{1, 2}));
    EXPECT_EQ(f->GetAllPoints().GetNumPoints(), 12);
    EXPECT_FALSE(f->m_NeedsPoints);

    WriteAll(source, kSurfaceEdges);
    CMekonData s(source.string());
    ASSERT_EQ(s.LoadModel(false), 3) << s.LastError();
    auto* e5 = dynamic_cast<CSEdge2DXYZ*>(s.FindEdge(5));
    ASSERT_NE(e5, nullptr);
    EXPECT_EQ(e5->m_GroupID, 5u);
    EXPECT_DOUBLE_EQ(e5->GetLength(), 5.0);
    // The edge slots of the nodes are read only after this rebuild. Node 2 is the second node of
    // edge 5 and the first of edge 6, and the slots list them in that order.
    s.RebuildNodeEdgeLookup();
    EXPECT_EQ(s.FindNode(2)->m_EdgeSlots[0], 5);
    EXPECT_EQ(s.FindNode(2)->m_EdgeSlots[1], 6);
}

// The block order of a file does not change the model: a partial face read before the edges
// it names still collects their points (8 + 1 from its edges, 3 of its own).
TEST(PartialSurfaceModelFile, FacesBeforeTheirEdgesGiveTheSameModel)
{
    const std::string text = kPartialFace;
    // The three headings cut the text into head, edges, faces and materials. The slices below rely
    // on the headings standing in just this order in kPartialFace.
    const std::size_t edges = text.find("BEGIN_ALLEDGES"), faces = text.find("BEGIN_ALLFACES"),
                      materials = text.find("BEGIN_MATERIALS");
    const std::string facesFirst = text.substr(0, edges) + text.substr(faces, materials - faces) +
                                   text.substr(edges, faces - edges) + text.substr(materials);
    // Makes sure the swap had an effect; otherwise the test would compare a text with itself.
    ASSERT_NE(facesFirst, text);
    TempDir dir;
    std::vector<std::vector<Vector3>> clouds;
    std::vector<std::string> saved;
    for (const std::string& body : {text, facesFirst}) {
        const fs::path source = dir / "face.txt";
        WriteAll(source, body);
        CMekonData m(source.string());
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        auto* f = dynamic_cast<CSFace3DPE*>(m.FindFace(3));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetAllPoints().GetNumPoints(), 12) << body;
        EXPECT_FALSE(f->m_NeedsPoints) << body;
        std::vector<Vector3> points;
        f->GetAllPoints().GetPoints(points);
        clouds.push_back(points);
        // LoadAndSave reads the source file again, so the saved text comes from a load of its own
        // and not from m.
        saved.push_back(LoadAndSave(source.string(), dir / "saved.txt"));
    }
    // The vectors are compared element by element, so the order in which the face gathers its
    // points must agree too, not just the set of points.
    EXPECT_EQ(clouds[0], clouds[1]);
    EXPECT_EQ(saved[0], saved[1]) << "the writer puts the blocks in its own order";
}

// A point list whose last line still ends in "CONT" ends there, with a warning naming the
// file and line, whatever follows: a blank line, the next block, the end of the file. The
// face after it is read as a face.
TEST(PartialSurfaceModelFile, ContinuationMarkOnTheLastPointLineEndsTheList)
{
    const std::string edge = "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXYZ\n\nBEGIN_BLOCK\n"
                             "BEGIN_ALLEDGES\n"
                             "1\tEdgePartial3D\t77\t4\t5\t6\t-1\t-1\t3\tColor (10,20,30)\n"
                             "\tPoints [  (0,0,0) , (0.1,0,0) , (0.2,0.01,0) , (0.3,0.02,0) , (0.4,0.02,0) , (0.5,0.01,0)"
                             "   CONT\n"
                             "\t\t, (0.6,0,0) , (0.7,0,0)   CONT\n";   // line 9
    const std::string face = "BEGIN_ALLFACES\n3\tFace_Partial\t7\t10000001\n\tEdges\t1\n"
                             "\tPoints [  (0.5,0.25,0) , (0.25,0.25,0) , (0.1,0.4,0)  ]\n";
    struct Case {
        const char* what;
        std::string after;
        // Whether the text after the edge contains face 3, and so whether the lookup must find it.
        bool face;
    };
    const Case cases[] = {
        {"a blank line, then the faces", "\n" + face, true},
        {"the faces at once", face, true},
        {"a new record", "2\tEdgePartial3D\t999888777\t-1\t-1\t-1\t-1\t-1\t0\n\tPoints [  (0,0.5,0)  ]\n" + face, true},
        {"the end of the file", "", false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path source = dir / "cont.txt";
        WriteAll(source, edge + c.after);
        // Must exist before the load, since the warning is written while the file is read.
        LogCapture log;
        CMekonData m(source.string());
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        auto* e1 = dynamic_cast<CSEdgePartial3DA*>(m.FindEdge(1));
        ASSERT_NE(e1, nullptr);
        EXPECT_EQ(e1->GetNumPoints(), 8);
        EXPECT_EQ(log.Count("WARNING " + source.string() + ": line 9: the point list ends in \"CONT\""), 1)
            << log.Captured();
        auto* f = dynamic_cast<CSFace3DPE*>(m.FindFace(3));
        EXPECT_EQ(f != nullptr, c.face);
        // Eight points from edge 1 and three of the face's own. Edge 2 in the "new record" case
        // adds nothing, because the face names edge 1 only.
        if (f) EXPECT_EQ(f->GetAllPoints().GetNumPoints(), 11);
    }
}
