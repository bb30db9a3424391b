// The model tests' binding of the models' seams, with nothing of the host in it.
#include "model_seams.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/memory.h"
#include "core/random15.h"
#include "core/report.h"
#include "runtime/random15.h"

namespace {

std::mutex reports_lock;
std::vector<std::string> reports;

// The console's entry size, so a long text is cut where the host would cut it.
constexpr int entry_bytes = 1024;

void capture(const char* prefix, const char* format, va_list args) {
    char text[entry_bytes];
    std::vsnprintf(text, sizeof text, format, args);
    std::lock_guard<std::mutex> hold(reports_lock);
    reports.push_back(std::string(prefix) + text);
}

}  // namespace

namespace korvel {

void report::post(const char* format, ...) {
    va_list args;
    va_start(args, format);
    capture("", format, args);
    va_end(args);
}

void report::error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    capture("error: ", format, args);
    va_end(args);
}

void* memory::take(std::size_t bytes) noexcept {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
#ifdef KORVEL_POISON
    // As the object layer does in test builds: a field the model leaves unset shows up.
    if (block != nullptr) std::memset(block, 0xA5, bytes);
#endif
    return block;
}

void memory::give_back(void* block) noexcept { std::free(block); }

int random15::draw() noexcept { return runtime_rand(); }

std::vector<std::string> test::reports_take() {
    std::lock_guard<std::mutex> hold(reports_lock);
    std::vector<std::string> taken;
    taken.swap(reports);
    return taken;
}

void test::random_restart() { runtime_rand_restart(); }

}  // namespace korvel
