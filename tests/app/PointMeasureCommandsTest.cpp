// Fabric of regions and through time, strains and displacements of selected points, and
// traction fields to digitisations, run through the command table as the menus run them.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "digitizing/CImageEntry.h"
#include "app/CommandRegistry.h"
#include "app/CDlgHistogramAdjust.h"
#include "app/DialogHost.h"
#include "app/TrackingDialogs.h"
#include "images/SmallImageDialogs.h"
#include "digitizing/CFabricDlg.h"
#include "digitizing/objectdata.h"
#include "platform/Format.h"
#include "tests/app/AppFixtures.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are stored. A file that cannot be opened gives an empty
// string, so a missing file shows up as a text mismatch in the caller.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Answers the app's dialogs from functions that a test assigns. The function may read what the
// command put into the dialog, change it and return true to accept; a dialog whose function is
// unset returns false.
class FabricDialogs : public DialogHost {
public:
    std::function<bool(CFabricStatsDlg&)> fabric;
    int asked = 0;
    std::function<bool(CDlgHistogramAdjust&)> histogram;
    std::function<bool(CImagePropertiesDlg&)> properties;
    std::function<bool(CBatchProcessDlg&)> batch;
    bool RunFabricStats(CFabricStatsDlg& d, const korvo::Profile&) override {
        ++asked;
        return fabric && fabric(d);
    }
    bool RunHistogramAdjust(CDlgHistogramAdjust& d) override { return histogram && histogram(d); }
    bool RunImageProperties(CImagePropertiesDlg& d) override { return properties && properties(d); }
    bool RunBatchProcess(CBatchProcessDlg& d) override { return batch && batch(d); }
};

