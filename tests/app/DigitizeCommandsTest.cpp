// The digitisation commands of the document, run through the command table on documents
// opened from image files: the digitisation file, marks, points and edges, the grid and the
// triplets placed on the current model's junctions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "digitizing/CImageEntry.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "digitizing/DigitizingSettingsDialogs.h"
#include "engine/model/TripleJunction.h"
#include "tests/app/AppFixtures.h"
#include "tests/engine/ForceInferenceFixtures.h"
#include "tests/digitizing/MeshFixtures.h"

namespace {

// Stands in for the grid dialog: a test assigns a callable that reads or fills in the dialog's
// values and answers whether it was accepted. With nothing assigned the short circuit returns
// false, so an empty std::function is not called, which would throw.
class GridDialogs : public DialogHost {
public:
    std::function<bool(CGridCreateDlg&)> grid;
    bool RunGridCreate(CGridCreateDlg& d) override { return grid && grid(d); }
};

// Binary mode keeps line endings as they are on disk, so two results can be compared byte for
// byte. A file that cannot be opened gives an empty string.
std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds a junction with three arms 120 degrees apart and consecutive keys. 270 degrees gives (0,
// -1), up in image coordinates, and 30 and 150 give (0.87, 0.5) and (-0.87, 0.5). JunctionAt(100,
// 100, 7) thus has key 7 upwards, 8 down to the right and 9 down to the left.
TripleJunction JunctionAt(double x, double y, int firstKey) {
    TripleJunction j;
    j.x = x;
    j.y = y;
    const double degrees[3] = {270, 30, 150};
    for (int k = 0; k < 3; ++k) {
        const double r = degrees[k] * 3.14159265358979323846 / 180.0;
        j.t[k] = j.d[k] = j.f[k] = Vector2(std::cos(r), std::sin(r));
        j.e[k] = firstKey + k;
    }
    return j;
}

// Tests drive the document through the command table and judge the result by the mesh, the files
// on disk, the recorded prompts and the captured output. The value Run returns is not enough for
// that: commands that refuse to act still return true in these tests.
class DigitizeCommands : public AppTest {
protected:
    DigitizeCommands() {
        RegisterKorvoCommands(commands);
        app.SetDialogs(&dialogs);
        // The captured text accumulates over commands, so a test that compares the whole of it has
        // to clear it first.
        app.m_writeOutput = [this](const std::string& text) { output += text; };
    }
    // Keeps the opened document in doc, where Run, Mesh and MeshFile look for it. For the default
    // name the digitisation file is d/ObjectData/cells.t1.O, so a test that wants it read on
    // opening must write it before calling this.
    CKorvoDoc* Open(const std::string& relative = "d/cells.t1.tif") {
        doc = app.OpenDocumentFile(WriteImage(relative, 200, 150));
        return doc;
    }
    // The context is built afresh on each call, so a command gets whatever document doc points to
    // at that moment.
    bool Run(int id) {
        CommandContext context{&app, doc};
        return commands.Execute(id, context);
    }
    // Searches the document's commands, so an application command has to be looked up by the test
    // itself. An unknown text fails the expectation and returns false without touching the null
    // pointer.
    bool Run(const char* menuText) {
        const KorvoCommand* command = commands.FindByText(menuText, CommandOwner::Document);
        EXPECT_NE(command, nullptr) << menuText;
        return command && Run(command->id);
    }
    // Looked up again on each call, so after a step to another image it gives the mesh of the
    // entry that is current then.
    objectdata& Mesh() { return doc->GetCurrentEntry()->m_ObjectData; }
    std::filesystem::path MeshFile() const { return doc->GetCurrentEntry()->m_strObjectDataPath; }
    // A digitisation file of three points beside the image to be opened.
    std::filesystem::path WriteMeshFile(const std::string& relative) {
        objectdata mesh;
        PutPoint(mesh, 1, 10, 10);
        PutPoint(mesh, 2, 30, 10);
        PutPoint(mesh, 3, 10, 30);
        PutPolygon(mesh, 1, {1, 2, 3});
        const std::filesystem::path path = dir.Path() / relative;
        std::filesystem::create_directories(path.parent_path());
        EXPECT_EQ(mesh.WriteObjectData(path.string()), 1);
        return path;
    }
    // Writes the profile entries from which "Insert Last Triplet" takes its triplet: number 0 is
    // the centre, 1 to 3 the arms with the ids that follow. For centre 10 at (95, 95) the arms are
    // 11 at (95, 70), 12 at (112, 112) and 13 at (78, 112), 25 long for the first and about 24 for
    // the others.
    void SaveTripletInProfile(int centre, int x, int y) {
        profile.WriteInt("Data", "Triplet0ID", centre);
        profile.WriteInt("Data", "Triplet0X", x);
        profile.WriteInt("Data", "Triplet0Y", y);
        const int arms[3][2] = {{x, y - 25}, {x + 17, y + 17}, {x - 17, y + 17}};
        for (int k = 0; k < 3; ++k) {
            const std::string n = std::to_string(k + 1);
            profile.WriteInt("Data", "Triplet" + n + "ID", centre + k + 1);
            profile.WriteInt("Data", "Triplet" + n + "X", arms[k][0]);
            profile.WriteInt("Data", "Triplet" + n + "Y", arms[k][1]);
        }
    }

    CommandRegistry commands;
    GridDialogs dialogs;
    CKorvoDoc* doc = nullptr;
    std::string output;
};

}  // namespace

// With automatic loading off, the mesh in memory is empty while the file beside the image holds
// three points. Saving that empty mesh would destroy the file, so each way of saving has to leave
// its bytes alone until the user has edited something.
TEST_F(DigitizeCommands, SaveBeforeStepWithAutomaticLoadingOffNeverEmptiesAFile) {
    const std::filesystem::path file = WriteMeshFile("d/ObjectData/cells.t1.O");
    const std::string original = Bytes(file);
    // Has to be set before Open, because the digitisation is read while the image is being opened.
    app.m_GlobalSettings.m_bAutoLoadObjectData = 0;
    ASSERT_TRUE(Open());
    ASSERT_EQ(MeshFile(), file);
    EXPECT_TRUE(Mesh().m_points.empty());   // not read

    // Leaving the file alone counts as success here, so a step to the next image is not held up.
    EXPECT_TRUE(doc->SaveObjectDataBeforeStep());
    EXPECT_EQ(Bytes(file), original);
    // The explicit saves say why they leave the file as it is.
    EXPECT_TRUE(Run("Save ALL ObjectData"));
    EXPECT_EQ(Bytes(file), original);
    EXPECT_TRUE(Run("Save ObjectData"));
    EXPECT_EQ(Bytes(file), original);
    // Three saves but two messages: the save before a step keeps quiet, and the two explicit ones
    // each give the reason.
    ASSERT_EQ(prompts.Messages().size(), 2u);
    for (const std::string& said : prompts.Messages())
        EXPECT_NE(said.find(file.string() + " holds a digitisation that was never loaded"), std::string::npos) << said;

    // Edited, the mesh is the user's work and is written.
    profile.WriteInt("Data", "PointX", 40);
    profile.WriteInt("Data", "PointY", 50);
    ASSERT_TRUE(Run("Add Point"));
    EXPECT_TRUE(doc->SaveObjectDataBeforeStep());
    objectdata back;
    ASSERT_EQ(back.ReadObjectData(file.string()), 1);
    // One point and not four: the save writes the mesh in memory and does not merge in the three
    // points that were in the file.
    ASSERT_EQ(back.m_points.size(), 1u);
    EXPECT_EQ(back.m_points.at(1).x, 40.0f);
}

// A digitisation or feature-grid name that is a link to the document's own image
// (ObjectData/cells.t1.O -> ../cells.t1.tif): "Save ObjectData" asked whether to replace a file
// "that could not be read when it was opened", and Yes wrote the digitisation over the image
// the window shows. Each writer of the window refuses such a name before any question, naming
// where it leads; the image stays as it was.
TEST_F(DigitizeCommands, NoSaveGoesThroughALinkOntoTheDocumentsImage) {
    struct Case {
        const char* command;
        CommandOwner owner;
        bool grid;   // the link stands at the feature grid's name, else at the digitisation's
    };
    const Case cases[] = {
        {"Save ObjectData", CommandOwner::Document, false},
        {"Save ALL ObjectData", CommandOwner::Document, false},
        {"Save Feature Grid", CommandOwner::Application, true},
    };
    // The feature grid's writer tells through the application's prompts.
    korvo::SetAppPrompts(&prompts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Closes the previous case's documents before their folder is deleted. The loop also ends
        // if a document refuses to close.
        while (!app.Documents().empty() && app.CloseDocument(app.Documents().front())) {
        }
        std::filesystem::remove_all(dir.Path() / "d");
        const std::filesystem::path digitisation = dir.Path() / "d" / "ObjectData" / "cells.t1.O";
        std::filesystem::create_directories(digitisation.parent_path());
        // The digitisation's link is there when the image opens, and read through then.
        if (!c.grid) std::filesystem::create_symlink(std::filesystem::path("..") / "cells.t1.tif", digitisation);
        ASSERT_TRUE(Open());
        const std::filesystem::path image = doc->GetCurrentEntry()->m_strPath;
        const std::filesystem::path link = c.grid ? std::filesystem::path(app.GetFeatureGridFileName()) : digitisation;
        // A relative link target is resolved from the folder that holds the link, so the path to
        // the image is computed from there.
        if (c.grid) std::filesystem::create_symlink(std::filesystem::relative(image, link.parent_path()), link);
        const std::string original = Bytes(image);
        // Both the mesh and the feature grid get content, so whichever writer the case runs has
        // something to write.
        PutPoint(Mesh(), 4, 60, 60);
        AreaCoord2D feature;
        feature.iden = 1;
        app.m_FeatureGrid.m_points = {feature};
        prompts.ClearHistory();
        // If the question were asked after all, this Yes would let the write go ahead and the
        // comparison of the image's bytes would show it.
        prompts.QueueAnswer(korvo::PromptAnswer::Yes);   // what the user said to "Replace it?"
        const KorvoCommand* command = commands.FindByText(c.command, c.owner);
        ASSERT_NE(command, nullptr);
        Run(command->id);
        EXPECT_EQ(Bytes(image), original);
        // A writer that replaced the link by a plain file would leave the image's bytes intact, so
        // the link itself is checked as well.
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        std::string told;
        for (const std::string& m : prompts.Messages()) told += m + "\n";
        EXPECT_NE(told.find(link.string() + " leads to " + image.string() + ", the image of an open document"),
                  std::string::npos)
            << told;
        EXPECT_EQ(told.find("Replace it?"), std::string::npos) << told;
    }
    // The application-wide pointer refers to this fixture's prompts, so it is reset before the
    // fixture is destroyed.
    korvo::SetAppPrompts(nullptr);
}

// The counterpart of the unread file: here the mesh was loaded on opening, so a changed
// coordinate, 30 to 33, must reach the disk without any explicit save.
TEST_F(DigitizeCommands, SaveBeforeStepWritesAMeshThatWasRead) {
    const std::filesystem::path file = WriteMeshFile("d/ObjectData/cells.t1.O");
    ASSERT_TRUE(Open());
    ASSERT_EQ(Mesh().m_points.size(), 3u);
    Mesh().m_points.at(2).x = 33.0f;
    EXPECT_TRUE(doc->SaveObjectDataBeforeStep());
    objectdata back;
    ASSERT_EQ(back.ReadObjectData(file.string()), 1);
    EXPECT_EQ(back.m_points.at(2).x, 33.0f);
}

// A model document saves its digitisation as "<model name>.O"; "ReLoad Object Data" goes back
// to that file (it named an empty file, and read nothing).
TEST_F(DigitizeCommands, ReloadInAModelDocumentReadsTheModelsOwnDigitisation) {
    doc = OpenTwoSquaresAt(dir.Path() / "m" / "squares.txt");
    ASSERT_NE(doc, nullptr);
    PutPoint(Mesh(), 1, 2, 3);
    PutPoint(Mesh(), 2, 4, 5);
    ASSERT_TRUE(Run("Save ObjectData"));
    PutPoint(Mesh(), 3, 6, 7);   // work after the save, given up by the reload
    EXPECT_TRUE(Run("ReLoad Object Data"));
    // The file holds two points and memory held three, so a count of 2 shows that the file was
    // read and replaced the mesh instead of being added to it.
    EXPECT_EQ(Mesh().m_points.size(), 2u);
    for (const std::string& text : prompts.Messages()) EXPECT_EQ(text.find("Cannot reload"), std::string::npos) << text;
}

// A failed read must change neither the mesh nor the file name the entry saves to. The mesh has
// four points, three read and one added, so a count of 4 tells an untouched mesh from a reloaded
// one (3) or an emptied one (0).
TEST_F(DigitizeCommands, ReloadOrLoadOfADamagedOrMissingFileKeepsTheMeshAndItsFile) {
    const std::filesystem::path file = WriteMeshFile("d/ObjectData/cells.t1.O");
    ASSERT_TRUE(Open());
    ASSERT_EQ(Mesh().m_points.size(), 3u);
    PutPoint(Mesh(), 4, 60, 60);   // work not saved yet
    {
        // The enclosing block closes the stream, so the damaged text is on disk before the reload
        // reads it.
        std::ofstream damaged(file, std::ios::binary | std::ios::trunc);
        // A point count that is no number: nothing of the file can be read.
        damaged << "## Structure Points List\r\nx    # number polygon points\r\n\r\n1  2  3  1  1   # x\r\n";
    }
    EXPECT_TRUE(Run("ReLoad Object Data"));
    EXPECT_EQ(Mesh().m_points.size(), 4u);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0].rfind(file.string() + ", line 2: expected the number of points", 0), 0u)
        << prompts.Messages()[0];

    // Moving the file away makes it a missing one. It is put back afterwards because the next part
    // copies it.
    std::filesystem::rename(file, file.string() + ".away");
    EXPECT_TRUE(Run("ReLoad Object Data"));
    EXPECT_EQ(Mesh().m_points.size(), 4u);
    EXPECT_NE(prompts.Messages().back().find("cannot be opened"), std::string::npos);
    std::filesystem::rename(file.string() + ".away", file);
    prompts.ClearHistory();

    // "Load Object Data" of the damaged file: refused the same way, and the image keeps its own
    // file, so that saving cannot put this mesh over the damaged one.
    prompts.QueuePath(file.parent_path() / ".." / "broken.O");
    std::filesystem::copy_file(file, dir.Path() / "d" / "broken.O");
    const std::filesystem::path own = MeshFile();
    EXPECT_TRUE(Run("Load Object Data"));
    EXPECT_EQ(Mesh().m_points.size(), 4u);
    EXPECT_EQ(MeshFile(), own);
    EXPECT_EQ(prompts.Messages().size(), 1u);
    prompts.QueuePath(dir.Path() / "d" / "missing.O");
    EXPECT_TRUE(Run("Load Object Data"));
    EXPECT_EQ(Mesh().m_points.size(), 4u);
    EXPECT_EQ(prompts.Messages().back(), "Cannot read " + (dir.Path() / "d" / "missing.O").string() + "\n");

    // The chosen file is read and names the digitisation from now on.
    const std::filesystem::path good = WriteMeshFile("d/other.O");
    prompts.QueuePath(good);
    EXPECT_TRUE(Run("Load Object Data"));
    // Three points from other.O in place of the four in memory: a successful load replaces the
    // mesh, unsaved work included.
    EXPECT_EQ(Mesh().m_points.size(), 3u);
    EXPECT_EQ(MeshFile(), good);
}

