#pragma once

#include <memory>
#include <new>
#include <utility>

// An allocator whose containers default-initialise their new elements: a
// std::vector<int, DefaultInitAllocator<int>> grown by resize(n) leaves the new ints as the
// memory held them, without writing zeros. For arrays that are written in full before they
// are read: a zero-fill would only touch every page of a large block once more (and make the
// system hand it out at once rather than as it is written). Values given explicitly
// (resize(n, v), assign, push_back) are constructed as usual.
template <class T>
class DefaultInitAllocator : public std::allocator<T> {
public:
    using value_type = T;
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() noexcept = default;
    template <class U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        std::allocator_traits<std::allocator<T>>::construct(static_cast<std::allocator<T>&>(*this), p,
                                                            std::forward<Args>(args)...);
    }
};