// Wires the command table, the scripted dialogs and a captured output window to the app. A test
// sets `doc`, directly or through OpenList, and then calls Run, which hands the current `doc` to
// the command.
class PointMeasures : public AppTest {
protected:
    PointMeasures() {
        RegisterKorvoCommands(commands);
        app.SetDialogs(&dialogs);
        // Text is appended, so a test that runs several commands clears `output` between them when
        // it wants to see one run alone.
        app.m_writeOutput = [this](const std::string& text) { output += text; };
    }
    bool Run(int id) {
        CommandContext context{&app, doc};
        return commands.Execute(id, context);
    }
    // Vertical stripes over the whole image: every box measures kappa 1 and alpha 90.
    void Stripes(Image& image) {
        // The pattern repeats every four columns, two of 0 and then two of 1000, and is the same
        // in each row, so brightness changes along x alone.
        for (int r = 0; r < image.GetHeight(); ++r)
            for (int c = 0; c < image.GetWidth(); ++c) image.Set(c, r, static_cast<std::uint16_t>(c % 4 < 2 ? 0 : 1000));
    }
    // A document of `count` images in list mode; image k has sequence number 100 + k and,
    // except those in `lacking`, the points of `place(k)`.
    void OpenList(int count, const std::function<std::map<int, ZPoint>(int)>& place, std::vector<int> lacking = {}) {
        // A second call would destroy the earlier document, and pointers to its entries with it.
        owned = std::make_unique<CKorvoDoc>(app);
        doc = owned.get();
        for (int k = 0; k < count; ++k) {
            // A failed ASSERT leaves this helper but not the calling test. The file numbers start
            // at 1000 while the sequence numbers set below start at 100, so image 3 is
            // img.1003.tif in messages and 103 in printed rows.
            ASSERT_EQ(doc->LoadImageFile(WriteImage("list/img." + std::to_string(1000 + k) + ".tif", 60, 60)), 1);
            CImageEntry* entry = doc->GetEntry(k);
            entry->m_nSequenceNumber = 100 + k;
            // Starts from empty object data, so an image in `lacking` has no points whatever
            // loading may have attached.
            entry->m_ObjectData = objectdata();
            if (std::find(lacking.begin(), lacking.end(), k) == lacking.end()) entry->m_ObjectData.m_points = place(k);
        }
    }
    static ZPoint At(int id, double x, double y, bool selected = true) {
        ZPoint p;
        p.iden = id;
        p.x = static_cast<float>(x);
        p.y = static_cast<float>(y);
        p.selected = selected;
        return p;
    }
    std::vector<std::string> OutputLines() const {
        std::vector<std::string> lines;
        std::stringstream in(output);
        // A closing newline adds no empty last line, so the size is the number of lines written;
        // blank lines in between do count.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    CommandRegistry commands;
    FabricDialogs dialogs;
    // Holds a document made by OpenList or by a test itself, and stays empty when the app opens
    // the document. Being a member of the derived class, it is destroyed before the inherited app
    // it was built on.
    std::unique_ptr<CKorvoDoc> owned;
    CKorvoDoc* doc = nullptr;
    std::string output;
};

TEST_F(PointMeasures, FabricSpecialMeasuresFiveRegionsAtThreeSizesIntoItsTable) {
    const std::string image = WriteImage("emb/embryo.0001.tif", 900, 800);
    doc = app.OpenDocumentFile(image);
    ASSERT_NE(doc, nullptr);
    Stripes(*doc->GetCurrentEntry()->m_pImage);
    int shownLength = 0;
    dialogs.fabric = [&](CFabricStatsDlg& d) {
        // Taken before the next line overwrites it: this is the length the command offered. The
        // checks below expect 250 here and the accepted 300 kept in the document.
        shownLength = d.m_boxLength;
        d.m_x = 500, d.m_y = 400, d.m_boxLength = 300, d.m_onMidline = 1;
        return true;
    };
    ASSERT_TRUE(Run(32900));
    EXPECT_EQ(shownLength, 250);
    EXPECT_EQ(doc->m_fabricLength, 300.0);
    // The table's name joins the image name without its extension, the centre and the length.
    const fs::path table = dir.Path() / "emb/ObjectDataFabric/embryo.0001_500_400_Len300.xls";
    ASSERT_TRUE(fs::exists(table));
    // Origin then TL, TR, BL, BR, each at 300, 250 and 375 pixels (375 spans 374).
    const std::vector<std::pair<int, int>> centres = {{500, 400}, {350, 250}, {650, 250}, {350, 550}, {650, 550}};
    // Five regions at three sizes make 15 boxes. The corner centres lie half the length, 150, from
    // the origin on both axes: 500 - 150 = 350 and 400 - 150 = 250.
    ASSERT_EQ(doc->m_storedRects.size(), 15u);
    for (std::size_t r = 0; r < 5; ++r) {
        // At the origin the third box runs from 500 - 187 = 313 to 500 + 187 = 687, which is 374
        // wide.
        const int halves[3] = {150, 125, 187};
        for (int k = 0; k < 3; ++k) {
            // The boxes are stored region by region with the three sizes together, so TL at 250
            // pixels is index 1 * 3 + 1 = 4.
            const DocRect& box = doc->m_storedRects[r * 3 + k];
            EXPECT_EQ(box.left, centres[r].first - halves[k]);
            EXPECT_EQ(box.right, centres[r].first + halves[k]);
            EXPECT_EQ(box.top, centres[r].second - halves[k]);
            EXPECT_EQ(box.bottom, centres[r].second + halves[k]);
        }
    }
    const std::string text = Read(table);
    // Cuts the text at the end of the O12 row, leaving the header and the first row. The area
    // 90000 is 300 x 300.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find("O12"))),
              "Region\tKappa\tAlpha\tArea\tInputArea\nO12\t1.000000\t90.000000\t90000.000000\t556.247775");
    // The corners' first lines print the unmirrored angle; mirrored, 90 stays 90.
    EXPECT_NE(text.find("\nTL12\t1.000000\t90.000000\t90000.000000\t556.247775\n"), std::string::npos) << text;
    // 97459 is the mean of the three box areas, 90000, 62500 and 139876 (300, 250 and 374
    // squared), rounded from 97458.67. The search stops at the bracket, so the spread after it is
    // not compared.
    EXPECT_NE(text.find("Mid4\t1.00 (0.00)\t90 (0.0)\t90000 (0)\n\nOrigin\t1.00 (0.00)\t90 (0.0)\t97459 ("), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nAll\t1.00 (0.00)\t90 (0.0)\t97459 ("), std::string::npos) << text;
    // The output window got the same lines after the file's name.
    EXPECT_EQ(output, "Creating File:\n" + table.string() + "\n\n" + text);
}

TEST_F(PointMeasures, FabricAnglesOfTheLeftSideAreMirrored) {
    // Two rules show in these cases: 0 and 30 come back negated, while 45, 120 and 179 come back
    // as 180 minus the angle. EXPECT_DOUBLE_EQ treats 0.0 and -0.0 as equal, so the sign of the
    // zero is not tested.
    const std::pair<double, double> cases[] = {{30.0, -30.0}, {120.0, 60.0}, {0.0, -0.0}, {45.0, 135.0}, {179.0, 1.0}};
    for (const auto& [alpha, mirrored] : cases) EXPECT_DOUBLE_EQ(CKorvoDoc::MirroredAlpha(alpha), mirrored) << alpha;
}

TEST_F(PointMeasures, FabricSpecialOutsideTheImageSaysNothingWasMeasured) {
    doc = app.OpenDocumentFile(WriteImage("small/s.tif", 100, 100));
    dialogs.fabric = [](CFabricStatsDlg& d) {
        // The centre lies far outside the 100 x 100 image; even the near edge of the 300-pixel
        // box, at 500 - 150 = 350, is beyond it.
        d.m_x = 500, d.m_y = 400, d.m_boxLength = 300;
        return true;
    };
    ASSERT_TRUE(Run(32900));
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("Nothing could be measured"), std::string::npos);
    // A run that measured nothing must not leave a table behind, nor print a first row to the
    // output window.
    EXPECT_FALSE(fs::exists(dir.Path() / "small/ObjectDataFabric/s_500_400_Len300.xls"));
    EXPECT_EQ(output.find("O12"), std::string::npos);
}

// A box length no image holds, up to the largest int: said so, with no box overflowing its
// corners (the boxes of 2147483647 came out turned inside out).
TEST_F(PointMeasures, FabricSpecialWithABoxLargerThanTheImageSaysSo) {
    doc = app.OpenDocumentFile(WriteImage("huge/h.tif", 100, 100));
    for (const int length : {2147483647, 121}) {
        SCOPED_TRACE(length);
        // Both lengths run on the same open document, so without clearing, the second pass would
        // count the first one's message too.
        prompts.ClearHistory();
        dialogs.fabric = [length](CFabricStatsDlg& d) {
            d.m_x = 50, d.m_y = 50, d.m_boxLength = length;
            return true;
        };
        ASSERT_TRUE(Run(32900));
        ASSERT_EQ(prompts.Messages().size(), 1u);
        EXPECT_NE(prompts.Messages()[0].find("Nothing could be measured"), std::string::npos);
        EXPECT_NE(prompts.Messages()[0].find(korvo::Format("A box of %d pixels is", length)), std::string::npos)
            << prompts.Messages()[0];
        EXPECT_NE(prompts.Messages()[0].find("larger than the image (100 x 100)"), std::string::npos)
            << prompts.Messages()[0];
        // Refused boxes must not be stored in the document either.
        EXPECT_TRUE(doc->m_storedRects.empty());
    }
}

TEST_F(PointMeasures, FabricSpecialTableThatCannotBeWrittenIsNamed) {
    doc = app.OpenDocumentFile(WriteImage("blocked/b.tif", 100, 100));
    // A plain file takes the name the folder needs, so the table has nowhere to go. The unnamed
    // stream closes at the end of this statement, which puts the text on disk before the command
    // runs.
    std::ofstream(dir.Path() / "blocked/ObjectDataFabric") << "a file where the folder should be\n";
    dialogs.fabric = [](CFabricStatsDlg& d) {
        // Small enough for the measuring itself to succeed: the corner centres are 38 and 62, and
        // a largest box of 30 pixels would reach from 23 to 77 in an image of 100.
        d.m_x = 50, d.m_y = 50, d.m_boxLength = 24;
        return true;
    };
    ASSERT_TRUE(Run(32900));
    // The accepted length is remembered even though the table could not be written.
    EXPECT_EQ(doc->m_fabricLength, 24.0);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("Unable to open file for writing: " +
                                         (dir.Path() / "blocked/ObjectDataFabric/b_50_50_Len24.xls").string()),
              std::string::npos)
        << prompts.Messages()[0];
    // The file in the way must survive with its text unchanged.
    EXPECT_EQ(Read(dir.Path() / "blocked/ObjectDataFabric"), "a file where the folder should be\n");
}

