// "Generate Triangle Mesh": the point files, the mesher found and run, and the Tri model put
// in the document; failures keep the old model and say why.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/CGenerateTriangleDlg.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/ProgressState.h"
#include "app/KorvoCommandTable.h"
#include "app/AllImagesCommands.h"
#include "engine/boundary/BCNode.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/driver/Model.h"
#include "engine/elements/Elastic.h"
#include "engine/elements/Tri.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/app/AppFixtures.h"

namespace {

namespace fs = std::filesystem;

// Answers the triangle dialog with the values it was given.
class TriangleAnswers : public DialogHost {
public:
    // The area is noted before it is overwritten, so shownArea is what the command offered, not
    // what the test typed. An `area` of 0 leaves the offered value alone, and `answer` false
    // stands for Cancel.
    bool RunGenerateTriangle(CGenerateTriangleDlg& dialog) override {
        ++asked;
        shownArea = dialog.m_MaxArea;
        dialog.m_BoundaryFile = boundary;
        dialog.m_HoleFile = holes;
        if (area > 0) dialog.m_MaxArea = area;
        return answer;
    }
    std::string boundary, holes;
    float area = 0, shownArea = 0;
    bool answer = true;
    int asked = 0;
};

class GenerateTriangle : public AppTest {
protected:
    // The profile names the mesher before any test runs; tests that need another one overwrite the
    // key. The default outline is a square of side 100 whose file has two points on its first
    // line, as points need not stand one to a line.
    GenerateTriangle() {
        RegisterKorvoCommands(commands);
        app.SetDialogs(&host);
        profile.WriteString(CGenerateTriangleDlg::kProfileSection, CGenerateTriangleDlg::kProfileKey, KORVO_TRIANGLE_PATH);
        host.boundary = Write("outline/square.txt", "0 0 100 0\n100 100\n0 100\n");
    }
    // Writes a file under the test's folder, replacing an earlier one of that name, and returns
    // its full path for use in the dialog fields.
    std::string Write(const std::string& relative, const std::string& text) {
        const fs::path path = dir.Path() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path.string();
    }
    bool Run(CKorvoDoc& doc) {
        CommandContext context{&app, &doc};
        return commands.Execute(KorvoCommandId::kGenerateTriangleMesh, context);
    }
    CommandRegistry commands;
    TriangleAnswers host;
};

}  // namespace

TEST(GenerateTriangleFiles, PointAndHoleFiles)
{
    TempDir dir;
    struct Case {
        const char* text;
        std::size_t points;
    };
    // Numbers are read in pairs whatever the line breaks or tabs. A last number without a partner
    // is dropped (4 points before the 7), and a word ends the reading (2 points before the x).
    // Neither is a failure, and nor is an empty file.
    for (const Case& c : {Case{"0 0 100 0 100 100 0 100", 4}, Case{"0 0\n100 0\n\n100\t100\n0 100\n", 4},
                          Case{"0 0 100 0 100 100 0 100 7", 4}, Case{"0 0 100 0 x 5 6", 2}, Case{"", 0}}) {
        const fs::path path = dir.Path() / "points.txt";
        std::ofstream(path) << c.text;
        // Starts with one point in the list, so a count of 1 more than the file holds shows that
        // reading appends and does not clear.
        Mesh2D::Points points = {{1, 1}};
        std::string error;
        ASSERT_TRUE(CGenerateTriangleDlg::ReadPointsFile(path.string(), points, error)) << c.text;
        EXPECT_EQ(points.size(), 1 + c.points) << c.text;   // appended
    }
    // A star parts one hole from the next. Stars at the start, at the end or doubled make no empty
    // hole, so all four texts give two holes. In the last text each hole repeats its first point
    // at the end: four points written, three kept.
    for (const char* text : {"10 10 20 10 15 20 * 50 50 60 50 55 60", "10 10 20 10 15 20 * 50 50 60 50 55 60 *",
                             "* 10 10 20 10 15 20 * * 50 50 60 50 55 60\n",
                             "10 10 20 10 15 20 10 10 * 50 50 60 50 55 60 50 50"}) {   // written closed
        const fs::path path = dir.Path() / "holes.txt";
        std::ofstream(path) << text;
        Mesh2D::Holes holes;
        std::string error;
        ASSERT_TRUE(CGenerateTriangleDlg::ReadHolesFile(path.string(), holes, error)) << text;
        ASSERT_EQ(holes.size(), 2u) << text;
        EXPECT_EQ(holes[0].size(), 3u) << text;
        // Looks at the third point of the second hole, (55, 60), to show that the coordinates did
        // not slip across the star.
        EXPECT_EQ(holes[1][2].y, 60.0) << text;
    }
    Mesh2D::Points points;
    Mesh2D::Holes holes;
    std::string error;
    // A file that cannot be opened returns false with `error` still empty, so the reader leaves
    // the wording for this case to its caller.
    EXPECT_FALSE(CGenerateTriangleDlg::ReadPointsFile((dir.Path() / "none.txt").string(), points, error));
    EXPECT_FALSE(CGenerateTriangleDlg::ReadHolesFile((dir.Path() / "none.txt").string(), holes, error));
    EXPECT_EQ(error, "");
}

