// The tracking driver and its commands on documents of image files: the blob fixture moved
// between two images, predictions, cancel, unreadable and unloaded target files, the time
// track over several entries, edges from points.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "digitizing/CImageEntry.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/PointTracking.h"
#include "app/ProgressState.h"
#include "app/TrackingCommands.h"
#include "app/TrackingDialogs.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"
#include "platform/imaging/Parallel.h"
#include "platform/Progress.h"
#include "tests/app/AppFixtures.h"
#include "tests/digitizing/TrackingFixtures.h"

namespace {

// Answers the tracking dialog from a function the test supplies and counts how often it was asked.
// With no function set it returns false, as a cancelled dialog would, since the empty function is
// tested before it is called.
class TrackDialogs : public DialogHost {
public:
    std::function<bool(CTrackParamDlg&)> track;
    int asked = 0;
    bool RunTrackParam(CTrackParamDlg& d) override {
        ++asked;
        return track && track(d);
    }
};

// Reads in binary mode so that line ends are compared as they are on disk. A file that cannot be
// opened gives an empty string, so callers make sure the file exists before they compare two
// readings.
std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ZPoint At(int id, float x, float y, bool selected = false) {
    ZPoint p;
    p.iden = id;
    p.x = x;
    p.y = y;
    p.selected = selected;
    return p;
}

class Tracking : public AppTest {
protected:
    // The dialog's answer reads ignoreExisting and refineSize when the dialog runs, not when the
    // fixture is built, so a test may change them at any time before its command. Tests that need
    // other settings replace dialogs.track as a whole.
    Tracking() {
        RegisterKorvoCommands(commands);
        app.SetDialogs(&dialogs);
        app.m_beep = [this] { ++beeps; };
        // The dialog's answer in these tests: search 8, template 6, binning 1, F identity,
        // whole pixels.
        dialogs.track = [this](CTrackParamDlg& d) {
            d.m_SearchX = d.m_SearchY = 8;
            d.m_SourceX = d.m_SourceY = 6;
            d.m_Resolution = 0;
            d.m_DoNotUseExisting = ignoreExisting;
            d.m_RefineSize = refineSize;
            return true;
        };
    }
    std::string WriteBlob(const std::string& relative, double cx, double cy) {
        const std::filesystem::path path = dir.Path() / relative;
        std::filesystem::create_directories(path.parent_path());
        const auto image = MakeBlobImage(cx, cy);
        CImageLoader loader;
        EXPECT_EQ(loader.SaveImage(image.get(), path.string(), 75, false), CImageLoader::kSaved);
        return path.string();
    }
    // The source mesh: point 1 on the blob, two points on the dark background, one polygon.
    static void SourceMesh(objectdata& mesh, bool selectFirst = false) {
        // Point 1 is on the blob only in images written with the centre (30, 30). The polygon uses
        // all three points, which lets the tests see what happens to a polygon when some of its
        // points are not tracked.
        mesh.m_points[1] = At(1, 30, 30, selectFirst);
        mesh.m_points[2] = At(2, 8, 8);
        mesh.m_points[3] = At(3, 8, 56);
        ZPoly poly;
        poly.id = 1;
        poly.pointIds = {1, 2, 3};
        mesh.m_polygons = {poly};
    }
    // The result tells that the command ran, not that it succeeded: it is also true when the
    // command ends in an error message. Tests therefore look at messages, beeps and files as well.
    bool Run(int id, CKorvoDoc* on) {
        CommandContext context{&app, on};
        return commands.Execute(id, context);
    }
    // A failed read is recorded but does not stop the test, and the mesh is returned as it then
    // stands. Callers check that a point is there before they use at().
    objectdata ReadBack(const std::string& path) {
        objectdata mesh;
        EXPECT_EQ(mesh.ReadObjectData(path), 1) << path;
        return mesh;
    }
    // A document of image entries loaded one by one (list mode).
    std::unique_ptr<CKorvoDoc> ListDocument(const std::vector<std::string>& paths) {
        // With navigation off the neighbours are the document's own entries, so the target of
        // entry 0 is entry 1, and the tests can look at it in memory as well as in its file.
        auto doc = std::make_unique<CKorvoDoc>(app);
        for (const std::string& p : paths) doc->LoadImageFile(p);
        doc->m_navigationOn = false;
        return doc;
    }

