// The host's block clock: timers of the host's own objects, fired at block boundaries.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace korvel {

// Timers fire at the first block boundary at or after their time, on the thread that runs the
// blocks, before the block's signal work; never inside the call that set them. A timer set
// while the clock fires, for a time already reached, waits for the next boundary, so a loop of
// cords through a zero-length delay advances one block at a time instead of spinning.
class block_clock {
public:
    using callback = void (*)(void* owner);
    struct timer {
        callback fire;
        void* owner;
        bool armed = false;
        double due_samples = 0;
        std::uint64_t sequence = 0;  // when it was last set: ties fire in the order they were set
    };

    // Any thread; the owner keeps the timer and removes it before it goes away.
    void add(timer* t);
    void remove(timer* t);
    // Any thread. Due delay_ms after the boundary the clock last passed (a block's messages all
    // arrive at its boundary), at the host's current sample rate; a negative delay or NaN
    // counts as 0, an infinite one never comes.
    void set(timer* t, double delay_ms);
    void unset(timer* t);

    // Control thread, when audio starts: the count of samples starts again from 0.
    void restart();
    // The thread that runs the blocks, at the boundary after now_samples have run, before the
    // block: fires what is due; may allocate. passed: after the block, so that messages sent
    // before the next block count from its boundary.
    void tick(long now_samples);
    void passed(long now_samples);

private:
    std::mutex lock_;
    std::vector<timer*> timers_;
    long now_samples_ = 0;
    std::uint64_t next_sequence_ = 1;
};

// The clock of the host that runs now (one host at a time owns the audio settings); nullptr
// when none. Host objects take it when they are created.
block_clock* current_block_clock();
void set_current_block_clock(block_clock* clock);

}  // namespace korvel