TEST_F(PointMeasures, FabricBoxesAreTruncatedTowardZero) {
    // Half of 25 is 12.5, so the sides fall at 87.5, 47.5, 112.5 and 72.5. Each lies exactly
    // between two pixels, so rounding upwards instead of dropping the fraction would shift all
    // four by one and fail here.
    const DocRect r = CKorvoDoc::FabricBox(100.0, 60.0, 25);
    EXPECT_EQ(r.left, 87);
    EXPECT_EQ(r.top, 47);
    EXPECT_EQ(r.right, 112);
    EXPECT_EQ(r.bottom, 72);
}

TEST_F(PointMeasures, FabricThroughTimeVisitsEverySthImageAndSkipsImagesLackingThePoint) {
    OpenList(6, [](int) { return std::map<int, ZPoint>{{7, At(7, 30, 30)}}; }, {3});
    // Starting at index 1 with step 2, the run visits images 1, 3 and 5. Image 3 has no point 7,
    // which leaves the header and the rows for 101 and 105.
    doc->m_currentIndex = 1;
    doc->m_navigationStep = 2;
    dialogs.fabric = [](CFabricStatsDlg& d) {
        // The box is centred on the selected point, so no centre is given. Twenty pixels around
        // (30, 30) span 20 to 40, inside the 60 x 60 image.
        d.m_boxLength = 20;
        return true;
    };
    ASSERT_TRUE(Run(32911));
    const std::vector<std::string> lines = OutputLines();
    ASSERT_EQ(lines.size(), 3u) << output;
    EXPECT_EQ(lines[0], "Time\tKappa_Pt7_20\tAlpha_Pt7_20\tArea_Pt7_20");
    EXPECT_EQ(lines[1].substr(0, 4), "101\t");
    EXPECT_EQ(lines[2].substr(0, 4), "105\t");
    // Image 3 lacks the point: named, and no point is made there.
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("img.1003.tif has no point 7"), std::string::npos);
    // The points are in a std::map, where a lookup with [] would insert a default point; this
    // check catches that.
    EXPECT_TRUE(doc->GetEntry(3)->m_ObjectData.m_points.empty());

    // Boxes reaching past every image: the header only, and a message that nothing was measured.
    output.clear();
    prompts.ClearHistory();
    dialogs.fabric = [](CFabricStatsDlg& d) {
        d.m_boxLength = 200;
        return true;
    };
    ASSERT_TRUE(Run(32911));
    EXPECT_EQ(output, "Time\tKappa_Pt7_200\tAlpha_Pt7_200\tArea_Pt7_200\n");
    // Image 3 still lacks its point, so two messages are expected, and the one about the whole run
    // comes second.
    ASSERT_EQ(prompts.Messages().size(), 2u);
    EXPECT_NE(prompts.Messages()[1].find("Nothing could be measured"), std::string::npos);
}

