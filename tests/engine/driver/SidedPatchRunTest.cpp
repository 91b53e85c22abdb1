#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/boundary/BCEdgeChain.h"
#include "engine/driver/Model.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/SidedPatch.h"

namespace {

struct Probe {
    CMekonData* model = nullptr;
    double worstOffLine = 0.0;   // largest distance of a side node from its side's line
    double worstLeftX = 0.0;     // largest |x| on the held left side
    int steps = 0;
};

// After every accepted step, before anything straightens the sides again (no snapshot is
// written between the first and the last step): how far the side nodes left their lines.
void OnStep(int, int, double, void* user)
{
    auto& p = *static_cast<Probe*>(user);
    CMekonData& m = *p.model;
    ++p.steps;
    for (const std::string& side : sidedpatch::SideNames()) {
        const auto& chain = static_cast<const BCEdgeChain&>(*m.m_BoundaryConditions.at(side));
        const Vector2 f = m.FindNode(chain.m_FirstNodeID)->GetXY();
        const Vector2 c = m.FindNode(chain.m_LastNodeID)->GetXY() - f;
        for (int id : chain.m_InteriorNodeIDs) {
            const Vector2 q = m.FindNode(id)->GetXY();
            p.worstOffLine = std::max(p.worstOffLine, std::fabs(c.DotPerp(q - f)) / c.Length());
            if (side == "EdgeLeft") p.worstLeftX = std::max(p.worstLeftX, std::fabs(q.x));
        }
    }
}

}  // namespace

// The solve itself keeps the sides straight: the equations hold each side node's normal
// increment to the interpolation of its ends', so what is left before the next straightening
// is of second order in the step (the chord's turn). The left side, whose ends are held in x,
// stays at x = 0 exactly; the pulled patch lengthens.
TEST(SidedPatchRun, TheSolveKeepsTheSidesStraight)
{
    enginetest::TempDir dir;
    CMekonData m((dir / "patch.txt").string());
    sidedpatch::Build(m, 8, 5, 10.0, 0.05);
    m.m_Controls.m_StepSize = 1.0;
    m.m_Controls.m_NumberSteps = 10;
    m.m_Controls.m_OutputEvery = 1000;
    Model run(&m);
    Probe probe;
    probe.model = &m;
    run.SetProgressCallback(&OnStep, &probe);
    ASSERT_EQ(run.Run(), 1) << run.StopReason();
    EXPECT_EQ(probe.steps, 10);
    EXPECT_LT(probe.worstOffLine, 1e-6);
    EXPECT_LT(probe.worstLeftX, 1e-12);
    const auto& bottom = static_cast<const BCEdgeChain&>(*m.m_BoundaryConditions.at("EdgeBottom"));
    EXPECT_GT(bottom.GetCurrentLength(), 80.0);
    EXPECT_EQ(bottom.m_InteriorNodeIDs.size(), 7u);
}
