// The runtime library's 15-bit random generator: one state per thread, starting at 1.
#pragma once

#include "host/export.h"

inline constexpr int runtime_rand_max = 32767;

// Any thread; arithmetic only. Advances this thread's state as state * 214013 + 2531011 and
// returns bits 16 to 30 (0 to 32767). Never reseeded: a fresh thread starts again at 1.
KORVEL_HOST_API int runtime_rand();

// Any thread. Puts this thread's state back at 1, so its next draw is the stream's first (41),
// as on a fresh thread: how tests replay a stream.
KORVEL_HOST_API void runtime_rand_restart();
