#include <gtest/gtest.h>

#include "engine/io/ControlParameters.h"
#include "engine/io/OutputTimeLabels.h"

// The decimals of a run's time labels against the shortest step of its step law, found by
// stepping the law one step at a time in Python (t += min(StepSize exp(rate t), maximum)):
//   StepSize 1e-4, rate -5000, 5 steps: shortest 2.99e-5 (5 decimals)
//   StepSize 1, rate -1, 1e6 steps: 1.00e-6 (7; the time reaches 13.8)
//   StepSize 0.1, rate -0.5, 1e5 steps: 2.00e-5 (5)
//   StepSize 1e-3, rate -10, 2000 steps: 4.76e-5 (5)
//   StepSize 0.01, rate -2, from time 3, 5e4 steps: 7.13e-6 (6)
// A growing step is shortest at the start, or at StepSize where the law starts again.
TEST(OutputTimeLabels, DecimalsKeepTheShortestStepOfTheRunApart)
{
    struct Case {
        double stepSize, rate, maximum, activeTime;
        int steps;
        int decimals;
    };
    const Case cases[] = {
        {1.0, 0.0, 10000.0, 0.0, 10, 0},      {1e-4, 0.0, 10000.0, 0.0, 10, 4},
        {1e-5, 0.0, 10000.0, 0.0, 10, 5},     {1.0, 0.0, 1e-6, 0.0, 5, 6},
        {1e-4, -5000.0, 1.0, 0.0, 5, 5},      {1.0, -1.0, 10000.0, 0.0, 1000000, 7},
        {0.1, -0.5, 10000.0, 0.0, 100000, 5}, {1e-3, -10.0, 10000.0, 0.0, 2000, 5},
        {0.01, -2.0, 10000.0, 3.0, 50000, 6}, {1e-3, 1.0, 10000.0, 5.0, 100, 3},
        {1e-3, 1.0, 10000.0, -2.0, 100, 4},   {3e-13, 0.0, 10000.0, 0.0, 5, 13},
    };
    for (const Case& c : cases) {
        ControlParameters controls;
        controls.m_StepSize = c.stepSize;
        controls.m_StepGrowthRate = c.rate;
        controls.m_MaximumStep = c.maximum;
        controls.m_ActiveTime = c.activeTime;
        controls.m_NumberSteps = c.steps;
        EXPECT_EQ(RunTimeDecimals(controls), c.decimals)
            << c.stepSize << " " << c.rate << " " << c.steps << " from " << c.activeTime;
        EXPECT_EQ(RunTimesRefusal(controls), "") << c.stepSize;
    }
}
