/*
 * Runs the strain calculation over small documents of two or three images and checks what it
 * stores, in memory and in the object data files, and what it refuses. The fixture saves the same
 * blob image under each name, loads the files into one document and then overwrites the
 * acquisition scales. Each test calls Run and reads its return value (1 for done, 0 for refused or
 * cancelled), the failure text and the points left in the entries. As the images do not differ, a
 * run that succeeds has to give zero strain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "digitizing/CImageEntry.h"
#include "app/CStrainCalc.h"
#include "app/ProgressState.h"
#include "tests/app/AppFixtures.h"
#include "tests/digitizing/TrackingFixtures.h"

namespace {

class StrainRates : public AppTest {
protected:
    // A list-mode document of the blob image under the given names, with XSCALE and YSCALE
    // set so that the grid's half size is xScale / 4.
    std::unique_ptr<CKorvoDoc> Document(const std::vector<std::string>& names, float scale) {
        auto doc = std::make_unique<CKorvoDoc>(app);
        for (const std::string& name : names) {
            const std::filesystem::path path = dir.Path() / "s" / name;
            std::filesystem::create_directories(path.parent_path());
            const auto image = MakeBlobImage(32, 32);
            CImageLoader loader;
            EXPECT_EQ(loader.SaveImage(image.get(), path.string(), 75, false), CImageLoader::kSaved);
            doc->LoadImageFile(path.string());
        }
        // The scales are set on the loaded images after the files were saved, so they exist in
        // memory and not in the files.
        for (int i = 0; i < doc->GetEntryCount(); ++i) {
            doc->GetEntry(i)->m_pImage->GetAcquisition().m_fXScale = scale;
            doc->GetEntry(i)->m_pImage->GetAcquisition().m_fYScale = scale;
        }
        return doc;
    }
    // A run leaves its results in the misc values of points, so a single non-empty misc in any
    // entry means that something was stored.
    static bool AnyMisc(const CKorvoDoc& doc) {
        for (int i = 0; i < doc.GetEntryCount(); ++i)
            for (const auto& [id, p] : doc.GetEntry(i)->m_ObjectData.m_points)
                if (!p.misc.empty()) return true;
        return false;
    }
};

TEST_F(StrainRates, UseTheGridTheyMadeWhenTheFirstImageHadPoints) {
    auto doc = Document({"a.0000.tif", "a.0010.tif", "a.0020.tif"}, 40);
    // Ids 1 and 2 are taken in the first image before the run, so the nine grid points must get
    // the next free ids, 3 to 11. A calculation that assumed the grid to be 1 to 9 would read
    // these two points instead.
    ZPoint p;
    p.iden = 1;
    p.x = p.y = 5;
    doc->GetEntry(0)->m_ObjectData.m_points[1] = p;
    p.iden = 2;
    p.x = 60;
    doc->GetEntry(0)->m_ObjectData.m_points[2] = p;
    CStrainCalc calc;
    ASSERT_EQ(calc.Run(*doc, nullptr), 1) << calc.Failure();
    EXPECT_EQ(calc.m_gridIds, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_NEAR(calc.strain1, 0.0, 1e-12);
    EXPECT_NEAR(calc.rate2, 0.0, 1e-12);
    for (int i = 0; i < 3; ++i) {
        const auto& points = doc->GetEntry(i)->m_ObjectData.m_points;
        // Id 7 is the fifth of the nine grid ids and lies at x 32, the blob's centre. It carries
        // the four stored values, while point 5 of the same grid carries none.
        ASSERT_EQ(points.at(7).misc.size(), 4u) << i;
        EXPECT_EQ(points.at(7).x, 32.0f);
        EXPECT_TRUE(points.at(5).misc.empty());
        // Written to the image's file.
        objectdata written;
        ASSERT_EQ(written.ReadObjectData(doc->GetEntry(i)->m_strObjectDataPath), 1);
        EXPECT_EQ(written.m_points.at(7).misc.size(), 4u);
    }
}

TEST_F(StrainRates, EqualTimesAreRefusedAndNothingIsStored) {
    auto doc = Document({"same.tif", "same2.tif"}, 40);
    CStrainCalc calc;
    EXPECT_EQ(calc.Run(*doc, nullptr), 0);
    EXPECT_NE(calc.Failure().find("same time"), std::string::npos) << calc.Failure();
    EXPECT_FALSE(AnyMisc(*doc));
}

// A scale whose quarter is no whole pixel would put all nine grid points on one spot, where no
// strain can be fitted: the scale is named (the fit said only that the points lay on one line).
TEST_F(StrainRates, AGridThatCannotBeFittedStoresNothingAndSaysWhy) {
    // The grid's half size is a quarter of the scale in whole pixels: 2 / 4 = 0.5 and -3 / 4 =
    // -0.75 both come to 0.
    struct Case {
        float scale;
        const char* said;
    };
    const Case cases[] = {
        {0.0f, "b.0000.tif has no acquisition scale (XSCALE 0: the image holds no acquisition settings)"},
        {2.0f, "the acquisition scale XSCALE 2 of b.0000.tif gives a grid of no size"},
        {-3.0f, "the acquisition scale XSCALE -3 of b.0000.tif gives a grid of no size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        auto doc = Document({"b.0000.tif", "b.0005.tif"}, c.scale);
        CStrainCalc calc;
        EXPECT_EQ(calc.Run(*doc, nullptr), 0);
        EXPECT_NE(calc.Failure().find(c.said), std::string::npos) << calc.Failure();
        EXPECT_FALSE(AnyMisc(*doc));
        // Stricter than the misc check: the grid points themselves must not have been added
        // either.
        for (int i = 0; i < doc->GetEntryCount(); ++i) EXPECT_TRUE(doc->GetEntry(i)->m_ObjectData.m_points.empty()) << i;
    }
}

TEST_F(StrainRates, AScaleThatPutsTheGridPastAnyPixelIsRefusedBeforeAnyPointIsAdded) {
    // A quarter of the scale is the grid's half size in pixels; as an int it wrapped round.
    for (float scale : {3e38f, -3e38f, 4e9f}) {
        // 4e9 / 4 = 1e9 still fits a 32-bit int, so a check against the range of int alone would
        // let this case through.
        SCOPED_TRACE(scale);
        auto doc = Document({"d.0000.tif", "d.0010.tif"}, scale);
        CStrainCalc calc;
        EXPECT_EQ(calc.Run(*doc, nullptr), 0);
        EXPECT_NE(calc.Failure().find("the acquisition scale XSCALE"), std::string::npos) << calc.Failure();
        for (int i = 0; i < doc->GetEntryCount(); ++i) EXPECT_TRUE(doc->GetEntry(i)->m_ObjectData.m_points.empty()) << i;
    }
}

TEST_F(StrainRates, ACancelledTrackingStoresNothing) {
    auto doc = Document({"c.0000.tif", "c.0010.tif"}, 40);
    // The hook is in place before the session is made, and the cancel comes at the first position.
    app.m_prepareProgress = [](ProgressState& s) { s.CancelAtPos(1); };
    ProgressSession session(app, "Progress");
    CStrainCalc calc;
    EXPECT_EQ(calc.Run(*doc, &session), 0);
    EXPECT_EQ(calc.Failure(), "the tracking was cancelled");
    EXPECT_FALSE(AnyMisc(*doc));
}

}  // namespace
