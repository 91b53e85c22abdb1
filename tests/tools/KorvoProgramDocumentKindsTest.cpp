// The window's model and digitising-tool commands on every kind of document they can meet: a
// plain image never flooded, an image changed by a filter, a channel set, a 2-D model, a 3-D
// Voronoi tissue, an extruded model, and no document. Each command does its work, or does
// nothing and says why (or is greyed); none destroys the document, which still saves and reads
// back as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/ModelFileWriter.h"
#include "engine/model/CMekonData.h"
#include "tests/tools/KorvoProgram.h"

using namespace korvoprogram;

namespace {

enum class Kind { NoDocument, Image, FilteredImage, ChannelSet, Model2D, Voronoi3D, Extruded };

const char* Name(Kind kind)
{
    switch (kind) {
        case Kind::NoDocument: return "no document";
        case Kind::Image: return "image never flooded";
        case Kind::FilteredImage: return "image after a filter";
        case Kind::ChannelSet: return "channel set";
        case Kind::Model2D: return "2-D model";
        case Kind::Voronoi3D: return "3-D Voronoi tissue";
        case Kind::Extruded: return "extruded model";
    }
    return "";
}

bool IsModel(Kind kind) { return kind == Kind::Model2D || kind == Kind::Voronoi3D || kind == Kind::Extruded; }
bool Is3D(Kind kind) { return kind == Kind::Voronoi3D || kind == Kind::Extruded; }

struct Counts {
    std::size_t nodes = 0, elements = 0;
};

Counts Load(const fs::path& path)
{
    CMekonData model(path.string());
    model.m_HistoryRow = false;
    EXPECT_EQ(model.LoadModel(false), 3) << path << ": " << model.LastError();
    return {model.m_Nodes.size(), model.m_Elements.size()};
}

// The document of that kind in `folder`: the arguments that open it.
std::string MakeDocument(Kind kind, const fs::path& folder)
{
    switch (kind) {
        case Kind::NoDocument: return "";
        case Kind::Image:
        case Kind::FilteredImage:
            fs::copy_file(TestData("app/membranes.tif"), folder / "cells.001.tif");
            return Quoted(folder / "cells.001.tif");
        case Kind::ChannelSet:
            // Two channels: a file named like channel 1 with no other channel beside it opens as
            // the plain image it is.
            fs::copy_file(TestData("app/membranes.tif"), folder / "emb_C1.001.tif");
            fs::copy_file(TestData("app/membranes.tif"), folder / "emb_C2.001.tif");
            return Quoted(folder / "emb_C1.001.tif");
        case Kind::Model2D:
            fs::copy_file(Example("pulled-patch.txt"), folder / "model.txt");
            return Quoted(folder / "model.txt");
        case Kind::Voronoi3D: {
            // 20 forming points, a 2 x 2 x 5 grid pushed off its lattice.
            std::ofstream points(folder / "points.txt");
            int k = 0;
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                    for (int l = 0; l < 5; ++l, ++k)
                        points << i * 100 + (k * 7 % 11) << ' ' << j * 100 - (k * 5 % 9) << ' ' << l * 100 + (k * 3 % 13)
                               << " ID " << k + 1 << '\n';
            points.close();
            const std::string command = "cd " + Quoted(folder) + " && '" + KORVO_VORONOI3D_PATH + "' " +
                                        Quoted(folder / "points.txt") + " " + Quoted(folder / "model.txt") + " >" +
                                        Quoted(folder / "made.txt") + " 2>&1";
            EXPECT_EQ(std::system(command.c_str()), 0) << ReadAll(folder / "made.txt");
            fs::remove(folder / "points.txt");
            fs::remove(folder / "made.txt");
            return Quoted(folder / "model.txt");
        }
        case Kind::Extruded: {
            CMekonData model(Example("pulled-patch.txt").string());
            model.m_HistoryRow = false;
            EXPECT_EQ(model.LoadModel(false), 3) << model.LastError();
            std::string refusal;
            EXPECT_EQ(model.ExtrudeToCell3D(5.0, &refusal), 1) << refusal;
            std::string error;
            EXPECT_EQ(WriteLoadableModelFile(model, (folder / "model.txt").string(), false, &error), 1) << error;
            return Quoted(folder / "model.txt");
        }
    }
    return "";
}

// What a command must do on a kind of document.
struct Outcome {
    enum What { Greyed, Enabled, Says } what;
    const char* said = nullptr;   // Says: the message, in part
};

// One command and what it does on each kind it can meet (a kind not listed is not tried).
struct CommandRow {
    const char* name;
    std::string steps;   // the steps that give the command ("@" stands for the folder)
    std::map<Kind, Outcome> outcomes;
};

std::string InFolder(std::string steps, const fs::path& folder)
{
    for (std::size_t at = steps.find('@'); at != std::string::npos; at = steps.find('@', at + 1)) {
        steps.replace(at, 1, folder.string());
        at += folder.string().size();
    }
    return steps;
}

}  // namespace

