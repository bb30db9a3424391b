// Memory of the liquid models: every block comes from the object layer's allocator.
#pragma once

#include <cstddef>

#include "flext/flext.h"

namespace korvel {

// Control thread; may allocate. Null when the memory cannot be had or the count is not positive.
template <class T>
T* liquid_new_array(int count) noexcept {
    if (count <= 0) return nullptr;
    return static_cast<T*>(flext_root_single::NewMem(sizeof(T) * static_cast<std::size_t>(count)));
}

template <class T>
void liquid_delete_array(T* block) noexcept {
    if (block != nullptr) flext_root_single::FreeMem(block);
}

// Base of the model classes: new and delete go through the object layer's allocator, and a
// failed new yields null instead of throwing, so the owner can refuse its instance.
using liquid_allocated = flext_root_single;

}  // namespace korvel
