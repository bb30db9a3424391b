// Runs a check on a thread of its own, so the runtime generator starts there at state 1.
#pragma once

#include <thread>

template <class F>
void on_fresh_thread(F&& check) {
    std::thread worker(check);
    worker.join();
}
