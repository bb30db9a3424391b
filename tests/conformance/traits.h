// What may differ per class in the conformance suite: the small table, and the suite's levels.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace korvel::conformance {

enum class level { quick, full };
// KORVEL_CONFORMANCE_LEVEL=full selects the full level; anything else is quick.
level level_from_environment();

enum class check {
    load,
    create_free,
    creation_args,
    messages,
    non_finite,
    rates_blocks,
    buffers_blocks,
    perform_allocations,
    threads,
};
const std::vector<check>& all_checks();
const char* check_name(check c);

struct class_traits {
    std::string name;
    // A creation list as the class's documentation gives it (atoms as a patch writes them).
    std::string documented;
    // Messages that make the instance sound, sent after creation (one per entry).
    std::vector<std::string> excite;
    // Ordinary atoms per selector where 1.0 for every float is not a value a user would send.
    std::vector<std::pair<std::string, std::string>> ordinary;
    // Output bit-identical at block sizes 1, 64 and 1000.
    bool block_independent = true;
    // Posts the banner and the completion line at each creation (not the list objects).
    bool banner_per_creation = true;
    // Exports `main` only, no setup entry.
    bool main_only = false;
    // Takes per-block scratch from the object layer's allocator, as its documentation asks.
    bool layer_scratch_per_block = false;
    // Checks known to fail, not yet mended: a failure is reported as skipped; a pass (a race
    // may not show in every run) passes with a note to remove the mark once mended.
    std::vector<check> expected_failures;

    bool expects_failure(check c) const;
};

// The row for a class: its own, or the defaults for a class the table does not know.
class_traits traits_for(const std::string& class_name);

}  // namespace korvel::conformance