// Two bays by one over a 20 by 10 rectangle need (2 + 1) * (1 + 1) = 6 points in 3 columns and
// make 2 polygons. The last point, 6, lies on the right side at x = 20.
TEST_F(DigitizeCommands, GridOnTheSelectionRectangleIsSavedAtOnce) {
    ASSERT_TRUE(Open());
    doc->m_selectRect = DocRect{0, 0, 20, 10};
    CGridCreateDlg shown;
    dialogs.grid = [&shown](CGridCreateDlg& d) {
        // Copied before the bays are set, so it holds what the command itself put into the dialog,
        // namely the selection rectangle.
        shown = d;
        d.m_xBays = 2;
        d.m_yBays = 1;
        return true;
    };
    ASSERT_TRUE(Run("Grid"));
    EXPECT_EQ(shown.m_right, 20u);
    EXPECT_EQ(shown.m_bottom, 10u);
    ASSERT_EQ(Mesh().m_points.size(), 6u);
    EXPECT_EQ(Mesh().m_points.at(6).x, 20.0f);
    ASSERT_EQ(Mesh().m_polygons.size(), 2u);
    objectdata back;
    // No save command has run, so a grid found in the file was written by the grid command itself.
    ASSERT_EQ(back.ReadObjectData(MeshFile().string()), 1);
    EXPECT_EQ(back.m_structureGrid.Cols(), 3u);

    // No bays: refused before anything changes.
    dialogs.grid = [](CGridCreateDlg& d) {
        d.m_xBays = 0;
        d.m_yBays = 3;
        return true;
    };
    prompts.ClearHistory();
    ASSERT_TRUE(Run("Grid"));
    // The six points of the first grid are still there, so the bay counts are checked before the
    // old mesh is cleared.
    EXPECT_EQ(Mesh().m_points.size(), 6u);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("at least 1"), std::string::npos);
}

