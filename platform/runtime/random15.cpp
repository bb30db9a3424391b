// The runtime's 15-bit linear congruential generator, one state per thread.
#include "runtime/random15.h"

#include <cstdint>

namespace {
thread_local std::uint32_t generator_state = 1;
}

int runtime_rand() {
    generator_state = generator_state * 214013u + 2531011u;
    return static_cast<int>((generator_state >> 16) & 0x7fff);
}

void runtime_rand_restart() { generator_state = 1; }