    CommandRegistry commands;
    TrackDialogs dialogs;
    // Counts the success signal: one beep for each tracking call that finished with nothing to
    // complain of. Zero after a command means it was cancelled, refused or incomplete.
    int beeps = 0;
    int ignoreExisting = 0;
    unsigned refineSize = 5;
};

TEST_F(Tracking, TrackAllPointsToNextImageWritesTheTrackedPointIntoTheNextImagesFile) {
    const std::string first = WriteBlob("set/blob.0001.tif", 30, 30);
    WriteBlob("set/blob.0002.tif", 33, 32);
    // Only the first image is opened. Navigation is on, so the next image is found in the folder,
    // and the result has to be checked through its object data file because the document has no
    // entry for the target that the test could read.
    CKorvoDoc* doc = app.OpenDocumentFile(first);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->m_navigationOn);
    SourceMesh(doc->GetCurrentEntry()->m_ObjectData);
    ASSERT_TRUE(Run(KorvoCommandId::kTrackAllToNext, doc));
    EXPECT_EQ(dialogs.asked, 1);
    // Points 2 and 3 lie on the flat background, where nothing can be compared: they are
    // named, and the work does not beep success (it did, without a word).
    EXPECT_EQ(beeps, 0);
    ASSERT_FALSE(prompts.Messages().empty());
    EXPECT_NE(prompts.Messages().back().find("2 point(s) were not tracked (2, 3)"), std::string::npos)
        << prompts.Messages().back();

    const std::string target = doc->GetObjectDataFileName((dir.Path() / "set/blob.0002.tif").string());
    ASSERT_TRUE(std::filesystem::exists(target)) << target;
    const objectdata written = ReadBack(target);
    // The blob moved by whole pixels, from (30, 30) to (33, 32), and the search reaches 8 pixels,
    // so the position must be hit exactly and the match value is a full 1.0.
    ASSERT_EQ(written.m_points.count(1), 1u);
    const ZPoint& p = written.m_points.at(1);
    EXPECT_EQ(p.x, 33.0f);
    EXPECT_EQ(p.y, 32.0f);
    EXPECT_EQ(p.value, 1.0);
    EXPECT_EQ(p.home, 1);
    EXPECT_TRUE(p.misc.empty());
    // The polygon is copied with all its ids even though points 2 and 3 were not tracked. A file
    // naming missing points cannot be read back, so this read also shows that the two points are
    // present in the target.
    ASSERT_EQ(written.m_polygons.size(), 1u);
    EXPECT_EQ(written.m_polygons[0].pointIds, (std::vector<int>{1, 2, 3}));
    // The source image is left as it was.
    EXPECT_EQ(doc->GetCurrentEntry()->m_ObjectData.m_points.at(1).x, 30.0f);
}

TEST_F(Tracking, EveryPointOfACallSearchesWithTheDialogsWindowWhateverTheSearchBefore) {
    // The breakout and pyramid searches change their parameters; each point starts from the
    // dialog's own, so all nine blobs of the fixture are found moved by (3, 2).
    const std::filesystem::path set = dir.Path() / "nine";
    // Tracking writes object data files beside the images, so the test works on a copy and leaves
    // the shared fixture as it is.
    std::filesystem::copy(std::filesystem::path(KORVO_TEST_DATA) / "app" / "track", set,
                          std::filesystem::copy_options::recursive);
    for (const char* search : {"breakout", "pyramid"}) {
        // This answer leaves the resolution and the use of existing points at the dialog's
        // defaults, hence the tolerance of half a pixel and the clean-up at the end of the loop.
        dialogs.track = [search](CTrackParamDlg& d) {
            d.m_SearchX = d.m_SearchY = 8;
            d.m_SourceX = d.m_SourceY = 6;
            d.m_Breakout = std::string(search) == "breakout";
            d.m_Pyramid = std::string(search) == "pyramid";
            return true;
        };
        auto doc = ListDocument({(set / "blob.0001.tif").string(), (set / "blob.0002.tif").string()});
        // The nine points come from the fixture's object data file, which is read when the image
        // is loaded.
        ASSERT_EQ(doc->GetEntry(0)->m_ObjectData.m_points.size(), 9u);
        ASSERT_TRUE(Run(KorvoCommandId::kTrackAllToNext, doc.get()));
        const objectdata& source = doc->GetEntry(0)->m_ObjectData;
        const objectdata& target = doc->GetEntry(1)->m_ObjectData;
        ASSERT_EQ(target.m_points.size(), 9u) << search;
        for (const auto& [id, p] : target.m_points) {
            EXPECT_NEAR(p.x, source.m_points.at(id).x + 3, 0.5) << search << " point " << id;
            EXPECT_NEAR(p.y, source.m_points.at(id).y + 2, 0.5) << search << " point " << id;
        }
        // The target file written in this round would be loaded by the next round's document, and
        // its points would serve as predictions. The pyramid search would then start from the
        // breakout search's answers instead of from the source positions.
        std::filesystem::remove(doc->GetEntry(1)->m_strObjectDataPath);
    }
}