TEST_F(PointMeasures, StrainsOfSelectedPointsInEveryLaterImage) {
    // Image k stretched by 1 + 0.1 k along x; image 3 lacks point 3.
    OpenList(5, [](int k) {
        // In image 1, s is 1.1 and point 2 moves from x = 20 to x = 21: its distance from point 1
        // grows by a tenth while nothing moves in y. Hence Strain1 is 0.1 along (1, 0) and Strain2
        // is 0.
        const double s = 1.0 + 0.1 * k;
        return std::map<int, ZPoint>{{1, At(1, 10, 10)}, {2, At(2, 10 + 10 * s, 10)}, {3, At(3, 10, 20)}};
    });
    doc->GetEntry(3)->m_ObjectData.m_points.erase(3);
    doc->m_currentIndex = 0;
    ASSERT_TRUE(Run(32878));
    const std::vector<std::string> lines = OutputLines();
    // One line for each of the four later images; the skipped one keeps its line, so the rows
    // still follow the sequence.
    ASSERT_EQ(lines.size(), 4u) << output;
    EXPECT_EQ(lines[0], "101\tStrain1 =\t0.100000\t(1.000000,0.000000),\tStrain2 =\t0.000000");
    EXPECT_EQ(lines[1].substr(0, 22), "102\tStrain1 =\t0.200000");
    EXPECT_EQ(lines[2], "103\tskipped: img.1003.tif has no point 3");
    EXPECT_EQ(lines[3].substr(0, 22), "104\tStrain1 =\t0.400000");
    EXPECT_FALSE(doc->GetEntry(3)->m_ObjectData.PointExists(3));

    // Reference points on a line: the fit fails, and says so instead of printing values.
    output.clear();
    // The reference points become (10, 10), (20, 10) and (30, 10). They have no extent in y, so
    // the deformation in that direction cannot be solved for, whatever the later images hold.
    doc->GetEntry(0)->m_ObjectData.m_points[3] = At(3, 30, 10);
    ASSERT_TRUE(Run(32878));
    EXPECT_EQ(OutputLines().size(), 4u);
    EXPECT_EQ(OutputLines()[0].substr(0, 15), "101\tfit failed:") << output;
    // Puts the triangle back; otherwise the next case could stay silent for the wrong reason.
    doc->GetEntry(0)->m_ObjectData.m_points[3] = At(3, 10, 20);

    // Two selected points, or the last image: nothing.
    output.clear();
    // Two points span no area, so a strain in the plane cannot be worked out from them.
    doc->GetEntry(0)->m_ObjectData.m_points[3].selected = false;
    ASSERT_TRUE(Run(32878));
    doc->GetEntry(0)->m_ObjectData.m_points[3].selected = true;
    doc->m_currentIndex = 4;
    Run(32878);
    // Covers both runs above, as the output was not cleared between them. The result of the second
    // Run is left unchecked; what matters is that it prints nothing.
    EXPECT_EQ(output, "");
}