// X3 counts the new points, not the parts: the edge from 0 to 40 gains points 3, 4 and 5 and
// becomes four edges. Point 4 is the middle one, at x = 20.
TEST_F(DigitizeCommands, DivideEdgeSplitsTheHighlightedEdgeOrSaysWhyNot) {
    ASSERT_TRUE(Open());
    PutPoint(Mesh(), 1, 0, 0);
    PutPoint(Mesh(), 2, 40, 0);
    Mesh().AddEdge(1, 2);
    ASSERT_TRUE(Run("Divide Edge X3"));   // nothing highlighted
    EXPECT_EQ(Mesh().m_points.size(), 2u);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("No edge to divide"), std::string::npos);

    // The command works on the highlighted edge, so one has to be picked first; (20, 2) lies 2
    // away from the middle of this one.
    ASSERT_TRUE(Mesh().HighlightNearestEdge(20, 2));
    ASSERT_TRUE(Run("Divide Edge X3"));
    EXPECT_EQ(Mesh().m_points.size(), 5u);
    EXPECT_EQ(Mesh().m_points.at(4).x, 20.0f);
    EXPECT_EQ(Mesh().m_edges.size(), 4u);
}

// The steps build on each other: marking by tracking value selects point 2, the test adds point 1,
// and the distance command then has the two points it needs, (0, 0) and (3, 4), which are 5 apart.
TEST_F(DigitizeCommands, DistanceAndMarks) {
    ASSERT_TRUE(Open());
    PutPoint(Mesh(), 1, 0, 0).value = 0.9;
    PutPoint(Mesh(), 2, 3, 4).value = 0.2;
    ASSERT_TRUE(Run("Distance Between Selected Points"));
    EXPECT_NE(output.find("select two points"), std::string::npos);
    // Drops the hint about selecting two points, since the distance line is later compared with
    // the whole output.
    output.clear();

    prompts.QueueNumber(0.5);
    ASSERT_TRUE(Run("Mark Poor Tracking"));
    // The bound is 0.5: 0.9 stays unmarked and 0.2, below it, is marked.
    EXPECT_FALSE(Mesh().m_points.at(1).selected);
    EXPECT_TRUE(Mesh().m_points.at(2).selected);
    Mesh().m_points.at(1).selected = true;
    ASSERT_TRUE(Run("Distance Between Selected Points"));
    EXPECT_EQ(output, "Distance = 5.000000\n");

    // No point has misc values yet, so the command ends with a message before it needs a bound;
    // none has been queued.
    ASSERT_TRUE(Run("Mark Misc Value"));
    EXPECT_EQ(prompts.Messages().back(), "No Misc data Values");
    Mesh().m_points.at(1).misc = {1.0, 7.0};
    Mesh().m_points.at(2).misc = {1.0, 2.0};
    prompts.QueueValueBound(korvo::ValueBoundChoice{5.0, 1, 1});   // above 5 at index 1
    ASSERT_TRUE(Run("Mark Misc Value"));
    EXPECT_TRUE(Mesh().m_points.at(1).selected);
    // Point 2 was selected by the earlier commands, so marking sets the selection anew: 7 at index
    // 1 exceeds 5 and is selected, 2 does not and is cleared.
    EXPECT_FALSE(Mesh().m_points.at(2).selected);
    EXPECT_EQ(doc->m_miscValue, 5.0);
    EXPECT_EQ(doc->m_miscFlag, 0);
    EXPECT_EQ(doc->m_miscIndex, 1);
}

