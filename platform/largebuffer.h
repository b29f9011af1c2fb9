// An allocator for the large grids of a run (signal grids, the map grid): a
// buffer of 2 MiB or more is aligned to 2 MiB and offered huge pages, so that
// the first touch of a 50 km grid costs a few page faults instead of a thousand.
// Smaller buffers come from the ordinary heap. Contents and zeroing are those of
// any allocator: only how the memory is mapped changes.
#pragma once

#include <cstddef>
#include <new>

namespace largebuffer {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Raw memory of bytes (bytes >= kHugePage), or nullptr.
void* AllocateHuge(std::size_t bytes);
void FreeHuge(void* p, std::size_t bytes);

}  // namespace largebuffer

template <class T>
struct LargeBufferAllocator {
    using value_type = T;
    LargeBufferAllocator() = default;
    template <class U>
    LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < largebuffer::kHugePage)
            return static_cast<T*>(::operator new(bytes));
        void* p = largebuffer::AllocateHuge(bytes);
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < largebuffer::kHugePage)
            ::operator delete(p);
        else
            largebuffer::FreeHuge(p, bytes);
    }
    template <class U>
    bool operator==(const LargeBufferAllocator<U>&) const noexcept
    {
        return true;
    }
};
