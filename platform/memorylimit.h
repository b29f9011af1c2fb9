// What the program may still take under the memory limit it runs with, and the
// toolkit's worker threads, started while there is room for them.
//
// Under an address-space limit (ulimit -v) the program's own large blocks
// (pictures, grids, pixel arrays) would use the limit up first; the libraries'
// small allocations and the stacks of the threads they start would then fail
// where nothing can answer (an abort, or a wait for a thread that never came).
// So a large block is taken only when it leaves a reserve free, and the
// toolkit's shared threads are made at start-up, once, and kept.
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

// Bytes left free under a limit for what the libraries take on their own.
inline constexpr std::size_t kMemoryReserve = std::size_t(32) << 20;

// Blocks from this size on are the large ones MemoryFits weighs; smaller ones are
// what the reserve is kept for.
inline constexpr std::size_t kLargeMemoryBlock = std::size_t(1) << 20;

// Whether a block of bytes can be taken leaving kMemoryReserve free under the
// process's address-space and data limits; always true without a limit, and
// for a block smaller than kLargeMemoryBlock.
bool MemoryFits(std::size_t bytes);

// Made once per process at start-up, while memory is plentiful:
// - under an address-space limit the heap keeps to one arena: each further one
//   would take 64 MB of the address space for a thread's small blocks;
// - the threads of the toolkit's shared pool are started, one at a time while a
//   thread's stack leaves the reserve free, and kept (they never expire). Each
//   has run (its stack is mapped and it has taken from the heap) before this
//   returns, so nothing of them maps memory later. The pool is then limited to
//   the threads it has: the toolkit's raster work (large fills and conversions
//   of pictures) never has to start a thread later, when memory may no longer
//   hold one, and never waits for one that could not start.
// Answers how many threads the pool has (the first call's count on every call).
int PrepareForMemoryLimit();

// Whether one more thread (its stack) can be started leaving the reserve free;
// always true without a limit.
bool RoomForThread();

// Makes v n copies of value when memory holds them (MemoryFits) and the
// allocation comes; false, with v as it was, when either does not. The caller
// says so (a side array of a picture or a grid is sized from the user's numbers
// or a file, and its refusal must end the operation, not the program).
template <class T, class Alloc>
bool AssignIfFits(std::vector<T, Alloc>& v, std::size_t n, const T& value)
{
    if (n > std::size_t(-1) / sizeof(T) || !MemoryFits(n * sizeof(T)))
        return false;
    try {
        std::vector<T, Alloc> fresh(n, value);
        v.swap(fresh);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}