TEST_F(Tracking, TheDriverStepsOncePerIdAndSkipsIdsTheSourceLacks) {
    auto doc = ListDocument({WriteBlob("d/blob.0001.tif", 30, 30), WriteBlob("d/blob.0002.tif", 33, 32)});
    SourceMesh(doc->GetEntry(0)->m_ObjectData);
    // Id 42 exists in the target but not in the source, so there is nothing to track from. It must
    // still count as a step, or the progress would end short of the number of ids.
    doc->GetEntry(1)->m_ObjectData.m_points[42] = At(42, 5, 5);
    TrackCall call;
    call.source = doc->GetEntry(0);
    call.target = doc->GetEntry(1);
    call.ids = {1, 42, 2};
    CTrackParamDlg d;
    d.m_SearchX = d.m_SearchY = 8;
    d.m_SourceX = d.m_SourceY = 6;
    // Apply copies the dialog's values into the search parameters. After that the order is
    // PrepareTrackCall, where an empty string means ready, then RunTrackCall, then
    // FinishTrackCall, which gives 1 for done and -1 for cancelled.
    d.Apply(call.params);
    ASSERT_EQ(PrepareTrackCall(call), "");
    korvo::ScriptedProgress progress;
    RunTrackCall(call, &progress);
    EXPECT_EQ(progress.Steps(), 3);
    // Three ids give two results, as 42 is skipped. Point 2 lies on flat background and has a
    // result all the same, so having a result does not mean the point was found.
    ASSERT_EQ(call.results.size(), 2u);
    EXPECT_EQ(call.results[0].m_id, 1);
    EXPECT_EQ(call.results[1].m_id, 2);
    EXPECT_EQ(FinishTrackCall(call), 1);
    // The point the source lacks is left as it was in the target.
    EXPECT_EQ(doc->GetEntry(1)->m_ObjectData.m_points.at(42).x, 5.0f);

    // The same call object is prepared again. The single result below shows that the two results
    // of the first run are not carried over, and that the point under way when the cancel came is
    // kept.
    korvo::ScriptedProgress cancelling(1);
    ASSERT_EQ(PrepareTrackCall(call), "");
    RunTrackCall(call, &cancelling);
    EXPECT_TRUE(call.cancelled);
    EXPECT_EQ(call.results.size(), 1u);
    EXPECT_EQ(FinishTrackCall(call), -1);
}

// The log callback captures nothing, so it reaches the test's list of lines through this pointer.
// It has to be set before the callback is installed.
std::vector<std::string>* g_trackerLines = nullptr;

