// Runs a piece of the conformance suite in a child process under a watchdog.
#pragma once

#include <functional>
#include <string>

namespace korvel::conformance {

struct child_outcome {
    enum class kind { passed, failed, crashed, hung };
    kind result = kind::crashed;
    int status = 0;      // exit code, or the signal that ended the child
    std::string output;  // everything the child wrote to standard output and error
};

// The exit status of a child whose check failed. Not 1: the sanitizers exit with 1 after a
// report, and a report is a crash, not a failed check.
inline constexpr int check_failed_code = 3;

// Control thread; forks. The body runs in the child and returns true for a pass; whatever it
// prints, and any sanitizer report, comes back in output. A child still running after
// timeout_s seconds is killed and reported as hung.
child_outcome run_in_child(const std::function<bool()>& body, double timeout_s);

const char* describe(child_outcome::kind k);

}  // namespace korvel::conformance