// Each of the two things an insertion needs is taken away in turn: first the saved triplet, with a
// junction present, then the junctions, with a triplet saved. Each time there is one message and
// the mesh is unchanged.
TEST_F(DigitizeCommands, InsertLastTripletWithNothingSavedOrNoJunctionChangesNothing) {
    ASSERT_TRUE(Open());
    // Each point has an x of its own, 50 to 53, so a move of any one of them would show.
    for (int id = 0; id <= 3; ++id) PutPoint(Mesh(), id, 50.0f + id, 60.0f);
    doc->m_tripletCandidates = {JunctionAt(100, 100, 7)};
    const objectdata before = Mesh();
    for (const char* command : {"Insert Last Triplet", "Try Insert Last Triplet Again", "Rotate Triplet"}) {
        prompts.ClearHistory();
        ASSERT_TRUE(Run(command));
        for (int id = 0; id <= 3; ++id) EXPECT_EQ(Mesh().m_points.at(id).x, 50.0f + id) << command;
        EXPECT_TRUE(Mesh().m_triplets.empty()) << command;
        ASSERT_EQ(prompts.Messages().size(), 1u) << command;
        EXPECT_NE(prompts.Messages()[0].find("no triplet has been saved"), std::string::npos) << command;
    }

    SaveTripletInProfile(10, 90, 90);
    doc->m_tripletCandidates.clear();
    for (const char* command : {"Insert Last Triplet", "Try Insert Last Triplet Again"}) {
        prompts.ClearHistory();
        ASSERT_TRUE(Run(command));
        EXPECT_EQ(Mesh().m_points.size(), before.m_points.size()) << command;
        EXPECT_TRUE(Mesh().m_triplets.empty()) << command;
        ASSERT_EQ(prompts.Messages().size(), 1u) << command;
        EXPECT_NE(prompts.Messages()[0].find("no model junctions"), std::string::npos) << command;
    }
}

