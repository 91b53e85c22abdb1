// File sets: thinning and date order of a selection, one view over time folders, and "Open
// File Set" opening the selection as one document.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "digitizing/CImageEntry.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/FileSets.h"
#include "images/SmallImageDialogs.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/ExampleModel.h"

namespace {

// Each text is the index of its place, so a list of kept files reads directly as the places that
// were kept.
std::vector<std::string> Numbered(int n) {
    std::vector<std::string> files;
    for (int i = 0; i < n; ++i) files.push_back(std::to_string(i));
    return files;
}

// Answers the file set dialog from its fields and records the start folder it was given. The whole
// dialog is overwritten by `answer`, so a test sees its own values or the defaults of
// CMyFileDialog, not what the command filled in. `files` is set even when `ok` is false.
class FileSetDialogs : public DialogHost {
public:
    std::vector<std::string> chosen;
    CMyFileDialog answer;
    bool ok = true;
    std::string folder;
    bool RunOpenFileSet(CMyFileDialog& d, const std::string& start, std::vector<std::string>& files) override {
        folder = start;
        d = answer;
        files = chosen;
        return ok;
    }
};

class FileSets : public AppTest {
protected:
    FileSets() {
        RegisterKorvoCommands(commands);
        app.SetDialogs(&dialogs);
    }
    // Runs a command without a current document. Cancel also returns true, so a test has to look
    // at the documents to tell the two apart.
    bool Run(int id) {
        CommandContext context{&app, nullptr};
        return commands.Execute(id, context);
    }
    CommandRegistry commands;
    FileSetDialogs dialogs;
};

}  // namespace