TEST_F(PointMeasures, DisplacementsGiveEachSelectedPointButTheFirstItsLaterPlace) {
    OpenList(3, [](int k) {
        return std::map<int, ZPoint>{{1, At(1, 1 + k, 1)}, {2, At(2, 5 + k, 6 + 2 * k)}, {4, At(4, 9, 9 + k)}};
    });
    doc->GetEntry(2)->m_ObjectData.m_points.erase(4);
    // An old value on point 4, so that the check below can tell "left alone" from "never had one".
    doc->GetEntry(0)->m_ObjectData.m_points[4].misc = {42.0};
    doc->m_currentIndex = 0;
    doc->m_navigationStep = 2;
    ASSERT_TRUE(Run(32910));
    const objectdata& mesh = doc->GetEntry(0)->m_ObjectData;
    EXPECT_TRUE(mesh.m_points.at(1).misc.empty());
    // With step 2 the later image is index 2, where point 2 lies at (5 + 2, 6 + 4). The values are
    // that position itself, not the difference from (5, 6).
    EXPECT_EQ(mesh.m_points.at(2).misc, (std::vector<double>{7.0, 10.0}));
    // Point 4 is not in image 2: it keeps its values and is named.
    EXPECT_EQ(mesh.m_points.at(4).misc, (std::vector<double>{42.0}));
    EXPECT_FALSE(doc->GetEntry(2)->m_ObjectData.PointExists(4));
    // The command also switches the display settings, not just the points' values.
    EXPECT_EQ(doc->m_settings.m_nMiscType, 4);
    EXPECT_TRUE(doc->m_settings.m_bShowPointValues);
}

// A component file: the 154 columns one after another, each from row 0 to 57.
void WriteComponent(const fs::path& path, double base, int lines = 58 * 154) {
    std::ofstream out(path);
    // The last number of a line is the value, and it grows by one per line, so a value read back
    // tells which line it came from. The base of 0.5 used for one Y file keeps its values apart
    // from X and from the line number in front.
    for (int n = 0; n < lines; ++n) out << "  " << n << "\t" << base + n << "\n";
}

