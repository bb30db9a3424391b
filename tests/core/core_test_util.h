// Helpers of the core tests: console capture with its channel, and fresh random streams.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "model_seams.h"
#include "texts.h"

// Texts of every report since the last take, oldest first. Entries of the error channel carry a
// leading "error: ", so every comparison with the expected texts checks the channel too.
inline std::vector<std::string> console_texts() { return korvel::test::reports_take(); }

// The runtime generator keeps one state per thread, starting at 1: running fn on a new thread
// gives it the stream from its first draw (41, 18467, 6334, ...).
template <class Fn>
void on_fresh_stream(Fn fn)
{
    std::thread worker(fn);
    worker.join();
}
