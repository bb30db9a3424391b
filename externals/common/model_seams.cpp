// The plug-ins' binding of the models' seams: reports go to the host console, memory comes from
// the object layer's allocator and random numbers from the runtime's generator.
#include <cstdarg>

#include "core/memory.h"
#include "core/random15.h"
#include "core/report.h"
#include "flext.h"
#include "host/console.h"
#include "runtime/random15.h"

namespace korvel {

void report::post(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vpost(format, args);
    va_end(args);
}

void report::error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    verror(format, args);
    va_end(args);
}

void* memory::take(std::size_t bytes) noexcept { return flext_root_single::NewMem(bytes); }

void memory::give_back(void* block) noexcept { flext_root_single::FreeMem(block); }

int random15::draw() noexcept { return runtime_rand(); }

}  // namespace korvel