TEST(FileSetLists, ThinningKeepsEveryNthAndTheFirstFew) {
    struct Case {
        int count, every, first;
        std::vector<std::string> kept;
    };
    // A file stays when its index is a multiple of `every` or lies below `first`. With 10, 3, 2
    // the multiples are 0, 3, 6, 9 and the first two add 1. With 10, 4, 5 index 4 meets both rules
    // and is kept once. A `first` beyond the count, as 9 of 5, keeps all the files.
    const Case cases[] = {
        {10, 3, 2, {"0", "1", "3", "6", "9"}},
        {10, 1, 0, Numbered(10)},
        {5, 1, 9, Numbered(5)},
        {10, 4, 5, {"0", "1", "2", "3", "4", "8"}},
        {3, 5, 0, {"0"}},
        {0, 3, 2, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> files = Numbered(c.count);
        ThinFileList(files, c.every, c.first);
        EXPECT_EQ(files, c.kept) << c.count << " every " << c.every << " first " << c.first;
    }
}

TEST(FileSetLists, SortByDatePutsTheOldestFirstThenThins) {
    TempDir dir;
    std::vector<std::string> made;
    // The files are made in the order c, a, d, b, which differs from the name order, so a sort by
    // name cannot pass. The pause keeps their times apart; equal times would leave the order open.
    for (const char* name : {"c.tif", "a.tif", "d.tif", "b.tif"}) {
        std::ofstream(dir.File(name)) << name;
        made.push_back(dir.File(name));
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    EXPECT_GT(GetFileCreationTime(made[1]), GetFileCreationTime(made[0]));
    // A missing file has time 0 instead of raising an error, which is why it sorts ahead of every
    // real file below and stays in the list.
    EXPECT_EQ(GetFileCreationTime(dir.File("absent.tif")), 0);
    std::vector<std::string> files = {dir.File("a.tif"), dir.File("absent.tif"), dir.File("b.tif"), dir.File("c.tif"),
                                      dir.File("d.tif")};
    // Every 1 and first 1 drop nothing, so this call shows the sort alone.
    SortFilesByDate(files, 1, 1);
    EXPECT_EQ(files, (std::vector<std::string>{dir.File("absent.tif"), made[0], made[1], made[2], made[3]}));
    files = {dir.File("a.tif"), dir.File("b.tif"), dir.File("c.tif"), dir.File("d.tif")};
    // Sorted by date the list is c, a, d, b, and every second one leaves c and d. Thinning before
    // the sort would have kept a and c.
    SortFilesByDate(files, 2, 0);
    EXPECT_EQ(files, (std::vector<std::string>{made[0], made[2]}));
}

// One view over the time folders of a root; a time folder without that view is skipped and
// named.
TEST(FileSetLists, OneViewOverTimeFoldersSkipsAndNamesAFolderWithoutIt) {
    TempDir dir;
    const auto root = dir.Path() / "Embryo";
    for (const char* t : {"T000", "T001", "T002", "T003"}) std::filesystem::create_directories(root / t);
    for (const char* t : {"T000", "T002", "T003"}) {
        std::ofstream(root / t / "Embryo_P045.tif") << "x";
        std::ofstream(root / t / "Embryo_P090.tif") << "x";
    }
    // T001 exists and is not empty, but holds only the other view; that is what makes it skipped.
    std::ofstream(root / "T001" / "Embryo_P045.tif") << "x";
    std::vector<std::string> files, skipped;
    // T003 holds the view too, but lies after the last folder T002, so it must be neither listed
    // nor named as skipped.
    ListViewFilesOverTime(files, (root / "T000").string(), (root / "T002").string(), "Embryo_P090", &skipped);
    EXPECT_EQ(files, (std::vector<std::string>{(root / "T000" / "Embryo_P090.tif").string(),
                                               (root / "T002" / "Embryo_P090.tif").string()}));
    EXPECT_EQ(skipped, std::vector<std::string>{(root / "T001").string()});
    // Folders typed with a closing separator name the same folders.
    std::vector<std::string> typed;
    // One and two closing separators are tried, and the paths must come out the same as before,
    // without doubled separators. The list of skipped folders is optional and left out here.
    ListViewFilesOverTime(typed, (root / "T000").string() + "/", (root / "T002").string() + "//", "Embryo_P090");
    EXPECT_EQ(typed, files);
}

TEST_F(FileSets, OpenFileSetOpensTheThinnedSelectionAsOneDocument) {
    std::vector<std::string> images;
    for (int k = 1; k <= 5; ++k) images.push_back(WriteImage("set/cells.000" + std::to_string(k) + ".tif", 8, 6, k));
    dialogs.chosen = images;
    // Every second of five keeps indexes 0, 2 and 4, which are the files 0001, 0003 and 0005.
    // Including the first one adds only index 0, which is kept anyway.
    dialogs.answer.m_nOpenEvery = 2;
    dialogs.answer.m_nIncludeEveryFirst = 1;
    ASSERT_TRUE(Run(KorvoCommandId::kOpenFileSet));
    ASSERT_EQ(app.Documents().size(), 1u);
    CKorvoDoc* doc = app.Documents().front();
    EXPECT_FALSE(doc->m_navigationOn);
    ASSERT_EQ(doc->GetEntryCount(), 3);
    EXPECT_EQ(doc->GetEntry(0)->m_strName, "cells.0001.tif");
    EXPECT_EQ(doc->GetEntry(1)->m_strName, "cells.0003.tif");
    EXPECT_EQ(doc->GetEntry(2)->m_strName, "cells.0005.tif");
    EXPECT_FALSE(app.m_GlobalSettings.m_bCentreModel);

    // A file that cannot be read is told and left out; Cancel opens nothing.
    std::ofstream(dir.Path() / "set" / "broken.0001.tif") << "not an image";
    // The unreadable file stands first, so the set has to go on past a failure at its very start
    // and still open the second file.
    dialogs.chosen = {(dir.Path() / "set" / "broken.0001.tif").string(), images[1]};
    dialogs.answer.m_nOpenEvery = 1;
    dialogs.answer.m_bCentreModel = 1;
    // Clears earlier prompts, so the message checked below comes from the unreadable file.
    prompts.ClearHistory();
    ASSERT_TRUE(Run(KorvoCommandId::kOpenFileSet));
    ASSERT_EQ(app.Documents().size(), 2u);
    EXPECT_EQ(app.Documents().back()->GetEntryCount(), 1);
    EXPECT_FALSE(prompts.Messages().empty());
    // The dialog asked for centring, yet the global setting is off again once the command has
    // ended.
    EXPECT_FALSE(app.m_GlobalSettings.m_bCentreModel);
    // `chosen` still holds two paths, so it is the answer Cancel, and not an empty list, that
    // keeps a document from opening.
    dialogs.ok = false;
    ASSERT_TRUE(Run(KorvoCommandId::kOpenFileSet));
    EXPECT_EQ(app.Documents().size(), 2u);
}

// "Sort By Date" opens the oldest file first whatever order the picker gave.
TEST_F(FileSets, SortByDateOpensTheOldestFirst) {
    std::vector<std::string> images;
    // Written in the order c, a, b with a pause between them, so creation order and name order
    // differ.
    for (const char* name : {"set/c.0003.tif", "set/a.0001.tif", "set/b.0002.tif"}) {
        images.push_back(WriteImage(name));
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    // The picker hands them over in name order a, b, c; only a sort by date gives c, a, b. The
    // thinning values stay at their defaults, which keep all three.
    dialogs.chosen = {images[1], images[2], images[0]};
    dialogs.answer.m_bSortByDate = 1;
    ASSERT_TRUE(Run(KorvoCommandId::kOpenFileSet));
    ASSERT_EQ(app.Documents().size(), 1u);
    CKorvoDoc* doc = app.Documents().front();
    ASSERT_EQ(doc->GetEntryCount(), 3);
    EXPECT_EQ(doc->GetEntry(0)->m_strName, "c.0003.tif");
    EXPECT_EQ(doc->GetEntry(1)->m_strName, "a.0001.tif");
    EXPECT_EQ(doc->GetEntry(2)->m_strName, "b.0002.tif");
}

// "Center Shift MekonData To Origin" centres each model of the set while it is loaded; a later
// single open is not centred.
TEST_F(FileSets, CentringHoldsForTheSetOnly) {
    // Owns a temporary folder that is removed when the test ends. The set works on copies with
    // numbered names in the fixture's own folder.
    ExampleModel source("file_set_centre");
    std::vector<std::string> models;
    for (int k = 1; k <= 2; ++k) {
        models.push_back((dir.Path() / ("patch.000" + std::to_string(k) + ".txt")).string());
        std::filesystem::copy_file(source.Path(), models.back());
    }
    // The middle of the nodes' x range.
    const auto meanX = [](const CMekonData& model) {
        // The limits start far outside the coordinates of the model, so the first node sets both.
        double lo = 1e300, hi = -1e300;
        for (const auto& [id, node] : model.m_Nodes) {
            lo = std::min(lo, node->m_Current[0]);
            hi = std::max(hi, node->m_Current[0]);
        }
        return (lo + hi) / 2.0;
    };
    dialogs.chosen = models;
    dialogs.answer.m_bCentreModel = 1;
    ASSERT_TRUE(Run(KorvoCommandId::kOpenFileSet));
    CKorvoDoc* set = app.Documents().back();
    ASSERT_EQ(set->GetEntryCount(), 2);
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(set->GetEntry(k)->m_pModel);
        // The same bound of 1 is used on both sides: a centred model lies within 1 of zero, the
        // uncentred one below lies farther off.
        EXPECT_NEAR(meanX(*set->GetEntry(k)->m_pModel), 0.0, 1.0) << k;
    }
    // Opens the first file of the set again. It must come up off centre, so neither the setting
    // nor a changed file on disk carries the centring over.
    CKorvoDoc* single = app.OpenDocumentFile(models[0]);
    ASSERT_TRUE(single && single->GetCurrentEntry()->m_pModel);
    EXPECT_GT(std::abs(meanX(*single->GetCurrentEntry()->m_pModel)), 1.0);
}

// "Include Every First" takes any unsigned number: one past the largest int keeps every file
// as the largest int does, rather than wrapping negative and dropping them.
TEST_F(FileSets, IncludeEveryFirstPastTheLargestIntKeepsTheFiles) {
    const std::vector<std::string> images = {WriteImage("big/cells.0001.tif", 8, 6, 1),
                                             WriteImage("big/cells.0002.tif", 8, 6, 2)};
    // As a 32-bit int, 2147483648 would become -2147483648 and 4294967295 would become -1. With
    // every 100th file only index 0 would stay, so a count of 2 can come only from the number of
    // first files.
    for (const unsigned first : {2147483647u, 2147483648u, 4294967295u}) {
        dialogs.chosen = images;
        dialogs.answer.m_nOpenEvery = 100;
        dialogs.answer.m_nIncludeEveryFirst = first;
        ASSERT_TRUE(Run(KorvoCommandId::kOpenFileSet));
        ASSERT_FALSE(app.Documents().empty());
        EXPECT_EQ(app.Documents().back()->GetEntryCount(), 2) << first;
        // Closes the document of this round, so the next one starts without it.
        app.CloseDocument(app.Documents().back());
    }
}
