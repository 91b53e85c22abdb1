/*
 * Checks a patch's stress and shape-rate calculations against worked values and limiting cases.
 * Parameters are written straight into the patch's fields; the stress setters then leave their
 * results on that same object, while the two rate functions return theirs. Several checks reuse
 * one patch, so a later call must replace what an earlier one left, and the order of calls
 * matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/elements/Patch.h"

TEST(Patch, EllipseIntegrals)
{
    EXPECT_NEAR(EllipsePerimeter(1), 6.28318530718, 1e-9);
    EXPECT_NEAR(EllipseAxisIntegral(1), 3.14159265359, 1e-9);
    EXPECT_NEAR(EllipsePerimeter(2), 6.850767, 1e-6);
    // A ratio and its inverse give the same ellipse turned by 90 degrees. The value for 2 fits
    // semi-axes sqrt(2) and 1/sqrt(2), which keep the area at pi.
    EXPECT_NEAR(EllipsePerimeter(0.5), EllipsePerimeter(2), 1e-12);
}

TEST(Patch, StressOfTheWorkedPatch)
{
    Patch p;
    p.m_PatchTonus = 1.3;
    p.m_AreaDependent = 0.4;
    p.SetStress(1.5, 30, 20, 100, 80);
    // Entries are xx, yy, xy: 2 * 0.189159 / (0.848296 - 0.629874) = 1.732 = tan(60), twice the 30
    // degree orientation.
    EXPECT_NEAR(p.m_PatchStress[0], 0.848296, 1e-6);
    EXPECT_NEAR(p.m_PatchStress[1], 0.629874, 1e-6);
    EXPECT_NEAR(p.m_PatchStress[2], 0.189159, 1e-6);
    EXPECT_NEAR(p.m_PerimeterFactor, 1.030853, 1e-6);

    // A round patch is isotropic whatever its orientation.
    for (double alpha : {0.0, 30.0, 90.0, 137.0}) {
        p.SetStress(1, alpha, 20, 100, 80);
        EXPECT_NEAR(p.m_PatchStress[0], p.m_PatchStress[1], 1e-12) << alpha;
        EXPECT_NEAR(p.m_PatchStress[2], 0, 1e-12) << alpha;
    }
    // The directed stress without anisotropy is the plain stress rotated the same way.
    Patch q;
    q.m_AreaDependent = 0.4;
    q.SetDirectedStress(1.5, 30, 20, 100, 80, 1.3, 0.0, 1, 0);
    // The loop left a round patch's stress in p, so it is computed again before the comparison.
    p.SetStress(1.5, 30, 20, 100, 80);
    EXPECT_EQ(q.m_PatchTonus, 1.3);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(q.m_PatchStress[i], p.m_PatchStress[i], 1e-9) << i;
}

TEST(Patch, LamellipodiaStress)
{
    Patch p;
    p.m_LamellipodiaLevel = 1;
    p.m_LamellipodiaStress = 5;
    p.SetLamellipodiaStress(30);
    // 5 cos^2(30) = 3.75, 5 sin^2(30) = 1.25, 5 sin(30) cos(30) = 2.165.
    EXPECT_NEAR(p.m_LamellipodiaStressTensor[0], 3.75, 1e-9);
    EXPECT_NEAR(p.m_LamellipodiaStressTensor[1], 1.25, 1e-9);
    EXPECT_NEAR(p.m_LamellipodiaStressTensor[2], 2.1650635, 1e-7);
    // The tensor still holds the values above, so level 0 has to overwrite them, not merely skip
    // the work.
    p.m_LamellipodiaLevel = 0;
    p.SetLamellipodiaStress(30);
    for (double v : p.m_LamellipodiaStressTensor) EXPECT_EQ(v, 0);
}

TEST(Patch, SelfRoundingAndMitosisRates)
{
    Patch p;
    p.m_PatchTonus = 1;
    p.m_PatchViscosity = 2;
    p.m_SelfRoundIncFactor = 1;
    p.m_SelfRoundDecFactor = 3;
    p.m_SelfRoundDecThreshold = 1.0;
    struct Case {
        double previous, kappa, expect;
    };
    // rate = -tonus * size * (kappa - target) * dt * factor / (2 viscosity thickness), size 1,
    // dt 0.1, thickness 1; never past the target.
    const Case cases[] = {
        {1.25, 1.25, -1 * 0.25 * 0.1 * 1 / 4},   // equal at 1.25: increasing set
        {1.3, 1.3, -1 * 0.3 * 0.1 * 3 / 4},      // equal above 1.25: decreasing set
        {1.4, 1.3, -1 * 0.3 * 0.1 * 3 / 4},
        {0.8, 0.9, 0.1},                         // below the target: raised to it in one step
    };
    for (const Case& c : cases) EXPECT_NEAR(p.GetSelfRoundRate(c.previous, c.kappa, 1, 0.1, 1), c.expect, 1e-12) << c.kappa;
    p.m_SelfRoundIncFactor = 1000;
    // Unlimited, the step would be -0.25 * 0.1 * 1000 / 4 = -6.25; it stops at 1 - 1.25.
    EXPECT_NEAR(p.GetSelfRoundRate(1.2, 1.25, 1, 0.1, 1), -0.25, 1e-12) << "never below the target";
    p.m_PatchViscosity = 0;
    EXPECT_NEAR(p.GetSelfRoundRate(1.2, 1.25, 1, 0.1, 1), -0.25, 1e-12) << "no resistance: at the target at once";

    Patch m;
    m.m_MitosisKappa = 1;
    m.m_MitosisRate = 0.2;
    m.m_MitosisFactor = 0.3;
    double count = 10;
    EXPECT_NEAR(m.GetMitosisRate(1.5, 0.1, count), -0.002, 1e-12);
    EXPECT_NEAR(count, 10.2, 1e-12);
    m.m_MitosisRate = 0;
    // The previous call changed count through its argument, so it is reset to show that a zero
    // rate leaves it alone.
    count = 10;
    EXPECT_EQ(m.GetMitosisRate(1.5, 0.1, count), 0);
    EXPECT_EQ(count, 10);
}
