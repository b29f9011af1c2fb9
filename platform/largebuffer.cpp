#include "platform/largebuffer.h"
#include "platform/memorylimit.h"

#include <cstdint>
#include <sys/mman.h>

namespace largebuffer {

namespace {
std::size_t Rounded(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
}  // namespace

void* AllocateHuge(std::size_t bytes)
{
    // Mapped directly: returned to the system when freed, as the heap does with
    // blocks this large, so peak memory stays what the grids need.
    const std::size_t mapped = Rounded(bytes) + kHugePage;
    // Under a memory limit a grid that would leave the libraries no room is refused.
    if (!MemoryFits(mapped))
        return nullptr;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    // Trim to a 2 MiB-aligned range of the rounded size.
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    const std::size_t head = aligned - start;
    const std::size_t tail = mapped - head - Rounded(bytes);
    if (head > 0)
        munmap(raw, head);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + Rounded(bytes)), tail);
    void* p = reinterpret_cast<void*>(aligned);
    madvise(p, Rounded(bytes), MADV_HUGEPAGE);   // a hint: without huge pages, ordinary pages
    return p;
}

void FreeHuge(void* p, std::size_t bytes)
{
    if (p)
        munmap(p, Rounded(bytes));
}

}  // namespace largebuffer
