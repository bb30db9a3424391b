// Host console: plain posts and the error channel, safe to call from the audio thread.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "host/export.h"

// printf-style; one console entry per call, text kept verbatim. Any thread, including the
// audio thread: formats into a preallocated slot, never blocks and never allocates.
KORVEL_HOST_API void post(const char* format, ...) __attribute__((format(printf, 1, 2)));
KORVEL_HOST_API void error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with the arguments already taken, for layers that forward their own printf-style calls.
KORVEL_HOST_API void vpost(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
KORVEL_HOST_API void verror(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

enum class console_channel { post, error };

struct console_entry {
    console_channel channel;
    std::string text;
};

// Control thread; may allocate. Takes every entry posted so far, oldest first.
KORVEL_HOST_API std::vector<console_entry> console_take();

// Control thread. Where drained entries go when nobody takes them: the headless host prints
// posts to standard output and errors to standard error. Without a sink entries wait in the
// ring until console_take.
using console_sink = void (*)(const console_entry& entry);
KORVEL_HOST_API void console_set_sink(console_sink sink);

// Control thread; may allocate. Hands pending entries to the sink, if one is set.
KORVEL_HOST_API void console_drain();

// Entries lost because the ring was full since the last call (the ring holds
// console_capacity entries of up to console_entry_bytes - 1 characters each).
KORVEL_HOST_API long console_dropped();

inline constexpr int console_capacity = 1 << 16;
inline constexpr int console_entry_bytes = 1024;