TEST_F(Tracking, TheDriverGivesTheSameResultsLogAndCancelOnAnyNumberOfThreads) {
    // The nine blobs of the fixture, an id the source lacks among them, every search: the
    // points are searched side by side, and the results, their order, the log and a cancel
    // after the fourth step are those of one thread.
    const std::filesystem::path set = dir.Path() / "threads";
    std::filesystem::copy(std::filesystem::path(KORVO_TEST_DATA) / "app" / "track", set,
                          std::filesystem::copy_options::recursive);
    auto doc = ListDocument({(set / "blob.0001.tif").string(), (set / "blob.0002.tif").string()});
    std::vector<int> ids;
    for (const auto& [id, p] : doc->GetEntry(0)->m_ObjectData.m_points) ids.push_back(id);
    ASSERT_EQ(ids.size(), 9u);
    // The unknown id goes to the third place, among the first four, so that the cancel after four
    // steps falls behind it. The last id stays a real one, which the check on the log below relies
    // on.
    ids.insert(ids.begin() + 2, 999);
    std::vector<std::string> lines;
    g_trackerLines = &lines;
    MessageLog::TrackerInstance()->SetCallback([](std::string line, std::int32_t) { g_trackerLines->push_back(line); }, 0);
    // Undoes the global settings even when an ASSERT leaves the test early. It is declared after
    // the list of lines and so is destroyed before it, which means the callback is gone before the
    // list it writes to.
    struct Restore {
        ~Restore() {
            korvo::imaging::SetThreadCount(0);
            MessageLog::TrackerInstance()->SetCallback(nullptr, 0);
        }
    } restore;
    // Writes the numbers in hexadecimal floating point, which loses no digits, so equal strings
    // mean equal values to the last bit. The results are joined as they come, so their order is
    // compared too.
    auto key = [](const std::vector<Point>& results) {
        std::string k;
        for (const Point& p : results)
            k += std::to_string(p.m_id) + ":" + korvo::Format("%a %a %a", p.m_x, p.m_y, p.m_value) + " ";
        return k;
    };
    for (const char* search : {"plain", "breakout", "pyramid"}) {
        TrackCall base;
        base.source = doc->GetEntry(0);
        base.target = doc->GetEntry(1);
        base.ids = ids;
        CTrackParamDlg d;
        d.m_SearchX = d.m_SearchY = 8;
        d.m_SourceX = d.m_SourceY = 6;
        d.m_Resolution = 3;
        d.Apply(base.params);
        base.options.breakout = std::string(search) == "breakout";
        base.options.pyramid = std::string(search) == "pyramid";
        std::string oneResults, oneLog, oneCancelled;
        // One thread has to come first: its round fills the reference strings that the rounds with
        // 3 and 8 threads are compared with.
        for (int threads : {1, 3, 8}) {
            korvo::imaging::SetThreadCount(threads);
            TrackCall call = base;
            ASSERT_EQ(PrepareTrackCall(call), "");
            // Cleared after the preparation, so that the log compared below holds just the lines
            // of this run.
            lines.clear();
            korvo::ScriptedProgress progress;
            RunTrackCall(call, &progress);
            EXPECT_EQ(progress.Steps(), 10) << search << ", " << threads << " threads";
            ASSERT_EQ(call.results.size(), 9u) << search << ", " << threads << " threads";
            // The log is gathered before the cancelled run starts, because that run adds its lines
            // to the same list.
            std::string log;
            for (const std::string& line : lines) log += line;

            TrackCall cancelled = base;
            ASSERT_EQ(PrepareTrackCall(cancelled), "");
            korvo::ScriptedProgress cancelling(4);
            RunTrackCall(cancelled, &cancelling);
            EXPECT_TRUE(cancelled.cancelled);
            EXPECT_EQ(cancelling.Steps(), 4);
            // Four steps: three ids tracked and the one the source lacks.
            ASSERT_EQ(cancelled.results.size(), 3u) << search << ", " << threads << " threads";
            if (threads == 1) {
                oneResults = key(call.results);
                oneLog = log;
                oneCancelled = key(cancelled.results);
                // Makes sure the log holds the points at all. Without this, empty logs would
                // compare as equal and prove nothing.
                EXPECT_NE(oneLog.find("Point " + std::to_string(ids.back())), std::string::npos);
                continue;
            }
            EXPECT_EQ(key(call.results), oneResults) << search << ", " << threads << " threads";
            EXPECT_EQ(log, oneLog) << search << ", " << threads << " threads";
            EXPECT_EQ(key(cancelled.results), oneCancelled) << search << ", " << threads << " threads";
        }
    }
}

TEST_F(Tracking, NeighbourThatDoesNotExistIsSaidBeforeAnyDialog) {
    const std::string only = WriteBlob("one/blob.0001.tif", 30, 30);
    auto doc = ListDocument({only});
    SourceMesh(doc->GetCurrentEntry()->m_ObjectData);
    // Entry 0 is the only one, so it has neither a next nor a previous neighbour. Both commands
    // must stop with their message before they ask for any settings.
    Run(KorvoCommandId::kTrackAllToNext, doc.get());
    Run(KorvoCommandId::kTrackAllToPrev, doc.get());
    EXPECT_EQ(prompts.Messages(), (std::vector<std::string>{"Next Image does not Exist", "Prev Image does not Exist"}));
    EXPECT_EQ(dialogs.asked, 0);
}

TEST_F(Tracking, ExistingTargetPositionsArePredictionsUnlessTheDialogSaysOtherwise) {
    auto doc = ListDocument({WriteBlob("p/blob.0001.tif", 30, 30), WriteBlob("p/blob.0002.tif", 33, 32)});
    SourceMesh(doc->GetEntry(0)->m_ObjectData);
    // The target already has point 1 far from the blob: searched around there, the blob is
    // out of reach.
    doc->GetEntry(1)->m_ObjectData.m_points[1] = At(1, 10, 52);
    // The prediction (10, 52) is 23 pixels from the blob in x and 20 in y, and the search reaches
    // 8. The nearest it can get is (18, 44), still about 19 pixels away, so the distance must stay
    // above 10.
    ASSERT_TRUE(Run(KorvoCommandId::kTrackAllToNext, doc.get()));
    const ZPoint& predicted = doc->GetEntry(1)->m_ObjectData.m_points.at(1);
    EXPECT_GT(std::hypot(predicted.x - 33, predicted.y - 32), 10.0);

    // The first run has overwritten point 1, so the misleading position is put back. With existing
    // points ignored the search starts at the source position (30, 30), from where the blob at
    // (33, 32) is within reach.
    doc->GetEntry(1)->m_ObjectData.m_points[1] = At(1, 10, 52);
    ignoreExisting = 1;
    ASSERT_TRUE(Run(KorvoCommandId::kTrackAllToNext, doc.get()));
    const ZPoint& found = doc->GetEntry(1)->m_ObjectData.m_points.at(1);
    EXPECT_EQ(found.x, 33.0f);
    EXPECT_EQ(found.y, 32.0f);
}

