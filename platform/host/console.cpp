// Host console: a bounded multi-producer ring of fixed slots, drained on the control thread.
#include "host/console.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace {

// A slot's sequence is kept less its index in the ring, so the ring starts out all zero and
// needs no initialisation pass: slot i is free for position i from the start.
struct console_slot {
    std::atomic<std::uint64_t> sequence{0};
    console_channel channel{};
    char text[console_entry_bytes]{};
};

constexpr std::uint64_t slot_mask = console_capacity - 1;
static_assert((console_capacity & slot_mask) == 0, "the ring's capacity must be a power of two");

// Static storage: the pages are only touched as the ring fills, and no allocation is ever
// needed on the posting side.
constinit console_slot ring[console_capacity]{};
std::atomic<std::uint64_t> write_position{0};
std::uint64_t read_position = 0;  // guarded by reader_lock
std::atomic<long> dropped{0};
std::atomic<console_sink> sink{nullptr};
std::mutex reader_lock;

std::uint64_t sequence_of(const console_slot& slot, std::uint64_t position) {
    return slot.sequence.load(std::memory_order_acquire) + (position & slot_mask);
}

void set_sequence(console_slot& slot, std::uint64_t position, std::uint64_t sequence) {
    slot.sequence.store(sequence - (position & slot_mask), std::memory_order_release);
}

void push(console_channel channel, const char* format, va_list args) {
    std::uint64_t position = write_position.load(std::memory_order_relaxed);
    for (;;) {
        console_slot& slot = ring[position & slot_mask];
        const std::uint64_t sequence = sequence_of(slot, position);
        const auto lag = static_cast<std::int64_t>(sequence - position);
        if (lag == 0) {
            if (write_position.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                slot.channel = channel;
                std::vsnprintf(slot.text, sizeof slot.text, format, args);
                set_sequence(slot, position, position + 1);
                return;
            }
        } else if (lag < 0) {
            dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        } else {
            position = write_position.load(std::memory_order_relaxed);
        }
    }
}

template <typename Visit>
void take_pending(Visit&& visit) {
    std::lock_guard<std::mutex> guard(reader_lock);
    for (;;) {
        console_slot& slot = ring[read_position & slot_mask];
        if (sequence_of(slot, read_position) != read_position + 1) return;
        visit(console_entry{slot.channel, std::string(slot.text)});
        set_sequence(slot, read_position, read_position + console_capacity);
        ++read_position;
    }
}

}  // namespace

void post(const char* format, ...) {
    va_list args;
    va_start(args, format);
    push(console_channel::post, format, args);
    va_end(args);
}

void error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    push(console_channel::error, format, args);
    va_end(args);
}

void vpost(const char* format, va_list args) { push(console_channel::post, format, args); }

void verror(const char* format, va_list args) { push(console_channel::error, format, args); }

std::vector<console_entry> console_take() {
    std::vector<console_entry> entries;
    take_pending([&](console_entry&& entry) { entries.push_back(std::move(entry)); });
    return entries;
}

void console_set_sink(console_sink new_sink) { sink.store(new_sink); }

void console_drain() {
    const console_sink current = sink.load();
    if (current == nullptr) return;
    take_pending([&](console_entry&& entry) { current(entry); });
}

long console_dropped() { return dropped.exchange(0); }
