// Helpers of the core tests: the reports with their channel, and fresh random streams.
#pragma once

#include <thread>

#include "model_seams.h"
#include "signals.h"

namespace korvel::test {

// The runtime generator keeps one state per thread, starting at 1: running fn on a new thread
// gives it the stream from its first draw (41, 18467, 6334, ...).
template <class Fn>
void on_fresh_stream(Fn fn) {
    std::thread worker(fn);
    worker.join();
}

}  // namespace korvel::test