//  junction A (100, 100), keys 7, 8, 9; junction B (160, 100), keys 17, 18, 19; the saved
//  triplet centre 10 at (95, 95): A is the nearer.
TEST_F(DigitizeCommands, InsertLastTripletGoesToTheNearestFreeJunctionAndTryAgainToTheNext) {
    ASSERT_TRUE(Open());
    // The farther junction comes first in the list, so the choice has to come from the distance:
    // about 7 from (95, 95) to A against about 65 to B.
    doc->m_tripletCandidates = {JunctionAt(160, 100, 17), JunctionAt(100, 100, 7)};
    SaveTripletInProfile(10, 95, 95);

    ASSERT_TRUE(Run("Insert Last Triplet"));
    ASSERT_EQ(Mesh().m_triplets.size(), 1u);
    EXPECT_EQ(Mesh().m_points.at(10).x, 100.0f);
    EXPECT_EQ(Mesh().m_points.at(11).home, 7);
    // Point 11 was saved 25 above its centre. The arm keeps that length along the junction's
    // direction (0, -1), so y is 100 - 25 = 75.
    EXPECT_NEAR(Mesh().m_points.at(11).y, 75.0, 1e-4);   // the arm up stays 25 long

    ASSERT_TRUE(Run("Try Insert Last Triplet Again"));
    // Trying again moves the triplet already inserted and does not add a second one.
    EXPECT_EQ(Mesh().m_triplets.size(), 1u);
    EXPECT_EQ(Mesh().m_points.at(10).x, 160.0f);
    EXPECT_EQ(Mesh().m_points.at(11).home, 17);

    // Both junctions taken by other triplets: the mesh stays as it was and the user is told.
    for (int centre : {30, 40}) {
        const float x = centre == 30 ? 100.0f : 160.0f;
        const int key = centre == 30 ? 7 : 17;
        PutPoint(Mesh(), centre, x, 100);
        PutPoint(Mesh(), centre + 1, x, 80, key);
        PutPoint(Mesh(), centre + 2, x + 10, 110, key + 1);
        PutPoint(Mesh(), centre + 3, x - 10, 110, key + 2);
        Mesh().m_triplets.emplace_back(centre, centre + 1, centre + 2, centre + 3);
    }
    const objectdata before = Mesh();
    prompts.ClearHistory();
    ASSERT_TRUE(Run("Insert Last Triplet"));
    EXPECT_EQ(Mesh().m_points.at(10).x, 160.0f);
    EXPECT_EQ(Mesh().m_points.at(11).x, before.m_points.at(11).x);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("already has a triplet"), std::string::npos);

    ASSERT_TRUE(Run("Rotate Triplet"));
    // Rotation passes the keys round the arms: point 11 gets the one point 12 had. It still works
    // with both junctions occupied, since the triplet stays at its own.
    EXPECT_EQ(Mesh().m_points.at(11).home, before.m_points.at(12).home);
}

