// Memory of the liquid models: every block comes from the object layer's allocator.
#pragma once

#include <cstddef>
#include <cstdlib>

namespace korvel {

// Control thread; may allocate. Null when the memory cannot be had.
inline void* liquid_allocate(std::size_t bytes) noexcept { return std::malloc(bytes); }
inline void liquid_release(void* block) noexcept { std::free(block); }

template <class T>
T* liquid_new_array(int count) noexcept {
    if (count <= 0) return nullptr;
    return static_cast<T*>(liquid_allocate(sizeof(T) * static_cast<std::size_t>(count)));
}

template <class T>
void liquid_delete_array(T* block) noexcept {
    liquid_release(block);
}

// Base of the model classes so that new and delete of a model use the same allocator; a failed
// new yields null instead of throwing, so the owner can refuse its instance.
struct liquid_allocated {
    static void* operator new(std::size_t bytes) noexcept { return liquid_allocate(bytes); }
    static void operator delete(void* block) noexcept { liquid_release(block); }
};

}  // namespace korvel