TEST_F(Tracking, CancelLeavesTheTargetFileAsItWas) {
    auto doc = ListDocument({WriteBlob("c/blob.0001.tif", 30, 30), WriteBlob("c/blob.0002.tif", 33, 32)});
    SourceMesh(doc->GetEntry(0)->m_ObjectData);
    CImageEntry* target = doc->GetEntry(1);
    // Point 9 gives the target a file with content of its own, so that any write after the cancel
    // would show as a difference in its bytes.
    target->m_ObjectData.m_points[9] = At(9, 40, 40);
    ASSERT_EQ(target->m_ObjectData.WriteObjectData(target->m_strObjectDataPath), 1);
    const std::string before = Bytes(target->m_strObjectDataPath);
    app.m_prepareProgress = [](ProgressState& state) { state.CancelAtPos(1); };
    ASSERT_TRUE(Run(KorvoCommandId::kTrackAllToNext, doc.get()));
    EXPECT_EQ(Bytes(target->m_strObjectDataPath), before);
    EXPECT_EQ(beeps, 0);
    // The point under way when Cancel came is kept in memory; the rest are not tracked and
    // the polygons are not replaced.
    EXPECT_EQ(target->m_ObjectData.m_points.count(1), 1u);
    EXPECT_EQ(target->m_ObjectData.m_points.count(2), 0u);
    EXPECT_TRUE(target->m_ObjectData.m_polygons.empty());
}

TEST_F(Tracking, AnUnreadableTargetFileIsNamedAndNothingIsWritten) {
    auto doc = ListDocument({WriteBlob("u/blob.0001.tif", 30, 30), WriteBlob("u/blob.0002.tif", 33, 32)});
    SourceMesh(doc->GetEntry(0)->m_ObjectData);
    CImageEntry* target = doc->GetEntry(1);
    // Nothing has been written for this document yet, so the folder for the object data may not
    // exist, and opening the stream would then fail. The file is made after the document was
    // loaded, so the tracking command is the one that meets it.
    std::filesystem::create_directories(std::filesystem::path(target->m_strObjectDataPath).parent_path());
    {
        // The inner block closes the stream, so the text is on disk before it is read for the
        // comparison.
        std::ofstream out(target->m_strObjectDataPath, std::ios::binary);
        out << "Points\nnot a number at all\n";
    }
    const std::string before = Bytes(target->m_strObjectDataPath);
    ASSERT_TRUE(Run(KorvoCommandId::kTrackAllToNext, doc.get()));
    // There must be one message and no more, and it has to name the file. The entry's points stay
    // empty in memory too, so a later save cannot replace the user's file with a partial mesh.
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find(target->m_strObjectDataPath), std::string::npos) << prompts.Messages()[0];
    EXPECT_NE(prompts.Messages()[0].find("nothing was tracked or written"), std::string::npos);
    EXPECT_EQ(Bytes(target->m_strObjectDataPath), before);
    EXPECT_TRUE(target->m_ObjectData.m_points.empty());
    EXPECT_EQ(beeps, 0);
}

TEST_F(Tracking, ATargetFileThatCannotBeWrittenIsSaidAndNotReportedAsDone) {
    auto doc = ListDocument({WriteBlob("w/blob.0001.tif", 30, 30), WriteBlob("w/blob.0002.tif", 33, 32)});
    SourceMesh(doc->GetEntry(0)->m_ObjectData);
    // The target's digitisation folder lies under a plain file: no folder can be made there.
    const std::filesystem::path blocker = dir.Path() / "w" / "blocker";
    // The temporary stream is closed at the end of this statement, which leaves an ordinary file
    // where the path set next needs a folder.
    std::ofstream(blocker) << "x";
    doc->GetEntry(1)->m_strObjectDataPath = (blocker / "ObjectData" / "blob.0002.O").string();
    korvo::ScopedAppPrompts meshMessages(prompts);   // where the mesh's own messages go
    ASSERT_TRUE(Run(KorvoCommandId::kTrackAllToNext, doc.get()));
    ASSERT_FALSE(prompts.Messages().empty());
    EXPECT_NE(prompts.Messages().back().find("Cannot open output file"), std::string::npos) << prompts.Messages().back();
    EXPECT_EQ(beeps, 0);
}