// Each command on each kind of document it can meet, one run of the window per kind: a command
// with nothing to act on says so (or is greyed) and changes nothing, so the model still saves
// and reads back with all its nodes and elements, the image keeps its seeds and gets no model.
// Before: "Delete Selected Elements" with nothing selected and a batch file's empty
// "DeleteElements" took every node of a 3-D model without a word (752 of a 20-cell Voronoi
// tissue, 107 of an extrusion), and the Save was refused; the tool's "Convert Watershed to
// Cell 2D" converted a plain image never flooded into a one-cell model of area 0, replacing its
// points; "Convert Cell To Cell2D" on a model without Cell elements said nothing and marked the
// document changed; "Create Seeds" on a model said nothing; the layer commands on a document
// without a layer did nothing and said nothing.
TEST(KorvoProgramDocumentKinds, EveryCommandWorksOrSaysWhyAndNoDocumentIsDestroyed)
{
    using O = Outcome;
    const O greyed{O::Greyed}, enabled{O::Enabled};
    const O noSelection{O::Says, "Delete Selected Elements: no element is selected; nothing was deleted."};
    const O emptyBox{O::Says, "no element's centre lies inside the rectangle; nothing was deleted there."};
    const O notPlane{O::Says, "the model is not a plane (XY) model, whose elements the rectangle selects; nothing "
                              "was deleted there."};
    const O noCells{O::Says, "Convert Cell To Cell2D: the model has no Cell elements; nothing was converted."};
    const O noImage{O::Says, "is a model, not a membrane image; seeds are found in an image. Nothing was changed."};
    const O noLabels{O::Says, "Convert Watershed to Cell 2D: the image has no label image"};
    const O noLayerWritten{O::Says, "Save LayerData: the image has no layer; an empty layer file was written:"};
    const O noLayerOnModel{O::Says, "Save LayerData: the model has no layer; nothing was written."};
    std::vector<CommandRow> commands = {
        {"Delete Selected Elements",
         "command Delete Selected Elements\n",
         {{Kind::NoDocument, greyed}, {Kind::Image, greyed}, {Kind::Model2D, noSelection},
          {Kind::Voronoi3D, noSelection}, {Kind::Extruded, noSelection}}},
        {"Load  Batch Processing File...",
         "dialog set File = @/batch.txt\ndialog ok\ncommand Load  Batch Processing File...\n",
         {{Kind::NoDocument, greyed}, {Kind::Model2D, emptyBox}, {Kind::Voronoi3D, notPlane},
          {Kind::Extruded, notPlane}}},
        {"Convert Cell To Cell2D",
         "command Convert Cell To Cell2D\n",
         {{Kind::NoDocument, greyed}, {Kind::Model2D, noCells}, {Kind::Voronoi3D, noCells}, {Kind::Extruded, noCells}}},
        {"Create Seeds",
         "command Create Watershed Incr\nbutton Create Seeds\nclose window Digitizing Tool\n",
         {{Kind::Model2D, noImage}, {Kind::Voronoi3D, noImage}}},
        {"Convert Watershed to Cell 2D (tool)",
         "command Create Watershed Incr\nanswer yes\nbutton Convert Watershed to Cell 2D\n"
         "close window Digitizing Tool\n",
         {{Kind::Image, noLabels}, {Kind::FilteredImage, noLabels}, {Kind::ChannelSet, noLabels},
          {Kind::Model2D, noLabels}}},
        {"Convert Watershed To Cell2D",
         "",
         {{Kind::NoDocument, greyed}, {Kind::Image, enabled}, {Kind::Model2D, greyed}, {Kind::Voronoi3D, greyed}}},
        {"Convert XY + Face Files to Cell2D",
         "",
         {{Kind::NoDocument, enabled}, {Kind::Image, enabled}, {Kind::Model2D, enabled}}},
        {"Save LayerData",
         "command Save LayerData\n",
         {{Kind::NoDocument, greyed}, {Kind::Image, noLayerWritten}, {Kind::FilteredImage, noLayerWritten},
          {Kind::ChannelSet, noLayerWritten}, {Kind::Model2D, noLayerOnModel}, {Kind::Voronoi3D, noLayerOnModel},
          {Kind::Extruded, noLayerOnModel}}},
    };
    // The commands that act on a layer of the image have none to act on in a document just
    // opened (it has no layer file): greyed on every kind.
    for (const char* name : {"Edit Layer", "Delete Layer", "Display Settings", "Divide Segments",
                             "Save ALL LayerData", "Surface Tension Shapes", "Combine Layer Into Image"})
        commands.push_back({name,
                            "",
                            {{Kind::NoDocument, greyed}, {Kind::Image, greyed}, {Kind::FilteredImage, greyed},
                             {Kind::ChannelSet, greyed}, {Kind::Model2D, greyed}, {Kind::Voronoi3D, greyed},
                             {Kind::Extruded, greyed}}});
    for (Kind kind : {Kind::NoDocument, Kind::Image, Kind::FilteredImage, Kind::ChannelSet, Kind::Model2D,
                      Kind::Voronoi3D, Kind::Extruded}) {
        SCOPED_TRACE(Name(kind));
        const Folder folder(std::string("kinds_") + std::to_string(static_cast<int>(kind)));
        const std::string open = MakeDocument(kind, folder.Path());
        // An empty box far from every model.
        std::ofstream(folder / "batch.txt") << "BEGIN_FILE\nDeleteElements 5000 5001 5000 5001\n";
        Counts before;
        if (IsModel(kind)) {
            before = Load(folder / "model.txt");
            ASSERT_GT(before.nodes, 0u);
        }
        if (Is3D(kind)) {
            EXPECT_GT(before.nodes, 100u);
        }

        std::ofstream steps(folder / "steps.txt");
        if (kind == Kind::FilteredImage) steps << "command Sobel Horizontal\n";
        if (kind == Kind::Image || kind == Kind::FilteredImage || kind == Kind::ChannelSet)
            // Seeds by hand, as the tool's Create Seeds would leave them.
            steps << "command Node\ncommand Add\nclick 60 20\nclick 120 80\nexpect points 2\n";
        int tried = 0;
        for (const CommandRow& command : commands) {
            const auto found = command.outcomes.find(kind);
            if (found == command.outcomes.end()) continue;
            ++tried;
            const Outcome& o = found->second;
            steps << "# " << command.name << "\n";
            if (o.what == O::Greyed) {
                steps << "expect greyed " << command.name << "\n";
                continue;
            }
            if (o.what == O::Enabled) {
                steps << "expect enabled " << command.name << "\n";
                continue;
            }
            steps << InFolder(command.steps, folder.Path()) << "expect message " << o.said << "\n";
            if (IsModel(kind)) steps << "expect nodes " << before.nodes << "\nexpect cells " << before.elements << "\n";
            else steps << "expect points 2\nexpect cells 0\n";
        }
        ASSERT_GT(tried, 0);
        if (IsModel(kind))
            steps << "expect modified no\ndialog set File = " << (folder / "saved.txt").string()
                  << "\ndialog ok\ncommand &Save\n";
        steps.close();
        const KorvoRun run = RunKorvoIn(folder.Path(), open + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        // Nothing was converted into the image's model.
        EXPECT_FALSE(fs::exists(folder / "MekonSlices")) << run.out;
        if (IsModel(kind) && run.status == 0) {
            const Counts after = Load(folder / "saved.txt");
            EXPECT_EQ(after.nodes, before.nodes);
            EXPECT_EQ(after.elements, before.elements);
        }
    }
}

// The conversion of coordinate and face files takes no document: it runs with none open, and
// a run that converted nothing (no pair in the folder) is told as an error, so a script of it
// does not end as a success.
TEST(KorvoProgramDocumentKinds, XYFaceConversionRunsWithoutADocumentAndNothingConvertedIsAFault)
{
    const Folder folder("kinds_xyface");
    fs::create_directories(folder / "empty");
    std::ofstream(folder / "steps.txt") << "dialog set Select Input Folder = " << (folder / "empty").string()
                                        << "\ndialog ok\ncommand Convert XY + Face Files to Cell2D\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 5) << run.out << run.err;
    EXPECT_NE(run.out.find("message: Convert XY + Face Files to Cell2D: 0 of 0 pairs"), std::string::npos) << run.out;
}

namespace {

// A menu item of the command table: its id, menu and text.
struct MenuItem {
    int id;
    std::string menu, text;
};

// Every menu item the window has, as "list commands" prints them (read once).
const std::vector<MenuItem>& MenuItems()
{
    static const std::vector<MenuItem> items = [] {
        std::vector<MenuItem> found;
        const Folder folder("kinds_list");
        std::ofstream(folder / "steps.txt") << "list commands\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("command: ", 0) != 0) continue;
            std::istringstream fields(line.substr(9));
            MenuItem item;
            std::string id, state;
            std::getline(fields, id, '\t');
            std::getline(fields, item.menu, '\t');
            std::getline(fields, item.text, '\t');
            item.id = std::atoi(id.c_str());
            found.push_back(item);
        }
        return found;
    }();
    return items;
}

// The steps that open the document of that kind again (none for no document).
std::string OpenAgain(Kind kind, const std::string& open)
{
    if (kind == Kind::NoDocument) return "";
    std::string path = open.substr(1, open.size() - 2);   // unquoted
    std::string steps = "dialog set File = " + path + "\ndialog ok\ncommand &Open...\n";
    if (kind == Kind::FilteredImage) steps += "command Sobel Horizontal\n";
    return steps;
}

class CommandSweep : public ::testing::TestWithParam<Kind> {};

}  // namespace