TEST_F(DigitizeCommands, TripletsReachTheTableThroughTheApplication) {
    ASSERT_TRUE(Open("d/run_Z003.tif"));
    std::vector<ZTri> table;
    app.m_addTripletToTable = [&table](const ZTri& t) {
        table.push_back(t);
        return 1;
    };
    // At zoom 2 the click at x = 205 is image x 102.5. That puts arm point 12 at 102.5 + 17 =
    // 119.5, and the profile, which keeps whole numbers, stores the centre as 102.
    doc->m_settings.m_dZoomX = doc->m_settings.m_dZoomY = 2.0;
    doc->m_settings.m_nSelectionKind = 7;
    Mesh().AddItemAt(205, 101);
    EXPECT_EQ(doc->m_settings.m_nEditOperation, 4);
    ASSERT_TRUE(Mesh().PointExists(10));
    EXPECT_EQ(Mesh().m_points.at(12).x, 119.5f);
    // Saving passes the triplet on to the application's table callback and also writes the profile
    // entries checked below.
    Mesh().SaveLastTriplet(3, 0);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].zStack, 3);
    EXPECT_EQ(profile.GetInt("Data", "Triplet0X", -1), 102);
    // The key is the image path without "_Z003.tif", and the value is the id of the triplet's
    // centre.
    EXPECT_EQ(profile.GetInt("Triplets", (dir.Path() / "d" / "run").string(), 0), 10);
}

