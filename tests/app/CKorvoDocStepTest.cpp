#include <fstream>
#include <string>
#include <vector>

#include "tests/app/AppFixtures.h"

namespace {

class DocStepTest : public AppTest {
protected:
    // A list-mode document of the named files (each written as a small image), with its
    // file-set grid built, as a file set opens.
    std::unique_ptr<CKorvoDoc> ListDocument(const std::vector<std::string>& names) {
        auto doc = std::make_unique<CKorvoDoc>(app);
        for (const std::string& name : names) doc->LoadImageFile(WriteImage("set/" + name));
        doc->BuildFileSetGrid();
        doc->m_navigationOn = false;
        return doc;
    }
    static std::string Current(const CKorvoDoc& doc) {
        const CImageEntry* entry = doc.GetCurrentEntry();
        return entry ? entry->m_strName : "";
    }
};

TEST_F(DocStepTest, GridStepsOfAMultiViewFileSet) {
    struct Case {
        std::vector<std::string> files;
        int start;
        int kind;
        std::string expected;
    };
    const std::string a = "x_T000_P000.0001.tif", b = "x_T045_P090.0001.tif", c = "x_T315_P090.0001.tif";
    const std::vector<Case> cases = {
        // Next row from (P 0, T 0) where (P 90, T 0) is empty: T 45 and T 315 are both 45
        // away, the forward one wins.
        {{a, b, c}, 0, CKorvoApp::kNextRow, b},
        // With only T 315 in row 90 it is found forward by wrapping as well.
        {{a, c}, 0, CKorvoApp::kNextRow, c},
        // Previous row back from P 90 lands on the one filled cell of row 0.
        {{a, b, c}, 1, CKorvoApp::kPrevRow, a},
        // No row above the last one.
        {{a, b, c}, 1, CKorvoApp::kNextRow, b},
        // The pole has one view: columns stay.
        {{a, b, c}, 1, CKorvoApp::kNextColumn, b},
        {{a, b, c}, 2, CKorvoApp::kPrevColumn, c},
        // Row 0 has one filled cell: a column step comes back to it.
        {{a, b, c}, 0, CKorvoApp::kNextColumn, a},
        // Next image on the last entry wraps to the first, previous on the first to the last.
        {{a, b, c}, 2, CKorvoApp::kNextImage, a},
        {{a, b, c}, 0, CKorvoApp::kPrevImage, c},
        {{a, b, c}, 0, CKorvoApp::kNextImage, b},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "start " << k.start << " kind " << k.kind << " of " << k.files.size());
        auto doc = ListDocument(k.files);
        doc->SetCurrentImage(k.start);
        doc->Step(k.kind);
        EXPECT_EQ(Current(*doc), k.expected);
        EXPECT_EQ(doc->GetTitle(), k.expected);
    }
}

TEST_F(DocStepTest, ColumnsWrapAndSkipEmptyCells) {
    // Row P 0 holds T 0, T 90 and T 270 (T 180 only in row 30): next column from T 270 wraps
    // to T 0, previous column from T 0 wraps to T 270, and T 90 steps over the empty T 180.
    auto doc = ListDocument({"y_T000_P000.1.tif", "y_T090_P000.1.tif", "y_T270_P000.1.tif", "y_T180_P030.1.tif"});
    ASSERT_EQ(doc->m_tValues, (std::vector<int>{0, 90, 180, 270}));
    ASSERT_EQ(doc->m_pValues, (std::vector<int>{0, 30}));
    EXPECT_EQ(doc->m_fileSetGrid(1, 0), -1);
    doc->SetCurrentImage(2);
    doc->StepNextColumn();
    EXPECT_EQ(Current(*doc), "y_T000_P000.1.tif");
    doc->StepPrevColumn();
    EXPECT_EQ(Current(*doc), "y_T270_P000.1.tif");
    doc->SetCurrentImage(1);
    doc->StepNextColumn();
    EXPECT_EQ(Current(*doc), "y_T270_P000.1.tif");
}