// A point file whose reading stops early (a word that is no number) or leaves a last number
// without its partner still gives a model of the points before it, and the place is said,
// naming file and line; a file read to its end says nothing.
TEST_F(GenerateTriangle, PointsLeftOutOfAFileAreSaidNamingFileAndLine)
{
    const struct {
        const char* boundary;
        const char* said;   // "" for nothing
    } cases[] = {{"0 0 100 0\n100 100\n0 100\n", ""},
                 {"0 0 100 0\n100 100\n0 100 7\n", "line 3: the last number, 7, has no second coordinate"},
                 {"0 0 100 0\n100 100 0 100\nx 5 6 7\n", "line 3: the reading stops at 'x', which is no number"},
                 {"0 0 100 0\n100 100 0 100 5 y\n", "line 2: the reading stops at 'y', which is no number"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boundary);
        host.boundary = Write("outline/cut.txt", c.boundary);
        prompts.ClearHistory();
        // A new document for each case, so a model found in it was made by this run.
        CKorvoDoc doc(app);
        ASSERT_TRUE(Run(doc));
        ASSERT_NE(doc.GetCurrentEntry(), nullptr);
        EXPECT_NE(doc.GetCurrentEntry()->m_pModel, nullptr);
        std::string told;
        // Gathers only the messages about points left out, so another prompt of the run cannot
        // pass for one or spoil the case that expects none.
        for (const std::string& m : prompts.Messages())
            if (m.find("made from the points read up to these places") != std::string::npos) told += m;
        if (*c.said == '\0') EXPECT_EQ(told, "");
        else EXPECT_NE(told.find(host.boundary + " " + c.said), std::string::npos) << told;
    }
}