TEST_F(Tracking, WithAutomaticLoadingOffTheTargetKeepsThePointsOfItsFile) {
    const std::string a = WriteBlob("n/blob.0001.tif", 30, 30), b = WriteBlob("n/blob.0002.tif", 33, 32);
    {
        // The target's file holds a point of its own.
        auto prepare = ListDocument({a, b});
        objectdata& mesh = prepare->GetEntry(1)->m_ObjectData;
        mesh.m_points[7] = At(7, 20, 20);
        ASSERT_EQ(mesh.WriteObjectData(prepare->GetEntry(1)->m_strObjectDataPath), 1);
    }
    // Has to be switched off before the document is made, because the object data is read while
    // the images are loaded.
    app.m_GlobalSettings.m_bAutoLoadObjectData = 0;
    auto doc = ListDocument({a, b});
    ASSERT_TRUE(doc->GetEntry(1)->m_ObjectData.m_points.empty());
    SourceMesh(doc->GetEntry(0)->m_ObjectData);
    ASSERT_TRUE(Run(KorvoCommandId::kTrackAllToNext, doc.get()));
    // Point 7 was never in the target's memory before the command, so finding it here shows that
    // the command read the file before it wrote. Point 1 is the one added by tracking.
    const objectdata written = ReadBack(doc->GetEntry(1)->m_strObjectDataPath);
    EXPECT_EQ(written.m_points.count(7), 1u);
    EXPECT_EQ(written.m_points.count(1), 1u);
}

TEST_F(Tracking, TimeTrackSelectedFromIndexTwoOfFiveMakesThreeCalls) {
    std::vector<std::string> paths;
    for (int i = 1; i <= 5; ++i) paths.push_back(WriteBlob("t/blob.000" + std::to_string(i) + ".tif", 30, 30));
    auto doc = ListDocument(paths);
    ASSERT_EQ(doc->GetEntryCount(), 5);
    // Starting at index 2 of 0 to 4, the calls end in entries 2, 3 and 4: the start is first
    // tracked into itself. That makes three calls and three beeps, and entry 1, before the start,
    // gets no file.
    doc->m_currentIndex = 2;
    SourceMesh(doc->GetEntry(2)->m_ObjectData, true);
    std::vector<std::string> said;
    app.m_writeOutput = [&said](const std::string& text) { said.push_back(text); };
    ASSERT_TRUE(Run(KorvoCommandId::kTimeTrackSelected, doc.get()));
    EXPECT_EQ(beeps, 3);
    EXPECT_FALSE(std::filesystem::exists(doc->GetEntry(1)->m_strObjectDataPath));
    for (int i : {2, 3, 4}) {
        const objectdata written = ReadBack(doc->GetEntry(i)->m_strObjectDataPath);
        ASSERT_EQ(written.m_points.count(1), 1u) << i;
        EXPECT_EQ(written.m_points.at(1).x, 30.0f) << i;
        // Entry 2 is the start and keeps its own polygon. Only point 1 was tracked onwards: the
        // polygon over points 1, 2 and 3 would name points the later targets lack, and a file
        // naming missing points cannot be read back.
        EXPECT_EQ(written.m_polygons.size(), i == 2 ? 1u : 0u) << i;
    }
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.front().find("1 polygon(s) and 0 multi-edge(s) of the source were not copied"), std::string::npos)
        << said.front();
    app.m_writeOutput = nullptr;

    // Cancelled during the second call: no third. (Tracking into itself made point 1 a new,
    // unselected point.)
    EXPECT_FALSE(doc->GetEntry(2)->m_ObjectData.m_points.at(1).selected);
    // Selected again, as otherwise the command would find no selected point and stop before it
    // tracked anything.
    doc->GetEntry(2)->m_ObjectData.m_points.at(1).selected = true;
    beeps = 0;
    app.m_prepareProgress = [](ProgressState& state) { state.CancelAtPos(2); };
    // The first run left a file for the last entry. It is removed so that its absence afterwards
    // proves that the third call was not made.
    std::filesystem::remove(doc->GetEntry(4)->m_strObjectDataPath);
    ASSERT_TRUE(Run(KorvoCommandId::kTimeTrackSelected, doc.get()));
    // One point is tracked in each call, so position 2 falls in the second call: the first call
    // beeps and the cancelled one does not.
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(std::filesystem::exists(doc->GetEntry(4)->m_strObjectDataPath));
}

