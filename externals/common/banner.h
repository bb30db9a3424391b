// The toolkit banner that every signal and control object posts when an instance is created.
#pragma once

#include <initializer_list>
#include <span>

#include "flext.h"

namespace korvel {

inline constexpr char banner_rule[] = "--------------------------------------------------------------------------";
static_assert(sizeof banner_rule == 75, "the banner's rule is 74 characters");

// Control thread. Each description line is a format whose one %s is the object's primary name.
inline void post_banner(const char* name, std::span<const char* const> description_lines) {
    flext_root_single::post("\n%s \n%s %s", banner_rule, "Korvel: 'Korvel Workshop' ver.", "0.6.0");
    flext_root_single::post("\nLoaded Korvel external:");
    for (const char* line : description_lines) flext_root_single::post(line, name);
    flext_root_single::post("%s", banner_rule);
}

inline void post_banner(const char* name, std::initializer_list<const char*> description_lines) {
    post_banner(name, std::span<const char* const>(description_lines.begin(), description_lines.size()));
}

}  // namespace korvel