// A document without images gets one entry holding the model; generating again gives the same
// model (the lists are read afresh) with the same colours.
TEST_F(GenerateTriangle, ModelInADocumentWithoutImages)
{
    CKorvoDoc doc(app);
    ASSERT_TRUE(Run(doc));
    ASSERT_EQ(doc.GetEntryCount(), 1);
    const CMekonData* model = doc.GetCurrentEntry()->m_pModel.get();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(doc.m_isModelDocument, 1);
    EXPECT_EQ(doc.m_drawWidth, 1000);
    EXPECT_EQ(doc.m_modelOptions.m_ElementLineThickness, 0);
    EXPECT_EQ(model->m_FileName, "Generate");
    EXPECT_EQ(model->m_Dimension, 1);
    ASSERT_FALSE(model->m_Elements.empty());
    // Counts and colours are kept as values because the next run puts a new model in the entry;
    // `model` must not be read after that.
    const std::size_t nodes = model->m_Nodes.size(), elements = model->m_Elements.size();
    std::vector<std::array<int, 3>> colours;
    for (const auto& [id, e] : model->m_Elements) {
        const auto* tri = dynamic_cast<const Tri*>(e.get());
        ASSERT_NE(tri, nullptr);
        EXPECT_EQ(tri->m_MaterialName, "EL1");
        EXPECT_EQ(tri->m_ControlName, "ECTri1");
        EXPECT_EQ(tri->m_Thickness, 1.0);
        colours.push_back({e->m_Color[0], e->m_Color[1], e->m_Color[2]});
    }
    const auto* elastic = dynamic_cast<const Elastic*>(model->m_Materials.at("EL1").get());
    ASSERT_NE(elastic, nullptr);
    EXPECT_EQ(elastic->m_ElasticModulus, 200.0);
    EXPECT_EQ(elastic->m_PoissonRatio, 0.9);
    // The single condition holds node 1, and node 1 is the first point of the outline, at x = 0.
    const auto* fixed = dynamic_cast<const BCNode*>(model->m_BoundaryConditions.at("1").get());
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->m_NodeID, 1);
    EXPECT_EQ(model->m_Controls.m_NumberSteps, 5);
    EXPECT_EQ(model->FindNode(1)->m_Current[0], 0.0);

    // The second run must replace the model in the same entry. Point lists that were added to
    // instead of read afresh would give other counts.
    ASSERT_TRUE(Run(doc));
    const CMekonData* again = doc.GetCurrentEntry()->m_pModel.get();
    EXPECT_EQ(doc.GetEntryCount(), 1);
    EXPECT_EQ(again->m_Nodes.size(), nodes);
    EXPECT_EQ(again->m_Elements.size(), elements);
    // Pairs the elements of both models by their place in the map.
    std::size_t k = 0;
    for (const auto& [id, e] : again->m_Elements) {
        EXPECT_EQ(colours[k][0], e->m_Color[0]) << id;
        EXPECT_EQ(colours[k][2], e->m_Color[2]) << id;
        ++k;
    }
    // The values are kept for the next opening.
    host.area = 500;
    ASSERT_TRUE(Run(doc));
    ASSERT_TRUE(Run(doc));
    EXPECT_EQ(host.shownArea, 500.0f);
    // The square has an area of 10000, so a bound of 500 needs at least 20 triangles, more than
    // the first value gave.
    EXPECT_GT(doc.GetCurrentEntry()->m_pModel->m_Elements.size(), elements);
}

// The model holds node 1 only: the output window says so with each model made, naming the
// condition to add, and both halves are true: as made, the run stops on a singular matrix at
// its first step; with node 2 held across the line from node 1 it runs all its steps.
TEST_F(GenerateTriangle, TheNoteOnTheHeldNodeIsSaidAndTrue)
{
    std::string output;
    app.m_writeOutput = [&output](const std::string& text) { output += text; };
    CKorvoDoc doc(app);
    ASSERT_TRUE(Run(doc));
    EXPECT_NE(output.find(std::string("Generate Triangle Mesh: ")), std::string::npos) << output;
    EXPECT_NE(output.find(CGenerateTriangleDlg::kHoldNote), std::string::npos) << output;
    CMekonData* made = doc.GetCurrentEntry()->m_pModel.get();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(output.find(std::to_string(made->m_Nodes.size()) + " nodes and " + std::to_string(made->m_Elements.size()) +
                          " Tri elements made"),
              std::string::npos)
        << output;
    // Node 2 is the boundary's second point, beside node 1 along x.
    ASSERT_NE(made->FindNode(2), nullptr);
    // Equal y means that the two nodes lie on one line along x. The held case below relies on
    // this.
    EXPECT_EQ(made->FindNode(2)->m_Current[1], made->FindNode(1)->m_Current[1]);

    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "node 2 held in y" : "as made");
        // Each case saves to its own folder, so the files of one run cannot mix with those of the
        // other.
        const fs::path file = dir.Path() / (held ? "held" : "made") / "tri.txt";
        fs::create_directories(file.parent_path());
        // Saving and loading both report success as 3. Each run works on a model loaded from the
        // file, so the condition added for the held case does not touch the document's model.
        ASSERT_EQ(made->SaveModel(file.string()), 3) << made->LastError();
        CMekonData model(file.string());
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        if (held) {
            model.AddBoundaryCondition(BoundaryCondition::kNode, "2");
            auto* bc = dynamic_cast<BCNode*>(model.m_BoundaryConditions["2"].get());
            ASSERT_NE(bc, nullptr);
            bc->m_NodeID = 2;
            // Axis 1 is y. With node 1 alone held the patch can still turn about it, which makes
            // the matrix singular. Node 2 lies beside node 1 along x, so turning would move it in
            // y; a displacement of 0 there stops the turn.
            bc->m_Axes[1] = {BCNode::kDisplacement, 0.0, BCNode::kUnsetReference};
        }
        Model run(&model);
        // A result of 1 means that the run finished all its steps. Otherwise StopReason names the
        // cause and the step, counted from 0.
        const int result = run.Run();
        if (held) {
            EXPECT_EQ(result, 1) << run.StopReason();
        } else {
            EXPECT_NE(result, 1);
            EXPECT_NE(run.StopReason().find("singular"), std::string::npos) << run.StopReason();
            EXPECT_NE(run.StopReason().find("step 0"), std::string::npos) << run.StopReason();
        }
    }
}

