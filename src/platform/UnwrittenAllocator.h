// An allocator for large vectors of plain data: elements made without a value are left
// unwritten, so that a vector sized at once has its pages first touched where it is filled
// (on the threads that fill it), not by a pass of zeros.
#pragma once

#include <memory>
#include <new>
#include <utility>

namespace lf {

template <typename T> struct TUnwrittenAllocator : std::allocator<T> {
    template <typename U> struct rebind {
        using other = TUnwrittenAllocator<U>;
    };
    TUnwrittenAllocator() noexcept = default;
    template <typename U> TUnwrittenAllocator(const TUnwrittenAllocator<U>&) noexcept { }
    template <typename U, typename... TArgs> void construct(U* At, TArgs&&... Args)
    {
        if constexpr (sizeof...(TArgs) == 0)
            ::new (static_cast<void*>(At)) U;
        else
            ::new (static_cast<void*>(At)) U(std::forward<TArgs>(Args)...);
    }
};

} // namespace lf