TEST_F(DocStepTest, OneEntryAndSameKeysStepNowhere) {
    auto one = ListDocument({"only.tif"});
    one->StepNextImage();
    EXPECT_EQ(one->m_currentIndex, 0);

    // Entries with the same T and P give a 1 x 1 grid holding the last one, and a single
    // image set, whose column steps fall back to plain steps.
    auto same = ListDocument({"s_T010_P020.1.tif", "s_T010_P020.2.tif", "s_T010_P020.3.tif"});
    EXPECT_TRUE(same->m_singleImageSet);
    ASSERT_EQ(same->m_fileSetGrid.RowNo(), 1u);
    ASSERT_EQ(same->m_fileSetGrid.ColNo(), 1u);
    EXPECT_EQ(same->m_fileSetGrid(0, 0), 2);
    same->StepNextColumn();
    EXPECT_EQ(same->m_currentIndex, 1);
    same->StepPrevColumn();
    EXPECT_EQ(same->m_currentIndex, 0);
}

// A negative index counts from the end (-1 the last entry); an index still outside the list,
// or a document of one entry, leaves the current image as it is.
TEST_F(DocStepTest, SetCurrentImageCountsANegativeIndexFromTheEnd) {
    struct Case {
        std::vector<std::string> files;
        int index;
        int expected;
    };
    const Case cases[] = {
        {{"a.tif", "b.tif", "c.tif"}, -1, 2}, {{"a.tif", "b.tif", "c.tif"}, -3, 0},
        {{"a.tif", "b.tif", "c.tif"}, -4, 1}, {{"a.tif", "b.tif", "c.tif"}, 3, 1},
        {{"only.tif"}, -1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "index " << k.index << " of " << k.files.size());
        auto doc = ListDocument(k.files);
        if (k.files.size() > 1) doc->SetCurrentImage(1);
        doc->SetCurrentImage(k.index);
        EXPECT_EQ(doc->m_currentIndex, k.expected);
        EXPECT_EQ(doc->GetTitle(), k.files[static_cast<std::size_t>(k.expected)]);
    }
}

TEST_F(DocStepTest, NavigationKeepsOneLiveEntry) {
    for (int i = 1; i <= 4; ++i) WriteImage("nav/cells-00" + std::to_string(i) + ".tif", 8, 6, i);
    CKorvoDoc* doc = app.OpenDocumentFile((dir.Path() / "nav/cells-001.tif").string());
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->m_navigationOn);
    EXPECT_EQ(doc->GetTitle(), "cells-001.tif");

    doc->StepNextImage();
    doc->StepNextImage();
    EXPECT_EQ(doc->GetTitle(), "cells-003.tif");
    ASSERT_EQ(doc->GetEntryCount(), 3);
    EXPECT_EQ(doc->m_currentIndex, 2);
    EXPECT_EQ(doc->GetEntry(0), nullptr);
    EXPECT_EQ(doc->GetEntry(1), nullptr);
    ASSERT_NE(doc->GetEntry(2), nullptr);
    EXPECT_EQ(doc->GetEntry(2)->m_pImage->Get(0, 0), 3);
    EXPECT_EQ(doc->m_layerMaps.size(), 3u);
    EXPECT_EQ(doc->m_activeLayerIds.size(), 3u);

    // A step of three files from the third runs past the end of the four: the navigator
    // starts again at the first.
    doc->m_navigationStep = 3;
    doc->StepNextImage();
    EXPECT_EQ(doc->GetTitle(), "cells-001.tif");
    EXPECT_EQ(doc->GetEntryCount(), 4);
    EXPECT_EQ(doc->GetEntry(2), nullptr);
    EXPECT_NE(doc->GetEntry(3), nullptr);
    EXPECT_TRUE(prompts.Messages().empty());
}

