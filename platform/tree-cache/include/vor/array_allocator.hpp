#pragma once
#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace vor {

// An allocator for arrays of millions of elements (a large text's nodes): new elements are
// left uninitialised (every member is written when the tree is built), and a large array
// asks for huge pages, so that filling it takes a few hundred page faults instead of tens of
// thousands.
template <class T> struct ArrayAllocator {
    using value_type = T;
    static constexpr std::size_t huge_page = std::size_t{2} << 20;

    ArrayAllocator() = default;
    template <class U> ArrayAllocator(const ArrayAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        std::size_t bytes = n * sizeof(T);
        if (bytes < 2 * huge_page)
            return static_cast<T*>(::operator new(bytes));
        std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
        void* p = std::aligned_alloc(huge_page, rounded);
        if (!p)
            throw std::bad_alloc();
        ::madvise(p, rounded, MADV_HUGEPAGE); // advice only: without it, plain pages
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < 2 * huge_page)
            ::operator delete(p);
        else
            std::free(p);
    }
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
    template <class U> bool operator==(const ArrayAllocator<U>&) const noexcept { return true; }
};

} // namespace vor
