// Console capture shared by the test folders: entry texts, error texts and the toolkit banner.
#pragma once

#include <concepts>
#include <string>
#include <vector>

#include "host/console.h"
#include "texts.h"

namespace korvel_test {

// The dashes that open and close every banner.
inline const std::string rule(74, '-');

// Texts of every console entry since the last take, oldest first.
inline std::vector<std::string> console_texts() {
    std::vector<std::string> texts;
    for (const console_entry& e : console_take()) texts.push_back(e.text);
    return texts;
}

// Takes every entry posted so far and keeps the texts of the errors.
inline std::vector<std::string> error_texts() {
    std::vector<std::string> texts;
    for (const console_entry& e : console_take()) {
        if (e.channel == console_channel::error) texts.push_back(e.text);
    }
    return texts;
}

// What a class posts when it is first loaded: the toolkit's version, then its own description
// lines (one an argument, as posted), between two rules.
template <std::convertible_to<std::string>... Lines>
std::vector<std::string> banner(const Lines&... description) {
    std::vector<std::string> lines = {"\n" + rule + " \nKorvel: 'Korvel Workshop' ver. 0.6.0",
                                      "\nLoaded Korvel external:"};
    (lines.push_back(std::string(description)), ...);
    lines.push_back(rule);
    return lines;
}

}  // namespace korvel_test
