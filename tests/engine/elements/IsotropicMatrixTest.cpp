/*
 * Checks the elastic and viscous isotropic matrix builders against closed-form values, in their
 * nested-vector and dense versions. Every matrix starts filled with 7, so ExpectForm can tell a
 * zero that was written from an entry left alone. A second test passes combinations that select no
 * form and expects the fill to survive.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/elements/IsotropicMatrix.h"

namespace {

using Nested = std::vector<std::vector<double>>;

Nested Filled(double v) { return Nested(6, std::vector<double>(6, v)); }

// Checks the layout of a plane (3 x 3 block) or solid (6 x 6) matrix with its three values;
// entries outside the written block must still hold `untouched`.
void ExpectForm(const Nested& D, bool solid, double diagonal, double off, double shear, double untouched)
{
    // A plane matrix has two normal rows and one shear row; a solid one has three of each.
    const int n = solid ? 3 : 2;
    const int size = solid ? 6 : 3;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            const double v = D[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            double expect = 0.0;
            if (i >= size || j >= size) expect = untouched;
            else if (i < n && j < n) expect = i == j ? diagonal : off;
            else if (i == j) expect = shear;
            // The expected values are rounded to six decimals, so the tolerance must exceed 5e-7.
            EXPECT_NEAR(v, expect, 5e-6) << i << "," << j;
        }
}

}  // namespace

TEST(IsotropicMatrix, ElasticAndViscousForms)
{
    struct Case {
        bool viscous;
        int mode, planeState, elementType;
        bool solid;
        double diagonal, off, shear;
    };
    // With planeState 0 the diagonal is E / (1 - nu^2) = 3 / 0.91; with 1 it is E (1 - nu) / ((1 +
    // nu)(1 - 2 nu)) = 2.1 / 0.52. The viscous rows use E = 2 eta (1 + nu) = 7.8, which makes the
    // shear term eta itself.
    const Case cases[] = {
        // E = 3, nu = 0.3
        {false, 1, 0, 2, false, 3.296703, 0.989011, 1.153846},
        {false, 1, 1, 2, false, 4.038462, 1.730769, 1.153846},
        {false, 5, 1, 6, true, 4.038462, 1.730769, 1.153846},
        {false, 5, 0, 1, false, 3.296703, 0.989011, 1.153846},   // a Tri in space: plane form
        {false, 5, -1, 7, true, 4.038462, 1.730769, 1.153846},   // the solid form ignores planeState
        // eta = 3, nu = 0.3
        {true, 1, 0, 2, false, 8.571429, 2.571429, 3},
        {true, 1, 1, 2, false, 10.5, 4.5, 3},
        {true, 5, -1, 6, true, 10.5, 4.5, 3},
    };
    for (const Case& c : cases) {
        Nested D = Filled(7.0);
        const int r = c.viscous ? IsotropicViscousMatrix(D, c.mode, 3, 0.3, c.planeState, c.elementType)
                                : IsotropicElasticMatrix(D, c.mode, 3, 0.3, c.planeState, c.elementType);
        EXPECT_EQ(r, 1);
        ExpectForm(D, c.solid, c.diagonal, c.off, c.shear, 7.0);

        // The same fill lets the exact comparison cover the entries outside the written block too.
        matrixT<double> dense(6, 6, 7.0);
        if (c.viscous) IsotropicViscousMatrixDense(dense, c.mode, 3, 0.3, c.planeState, c.elementType);
        else IsotropicElasticMatrixDense(dense, c.mode, 3, 0.3, c.planeState, c.elementType);
        for (std::size_t i = 0; i < 6; ++i)
            for (std::size_t j = 0; j < 6; ++j) EXPECT_EQ(dense(i, j), D[i][j]);
    }
}

TEST(IsotropicMatrix, UnknownStateOrModeLeavesTheMatrixAlone)
{
    // In mode 5, element type 1 takes the plane form and so depends on planeState: -1 writes
    // nothing.
    const struct {
        int mode, planeState, elementType;
    } cases[] = {{1, -1, 2}, {1, 2, 2}, {0, 0, 2}, {2, 1, 2}, {5, -1, 1}};
    for (const auto& c : cases) {
        Nested D = Filled(7.0);
        IsotropicElasticMatrix(D, c.mode, 3, 0.3, c.planeState, c.elementType);
        IsotropicViscousMatrix(D, c.mode, 3, 0.3, c.planeState, c.elementType);
        EXPECT_EQ(D, Filled(7.0)) << c.mode << " " << c.planeState;
    }
}