// Every menu item on one kind of document, each on the document as it was opened: the command
// does its work, says why it does not, or is greyed; its dialogs are all cancelled (a file
// picker or a prompt given Cancel), and a Cancel leaves the document as it was. No command
// closes the document, leaves its model without nodes, or leaves a model that does not save
// and read back whole; the image files are never written over.
TEST_P(CommandSweep, EveryMenuItemWorksSaysWhyOrIsGreyed)
{
    const Kind kind = GetParam();
    const std::vector<MenuItem>& items = MenuItems();
    ASSERT_GT(items.size(), 200u);
    const Folder folder(std::string("sweep_") + std::to_string(static_cast<int>(kind)));
    // The document alone in its folder: the set a command steps through is that one file.
    fs::create_directories(folder / "doc");
    const std::string open = MakeDocument(kind, folder / "doc");
    std::map<fs::path, std::string> images;
    for (const auto& file : fs::directory_iterator(folder / "doc"))
        if (file.path().extension() == ".tif") images[file.path()] = ReadAll(file.path());

    // The layer commands first: a command swept earlier can leave a layer file (the
    // Digitizing Tool's "Create Layer" and "Save Layers") that every later opening reads.
    std::vector<MenuItem> order = items;
    std::stable_partition(order.begin(), order.end(), [](const MenuItem& item) {
        return item.menu == "Layers" || item.text == "Edit Layer";
    });
    std::ofstream steps(folder / "steps.txt");
    if (kind == Kind::FilteredImage) steps << "command Sobel Horizontal\n";
    for (const MenuItem& item : order) {
        steps << "# " << item.menu << " / " << item.text << "\nsweep " << item.id << "\n";
        // The document as it was opened for the next command.
        steps << "answer yes\ncommand Close &All\n" << OpenAgain(kind, open);
    }
    steps.close();
    const KorvoRun run = RunKorvoIn(folder.Path(), open + " --script " + Quoted(folder / "steps.txt"), "", 120);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::cout << run.seconds << " s\n";
    std::map<int, std::string> outcomes;   // what each menu item did
    // What each tool-window button and menu item did, by the name the sweep gives it ("button
    // Digitizing Tool / Add", "34011 Stop"), each time it was pressed.
    std::map<std::string, std::vector<std::string>> pressed;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("sweep: ", 0) != 0) continue;
        std::cout << Name(kind) << " | " << line.substr(7) << "\n";
        if (const std::size_t colon = line.find(": ", 7); colon != std::string::npos)
            pressed[line.substr(7, colon - 7)].push_back(line.substr(colon + 2));
        if (const int id = std::atoi(line.c_str() + 7); id > 0) outcomes[id] = line.substr(7);
        // A Cancel leaves the document as it was, but where the command's prompt comes after
        // work the Part does whatever the answer ("Prepare For Conversion" adds the border and
        // makes the ids unique before it asks for the minimum area, which Cancel only skips).
        if (line.find("changed before a Cancel") != std::string::npos)
            EXPECT_NE(line.find("33031 Prepare For Conversion"), std::string::npos) << line;
    }
    for (const MenuItem& item : items) EXPECT_TRUE(outcomes.count(item.id)) << item.text << " was not swept";

    // The commands that found nothing to act on and said nothing, or marked the document
    // changed without a change, before they were mended: each says why, or is greyed.
    const std::set<Kind> models = {Kind::Model2D, Kind::Voronoi3D, Kind::Extruded}, solids = {Kind::Voronoi3D, Kind::Extruded};
    const std::set<Kind> imageKinds = {Kind::Image, Kind::FilteredImage, Kind::ChannelSet};
    const std::set<Kind> all = {Kind::NoDocument, Kind::Image,    Kind::FilteredImage, Kind::ChannelSet,
                                Kind::Model2D,    Kind::Voronoi3D, Kind::Extruded};
    std::set<Kind> documents = all;
    documents.erase(Kind::NoDocument);
    const struct {
        int id;
        std::set<Kind> kinds;
        const char* said;
    } refusals[] = {
        {32881, models, "no element is selected; nothing was deleted"},
        {32936, solids, "Convert Cell2D to ObjectData: the model has no Cell2D elements; nothing was converted."},
        {33032, solids, "Create CellPE2D Model: the model has no Cell2D elements; nothing was written."},
        {32908, models, "Set Selected To Dark Type: no cell is selected; nothing was changed."},
        {32909, models, "Set Selected To Light Type: no cell is selected; nothing was changed."},
        {32980, models, "Set Selected Edges To Apical: no edge is selected; nothing was changed."},
        {32981, models, "Set Selected Edges To Basal: no edge is selected; nothing was changed."},
        {33037, models, "Divide Wound Edges: the model has no edge of a wound cell"},
        {33019, solids, "Divide All Edges Cell2D: the model has no two-dimensional edges (Edge2D or Edge2DXYZ); nothing was changed."},
        {33048, solids, "Remove All Intermediate Nodes: the model has no two-dimensional edges (Edge2D or Edge2DXYZ); nothing was changed."},
        {33013, solids, "Select Medium Elements: the model has no Cell2D elements; nothing was changed."},
        // The layer commands that act on a layer of the image: greyed while the document
        // holds none (they are swept first, before any layer file is left beside it). "Save
        // LayerData" still writes an image's empty layer file, so that layers deleted stay
        // deleted, and says so.
        {32847, all, "greyed"},   // Edit Layer
        {32848, all, "greyed"},   // Delete Layer
        {32843, all, "greyed"},   // Display Settings
        {32855, all, "greyed"},   // Divide Segments
        {32850, all, "greyed"},   // Save ALL LayerData
        {32888, all, "greyed"},   // Surface Tension Shapes
        {33017, all, "greyed"},   // Combine Layer Into Image
        {32844, {Kind::NoDocument}, "greyed"},
        {32844, imageKinds, "Save LayerData: the image has no layer; an empty layer file was written:"},
        {32844, models, "Save LayerData: the model has no layer; nothing was written."},
        {32845, {Kind::NoDocument}, "greyed"},   // Load LayerData: the empty file just written
        {32845, imageKinds, "holds no layer; the image has none now."},
        {32845, models, "Cannot open input file:"},
        // Nothing to save: the digitisation of a document just opened is empty and has no file.
        {32775, documents, "holds no point and has no file yet; nothing was written."},
        {32824, documents, "has no file yet; nothing was written."},
        // A mode chosen again, and the zoom: a view change named, or the view kept as it was.
        {32779, imageKinds, "already chosen"},   // Node
        {32780, models, "already chosen"},       // Polygon
        {32795, documents, "already chosen"},    // Information
        {32828, documents, "zoomed 100% to 200%"},
        {32788, documents, "zoomed 100% to 50%"},
        {32829, documents, "zoom kept at 100%"},   // Original Size
        {32832, documents, "zoom kept at 100%"},   // Zoom Previous, with no zoom before
        {32831, documents, "edit mode Information on "},   // Zoom Rubberband
        // The output window a 3-D model's loading opened is brought forward.
        {32876, solids, "brought \"Korvo Output Window\" forward"},
        {32802, imageKinds, "Save Feature Grid: the feature grid holds no point, line or button set; nothing was written."},
        {32821, imageKinds, "Refine Selected Edges: no edge is selected; nothing was refined."},
        {32825, imageKinds, "Reconstruct Selected Points: no point is selected; nothing was reconstructed."},
        {32893, models, "wrote to the output window"},   // Store Cell Colours: nothing drawn changes
        {32897, imageKinds, "Color By Strain: the document is an image, and only a model's cells take colours; "
                            "nothing was coloured."},
        {32920, imageKinds, "Color By Age: the document is an image"},
        {32931, imageKinds, "Color By Number of Sides: the document is an image"},
        // The filters on an image a filter changed already (the document is marked changed).
        {32902, {Kind::FilteredImage}, "changed the image"},
        {32903, {Kind::FilteredImage}, "changed the image"},
        {32904, {Kind::FilteredImage}, "changed the image"},
        {32905, {Kind::FilteredImage}, "changed the image"},
        {32906, {Kind::FilteredImage}, "changed the image"},
        {32907, {Kind::FilteredImage}, "changed the image"},
        {33046, {Kind::FilteredImage}, "changed the image"},   // Pad
        {32911, documents, "Fabric Through Time: no point is selected; nothing was measured."},
        {32943, documents, "digitisation of 0 points, 0 edges, 0 polygons to 1, 0, 0"},   // Add Point
        {32944, documents, "Delete Point: no point is highlighted"},
        {32945, documents, "Delete Edge: no edge is highlighted"},
        {32946, imageKinds, "Generate Edges From Points: the digitisation holds no point; nothing was added."},
        {32946, models, "has no image to follow the edges in; nothing was added."},
        {32969, documents, "holds no polygon; nothing was changed."},
        {32972, documents, "Define Selected Nodes As Apical: no point of the digitisation is selected; nothing was changed."},
        {32973, documents, "Define Selected Nodes As Basal: no point of the digitisation is selected; nothing was changed."},
        // Before: the model was written beside the document without a word.
        {33032, {Kind::Model2D}, "Create CellPE2D Model: written to"},
    };
    for (const auto& r : refusals) {
        if (!r.kinds.count(kind)) continue;
        const std::string& outcome = outcomes[r.id];
        EXPECT_NE(outcome.find(r.said), std::string::npos) << outcome;
        EXPECT_EQ(outcome.find("changed the document"), std::string::npos) << outcome;
    }
    // Trusses for wound edges in a model without a wound: none is made, but their material is
    // added for a wound to come, which changes the document, and the user is told.
    if (models.count(kind)) {
        const std::string& outcome = outcomes[33030];
        EXPECT_NE(outcome.find("Add Truss Elements To Wound Edges: the model has no edge of a wound cell, so no truss "
                               "was made"),
                  std::string::npos)
            << outcome;
        EXPECT_NE(outcome.find("changed the document"), std::string::npos) << outcome;
    }
    // The buttons of the tool windows, each time a command opened their window: the work
    // done, said why not, greyed, or the choice made again; never a plain "nothing".
    std::set<Kind> allButFiltered = all;
    allButFiltered.erase(Kind::FilteredImage);
    const struct {
        const char* button;
        std::set<Kind> kinds;
        const char* said;
    } buttons[] = {
        {"button Image Based Force Inference / Solve All", allButFiltered, "; nothing was solved."},
        // A filtered image is no segmented image: "Create" meshes the few regions of it that
        // close into outlines, whose interfaces meet at no junction of three.
        {"button Image Based Force Inference / Solve All", {Kind::FilteredImage}, "no triple junction to solve"},
        {"button Image Based Force Inference / All = 1", all, "already chosen"},
        {"button Image Based Force Inference / Next", {Kind::NoDocument}, "Next: no image is open to step from"},
        {"button Image Based Force Inference / Previous", {Kind::NoDocument}, "Previous: no image is open to step from"},
        // Before: nothing. (An image a filter changed asks first whether to save the change.)
        {"button Image Based Force Inference / Next", {Kind::Image, Kind::ChannelSet, Kind::Model2D},
         "has no image after it; nothing was changed."},
        {"button Image Based Force Inference / Previous", {Kind::Image, Kind::ChannelSet, Kind::Model2D},
         "has no image before it; nothing was changed."},
        {"button Image Based Force Inference / Create All", {Kind::NoDocument},
         "Create All: no image is open (open the segmented images first); nothing was made."},
        {"button Triple Vectors / Calculate", all, "Calculate: the triplet table holds 0 row(s)"},
        {"button Triple Vectors / Clear", all, "Clear: the triplet table is empty already; nothing was cleared."},
        {"button Triple Vectors / Delete", all, "Delete: no row of the summary table is selected; nothing was deleted."},
        {"button Triple Vectors / Summarize", all, "Summarize: no row of the triplet table is selected; nothing was added."},
        {"button Triple Vectors / Export", documents, "Export 3D Vectors: the triplet table holds no triplet; nothing was written."},
        {"button Dialog / Find Next", documents, "showed \"Find Next: the cell id under"},
        {"button Dialog / Repalce All", {Kind::Image, Kind::FilteredImage, Kind::ChannelSet, Kind::Model2D},
         "no model of the document's images holds a Cell2D 0; nothing was changed."},
        // Greyed while the window is empty, or clearing it.
        {"button Korvo Output Window / Clear", all, ""},
    };
    for (const auto& b : buttons) {
        if (!b.kinds.count(kind)) continue;
        const auto found = pressed.find(b.button);
        if (found == pressed.end()) continue;   // the window is not opened on this kind
        bool said = false;
        for (const std::string& outcome : found->second) {
            EXPECT_NE(outcome, "nothing") << b.button;
            EXPECT_EQ(outcome.find("changed the document"), std::string::npos) << b.button << ": " << outcome;
            said = said || outcome.find(b.said) != std::string::npos;
        }
        EXPECT_TRUE(said) << b.button << " did not say \"" << b.said << "\": " << found->second.front();
    }

    // The buttons of the tool windows and the slideshow commands: a mode or value they set is
    // told by the sweep, and a button with nothing to act on says why (alternatives are split
    // by "|"). Before: each of these read "nothing" on the kinds listed; "Edit Layers" set a
    // mode no click acted on; "Create Seeds" on the filtered image found no seed and wrote an
    // empty seed file without a word; "Save Seeds" on a model wrote a seed file beside it;
    // "Previous", "Next", "Up" and "Down" with no image that way, "Apply" and "Change to Type"
    // with nothing to act on, and "Stop" with nothing running, said nothing; the overlay
    // buttons changed the transform of an image with no model drawn over it.
    const std::set<Kind> docs = {Kind::Image,   Kind::FilteredImage, Kind::ChannelSet,
                                 Kind::Model2D, Kind::Voronoi3D,     Kind::Extruded};
    const std::set<Kind> unmeshedImages = {Kind::Image, Kind::ChannelSet};
    std::set<Kind> drawnModels = models;
    drawnModels.insert(Kind::FilteredImage);
    std::set<Kind> unmeshedDocs = docs;
    unmeshedDocs.erase(Kind::FilteredImage);
    const std::set<Kind> flooded = {Kind::Image, Kind::ChannelSet};
    const struct {
        const char* button;
        std::set<Kind> kinds;
        const char* said;
    } buttonOutcomes[] = {
        {"button Digitizing Tool / Create Seeds", flooded, "digitisation of 0 points, 0 edges, 0 polygons to "},
        {"button Digitizing Tool / Create Seeds", {Kind::FilteredImage},
         "Create Seeds: no seed was found in cells.001.tif with a cell diameter of 50 pixels"},
        {"button Digitizing Tool / Add", docs, "to Add on points"},
        {"button Digitizing Tool / Move", docs, "to Information on points"},
        {"button Digitizing Tool / Delete", docs, "to Delete on points"},
        {"button Digitizing Tool / Save Seeds", flooded, "wrote "},
        {"button Digitizing Tool / Save Seeds", {Kind::FilteredImage},
         "Save Seeds: cells.001.tif has no seeds and no seed file; nothing was written."},
        {"button Digitizing Tool / Save Seeds", models,
         "Save Seeds: model.txt is a model, not a membrane image; it has no seeds. Nothing was written."},
        {"button Digitizing Tool / Watershed", flooded, "a label image made"},
        {"button Digitizing Tool / Watershed", {Kind::FilteredImage}, "First Create Seeds"},
        {"button Digitizing Tool / Watershed", models, "First Create Seeds"},
        // The filtered image asks first whether its change is kept (unanswered: it stays, which
        // is the answer the tool keeps to; it does not say the set has no image that way).
        {"button Digitizing Tool / Previous", {Kind::FilteredImage}, "was changed (a filter, a crop or a balance)"},
        {"button Digitizing Tool / Previous", {Kind::Image, Kind::ChannelSet, Kind::Model2D, Kind::Voronoi3D, Kind::Extruded},
         "has no image before it"},
        {"button Digitizing Tool / Next", {Kind::FilteredImage}, "was changed (a filter, a crop or a balance)"},
        {"button Digitizing Tool / Next", {Kind::ChannelSet, Kind::Model2D, Kind::Voronoi3D, Kind::Extruded},
         "has no image after it"},
        {"button Digitizing Tool / Up", docs, "has no image above it; the tool stays on"},
        {"button Digitizing Tool / Down", docs, "has no image below it; the tool stays on"},
        {"button Digitizing Tool / Save Layers", docs, "wrote "},
        {"button Digitizing Tool / Edit Layers", imageKinds,
         "Edit Layers: the image has no layer; create one with \"Create Layer\". Nothing was changed."},
        {"button Digitizing Tool / Edit Layers", models,
         "Edit Layers: the model has no layer; create one with \"Create Layer\". Nothing was changed."},
        {"button Transform Overlay / +", unmeshedImages, "has no model drawn over it; nothing was changed."},
        {"button Transform Overlay / -", unmeshedImages, "has no model drawn over it; nothing was changed."},
        {"button Transform Overlay / Update", unmeshedImages, "has no model drawn over it; nothing was changed."},
        // The filtered image carries the mesh the inference window's "Create" made of it.
        {"button Transform Overlay / +", drawnModels, "overlay "},
        {"button Transform Overlay / -", drawnModels, "overlay "},
        // The fields at their defaults (factors 1, shifts and degrees 0) apply no change.
        {"button Transform Overlay / Update", drawnModels, "nothing"},
        {"34010 Play", docs, "slideshow playing"},
        {"34011 Stop", docs, "Stop: no slideshow is playing; nothing was stopped."},
        {"34012 Faster", docs, "slideshow period 0.2 s to 0.1 s"},
        {"34013 Slower", docs, "slideshow period 0.2 s to 0.3 s"},
        {"button Cell Sorting Setup / Generate", unmeshedDocs, "a new model of "},
        // The mesh the filtered image carries is not replaced unasked.
        {"button Cell Sorting Setup / Generate", {Kind::FilteredImage}, "replaces the model of cells.001.tif"},
        {"button Cell Sorting Setup / Apply", docs, "the type of "},
        {"button Cell Sorting Setup / Change to Type A", docs,
         "Cell Sorting Setup / Change to Type A: no cell is selected (click on cells to select them); nothing was "
         "changed."},
        {"button Cell Sorting Setup / Change to Type B", docs, "Change to Type B: no cell is selected"},
        {"button Cell Sorting Setup / Change to Type C", docs, "Change to Type C: no cell is selected"},
        // A run the sweep started may still be running: it is asked to stop.
        {"button Cell Sorting Setup / Stop", docs,
         "Cell Sorting Setup / Stop: no simulation is running; nothing was stopped.|Stopping the simulation"},
    };
    for (const auto& row : buttonOutcomes) {
        if (!row.kinds.count(kind)) continue;
        SCOPED_TRACE(row.button);
        const auto found = pressed.find(row.button);
        ASSERT_NE(found, pressed.end()) << "was not swept";
        std::vector<std::string> alternatives;
        std::istringstream split(row.said);
        for (std::string alternative; std::getline(split, alternative, '|');) alternatives.push_back(alternative);
        for (const std::string& outcome : found->second) {
            const bool matched = std::any_of(alternatives.begin(), alternatives.end(), [&](const std::string& a) {
                return a == "nothing" ? outcome == a : outcome.find(a) != std::string::npos;
            });
            EXPECT_TRUE(matched) << outcome;
            // A refusal leaves the document as it was.
            if (std::string(row.said).find("othing was") != std::string::npos) {
                EXPECT_EQ(outcome.find("changed the document"), std::string::npos) << outcome;
            }
        }
    }
    for (const auto& [path, bytes] : images) EXPECT_EQ(ReadAll(path), bytes) << path << " was written over";
}