TEST_F(Tracking, WithOneDocumentTrackSelectedTracksIntoItsOwnImageKeepingPolygons) {
    auto doc = ListDocument({WriteBlob("s/blob.0001.tif", 30, 30)});
    objectdata& mesh = doc->GetCurrentEntry()->m_ObjectData;
    SourceMesh(mesh, true);
    // A value other than 1.0 is put in first, so that the 1.0 checked below must come from the
    // tracking and not from the point as it was.
    mesh.m_points[1].value = 0.25;
    ASSERT_TRUE(Run(KorvoCommandId::kTrackSelected, doc.get()));
    const objectdata& after = doc->GetCurrentEntry()->m_ObjectData;
    EXPECT_EQ(after.m_points.at(1).x, 30.0f);
    EXPECT_EQ(after.m_points.at(1).value, 1.0);
    EXPECT_EQ(after.m_polygons.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(doc->GetCurrentEntry()->m_strObjectDataPath));

    // Nothing selected: said, no dialog.
    for (auto& [id, p] : doc->GetCurrentEntry()->m_ObjectData.m_points) p.selected = false;
    // The first command has already raised the count, so it is compared with its state just before
    // this run and not with zero.
    const int asked = dialogs.asked;
    Run(KorvoCommandId::kTrackSelected, doc.get());
    EXPECT_EQ(prompts.Messages().back(), "No Points Selected");
    EXPECT_EQ(dialogs.asked, asked);
}

TEST_F(Tracking, ARefineSizeOfOneIsRefusedWithAMessage) {
    auto doc = ListDocument({WriteBlob("r/blob.0001.tif", 30, 30), WriteBlob("r/blob.0002.tif", 33, 32)});
    SourceMesh(doc->GetEntry(0)->m_ObjectData);
    // Read by the fixture's dialog answer when the command asks. The dialog is still accepted, so
    // the refusal must come from the check of its values, before the target file is made.
    refineSize = 1;
    ASSERT_TRUE(Run(KorvoCommandId::kTrackAllToNext, doc.get()));
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0], "Refine Size must be at least 2.");
    EXPECT_FALSE(std::filesystem::exists(doc->GetEntry(1)->m_strObjectDataPath));
    EXPECT_EQ(beeps, 0);
}

// A half size of 0 in the dialog is a search along one axis or a one-column template: the
// track runs and finds the blob (it was refused: "must be at least 1").
TEST_F(Tracking, AHalfSizeOfZeroSearchesAlongOneAxisOrWithAOneColumnTemplate) {
    // Where a search half size is 0 the blob moves along the other axis alone, for example from
    // (30, 30) to (30, 33) with searchX 0. With a thin template the search is 8 both ways, so the
    // blob may move in x and y.
    const struct Case {
        const char* name;
        unsigned searchX, searchY, sourceX, sourceY;
        float toX, toY;
    } cases[] = {
        {"search along y", 0, 8, 6, 6, 30, 33},
        {"search along x", 8, 0, 6, 6, 33, 30},
        {"one-column template", 8, 8, 0, 6, 33, 32},
        {"one-row template", 8, 8, 6, 0, 33, 32},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder: the next image is looked up in the folder, and files of
        // an earlier case must not be found there.
        const std::string folder = "zero" + std::to_string(++n) + "/";
        const std::string first = WriteBlob(folder + "blob.0001.tif", 30, 30);
        WriteBlob(folder + "blob.0002.tif", c.toX, c.toY);
        CKorvoDoc* doc = app.OpenDocumentFile(first);
        ASSERT_NE(doc, nullptr);
        SourceMesh(doc->GetCurrentEntry()->m_ObjectData);
        // The case is captured by reference. The array outlives the loop, and each round sets a
        // new answer before it runs its command.
        dialogs.track = [&c, this](CTrackParamDlg& d) {
            d.m_SearchX = c.searchX;
            d.m_SearchY = c.searchY;
            d.m_SourceX = c.sourceX;
            d.m_SourceY = c.sourceY;
            d.m_Resolution = 0;
            d.m_DoNotUseExisting = ignoreExisting;
            d.m_RefineSize = refineSize;
            return true;
        };
        ASSERT_TRUE(Run(KorvoCommandId::kTrackAllToNext, doc));
        const std::string target = doc->GetObjectDataFileName((dir.Path() / folder / "blob.0002.tif").string());
        ASSERT_TRUE(std::filesystem::exists(target))
            << target << "\n" << (prompts.Messages().empty() ? std::string() : prompts.Messages().back());
        const objectdata written = ReadBack(target);
        ASSERT_EQ(written.m_points.count(1), 1u);
        EXPECT_EQ(written.m_points.at(1).x, c.toX);
        EXPECT_EQ(written.m_points.at(1).y, c.toY);
    }
}

