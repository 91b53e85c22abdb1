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

using EdgeTypeTable = TypeTable<CSEdge, EdgeTraits>;
using EdgeType = EdgeTypeTable::Entry;
using FaceTypeTable = TypeTable<CSFace, FaceTraits>;
using FaceType = FaceTypeTable::Entry;

// The tables of edge and face types, with the engine's own types from their first use; a type
// of its own adds itself with one EdgeRegistrar or FaceRegistrar.
class EdgeRegistry {
public:
    static bool Register(const EdgeType& type) { return Table().Register(type); }
    static const EdgeType* Find(int code) { return Table().Find(code); }
    static const EdgeType* Find(std::string_view word) { return Table().Find(word); }
    static const EdgeTraits& Traits(int code) { return Table().TraitsOf(code); }
    static const char* Word(int code) { return Table().Word(code, "Edge"); }
    static std::map<std::string, int> Words() { return Table().Words(); }
    static std::unique_ptr<CSEdge> Make(int code) { return Table().Make(code); }

private:
    static EdgeTypeTable& Table();
};

class FaceRegistry {
public:
    static bool Register(const FaceType& type) { return Table().Register(type); }
    static const FaceType* Find(int code) { return Table().Find(code); }
    static const FaceType* Find(std::string_view word) { return Table().Find(word); }
    static const FaceTraits& Traits(int code) { return Table().TraitsOf(code); }
    static const char* Word(int code) { return Table().Word(code, "Face"); }
    static std::map<std::string, int> Words() { return Table().Words(); }
    static std::unique_ptr<CSFace> Make(int code) { return Table().Make(code); }

private:
    static FaceTypeTable& Table();
};

// Registers T (which names its code as T::kTypeCode) under `word`, e.g.
//     static const EdgeRegistrar<MyEdge> registerMyEdge("MyEdge", {.dimension = 2});
template <class T>
struct EdgeRegistrar {
    EdgeRegistrar(const char* word, EdgeTraits traits)
        : registered(EdgeRegistry::Register({T::kTypeCode, word, &EdgeTypeTable::MakeOne<T>, traits}))
    {
    }
    bool registered;
};
template <class T>
struct FaceRegistrar {
    FaceRegistrar(const char* word, FaceTraits traits)
        : registered(FaceRegistry::Register({T::kTypeCode, word, &FaceTypeTable::MakeOne<T>, traits}))
    {
    }
    bool registered;
};

inline const EdgeTraits& TraitsOf(const CSEdge& edge) { return EdgeRegistry::Traits(edge.m_EdgeType); }
inline const FaceTraits& TraitsOf(const CSFace& face) { return FaceRegistry::Traits(face.m_FaceType); }

// Whether the edge (face) is of type T itself, not of a type derived from it.
template <class T>
bool IsOfType(const CSEdge* edge)
{
    return edge && edge->m_EdgeType == T::kTypeCode;
}
template <class T>
bool IsOfType(const CSEdge& edge)
{
    return edge.m_EdgeType == T::kTypeCode;
}
template <class T, class D>
bool IsOfType(const std::unique_ptr<CSEdge, D>& edge)
{
    return IsOfType<T>(edge.get());
}
template <class T>
bool IsOfType(const CSFace* face)
{
    return face && face->m_FaceType == T::kTypeCode;
}
template <class T>
bool IsOfType(const CSFace& face)
{
    return face.m_FaceType == T::kTypeCode;
}
template <class T, class D>
bool IsOfType(const std::unique_ptr<CSFace, D>& face)
{
    return IsOfType<T>(face.get());
}
