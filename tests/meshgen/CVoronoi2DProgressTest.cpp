/*
 * Checks how a cancel stops the two-dimensional Voronoi generation, both between its phases and
 * inside the drawing of points. Each test hands the generator its own progress object before
 * Generate(), then reads back the result, the cancelled flag, the error text and what the object
 * counted.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/model/CMekonData.h"
#include "meshgen/CVoronoi2D.h"
#include "platform/Progress.h"

namespace {

// Counts the steps; cancels once `cancelAfter` steps are done (-1: never).
class CountingProgress : public korvo::Progress {
public:
    explicit CountingProgress(int cancelAfter) : m_cancelAfter(cancelAfter) {}
    void SetRange(int, int upper, int) override { m_upper = upper; }
    void Step() override { ++m_steps; }
    void SetText(const std::string&) override {}
    // The comparison is >=, so 0 reports a cancel before the first step, 2 after the second, and
    // the answer stays true from then on.
    bool Cancelled() const override { return m_cancelAfter >= 0 && m_steps >= m_cancelAfter; }
    int m_upper = 0, m_steps = 0, m_cancelAfter;
};

TEST(CVoronoi2DProgress, StepsThroughThePhasesAndACancelStopsTheGeneration) {
    for (int cancelAfter : {-1, 0, 1, 2}) {
        CountingProgress progress(cancelAfter);
        CMekonData model("Generate");
        CVoronoi2D generator(Voronoi2DParameters(), &model, false);
        generator.SetProgress(&progress);
        const int result = generator.Generate();
        // Expected with cancelAfter 0 too, so the range has to be set before a cancel can end the
        // generation. The upper bound is 4, while a completed run makes 3 steps.
        EXPECT_EQ(progress.m_upper, 4);
        if (cancelAfter < 0) {
            EXPECT_EQ(result, 1);
            EXPECT_FALSE(generator.WasCancelled());
            EXPECT_EQ(progress.m_steps, 3);
            EXPECT_EQ(model.CountCells(false, false, ""), 200);
        } else {
            EXPECT_EQ(result, -1) << cancelAfter;
            EXPECT_TRUE(generator.WasCancelled());
            EXPECT_EQ(generator.LastError(), "Generation cancelled");
            // Equality means no step follows a cancel: with cancelAfter 1 the generator has to ask
            // again before it makes step 2.
            EXPECT_EQ(progress.m_steps, cancelAfter);
        }
    }
}

// A patch that cannot hold its points, with tries enough for hours, ends at the user's Cancel
// while the points are being drawn, plain or periodic.
TEST(CVoronoi2DProgress, ACancelEndsTheDrawingOfPointsThatDoNotFit) {
    // Cancels from the third time it is asked.
    class CancelWhenAsked : public korvo::Progress {
    public:
        void SetRange(int, int, int) override {}
        void Step() override {}
        void SetText(const std::string&) override {}
        bool Cancelled() const override { return ++m_asked >= 3; }
        mutable int m_asked = 0;
    };
    Voronoi2DParameters plain;
    plain.Spacing = 400.0;
    Voronoi2DParameters periodic;
    periodic.Periodic = true;
    periodic.NumberOfCells = 2000;
    for (Voronoi2DParameters p : {plain, periodic}) {
        // Large, yet below the 32-bit int limit of 2147483647, so the cancel ends the drawing long
        // before the tries run out.
        p.MaxTries = 2000000000;
        CancelWhenAsked progress;
        CMekonData model("Generate");
        CVoronoi2D generator(p, &model, false);
        generator.SetProgress(&progress);
        EXPECT_EQ(generator.Generate(), -1);
        EXPECT_TRUE(generator.WasCancelled());
        EXPECT_EQ(generator.LastError(), "Generation cancelled");
        EXPECT_GE(progress.m_asked, 3);
    }
}

}  // namespace
