// The host's block clock: timers set from any thread, fired in order at block boundaries.
#include "headless/objects/block_clock.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "host/signal.h"

namespace korvel {

namespace {
std::atomic<block_clock*> current{nullptr};
}  // namespace

block_clock* current_block_clock() { return current.load(); }
void set_current_block_clock(block_clock* clock) { current.store(clock); }

void block_clock::add(timer* t) {
    std::lock_guard<std::mutex> guard(lock_);
    timers_.push_back(t);
}

void block_clock::remove(timer* t) {
    std::lock_guard<std::mutex> guard(lock_);
    std::erase(timers_, t);
}

void block_clock::set(timer* t, double delay_ms) {
    std::lock_guard<std::mutex> guard(lock_);
    const double ms = std::isnan(delay_ms) || delay_ms < 0 ? 0.0 : delay_ms;
    t->due_samples = static_cast<double>(now_samples_) + ms * 0.001 * static_cast<double>(sys_getsr());
    t->armed = true;
    t->sequence = next_sequence_++;
}

void block_clock::unset(timer* t) {
    std::lock_guard<std::mutex> guard(lock_);
    t->armed = false;
}

void block_clock::restart() {
    std::lock_guard<std::mutex> guard(lock_);
    now_samples_ = 0;
}

void block_clock::passed(long now_samples) {
    std::lock_guard<std::mutex> guard(lock_);
    now_samples_ = now_samples;
}

void block_clock::tick(long now_samples) {
    struct due {
        timer* t;
        double at;
        std::uint64_t sequence;
    };
    std::vector<due> firing;
    {
        std::lock_guard<std::mutex> guard(lock_);
        now_samples_ = now_samples;
        // A millionth of a sample absorbs the rounding of a time that falls on a boundary.
        const double reached = static_cast<double>(now_samples) + 1e-6;
        for (timer* t : timers_)
            if (t->armed && t->due_samples <= reached) firing.push_back({t, t->due_samples, t->sequence});
    }
    std::sort(firing.begin(), firing.end(),
              [](const due& a, const due& b) { return a.at != b.at ? a.at < b.at : a.sequence < b.sequence; });
    for (const due& d : firing) {
        {
            // An earlier timer of this boundary may have stopped, restarted or removed this one.
            std::lock_guard<std::mutex> guard(lock_);
            if (std::find(timers_.begin(), timers_.end(), d.t) == timers_.end() || !d.t->armed ||
                d.t->sequence != d.sequence)
                continue;
            d.t->armed = false;
        }
        d.t->fire(d.t->owner);
    }
}

}  // namespace korvel
