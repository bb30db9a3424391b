// Host critical regions: re-entrant mutexes, one global and one per instance.
#include "host/critical.h"

#include <mutex>

#include "host/memory.h"

struct critical_region {
    std::recursive_mutex lock;
};

namespace {
critical_region& global_region() {
    static critical_region* region = new critical_region;  // lives as long as the process
    return *region;
}
}  // namespace

void critical_new(t_critical* region) {
    heap_exempt bookkeeping;
    *region = new critical_region;
}

void critical_free(t_critical region) { delete region; }

void critical_enter(t_critical region) { (region ? *region : global_region()).lock.lock(); }

void critical_exit(t_critical region) { (region ? *region : global_region()).lock.unlock(); }
