// Where a model takes memory: blocks from the allocator its binding names, null when none is left.
#pragma once

#include <cstddef>

namespace korvel::memory {

// Control thread; may allocate. Never zeroed; null when the memory cannot be had.
void* take(std::size_t bytes) noexcept;
// Control thread. Null is ignored.
void give_back(void* block) noexcept;

// Control thread; may allocate. Null when the memory cannot be had or the count is not positive.
template <class T>
T* new_array(int count) noexcept {
    if (count <= 0) return nullptr;
    return static_cast<T*>(take(sizeof(T) * static_cast<std::size_t>(count)));
}

template <class T>
void delete_array(T* block) noexcept {
    give_back(block);
}

// Base of the model classes: new and delete go through the bound allocator, and a failed new
// yields null instead of throwing, so the owner can refuse its instance.
struct allocated {
    static void* operator new(std::size_t bytes) noexcept { return take(bytes); }
    static void* operator new[](std::size_t bytes) noexcept { return take(bytes); }
    static void operator delete(void* block) noexcept { give_back(block); }
    static void operator delete[](void* block) noexcept { give_back(block); }
};

}  // namespace korvel::memory