TEST_F(DigitizeCommands, HomeViewIsTheImageOfTheGivenEntry) {
    ASSERT_TRUE(Open("d/cells.t1.tif"));
    doc->LoadImageFile(WriteImage("d/cells.t2.tif", 20, 20));
    ASSERT_EQ(doc->GetEntryCount(), 2);
    for (int i = 0; i < 2; ++i) {
        objectdata& mesh = doc->GetEntry(i)->m_ObjectData;
        PutPoint(mesh, 1, 1, 1, 5);
        PutPoint(mesh, 2, 2, 2, 5);
    }
    // One call reaches the meshes of both images. Point 1 gets the index of the entry it lies in,
    // 0 or 1, in place of 5.
    doc->SetHomeView({1}, 1);
    EXPECT_EQ(doc->GetEntry(0)->m_ObjectData.m_points.at(1).home, 0);
    EXPECT_EQ(doc->GetEntry(1)->m_ObjectData.m_points.at(1).home, 1);
    EXPECT_EQ(doc->GetEntry(0)->m_ObjectData.m_points.at(2).home, 5);   // not listed
}

TEST_F(DigitizeCommands, StepsInNavigationLeaveNoJunctionsOfAnotherImage) {
    for (int i = 1; i <= 2; ++i) WriteImage("nav/cells-00" + std::to_string(i) + ".tif", 40, 30);
    doc = app.OpenDocumentFile((dir.Path() / "nav/cells-001.tif").string());
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->m_navigationOn);
    doc->m_tripletCandidates = {JunctionAt(10, 10, 7)};   // as a model of cells-001 gave them
    // The saved triplet lies close to the junction of cells-001, so if that junction outlived the
    // step, the insertion would find it and place a triplet on the wrong image.
    SaveTripletInProfile(10, 12, 12);
    doc->StepNextImage();
    EXPECT_TRUE(doc->m_tripletCandidates.empty());
    ASSERT_TRUE(Run("Insert Last Triplet"));
    EXPECT_TRUE(Mesh().m_triplets.empty());
    EXPECT_NE(prompts.Messages().back().find("no model junctions"), std::string::npos);
}

