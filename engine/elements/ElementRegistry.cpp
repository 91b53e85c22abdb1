#include "engine/elements/ElementRegistry.h"

#include <deque>
#include <mutex>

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

template <class T>
ElementType Builtin(const char* word, ElementTraits traits)
{
    return {T::kTypeCode, word, &MakeElement<T>, traits};
}

// A word the model file may hold for which this build has no class: it is read as known and
// refused by name when an element of it is made.
ElementType WordOnly(int code, const char* word) { return {code, word, nullptr, {}}; }

struct Table {
    Table(std::initializer_list<ElementType> builtin)
    {
        for (const ElementType& type : builtin) Add(type);
    }
    void Add(const ElementType& type)
    {
        types.push_back(type);   // a deque: what Find gave out stays where it is
        if (byCode.size() <= static_cast<std::size_t>(type.code)) byCode.resize(type.code + 1, nullptr);
        byCode[type.code] = &types.back();
    }
    std::mutex lock;
    std::deque<ElementType> types;
    std::vector<const ElementType*> byCode;
};

// The engine's own types live in this table's first use, so no registration can be left out
// by the linker or come before the table exists.
Table& TheTable()
{
    static Table table{
                       {
                           Builtin<Truss>("Truss", {.dimension = 1}),
                           Builtin<Tri>("Tri", {.controlVolume = true, .dimension = 2}),
                           Builtin<Quad>("Quad", {.controlVolume = true, .dimension = 2}),
                           Builtin<Cell>("Cell", {.cell = true, .controlVolume = true, .dimension = 2}),
                           Builtin<Cell2D>("Cell2D", {.cell = true, .controlVolume = true, .dimension = 2}),
                           WordOnly(5, "Beam"),
                           Builtin<Brick>("Brick", {.controlVolume = true, .solid = true, .dimension = 3}),
                           Builtin<Penta>("Penta", {.controlVolume = true, .solid = true, .dimension = 3}),
                           WordOnly(8, "AnisoQuad"),
                           WordOnly(11, "ContactLine"),
                           Builtin<Tetra>("Tetra", {.controlVolume = true, .solid = true, .dimension = 3}),
                           Builtin<Cell3D>("Cell3D", {.cell = true, .controlVolume = true, .dimension = 3}),
                           Builtin<InterfaceTruss>("InterfaceTruss", {.dimension = 1}),
                           Builtin<CellPE2D>("CellPE2D", {.dimension = 2}),
                           Builtin<CellPE3D>("CellPE3D", {.dimension = 3}),
                           Builtin<Cell2DXYZ>("Cell2DXYZ", {.cell = true, .controlVolume = true, .dimension = 2}),
                           Builtin<SuperCell>("SuperCell", {.group = true, .dimension = 2}),
                           Builtin<CellGroup>("CellGroup", {.group = true, .dimension = 2}),
                       }};
    return table;
}

}  // namespace

bool ElementRegistry::Register(const ElementType& type)
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> hold(table.lock);
    if (type.code < 0 || type.code > 100000 || !type.word || !*type.word) return false;
    for (const ElementType& known : table.types)
        if (known.code == type.code || std::string_view(known.word) == type.word) return false;
    table.Add(type);
    return true;
}

// Registration happens before the work starts (static objects, set-up); lookups read the table
// without the lock, as nothing registers while models are read or run.
const ElementType* ElementRegistry::Find(int code)
{
    const Table& table = TheTable();
    return code >= 0 && static_cast<std::size_t>(code) < table.byCode.size() ? table.byCode[code] : nullptr;
}

const ElementType* ElementRegistry::Find(std::string_view word)
{
    for (const ElementType& type : TheTable().types)
        if (word == type.word) return &type;
    return nullptr;
}

const ElementTraits& ElementRegistry::Traits(int code)
{
    static const ElementTraits none;
    const ElementType* type = Find(code);
    return type ? type->traits : none;
}

const char* ElementRegistry::Word(int code)
{
    const ElementType* type = Find(code);
    return type ? type->word : "Element";
}

std::map<std::string, int> ElementRegistry::Words()
{
    std::map<std::string, int> words;
    for (const ElementType& type : TheTable().types) words.emplace(type.word, type.code);
    return words;
}

std::unique_ptr<Element> ElementRegistry::Make(int code)
{
    const ElementType* type = Find(code);
    return type && type->make ? type->make() : nullptr;
}