TEST_F(PointMeasures, TractionPairsBecomeGridsOfPoints) {
    const fs::path folder = dir.Path() / "traction";
    fs::create_directories(folder);
    WriteComponent(folder / "Tr_X.0012", 0.0);
    WriteComponent(folder / "Tr_Y.0012", 0.5);
    // One line short: read as far as it goes (the last cell stays 0), named with its line.
    WriteComponent(folder / "b_X.0013", 0.0, 58 * 154 - 1);
    WriteComponent(folder / "b_Y.0013", 0.0);
    owned = std::make_unique<CKorvoDoc>(app);
    doc = owned.get();
    // One path is queued for one run. The second run further down finds the queue empty, which
    // stands for Cancel.
    prompts.QueuePath(folder);
    ASSERT_TRUE(Run(33022));
    objectdata mesh;
    ASSERT_EQ(mesh.ReadObjectData((folder / "ObjectData/PC_C1.00012.O").string()), 1);
    // 58 rows times 154 columns.
    ASSERT_EQ(mesh.m_points.size(), 8932u);
    // The map is ordered by id, so its ends are the lowest and highest ids: 10000 and 10000 + 8932
    // - 1 = 18931. Ids run row by row, 154 to a row, whereas the files run column by column, 58 to
    // a column.
    const ZPoint& first = mesh.m_points.begin()->second;
    const ZPoint& last = mesh.m_points.rbegin()->second;
    EXPECT_EQ(first.iden, 10000);
    EXPECT_EQ(first.x, 8.0f);
    EXPECT_EQ(first.y, 8.0f);
    EXPECT_EQ(last.iden, 18931);
    EXPECT_EQ(last.x, 2488.0f);
    EXPECT_EQ(last.y, 952.0f);
    // Row 1, column 2 is line 2 x 58 + 1 of each file.
    EXPECT_EQ(mesh.m_points.at(10000 + 154 + 2).misc, (std::vector<double>{117.0, 117.5}));
    objectdata shorter;
    ASSERT_EQ(shorter.ReadObjectData((folder / "ObjectData/PC_C1.00013.O").string()), 1);
    EXPECT_EQ(shorter.m_points.at(18931).misc, (std::vector<double>{0.0, 8931.0}));
    EXPECT_EQ(shorter.m_points.at(18930).misc, (std::vector<double>{8873.0, 8873.0}));
    ASSERT_EQ(prompts.Messages().size(), 1u);
    // The file holds 8931 lines; the message counts from 1 and names the first line that is not
    // there.
    EXPECT_NE(prompts.Messages()[0].find((folder / "b_X.0013").string() + " line 8932"), std::string::npos)
        << prompts.Messages()[0];

    // Cancel in the folder picker: nothing happens.
    prompts.ClearHistory();
    // Clears the first run's results, so that the folder's absence below proves the second run
    // wrote nothing.
    fs::remove_all(folder / "ObjectData");
    ASSERT_TRUE(Run(33022));
    EXPECT_FALSE(fs::exists(folder / "ObjectData"));
    EXPECT_TRUE(prompts.Messages().empty());
}

