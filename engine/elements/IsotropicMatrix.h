#pragma once

#include <vector>

#include "engine/elements/ElementMatrix.h"
#include "platform/matrixT.h"

// Isotropic constitutive matrices D (stress = D * strain, or stress = D * strain rate for the
// viscous form). The form follows the model's dimension code and the caller's element type:
//   - XY mode (1), or a Tri (element type 1, whose membrane lives in its own plane in every
//     mode): the plane form in the top-left 3 x 3 block, strains (exx, eyy, gxy); planeState 0
//     plane stress, 1 plane strain, anything else leaves D untouched;
//   - otherwise XYZ mode (5): the solid form in all 6 x 6 entries, strains (exx, eyy, ezz,
//     gxy, gyz, gzx) with engineering shear strains;
//   - otherwise D is left untouched.
// The plane form writes only its 3 x 3 block; every other entry keeps its value. D must be
// sized by the caller. nu is not checked: nu = 0.5 gives infinite entries in the plane-strain
// and solid forms (nu = 1 in plane stress). The viscous matrices are the elastic ones with
// E = 2 eta (1 + nu). Both return 1.
int IsotropicElasticMatrix(std::vector<std::vector<double>>& D, int mode, double E, double nu, int planeState,
                           int elementType);
int IsotropicViscousMatrix(std::vector<std::vector<double>>& D, int mode, double eta, double nu, int planeState,
                           int elementType);
int IsotropicElasticMatrix(ElementMatrix& D, int mode, double E, double nu, int planeState, int elementType);
int IsotropicViscousMatrix(ElementMatrix& D, int mode, double eta, double nu, int planeState, int elementType);
int IsotropicElasticMatrixDense(matrixT<double>& D, int mode, double E, double nu, int planeState, int elementType);
int IsotropicViscousMatrixDense(matrixT<double>& D, int mode, double eta, double nu, int planeState,
                                int elementType);
