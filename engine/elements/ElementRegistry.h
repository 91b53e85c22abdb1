#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/elements/Element.h"
#include "platform/TypeTable.h"

// What model-level code may ask of an element type without naming its code.
struct ElementTraits {
    bool cell = false;            // a cell of the tissue (counted, coloured and measured as one)
    bool controlVolume = false;   // its control's VolumeConstraint flag applies to it
    bool group = false;           // a grouping of other elements: names no material or control
    bool solid = false;           // a three-dimensional continuum element of the mesh
    int dimension = 0;            // 1 bars, 2 areas and surfaces, 3 volumes, 0 none
};

// The element types: the code and the word of the model file, the factory (nullptr for a word
// the file may hold but this build has no class for) and the traits. The engine's own types are
// in the table from its first use; a type of its own (a plug-in, a test) adds itself with one
//     static const ElementRegistry::Registrar<MyCell> registerMyCell("MyCell", {.cell = true});
// An unknown code has empty traits and the word "Element".
using ElementRegistry = TypeRegistry<Element, ElementTraits>;
using ElementType = ElementRegistry::Entry;
template <>
ElementRegistry::Table& ElementRegistry::TheTable();

inline int TypeCodeOf(const Element& element) { return element.m_ElementType; }

// The element's traits (empty for a null element or an unknown code).
inline const ElementTraits& TraitsOf(const Element* element)
{
    static const ElementTraits none;
    return element ? ElementRegistry::TraitsOf(element->m_ElementType) : none;
}
inline const ElementTraits& TraitsOf(const Element& element) { return ElementRegistry::TraitsOf(element.m_ElementType); }

// The element as a T when it is of type T itself, else nullptr.
template <class T>
T* AsType(Element* element)
{
    return IsOfType<T>(element) ? static_cast<T*>(element) : nullptr;
}
template <class T>
const T* AsType(const Element* element)
{
    return IsOfType<T>(element) ? static_cast<const T*>(element) : nullptr;
}