// A step onto a file that cannot be read (300 bytes of noise) lands on it as an entry
// without image, says why once, and the next step goes on past it, both ways, by every kind
// of step: the keys' steps, a step of two files, a move by position. Coming to it again says
// it in the output window, not in another message. (The step stayed on the image shown: every
// "." said the same message again and never got past the file.)
TEST_F(DocStepTest, AStepOntoAFileThatCannotBeReadLandsOnItAndTheNextGoesOn) {
    enum Action { kNext, kPrev, kMove };
    struct Move {
        Action action;
        int argument;            // the files per step, or the position moved to
        const char* title;       // the file then shown
    };
    struct Case {
        const char* name;
        const char* opened;
        std::vector<Move> moves;
    };
    const Case cases[] = {
        {"next, then back",
         "cells-002.tif",
         {{kNext, 1, "cells-003.tif"}, {kNext, 1, "cells-004.tif"}, {kNext, 1, "cells-005.tif"},
          {kPrev, 1, "cells-004.tif"}, {kPrev, 1, "cells-003.tif"}, {kPrev, 1, "cells-002.tif"},
          {kPrev, 1, "cells-001.tif"}, {kNext, 1, "cells-002.tif"}, {kNext, 1, "cells-003.tif"},
          {kNext, 1, "cells-004.tif"}}},
        {"previous, then on", "cells-005.tif",
         {{kPrev, 1, "cells-004.tif"}, {kPrev, 1, "cells-003.tif"}, {kPrev, 1, "cells-002.tif"},
          {kPrev, 1, "cells-001.tif"}, {kNext, 1, "cells-002.tif"}, {kNext, 1, "cells-003.tif"},
          {kNext, 1, "cells-004.tif"}}},
        {"two files a step", "cells-001.tif",
         {{kNext, 2, "cells-003.tif"}, {kNext, 2, "cells-005.tif"}, {kPrev, 2, "cells-003.tif"},
          {kPrev, 2, "cells-001.tif"}}},
        {"moves by position", "cells-002.tif",
         {{kMove, 2, "cells-003.tif"}, {kMove, 3, "cells-004.tif"}, {kMove, 2, "cells-003.tif"},
          {kMove, 1, "cells-002.tif"}, {kMove, 4, "cells-005.tif"}}},
    };
    for (int i : {1, 2, 4, 5}) WriteImage("nav/cells-00" + std::to_string(i) + ".tif", 8, 6, i);
    std::string noise;
    for (int k = 0; k < 300; ++k) noise.push_back(static_cast<char>((k * 7919 + 13) % 251));
    std::ofstream(dir.Path() / "nav/cells-003.tif", std::ios::binary) << noise;
    std::string output;
    app.m_writeOutput = [&output](const std::string& text) { output += text; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.ClearHistory();
        output.clear();
        CKorvoDoc* doc = app.OpenDocumentFile((dir.Path() / "nav" / c.opened).string());
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(doc->m_navigationOn);
        int landings = 0;
        for (const Move& m : c.moves) {
            SCOPED_TRACE(m.title);
            if (m.action == kMove) {
                doc->MoveToImage(m.argument);
            } else {
                doc->m_navigationStep = m.argument;
                if (m.action == kNext) doc->StepNextImage();
                else doc->StepPrevImage();
            }
            ASSERT_EQ(doc->GetTitle(), m.title);
            const CImageEntry* entry = doc->GetCurrentEntry();
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->m_strName, m.title);
            const bool unreadable = std::string(m.title) == "cells-003.tif";
            EXPECT_EQ(entry->m_pImage == nullptr, unreadable);
            EXPECT_EQ(doc->GetImagePosition(), std::stoi(std::string(m.title).substr(6, 3)) - 1);
            // One live entry, the unreadable one too.
            EXPECT_EQ(doc->m_currentIndex, doc->GetEntryCount() - 1);
            if (doc->GetEntryCount() > 1) EXPECT_EQ(doc->GetEntry(doc->GetEntryCount() - 2), nullptr);
            landings += unreadable;
        }
        ASSERT_GE(landings, 2);
        // Said once, in a message naming the file; every later landing in the output window.
        ASSERT_EQ(prompts.Messages().size(), 1u) << prompts.Messages().back();
        EXPECT_NE(prompts.Messages()[0].find("The image could not be read: " + (dir.Path() / "nav/cells-003.tif").string()),
                  std::string::npos)
            << prompts.Messages()[0];
        EXPECT_NE(prompts.Messages()[0].find("cells-003.tif is shown without an image; the next step goes on past it."),
                  std::string::npos)
            << prompts.Messages()[0];
        std::size_t told = 0;
        for (std::size_t at = output.find("Could not open cells-003.tif: The image could not be read"); at != std::string::npos;
             at = output.find("Could not open cells-003.tif: The image could not be read", at + 1))
            ++told;
        EXPECT_EQ(told, static_cast<std::size_t>(landings - 1)) << output;
        app.CloseDocument(doc);
    }
}

