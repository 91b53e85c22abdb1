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

// One element type: the code and the word of the model file, the factory (nullptr for a word
// the file may hold but this build has no class for) and the traits.
using ElementTypeTable = TypeTable<Element, ElementTraits>;
using ElementType = ElementTypeTable::Entry;

// The table of element types. The engine's own types are in the table from its first use; a
// type of its own (a plug-in, a test) adds itself with one ElementRegistrar. Lookups are by code
// or by word; an unknown code has empty traits.
class ElementRegistry {
public:
    // False (and nothing changes) when the code or the word is taken.
    static bool Register(const ElementType& type) { return Table().Register(type); }
    static const ElementType* Find(int code) { return Table().Find(code); }
    static const ElementType* Find(std::string_view word) { return Table().Find(word); }
    static const ElementTraits& Traits(int code) { return Table().TraitsOf(code); }
    // The word of a code; "Element" for an unknown code.
    static const char* Word(int code) { return Table().Word(code, "Element"); }
    // Every word with its code, as the model file's reader looks them up.
    static std::map<std::string, int> Words() { return Table().Words(); }
    // A new element of the code, nullptr when the type has no class here.
    static std::unique_ptr<Element> Make(int code) { return Table().Make(code); }

private:
    static ElementTypeTable& Table();
};

template <class T>
std::unique_ptr<Element> MakeElement()
{
    return std::make_unique<T>();
}

// Registers T (which names its code as T::kTypeCode) under `word` with its traits, e.g.
//     static const ElementRegistrar<MyCell> registerMyCell("MyCell", {.cell = true, .dimension = 2});
template <class T>
struct ElementRegistrar {
    ElementRegistrar(const char* word, ElementTraits traits)
        : registered(ElementRegistry::Register({T::kTypeCode, word, &MakeElement<T>, traits}))
    {
    }
    bool registered;
};

// The element's traits (empty for a null element or an unknown code).
inline const ElementTraits& TraitsOf(const Element* element)
{
    static const ElementTraits none;
    return element ? ElementRegistry::Traits(element->m_ElementType) : none;
}
inline const ElementTraits& TraitsOf(const Element& element) { return ElementRegistry::Traits(element.m_ElementType); }

// Whether the element is of type T itself (not of a type derived from it): the type's code
// decides, as it did when the element was made.
template <class T>
bool IsOfType(const Element* element)
{
    return element && element->m_ElementType == T::kTypeCode;
}
template <class T>
bool IsOfType(const Element& element)
{
    return element.m_ElementType == T::kTypeCode;
}
template <class T, class D>
bool IsOfType(const std::unique_ptr<Element, D>& element)
{
    return IsOfType<T>(element.get());
}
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
