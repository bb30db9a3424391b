// Host memory: the small-block pool, the system allocator and the heap test hooks.
#include "host/memory.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(KORVEL_SANITIZE)
// From the sanitizer runtime (its header is not always installed).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*, std::size_t),
                                                         void (*on_free)(const volatile void*));
#endif

// Initial-exec TLS: reading these from inside malloc must never allocate.
#define KORVEL_TLS thread_local __attribute__((tls_model("initial-exec")))

namespace {

KORVEL_TLS long fail_countdown = 0;
KORVEL_TLS long counted = 0;
KORVEL_TLS int exempt_depth = 0;
KORVEL_TLS int perform_depth = 0;
std::atomic<long> perform_heap{0};
std::atomic<long> perform_host{0};

// True when this allocation is to fail.
bool count_allocation(bool host_allocator) {
    if (exempt_depth > 0) return false;
    if (perform_depth > 0) (host_allocator ? perform_host : perform_heap).fetch_add(1, std::memory_order_relaxed);
    ++counted;
    if (fail_countdown > 0 && --fail_countdown == 0) return true;
    return false;
}

void poison(void* block, std::size_t bytes) {
#if defined(KORVEL_POISON)
    std::memset(block, memory_poison_byte, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace

#if defined(KORVEL_SANITIZE)

// The sanitizer owns malloc: the hooks can count but not fail it, and the pool hands out
// single heap blocks so the sanitizer sees every overrun.
namespace {
void on_malloc(const volatile void*, std::size_t) { count_allocation(false); }
void on_free(const volatile void*) {}
struct install_hooks {
    install_hooks() { __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free); }
} hooks_installed;

void* raw_alloc(std::size_t bytes) {
    heap_exempt internal;
    return std::malloc(bytes);
}
void raw_free(void* block) { std::free(block); }
}  // namespace

bool heap_failure_covers_runtime_heap() { return false; }

void* getbytes(std::size_t bytes) {
    if (count_allocation(true)) return nullptr;
    void* block = raw_alloc(bytes == 0 ? 1 : bytes);
    if (block) poison(block, bytes);
    return block;
}

void freebytes(void* block, std::size_t) { raw_free(block); }

#else

extern "C" {
void* __libc_malloc(std::size_t bytes);
void* __libc_calloc(std::size_t count, std::size_t bytes);
void* __libc_realloc(void* block, std::size_t bytes);
void __libc_free(void* block);

// The runtime heap, interposed: every program that links the host counts and can fail it.
KORVEL_HOST_API void* malloc(std::size_t bytes) noexcept {
    if (count_allocation(false)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(bytes);
}

KORVEL_HOST_API void* calloc(std::size_t count, std::size_t bytes) noexcept {
    if (count_allocation(false)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, bytes);
}

KORVEL_HOST_API void* realloc(void* block, std::size_t bytes) noexcept {
    if (!(block != nullptr && bytes == 0) && count_allocation(false)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(block, bytes);
}
}

namespace {
void* raw_alloc(std::size_t bytes) { return __libc_malloc(bytes); }
void raw_free(void* block) { __libc_free(block); }

// Size classes of 16 bytes up to the small-block limit; freed blocks go back to their class
// and are never returned to the system.
constexpr std::size_t granule = 16;
constexpr std::size_t largest_small = smallmem_limit + granule;
constexpr std::size_t class_count = largest_small / granule + 1;
constexpr std::size_t chunk_bytes = 64 * 1024;

struct free_block {
    free_block* next;
};

free_block* free_lists[class_count];
std::atomic_flag pool_lock = ATOMIC_FLAG_INIT;

struct pool_guard {
    pool_guard() {
        while (pool_lock.test_and_set(std::memory_order_acquire)) {}
    }
    ~pool_guard() { pool_lock.clear(std::memory_order_release); }
};

std::size_t class_of(std::size_t bytes) { return (bytes + granule - 1) / granule; }

// Under the pool lock. Carves a fresh chunk into blocks of one class.
bool refill(std::size_t cls) {
    const std::size_t block_bytes = cls * granule;
    const std::size_t blocks = chunk_bytes / block_bytes > 0 ? chunk_bytes / block_bytes : 1;
    auto* chunk = static_cast<unsigned char*>(raw_alloc(blocks * block_bytes));
    if (chunk == nullptr) return false;
    for (std::size_t i = 0; i < blocks; ++i) {
        auto* b = reinterpret_cast<free_block*>(chunk + i * block_bytes);
        b->next = free_lists[cls];
        free_lists[cls] = b;
    }
    return true;
}
}  // namespace

bool heap_failure_covers_runtime_heap() { return true; }

void* getbytes(std::size_t bytes) {
    if (count_allocation(true)) return nullptr;
    if (bytes > largest_small) return nullptr;
    const std::size_t cls = class_of(bytes == 0 ? 1 : bytes);
    free_block* b;
    {
        pool_guard guard;
        if (free_lists[cls] == nullptr && !refill(cls)) return nullptr;
        b = free_lists[cls];
        free_lists[cls] = b->next;
    }
    poison(b, bytes);
    return b;
}

void freebytes(void* block, std::size_t bytes) {
    if (block == nullptr) return;
    const std::size_t cls = class_of(bytes == 0 ? 1 : bytes);
    auto* b = static_cast<free_block*>(block);
    pool_guard guard;
    b->next = free_lists[cls];
    free_lists[cls] = b;
}

#endif

void* sysmem_newptr(std::size_t bytes) {
    if (count_allocation(true)) return nullptr;
    void* block = raw_alloc(bytes == 0 ? 1 : bytes);
    if (block) poison(block, bytes);
    return block;
}

void sysmem_freeptr(void* block) { raw_free(block); }

bool memory_poisons() {
#if defined(KORVEL_POISON)
    return true;
#else
    return false;
#endif
}

void heap_fail_nth(long n) {
    fail_countdown = n > 0 ? n : 0;
    counted = 0;
}

long heap_counted() { return counted; }

heap_exempt::heap_exempt() { ++exempt_depth; }
heap_exempt::~heap_exempt() { --exempt_depth; }

void heap_perform_enter() { ++perform_depth; }
void heap_perform_exit() { --perform_depth; }
long heap_perform_allocations() { return perform_heap.load(); }
long heap_perform_host_allocations() { return perform_host.load(); }
void heap_perform_reset() {
    perform_heap.store(0);
    perform_host.store(0);
}
