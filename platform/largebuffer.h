// An allocator for the large grids of a run (signal grids, the map grid): a
// buffer of 512 KiB or more is aligned to 2 MiB and offered huge pages, so that
// the first touch of a grid costs a few page faults instead of hundreds (a 24 km
// grid at 78 m cells is 0.75 MB: one huge page instead of 185 small ones).
// Smaller buffers come from the ordinary heap. Contents and zeroing are those of
// any allocator: only how the memory is mapped changes.
#pragma once

#include <cstddef>
#include <new>

namespace largebuffer {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// The smallest buffer given huge pages: at a quarter of a huge page, one fault
// and 2 MiB of memory cost less than the 128 faults of its small pages.
constexpr std::size_t kHugeFrom = std::size_t(512) << 10;

// Raw memory of bytes (bytes >= kHugeFrom), or nullptr (also when it would leave
// less than the reserve of platform/memorylimit.h under a memory limit).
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
        if (bytes < largebuffer::kHugeFrom)
            return static_cast<T*>(::operator new(bytes));
        void* p = largebuffer::AllocateHuge(bytes);
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < largebuffer::kHugeFrom)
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