TEST_F(DigitizeCommands, InsertLastTripletTakesTheJunctionsOfTheCurrentModel) {
    ASSERT_TRUE(Open());
    // Three cells meeting at node 1 at the origin; the list still holds junctions of before.
    auto model = std::make_unique<CMekonData>();
    inferencetest::BuildThreeCellJunction(*model);
    // The entry takes ownership of the model, so the local pointer is empty from here on.
    doc->GetCurrentEntry()->m_pModel = std::move(model);
    doc->m_tripletCandidates = {JunctionAt(100, 100, 7)};
    SaveTripletInProfile(10, 0, 0);
    ASSERT_TRUE(Run("Insert Last Triplet"));
    ASSERT_EQ(Mesh().m_triplets.size(), 1u);
    EXPECT_EQ(Mesh().m_points.at(10).x, 0.0f);
    EXPECT_EQ(Mesh().m_points.at(10).y, 0.0f);
    std::vector<int> homes;
    for (int id = 11; id <= 13; ++id) homes.push_back(Mesh().m_points.at(id).home);
    // Sorted because the test fixes which three keys the arms get, not which arm gets which key.
    std::sort(homes.begin(), homes.end());
    EXPECT_EQ(homes, (std::vector<int>{1002, 1003, 2003}));
    // The list held one junction before the command; it is filled from the model while the command
    // runs.
    EXPECT_EQ(doc->m_tripletCandidates.size(), 4u);
}