// Rewriting every image of the set asks first, and leaves files whose pixels stay as they are.
TEST_F(PointMeasures, SetWideImageRewritesAskFirstAndLeaveUnchangedFiles) {
    OpenList(3, [](int) { return std::map<int, ZPoint>{}; });
    std::vector<std::string> files;
    for (int k = 0; k < 3; ++k) files.push_back(doc->GetEntry(k)->m_strPath);
    WriteImage("list/img.1002.tif", 60, 60, 500);   // no value from 10 to 20
    // An hour back is far enough for any new write to show as a different time, however coarse the
    // file system's clock.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    auto age = [&] {
        for (const std::string& f : files) fs::last_write_time(f, old);
    };
    // Reads the file afresh, so the checks see what was saved and not the document's image in
    // memory. The lambda returns a value, so it uses EXPECT; ASSERT needs a function returning
    // void.
    auto load = [](const std::string& f) {
        std::unique_ptr<Image> image;
        CImageLoader loader;
        EXPECT_EQ(loader.LoadImage(image, f), CImageLoader::kLoaded);
        return image;
    };
    dialogs.histogram = [](CDlgHistogramAdjust& d) {
        d.m_nLow = 10, d.m_nHigh = 20, d.m_nNew = 0;
        d.m_nApplyTo = CDlgHistogramAdjust::kEntireImage;
        d.m_bApplyToAllAndSave = 1;
        return true;
    };
    // Answered No: nothing is written.
    age();
    prompts.QueueAnswer(korvo::PromptAnswer::No);
    ASSERT_TRUE(Run(KorvoCommandId::kHistogramAdjust));
    for (const std::string& f : files) EXPECT_EQ(fs::last_write_time(f), old) << f;
    EXPECT_EQ(load(files[0])->Get(10, 0), 10);

    prompts.QueueAnswer(korvo::PromptAnswer::Yes);
    ASSERT_TRUE(Run(KorvoCommandId::kHistogramAdjust));
    EXPECT_EQ(load(files[0])->Get(10, 0), 0);
    EXPECT_EQ(load(files[1])->Get(5, 15), 0);
    EXPECT_NE(fs::last_write_time(files[1]), old);
    // The answer was Yes for the whole set, yet the third file has no pixel in the range and so is
    // not written again.
    EXPECT_EQ(fs::last_write_time(files[2]), old);

    // Image Properties: every file saved as 8-bit grey, then again: nothing left to convert.
    dialogs.properties = [](CImagePropertiesDlg& d) {
        // This function answers two runs, so the offered type must still be 1 the second time,
        // after the files on disk have become 8-bit.
        EXPECT_EQ(d.m_nConvertToType, 1);   // the current image's type
        d.m_nConvertToType = 0;
        d.m_bApplyToAll = 1;
        return true;
    };
    prompts.QueueAnswer(korvo::PromptAnswer::Yes);
    ASSERT_TRUE(Run(32883));
    for (const std::string& f : files) EXPECT_EQ(load(f)->GetType(), kImageMono8) << f;
    // The conversion has just rewritten the files; ageing them again lets the next run show that
    // it writes none.
    age();
    prompts.QueueAnswer(korvo::PromptAnswer::Yes);
    ASSERT_TRUE(Run(32883));
    for (const std::string& f : files) EXPECT_EQ(fs::last_write_time(f), old) << f;
    // Without the box only the image in memory changes.
    dialogs.properties = [](CImagePropertiesDlg& d) {
        d.m_nConvertToType = 2;
        return true;
    };
    ASSERT_TRUE(Run(32883));
    EXPECT_EQ(doc->GetCurrentEntry()->m_pImage->GetType(), kImageRGB8);
    // The file keeps its 8-bit grey although the image in memory is now RGB.
    EXPECT_EQ(load(files[0])->GetType(), kImageMono8);
}

TEST_F(PointMeasures, BatchProcessingWritesTheTrackingJobOfTheSet) {
    // Both points are unselected, yet the job is expected to list 3 and 8: it takes the points of
    // the set without regard to selection.
    OpenList(2, [](int) { return std::map<int, ZPoint>{{3, At(3, 1, 1, false)}, {8, At(8, 2, 2, false)}}; });
    dialogs.batch = [](CBatchProcessDlg& d) {
        d.ChooseTracking();
        return true;
    };
    ASSERT_TRUE(Run(32879));
    // The job goes to a folder beside the profile and is called after the first image's name up to
    // its first dot: img.1000.tif gives img.txt.
    const fs::path job = profile.Path().parent_path() / "InputPeltra/img.txt";
    const std::string text = Read(job);
    const std::string folder = (dir.Path() / "list").string();
    EXPECT_NE(text.find("\tProcess\tTracking\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ImageObjectList\t" + folder + "/img.1000.tif\t" + doc->GetEntry(0)->m_strObjectDataPath + "\n" +
                        "ImageObjectList\t" + folder + "/img.1001.tif\t"),
              std::string::npos)
        << text;
    // Compared to the letter, separators included: the point ids are parted by spaces, the fields
    // of the other lines by tabs.
    EXPECT_NE(text.find("\nPoints 3 8\nSearchRegion\t70\t0\t0\t50\t1\nSourceRegion\t50\t0\t0\t50\t1\nF\t1\t0\t0\t1\n"
                        "TrackerOpts\t1\t1\t0.85\t5\nTrackRelativeToFirst\t0\nNotUseExistingLocs\t0\nOutput\t" +
                        folder + "\n"),
              std::string::npos)
        << text;
    // Any other choice writes nothing.
    fs::remove(job);
    dialogs.batch = [](CBatchProcessDlg&) { return true; };
    ASSERT_TRUE(Run(32879));
    EXPECT_FALSE(fs::exists(job));
}

