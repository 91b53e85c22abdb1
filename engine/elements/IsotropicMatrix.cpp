/*
 * Builds the material matrix of an isotropic elastic or viscous material for plane and solid
 * elements. Elastic and Viscous reduce the case to three values and a kind, and Fill writes them
 * through a setter, so that one layout serves all three matrix types. The caller has to size D
 * beforehand, at least 3 x 3 for the plane and 6 x 6 for the solid form, as nothing here resizes
 * it. Where mode and plane state select no form, D keeps its entries.
 */
#include "engine/elements/IsotropicMatrix.h"

namespace {

// The three values of the plane form (diagonal, off-diagonal, shear) or the solid form
// (normal diagonal, normal off-diagonal, shear diagonal); kind 0 none, 1 plane, 2 solid.
struct Entries {
    int kind = 0;
    double diagonal = 0, offDiagonal = 0, shear = 0;
};

// Element type 1 takes the plane form whatever the mode is.
Entries Elastic(int mode, double E, double nu, int planeState, int elementType)
{
    Entries e;
    if (mode == 1 || elementType == 1) {
        if (planeState == 0) {
            // Plane stress: E = 100 and nu = 0.25 give 106.67 on the diagonal, 26.67 off it and 40
            // for shear, which equals E / (2 (1 + nu)).
            const double m = E / (1.0 - nu * nu);
            e = {1, m, m * nu, m * (1.0 - nu) / 2.0};
        } else if (planeState == 1) {
            // Plane strain: the same E and nu give f = 160, so 120 on the diagonal, 40 off it and
            // again 40 for shear. The factor grows without bound as nu nears 0.5, so nu has to
            // stay below that.
            const double f = E / ((1.0 + nu) * (1.0 - 2.0 * nu));
            e = {1, f * (1.0 - nu), f * nu, f * (1.0 - 2.0 * nu) / 2.0};
        }
    } else if (mode == 5) {
        // The values are those of plane strain; only the kind, and with it the layout, differs.
        const double f = E / ((1.0 + nu) * (1.0 - 2.0 * nu));
        e = {2, f * (1.0 - nu), f * nu, f * (1.0 - 2.0 * nu) / 2.0};
    }
    return e;
}

// These are the elastic forms with 2 eta (1 + nu) in place of E, which makes eta the shear
// viscosity and the shear entry eta itself. With eta = 40 and nu = 0.25 they give the same numbers
// as E = 100.
Entries Viscous(int mode, double eta, double nu, int planeState, int elementType)
{
    Entries e;
    if (mode == 1 || elementType == 1) {
        if (planeState == 0)
            e = {1, 2.0 * eta / (1.0 - nu), 2.0 * eta * nu / (1.0 - nu), eta};
        else if (planeState == 1)
            e = {1, 2.0 * eta * (1.0 - nu) / (1.0 - 2.0 * nu), 2.0 * eta * nu / (1.0 - 2.0 * nu), eta};
    } else if (mode == 5) {
        e = {2, 2.0 * eta * (1.0 - nu) / (1.0 - 2.0 * nu), 2.0 * eta * nu / (1.0 - 2.0 * nu), eta};
    }
    return e;
}

template <class Set>
void Fill(const Entries& e, Set set)
{
    if (e.kind == 1) {
        // The block is cleared first, so a matrix used before keeps no old coupling between normal
        // and shear entries.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) set(i, j, 0.0);
        set(0, 0, e.diagonal);
        set(1, 1, e.diagonal);
        set(0, 1, e.offDiagonal);
        set(1, 0, e.offDiagonal);
        set(2, 2, e.shear);
    } else if (e.kind == 2) {
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) set(i, j, 0.0);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) set(i, j, i == j ? e.diagonal : e.offDiagonal);
        // Rows 3 to 5 are shear. The entry is the shear modulus and not twice that, so D goes with
        // engineering shear strains.
        for (int i = 3; i < 6; ++i) set(i, i, e.shear);
    }
}

void FillNested(std::vector<std::vector<double>>& D, const Entries& e)
{
    Fill(e, [&D](int i, int j, double v) { D[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = v; });
}

void FillElement(ElementMatrix& D, const Entries& e)
{
    Fill(e, [&D](int i, int j, double v) { D[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = v; });
}

void FillDense(matrixT<double>& D, const Entries& e)
{
    // matrixT takes both indices in one call, hence a setter of its own.
    Fill(e, [&D](int i, int j, double v) { D(static_cast<std::size_t>(i), static_cast<std::size_t>(j)) = v; });
}

}  // namespace

int IsotropicElasticMatrix(std::vector<std::vector<double>>& D, int mode, double E, double nu, int planeState,
                           int elementType)
{
    FillNested(D, Elastic(mode, E, nu, planeState, elementType));
    return 1;
}

int IsotropicViscousMatrix(std::vector<std::vector<double>>& D, int mode, double eta, double nu, int planeState,
                           int elementType)
{
    FillNested(D, Viscous(mode, eta, nu, planeState, elementType));
    return 1;
}

int IsotropicElasticMatrix(ElementMatrix& D, int mode, double E, double nu, int planeState, int elementType)
{
    FillElement(D, Elastic(mode, E, nu, planeState, elementType));
    return 1;
}

int IsotropicViscousMatrix(ElementMatrix& D, int mode, double eta, double nu, int planeState, int elementType)
{
    FillElement(D, Viscous(mode, eta, nu, planeState, elementType));
    return 1;
}

int IsotropicElasticMatrixDense(matrixT<double>& D, int mode, double E, double nu, int planeState, int elementType)
{
    FillDense(D, Elastic(mode, E, nu, planeState, elementType));
    return 1;
}

int IsotropicViscousMatrixDense(matrixT<double>& D, int mode, double eta, double nu, int planeState,
                                int elementType)
{
    FillDense(D, Viscous(mode, eta, nu, planeState, elementType));
    return 1;
}
