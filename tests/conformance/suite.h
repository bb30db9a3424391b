// Shared by the suite's test programs: running one check in a child and judging its outcome.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "checks.h"
#include "child.h"

namespace korvel::conformance {

struct check_case {
    plugin p;
    check c;
};

// Names the case in gtest's messages.
void PrintTo(const check_case& cc, std::ostream* out);

// Runs the check in a child under its watchdog.
child_outcome run_case(const check_case& cc, const std::vector<plugin>& others, level lv);

// A gtest parameter name: the class name with "~" as "_tilde" and the check's name.
std::string case_name(const check_case& cc);

}  // namespace korvel::conformance
