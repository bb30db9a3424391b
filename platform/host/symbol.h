// Host symbols: interned names, compared by address.
#pragma once

#include "host/export.h"

struct t_symbol {
    const char* s_name;
};

// Control thread (any thread but the audio thread); may allocate the first time a name is
// seen. The same name always gives the same symbol, for the life of the process.
KORVEL_HOST_API t_symbol* gensym(const char* name);