// An area bound the mesher would be given as 0 (six decimals) is refused in the dialog.
TEST(GenerateTriangleValues, AnAreaThatReachesTheMesherAsZeroIsRefused)
{
    CGenerateTriangleDlg dialog;
    // A boundary file is named, as Validate also refuses an empty one and the area has to be the
    // only thing left to refuse.
    dialog.m_BoundaryFile = "square.txt";
    // Both values print as 0.000000 with six decimals. The smallest area accepted, 1e-6, prints as
    // 0.000001.
    for (const float area : {1e-7f, 4e-7f}) {
        dialog.m_MaxArea = area;
        EXPECT_EQ(dialog.Validate(), "Maximum Triangle Area must be at least 0.000001") << area;
    }
    dialog.m_MaxArea = 1e-6f;
    EXPECT_EQ(dialog.Validate(), "");
}

// A failing mesher, a missing file or too few points: a message saying why, the old model kept.
TEST_F(GenerateTriangle, FailuresKeepTheOldModel)
{
    // A mesher that writes its reason to the error stream and exits with 1; the message must carry
    // both. It needs the right to execute, or it would fail for another reason than the one
    // tested.
    const fs::path fake = dir.Path() / "fake-mesher.sh";
    std::ofstream(fake) << "#!/bin/sh\necho 'the outline crosses itself' >&2\nexit 1\n";
    fs::permissions(fake, fs::perms::owner_all);
    struct Case {
        const char* name;
        std::string mesher, boundary;
        const char* said;
        std::string holes = "";
    };
    // Kept in a variable because the loop overwrites host.boundary with the file of each case.
    const std::string square = host.boundary;
    // The whole list is built before the first case runs, so all its files exist at once and each
    // needs its own name. "0 0 1 1 0 0" repeats its first point, which leaves two points. The
    // bowtie's diagonals meet at (50, 50), and the last hole reaches from x = 50 to 150, across
    // the edge at x = 100.
    for (const Case& c :
         {Case{"exit 1", fake.string(), square, "exit status 1): the outline crosses itself"},
          Case{"missing file", KORVO_TRIANGLE_PATH, (dir.Path() / "none.txt").string(), "Cannot open the boundary"},
          Case{"two points", KORVO_TRIANGLE_PATH, Write("two.txt", "0 0 1 1"), "holds 2 boundary points"},
          Case{"two points written closed", KORVO_TRIANGLE_PATH, Write("closed.txt", "0 0 1 1 0 0"), "holds 2 boundary points"},
          Case{"no file named", KORVO_TRIANGLE_PATH, "", "Boundary points file must be selected"},
          Case{"hole at nan", KORVO_TRIANGLE_PATH, square, "holes.txt line 2: 'nan' is not a finite number",
               Write("holes.txt", "40 40 60 40\nnan nan\n")},
          Case{"boundary at inf", KORVO_TRIANGLE_PATH, Write("inf.txt", "0 0 100 0 100 inf 0 100"),
               "inf.txt line 1: 'inf' is not a finite number"},
          Case{"boundary crossing itself", KORVO_TRIANGLE_PATH, Write("bowtie.txt", "0 0 100 100 100 0 0 100"),
               "segment 1 (line 7) and segment 3 (line 9) cross"},
          Case{"hole crossing the boundary", KORVO_TRIANGLE_PATH, square, "cross",
               Write("out.txt", "50 50 150 50 150 60 50 60")}}) {
        CKorvoDoc doc(app);
        // Builds by hand a document with one entry and one item in each list that goes with it, so
        // that there is an old model which a failed run could lose.
        doc.m_entries.push_back(std::make_unique<CImageEntry>());
        doc.m_currentIndex = 0;
        doc.m_activeLayerIds.push_back(-1);
        doc.m_layerMaps.emplace_back();
        doc.GetCurrentEntry()->m_pModel = std::make_unique<CMekonData>("old.txt");
        profile.WriteString(CGenerateTriangleDlg::kProfileSection, CGenerateTriangleDlg::kProfileKey, c.mesher);
        host.boundary = c.boundary;
        host.holes = c.holes;
        prompts.ClearHistory();
        Run(doc);
        EXPECT_EQ(doc.GetCurrentEntry()->m_pModel->m_FileName, "old.txt") << c.name;
        const auto said = prompts.Messages();
        // Exactly one message for each failure, giving the cause and saying that the old model was
        // kept.
        ASSERT_EQ(said.size(), 1u) << c.name;
        EXPECT_NE(said[0].find(c.said), std::string::npos) << c.name << ": " << said[0];
        EXPECT_NE(said[0].find("kept"), std::string::npos) << said[0];
    }
}

