// Host critical regions: re-entrant locks for the global region and one per instance.
#pragma once

#include "host/export.h"

struct critical_region;
using t_critical = critical_region*;

// Control thread; allocates. A region may be entered again by the thread that holds it,
// because control objects send from inside a handler and a patch may route that straight back.
KORVEL_HOST_API void critical_new(t_critical* region);
KORVEL_HOST_API void critical_free(t_critical region);

// A null region is the host's global one (class registration, instance creation and freeing).
// Never from the audio thread.
KORVEL_HOST_API void critical_enter(t_critical region);
KORVEL_HOST_API void critical_exit(t_critical region);
