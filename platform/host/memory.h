// Host memory: the small-block and system allocators, and the test hooks on the heap.
#pragma once

#include <cstddef>

#include "host/export.h"

// Small-block allocator for blocks below smallmem_limit bytes (plus a 16-byte header): a pool
// of size classes, refilled from host memory that is not the runtime heap. Any thread; takes no lock that a message
// handler can hold for long, never calls the runtime heap once a size class is warm.
// Not zeroed. Returns nullptr when no memory is left.
KORVEL_HOST_API void* getbytes(std::size_t bytes);
KORVEL_HOST_API void freebytes(void* block, std::size_t bytes);

// System allocator for large blocks. Not zeroed. Returns nullptr when no memory is left.
KORVEL_HOST_API void* sysmem_newptr(std::size_t bytes);
KORVEL_HOST_API void sysmem_freeptr(void* block);

inline constexpr std::size_t smallmem_limit = 32000;

// Test builds fill every new block of both allocators with this byte, so a field that the
// code forgets to set shows up.
inline constexpr unsigned char memory_poison_byte = 0xA5;
KORVEL_HOST_API bool memory_poisons();

// --- Test hooks -------------------------------------------------------------------------
// Counted allocations are those of the two allocators above and of the runtime heap
// (malloc, calloc, realloc, and operator new through them), made on the arming thread
// outside a heap_exempt scope.

// Arms this thread: the n-th counted allocation from now on (1 for the next one) fails and
// disarms the hook. 0 disarms it.
KORVEL_HOST_API void heap_fail_nth(long n);
// Counted allocations on this thread since the last heap_fail_nth.
KORVEL_HOST_API long heap_counted();
// False where the runtime heap cannot be intercepted (sanitizer builds): there only the two
// host allocators can be made to fail.
KORVEL_HOST_API bool heap_failure_covers_runtime_heap();

// The host's and the object layer's own bookkeeping is not counted.
class KORVEL_HOST_API heap_exempt {
public:
    heap_exempt();
    ~heap_exempt();
    heap_exempt(const heap_exempt&) = delete;
    heap_exempt& operator=(const heap_exempt&) = delete;
};

// Runtime-heap allocations made while this thread runs a perform routine (between
// heap_perform_enter and heap_perform_exit), counted over all threads since the last reset.
// Allocations of the two host allocators are counted apart, since some signal routines are
// meant to take their per-block scratch from them.
KORVEL_HOST_API void heap_perform_enter();
KORVEL_HOST_API void heap_perform_exit();
KORVEL_HOST_API long heap_perform_allocations();
KORVEL_HOST_API long heap_perform_host_allocations();
KORVEL_HOST_API void heap_perform_reset();
