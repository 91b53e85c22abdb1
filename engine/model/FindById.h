#pragma once

#include "engine/model/IdMap.h"

// The object with that id in one of the model's tables (its nodes, edges, elements), nullptr
// when there is none: what CMekonData::FindNode, FindEdge and FindElement return, inlined for
// the loops that look up every cell's nodes and edges at every step.
template <class T>
T* FindById(const IdMap<T>& table, int id)
{
    const auto it = table.find(id);
    return it == table.end() ? nullptr : it->second.get();
}