// The mesher is never taken from the current folder, neither through PATH nor the profile.
TEST_F(GenerateTriangle, MesherNeverFromTheCurrentFolder)
{
    const fs::path here = dir.Path() / "here";
    fs::create_directories(here);
    // A working script under the mesher's own name in the current folder: if the search looked
    // there, it would find this one.
    std::ofstream(here / CGenerateTriangleDlg::kMesherName) << "#!/bin/sh\nexit 0\n";
    fs::permissions(here / CGenerateTriangleDlg::kMesherName, fs::perms::owner_all);
    fs::current_path(here);
    // getenv is asked first because building a string from a null pointer is undefined; an unset
    // PATH becomes an empty text.
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The value is ".::relative/dir", which covers the three ways to reach the current folder: a
    // dot, an empty entry between two colons, and a relative name.
    setenv("PATH", (std::string(".:") + ":" + "relative/dir").c_str(), 1);
    // The profile holds the bare name without a folder, which would also resolve against the
    // current folder if it were taken as a path.
    profile.WriteString(CGenerateTriangleDlg::kProfileSection, CGenerateTriangleDlg::kProfileKey, CGenerateTriangleDlg::kMesherName);
    const std::string found = CGenerateTriangleDlg::FindMesher(&profile);
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(found, "");
    // On PATH by a full folder name it is found.
    setenv("PATH", here.string().c_str(), 1);
    // Without a profile PATH alone is left to search. The same script is now accepted, because its
    // folder is given in full.
    const std::string onPath = CGenerateTriangleDlg::FindMesher(nullptr);
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(onPath, (here / CGenerateTriangleDlg::kMesherName).string());
    std::string folder;
    ASSERT_TRUE(CKorvoApp::GetExecutableDir(folder));
    // The folder ends with a separator, so a file name can be added directly.
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(fs::exists(folder));
}

// Cancel of the progress window ends the mesher by its process id; the old model stays.
TEST_F(GenerateTriangle, CancelEndsTheMesherAndKeepsTheModel)
{
    const fs::path slow = dir.Path() / "slow-mesher.sh";
    // With exec the shell becomes the sleep, so the process id the app knows is that of the
    // sleeping program. Without it, ending the shell could leave the sleep running.
    std::ofstream(slow) << "#!/bin/sh\nexec sleep 30\n";
    fs::permissions(slow, fs::perms::owner_all);
    profile.WriteString(CGenerateTriangleDlg::kProfileSection, CGenerateTriangleDlg::kProfileKey, slow.string());
    // Cancels the progress state while it is being prepared, so the test needs no second thread to
    // press Cancel.
    app.m_prepareProgress = [](ProgressState& state) { state.Cancel(); };
    CKorvoDoc doc(app);
    const auto start = std::chrono::steady_clock::now();
    CommandContext context{&app, &doc};
    // Called directly, not through the registry, because the test needs the command's own result.
    EXPECT_FALSE(GenerateTriangleMesh(context));
    // The script sleeps for 30 seconds, so finishing in under 10 shows that the mesher was ended
    // and not waited for.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
    // The document began empty, and a cancelled run must not leave an entry without a model
    // behind.
    EXPECT_EQ(doc.GetEntryCount(), 0);
    const auto said = prompts.Messages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("cancelled"), std::string::npos) << said[0];
}
