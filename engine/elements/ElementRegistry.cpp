#include "engine/elements/ElementRegistry.h"

#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Cell2DXYZ.h"
#include "engine/elements/CellPE2D.h"
#include "engine/elements/InterfaceTruss.h"
#include "engine/elements/Quad.h"
#include "engine/elements/SuperCell.h"
#include "engine/elements/Tri.h"
#include "engine/elements/Truss.h"
#include "engine/elements3d/Brick.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/elements3d/CellPE3D.h"
#include "engine/elements3d/Penta.h"
#include "engine/elements3d/Tetra.h"

namespace {

// A word the model file may hold for which this build has no class: it is read as known and
// refused by name when an element of it is made.
ElementType WordOnly(int code, const char* word) { return {code, word, nullptr, {}}; }

}  // namespace

// The engine's own types live in the table's first use, so no registration can be left out by
// the linker or come before the table exists.
template <>
ElementRegistry::Table& ElementRegistry::TheTable()
{
    static Table table{
        "Element",
        {
            Of<Truss>("Truss", {.dimension = 1}),
            Of<Tri>("Tri", {.controlVolume = true, .dimension = 2}),
            Of<Quad>("Quad", {.controlVolume = true, .dimension = 2}),
            Of<Cell>("Cell", {.cell = true, .controlVolume = true, .dimension = 2}),
            Of<Cell2D>("Cell2D", {.cell = true, .controlVolume = true, .dimension = 2}),
            WordOnly(5, "Beam"),
            Of<Brick>("Brick", {.controlVolume = true, .solid = true, .dimension = 3}),
            Of<Penta>("Penta", {.controlVolume = true, .solid = true, .dimension = 3}),
            WordOnly(8, "AnisoQuad"),
            WordOnly(11, "ContactLine"),
            Of<Tetra>("Tetra", {.controlVolume = true, .solid = true, .dimension = 3}),
            Of<Cell3D>("Cell3D", {.cell = true, .controlVolume = true, .dimension = 3}),
            Of<InterfaceTruss>("InterfaceTruss", {.dimension = 1}),
            Of<CellPE2D>("CellPE2D", {.dimension = 2}),
            Of<CellPE3D>("CellPE3D", {.dimension = 3}),
            Of<Cell2DXYZ>("Cell2DXYZ", {.cell = true, .controlVolume = true, .dimension = 2}),
            Of<SuperCell>("SuperCell", {.group = true, .dimension = 2}),
            Of<CellGroup>("CellGroup", {.group = true, .dimension = 2}),
        }};
    return table;
}
