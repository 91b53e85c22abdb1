#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/model/CSEdge.h"
#include "engine/model/CSFace.h"
#include "platform/TypeTable.h"

// What model-level code may ask of an edge or a face type without naming its code.
struct EdgeTraits {
    bool partial = false;   // a curve of its own, without end nodes
    int dimension = 0;      // 2: a side of a planar cell (in the plane or in space), 3: of solid cells
};
struct FaceTraits {
    bool partial = false;   // built on partial edges
};

// The edge and face types, with the engine's own types from their first use; a type of its own
// adds itself with one EdgeRegistry::Registrar (FaceRegistry::Registrar). Unknown codes have the
// words "Edge" and "Face".
using EdgeRegistry = TypeRegistry<CSEdge, EdgeTraits>;
using EdgeType = EdgeRegistry::Entry;
using FaceRegistry = TypeRegistry<CSFace, FaceTraits>;
using FaceType = FaceRegistry::Entry;
template <>
EdgeRegistry::Table& EdgeRegistry::TheTable();
template <>
FaceRegistry::Table& FaceRegistry::TheTable();

inline int TypeCodeOf(const CSEdge& edge) { return edge.m_EdgeType; }
inline int TypeCodeOf(const CSFace& face) { return face.m_FaceType; }
inline const EdgeTraits& TraitsOf(const CSEdge& edge) { return EdgeRegistry::TraitsOf(edge.m_EdgeType); }
inline const FaceTraits& TraitsOf(const CSFace& face) { return FaceRegistry::TraitsOf(face.m_FaceType); }