// The job is named after the set's first image: another set whose first image has the same
// name writes the same file, and a job still waiting there is replaced only on Yes.
TEST_F(PointMeasures, BatchProcessingAsksBeforeReplacingAWaitingTrackingJob) {
    OpenList(2, [](int) { return std::map<int, ZPoint>{{3, At(3, 1, 1, false)}}; });
    dialogs.batch = [](CBatchProcessDlg& d) {
        d.ChooseTracking();
        return true;
    };
    const fs::path job = profile.Path().parent_path() / "InputPeltra/img.txt";
    fs::create_directories(job.parent_path());
    struct Case {
        korvo::PromptAnswer answer;
        bool replaced;
        const char* said;
    };
    // The order matters: Yes comes last, so the check after the loop finds a real tracking job in
    // the file.
    for (const Case& c : {Case{korvo::PromptAnswer::No, false, "no tracking job was written; the waiting job "},
                          Case{korvo::PromptAnswer::Yes, true, "Tracking job written for the mesh tool's batch run:\n"}}) {
        SCOPED_TRACE(c.replaced);
        // Written anew on each pass, so both answers meet the same waiting job.
        std::ofstream(job) << "the other set's waiting job\n";
        prompts.ClearHistory();
        output.clear();
        prompts.QueueAnswer(c.answer);
        ASSERT_TRUE(Run(32879));
        const std::vector<std::string> asked = prompts.Messages();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find(job.string() + " exists already"), std::string::npos) << asked[0];
        // After No the text must be the same byte for byte; after Yes it must differ. The
        // comparison with !c.replaced covers both.
        EXPECT_EQ(Read(job) == "the other set's waiting job\n", !c.replaced) << Read(job);
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
        EXPECT_NE(output.find(job.string()), std::string::npos) << output;
    }
    EXPECT_NE(Read(job).find("\tProcess\tTracking\n"), std::string::npos);
}

TEST(TractionNames, OnlyTheLastXOfTheNameTurnsIntoY) {
    // The name holds "_X" twice and the first stays. In the third case "_X" occurs in the folder
    // but not in the file name, and the result is an empty string.
    EXPECT_EQ(CKorvoDoc::TractionYPath("/d/a_X_b_X.txt"), "/d/a_X_b_Y.txt");
    EXPECT_EQ(CKorvoDoc::TractionYPath("/d/a_Y_X.dat"), "/d/a_Y_Y.dat");
    EXPECT_EQ(CKorvoDoc::TractionYPath("/d_X/plain.txt"), "");
    // The output number is a 0 followed by the extension, so 0012 becomes 00012.
    EXPECT_EQ(CKorvoDoc::TractionOutputPath("/d/Tr_X.0012"), "/d/ObjectData/PC_C1.00012.O");
    // Of a long extension the first ten characters are kept: 0012345678, then the 0 in front.
    EXPECT_EQ(CKorvoDoc::TractionOutputPath("/d/Tr_X.00123456789012"), "/d/ObjectData/PC_C1.00012345678.O");
    // Without a dot in the file name the whole name takes the extension's place; its ten
    // characters just fit. The dot in the folder's name does not count.
    EXPECT_EQ(CKorvoDoc::TractionOutputPath("/d.e/Tr_X_nodot"), "/d.e/ObjectData/PC_C1.0Tr_X_nodot.O");
}

}  // namespace