TEST_F(DocStepTest, LinkedByRelativePositionMovesOtherDocuments) {
    std::vector<std::string> ten, four;
    for (int i = 0; i < 10; ++i) ten.push_back("ten_" + std::to_string(i) + ".tif");
    for (int i = 0; i < 4; ++i) four.push_back("four_" + std::to_string(i) + ".tif");
    auto big = ListDocument(ten);
    auto small = ListDocument(four);
    auto single = ListDocument({"single.tif"});
    app.m_bViewsLinked = true;
    app.m_bLinkByRelativePosition = true;

    big->SetCurrentImage(3);
    app.StepLinkedViews(CKorvoApp::kNextImage, big.get());   // to its fifth image
    EXPECT_EQ(big->m_currentIndex, 4);
    EXPECT_EQ(small->m_currentIndex, 1);   // 0.5 x 4 - 1
    EXPECT_EQ(small->GetTitle(), "four_1.tif");
    EXPECT_EQ(single->m_currentIndex, 0);

    big->SetCurrentImage(9);
    app.StepLinkedViews(CKorvoApp::kNextImage, big.get());   // wraps to its first image
    EXPECT_EQ(big->m_currentIndex, 0);
    EXPECT_EQ(small->m_currentIndex, 0);   // trunc(0.1 x 4 - 1)

    // Linked by the same step: every document steps by its own rules.
    app.m_bLinkByRelativePosition = false;
    small->SetCurrentImage(3);
    app.StepLinkedViews(CKorvoApp::kNextImage, big.get());
    EXPECT_EQ(big->m_currentIndex, 1);
    EXPECT_EQ(small->m_currentIndex, 0);

    // Not linked: only the document itself.
    app.m_bViewsLinked = false;
    app.StepLinkedViews(CKorvoApp::kNextImage, big.get());
    EXPECT_EQ(big->m_currentIndex, 2);
    EXPECT_EQ(small->m_currentIndex, 0);
}

TEST_F(DocStepTest, RelativeIndexRule) {
    EXPECT_EQ(CKorvoApp::RelativeIndex(4, 10, 4), 1);
    EXPECT_EQ(CKorvoApp::RelativeIndex(0, 10, 4), 0);
    EXPECT_EQ(CKorvoApp::RelativeIndex(9, 10, 4), 3);
    EXPECT_EQ(CKorvoApp::RelativeIndex(4, 10, 1), -1);
    EXPECT_EQ(CKorvoApp::RelativeIndex(0, 0, 4), -1);
    // As many images on both sides: the same image, also where the fraction rounds down.
    for (int i = 0; i < 22; ++i) EXPECT_EQ(CKorvoApp::RelativeIndex(i, 22, 22), i) << i;
}

TEST_F(DocStepTest, NavigationLinkedByRelativePositionLoadsTheMatchingFile) {
    for (int i = 1; i <= 4; ++i) WriteImage("a/left-00" + std::to_string(i) + ".tif");
    for (int i = 1; i <= 8; ++i) WriteImage("b/right-00" + std::to_string(i) + ".tif");
    CKorvoDoc* left = app.OpenDocumentFile((dir.Path() / "a/left-001.tif").string());
    CKorvoDoc* right = app.OpenDocumentFile((dir.Path() / "b/right-001.tif").string());
    ASSERT_TRUE(left && right);
    app.m_bViewsLinked = true;
    app.m_bLinkByRelativePosition = true;
    app.StepLinkedViews(CKorvoApp::kNextImage, right);
    app.StepLinkedViews(CKorvoApp::kNextImage, right);
    app.StepLinkedViews(CKorvoApp::kNextImage, right);   // fourth of eight: half way
    EXPECT_EQ(right->GetTitle(), "right-004.tif");
    EXPECT_EQ(left->GetTitle(), "left-002.tif");           // 0.5 x 4 - 1 = 1
}

}  // namespace