std::string KindTestName(const ::testing::TestParamInfo<Kind>& info)
{
    static const char* const names[] = {"NoDocument", "Image",     "FilteredImage", "ChannelSet",
                                        "Model2D",    "Voronoi3D", "Extruded"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(KorvoProgramDocumentKinds, CommandSweep,
                         ::testing::Values(Kind::NoDocument, Kind::Image, Kind::FilteredImage, Kind::ChannelSet,
                                           Kind::Model2D, Kind::Voronoi3D, Kind::Extruded),
                         KindTestName);

// The sweep tells what each command wrote by listing the document's folder before and after it.
// Files come and go there while it looks: a run's writer makes each snapshot under a temporary
// name and renames it into place. A file gone between the listing and the look is passed over
// and the writer's temporary files are never told as written. Before, a temporary file renamed
// away between the two ended the window with an uncaught file-system error (status 134), and
// temporary names were listed among the files a command wrote.
TEST(KorvoProgramDocumentKinds, ASweepTakesFilesThatComeAndGoWhileItLooks)
{
    const Folder folder("sweep_churn");
    fs::create_directories(folder / "doc");
    fs::copy_file(Example("pulled-patch.txt"), folder / "doc" / "model.txt");
    int toolbar = 0;
    for (const MenuItem& item : MenuItems())
        if (item.text == "&Toolbar") toolbar = item.id;
    ASSERT_NE(toolbar, 0);
    std::ofstream steps(folder / "steps.txt");
    for (int k = 0; k < 300; ++k) steps << "sweep " << toolbar << "\n";
    steps.close();

    // A writer beside the document: each snapshot made under a temporary name, then renamed
    // into place (or given up), as fast as it can.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const std::string pid = std::to_string(::getpid());
        for (unsigned n = 0; !stop; ++n) {
            const fs::path temporary = folder / "doc" / ("snap.txt.tmpL" + pid + "." + std::to_string(n));
            std::ofstream(temporary) << n;
            std::error_code ec;
            if (n % 3 == 0) fs::remove(temporary, ec);
            else fs::rename(temporary, folder / "doc" / ("snap" + std::to_string(n % 7) + ".txt"), ec);
        }
    });
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "doc" / "model.txt") + " --script " + Quoted(folder / "steps.txt"), "", 120);
    stop = true;
    writer.join();
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    int swept = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("sweep: ", 0) != 0) continue;
        ++swept;
        EXPECT_EQ(line.find(".tmpL"), std::string::npos) << line;
    }
    EXPECT_EQ(swept, 300) << run.out;
}

