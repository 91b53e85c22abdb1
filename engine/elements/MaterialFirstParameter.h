#pragma once

class SMaterial;

// The first parameter of a material as its class declares them: the modulus of the elastic
// kinds, the viscosity of Viscous and Tissue, the tonus of a truss material, the patch tonus.
// 0 for a missing material and for NLElastic, whose first field is its curve kind. The cells
// scale their drag by it, so a cell of a viscous material is as stiff as its viscosity says.
double MaterialFirstParameter(const SMaterial* material);