TEST_F(Tracking, GenerateEdgesFromPointsJoinsAPointAloneToItself) {
    auto doc = ListDocument({WriteBlob("e/blob.0001.tif", 30, 30)});
    doc->GetCurrentEntry()->m_ObjectData.m_points[4] = At(4, 30, 30);
    ASSERT_TRUE(Run(KorvoCommandId::kGenerateEdgesFromPoints, doc.get()));
    // One point has no partner to be joined with, so the single edge has id 4 at both ends rather
    // than being left out.
    const auto& edges = doc->GetCurrentEntry()->m_ObjectData.m_edges;
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges.begin()->second.first, 4);
    EXPECT_EQ(edges.begin()->second.second, 4);
}

TEST(TrackParamDialog, DefaultsProfileAndParameters) {
    TempDir dir;
    korvo::Profile profile(dir.Path() / "Korvo.ini");
    // Just this one key is stored, so the checks after loading tell a value taken from the
    // profile, 12, from one that fell back to the dialog's default, 20.
    profile.WriteInt("TrackSettings", "SearchX", 12);
    CTrackParamDlg d;
    d.Load(profile);
    EXPECT_EQ(d.m_SearchX, 12u);
    EXPECT_EQ(d.m_SearchY, 20u);
    EXPECT_EQ(d.m_Resolution, 3);
    EXPECT_EQ(d.Validate(), "");
    CSearchParam p;
    d.Apply(p);
    // The half sizes end up on the diagonal of the search vectors: x in m_u.x and y in m_v.y.
    // Resolution 3 becomes a sub-pixel step of 0.125, which is 1 / 2^3.
    EXPECT_EQ(p.m_search.m_u.x, 12);
    EXPECT_EQ(p.m_source.m_v.y, 20);
    EXPECT_EQ(p.m_subPixel, 0.125);
    EXPECT_EQ(p.GetMatrix(), Matrix2::Identity());
    d.m_SourceY = 7;
    d.Save(profile);
    // The fallback passed here is 0, so a 7 can come only from what Save has written.
    EXPECT_EQ(profile.GetInt("TrackSettings", "SourceY", 0), 7);

    struct Bad {
        // A plain function pointer is enough, because the lambdas in the table capture nothing and
        // convert to it.
        void (*spoil)(CTrackParamDlg&);
        const char* message;
    };
    const Bad bad[] = {
        {[](CTrackParamDlg& x) { x.m_RefineSize = 1; }, "Refine Size must be at least 2."},
        {[](CTrackParamDlg& x) { x.m_SearchBinning = 0; }, "Binning must be at least 1."},
        {[](CTrackParamDlg& x) { x.m_SourceBinning = 0; }, "Binning must be at least 1."},
        {[](CTrackParamDlg& x) { x.m_SourceX = x.m_SourceY = 0; }, "The half sizes of the source template must not both be 0."},
    };
    for (const Bad& b : bad) {
        // A new dialog for each case starts from the defaults, found valid above, so the message
        // can be due to the one change that spoil makes.
        CTrackParamDlg x;
        b.spoil(x);
        EXPECT_EQ(x.Validate(), b.message);
    }
    // Half sizes of 0 are taken: a search along one axis, a one-column or one-row template.
    for (const auto spoil : {+[](CTrackParamDlg& x) { x.m_SearchX = 0; }, +[](CTrackParamDlg& x) { x.m_SearchY = 0; },
                             +[](CTrackParamDlg& x) { x.m_SourceX = 0; }, +[](CTrackParamDlg& x) { x.m_SourceY = 0; }}) {
        // The plus before each lambda in the list turns it into a function pointer. Every lambda
        // has a type of its own, and without the common pointer type the loop's list could not be
        // formed.
        CTrackParamDlg x;
        spoil(x);
        EXPECT_EQ(x.Validate(), "");
    }
}

TEST(BatchProcessDialog, OnlyTrackingChoosesTheTrackingBatch) {
    CBatchProcessDlg d;
    EXPECT_FALSE(d.IsTrackingBatch());   // OK by Enter chooses nothing
    // The dialog starts with nothing chosen, so the tracking batch depends on this explicit call
    // and not on the dialog merely being closed with OK.
    d.ChooseTracking();
    EXPECT_TRUE(d.IsTrackingBatch());
}

}  // namespace
