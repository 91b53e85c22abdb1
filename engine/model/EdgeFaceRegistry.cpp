#include "engine/model/EdgeFaceRegistry.h"

#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge2DXYZ.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSEdgePartial2DA.h"
#include "engine/model/CSEdgePartial3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/CSFace3DPE.h"

// The engine's own types live in each table's first use, so none can be left out by the linker
// or be looked up before its table exists.
template <>
EdgeRegistry::Table& EdgeRegistry::TheTable()
{
    static Table table{
        "Edge",
        {
            Of<CSEdge2DA>("Edge2D", {.dimension = 2}),
            Of<CSEdge2DXYZ>("Edge2DXYZ", {.dimension = 2}),
            Of<CSEdge3DA>("Edge3D", {.dimension = 3}),
            Of<CSEdgePartial2DA>("EdgePartial2D", {.partial = true, .dimension = 2}),
            Of<CSEdgePartial3DA>("EdgePartial3D", {.partial = true, .dimension = 3}),
        }};
    return table;
}

template <>
FaceRegistry::Table& FaceRegistry::TheTable()
{
    static Table table{
        "Face",
        {
            Of<CSFace3DA>("Face", {}),
            Of<CSFace3DPE>("Face_Partial", {.partial = true}),
        }};
    return table;
}
