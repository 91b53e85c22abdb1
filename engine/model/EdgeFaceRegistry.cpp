#include "engine/model/EdgeFaceRegistry.h"

#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge2DXYZ.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSEdgePartial2DA.h"
#include "engine/model/CSEdgePartial3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/CSFace3DPE.h"

namespace {

template <class T>
EdgeType BuiltinEdge(const char* word, EdgeTraits traits)
{
    return {T::kTypeCode, word, &EdgeTypeTable::MakeOne<T>, traits};
}

template <class T>
FaceType BuiltinFace(const char* word, FaceTraits traits)
{
    return {T::kTypeCode, word, &FaceTypeTable::MakeOne<T>, traits};
}

}  // namespace

// The engine's own types live in each table's first use, so none can be left out by the linker
// or be looked up before its table exists.
EdgeTypeTable& EdgeRegistry::Table()
{
    static EdgeTypeTable table{
        BuiltinEdge<CSEdge2DA>("Edge2D", {.dimension = 2}),
        BuiltinEdge<CSEdge2DXYZ>("Edge2DXYZ", {.dimension = 2}),
        BuiltinEdge<CSEdge3DA>("Edge3D", {.dimension = 3}),
        BuiltinEdge<CSEdgePartial2DA>("EdgePartial2D", {.partial = true, .dimension = 2}),
        BuiltinEdge<CSEdgePartial3DA>("EdgePartial3D", {.partial = true, .dimension = 3}),
    };
    return table;
}

FaceTypeTable& FaceRegistry::Table()
{
    static FaceTypeTable table{
        BuiltinFace<CSFace3DA>("Face", {}),
        BuiltinFace<CSFace3DPE>("Face_Partial", {.partial = true}),
    };
    return table;
}
