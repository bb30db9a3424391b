// Checks on lists of console texts, shared by the object tests and the model tests.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace korvel::test {

inline long count_of(const std::vector<std::string>& texts, const std::string& line) {
    return std::count(texts.begin(), texts.end(), line);
}

inline bool console_has(const std::vector<std::string>& texts, const std::string& line) {
    return std::find(texts.begin(), texts.end(), line) != texts.end();
}

}  // namespace korvel::test
