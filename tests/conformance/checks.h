// The conformance checks: each runs in a child process over one plug-in.
#pragma once

#include <string>
#include <vector>

#include "traits.h"

namespace korvel::conformance {

struct plugin {
    std::string name;  // class name: the module's file name without ".so"
    std::string path;
    std::string dir;
};

// Every module in a folder, sorted by name.
std::vector<plugin> find_plugins(const std::string& dir);

// Runs in the child: prints what it finds to standard output; true when the plug-in passes.
// others are loaded beside it where a check loads plug-ins together.
bool run_check(check c, const plugin& p, const std::vector<plugin>& others, level lv);

// Seconds before the watchdog takes a check for hung.
double check_timeout(check c, level lv);

}  // namespace korvel::conformance