// "Delete Selected Elements (All)" on a 2-D model, a 3-D Voronoi tissue and an extrusion, with
// nothing selected and (the 2-D model, the one the view draws) with a band of elements
// selected: every model of the set is written into
// "DeletedElements", without the selected elements, or unchanged when none is selected, and
// the document's own model is left as it was. Before: with nothing selected the clean-up after
// the deletion still ran on every model of the set.
TEST(KorvoProgramDocumentKinds, DeleteSelectedElementsAllWritesTheSetWithoutTheSelection)
{
    for (Kind kind : {Kind::Model2D, Kind::Voronoi3D, Kind::Extruded}) {
        for (const bool select : {false, true}) {
            // A 3-D model is not drawn, so nothing in it can be selected in the view.
            if (select && Is3D(kind)) continue;
            SCOPED_TRACE(std::string(Name(kind)) + (select ? ", a band selected" : ", nothing selected"));
            const Folder folder(std::string("delete_all_") + std::to_string(static_cast<int>(kind)) + (select ? "s" : ""));
            MakeDocument(kind, folder.Path());
            fs::create_directories(folder / "set");
            fs::copy_file(folder / "model.txt", folder / "set/model.txt");
            const Counts before = Load(folder / "set/model.txt");
            std::ofstream(folder / "steps.txt")
                << (select ? "command Information\ndrag 0 0 400 2000\n" : "")
                << "command Delete Selected Elements (All)\n"
                << "expect nodes " << before.nodes << "\nexpect cells " << before.elements << "\n";
            const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "set/model.txt") + " --script " +
                                                               Quoted(folder / "steps.txt"));
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            EXPECT_NE(run.out.find("1 models written to"), std::string::npos) << run.out;
            ASSERT_TRUE(fs::exists(folder / "set/DeletedElements/model.txt")) << run.out;
            const Counts after = Load(folder / "set/DeletedElements/model.txt");
            if (select) {
                EXPECT_LT(after.elements, before.elements);
                EXPECT_GT(after.elements, 0u);
                EXPECT_GT(after.nodes, 0u);
            } else {
                EXPECT_NE(run.out.find("unchanged: no element is selected"), std::string::npos) << run.out;
                EXPECT_EQ(after.nodes, before.nodes);
                EXPECT_EQ(after.elements, before.elements);
            }
        }
    }
}
