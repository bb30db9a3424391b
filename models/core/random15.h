// Where a model draws random numbers: the runtime's 15-bit generator, bound by whoever links it.
#pragma once

namespace korvel::random15 {

inline constexpr int max = 32767;

// Any thread; arithmetic only. The next value, 0 to 32767, of the calling thread's stream.
int draw() noexcept;

}  // namespace korvel::random15
