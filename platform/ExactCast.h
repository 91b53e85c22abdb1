#pragma once

#include <typeinfo>

namespace korvo {

// dynamic_cast<T*>(p) with the common case first: when the object is exactly a T, its type
// alone gives the answer, without the walk through the class hierarchy that dynamic_cast
// makes. The model's tables hold objects of a few concrete classes and the loops over them
// mostly ask for exactly those. The same result as dynamic_cast for every pointer, null
// included. T may be const-qualified: DownCast<const Cell2D>(element).
template <class T, class From>
T* DownCast(From* p)
{
    if (!p) return nullptr;
    if (typeid(*p) == typeid(T)) return static_cast<T*>(p);
    return dynamic_cast<T*>(p);
}

}  // namespace korvo
