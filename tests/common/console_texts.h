// Console capture shared by the test folders: entry texts, error texts, texts tagged by channel
// and the toolkit banner.
#pragma once

#include <concepts>
#include <string>
#include <vector>

#include "host/console.h"
#include "texts.h"

namespace korvel::test {

// The dashes that open and close every banner.
inline const std::string rule(74, '-');

inline std::vector<std::string> texts_of(const std::vector<console_entry>& entries) {
    std::vector<std::string> texts;
    for (const console_entry& e : entries) texts.push_back(e.text);
    return texts;
}

// Texts of every console entry since the last take, oldest first.
inline std::vector<std::string> console_texts() { return texts_of(console_take()); }

// Takes every entry posted so far and keeps the texts of the errors.
inline std::vector<std::string> error_texts() {
    std::vector<std::string> texts;
    for (const console_entry& e : console_take()) {
        if (e.channel == console_channel::error) texts.push_back(e.text);
    }
    return texts;
}

// A text after its channel, as the model tests' reports carry it, so that a warning posted as an
// error (or the layer's report posted plainly) does not pass.
inline std::string on_post(const std::string& text) { return "post: " + text; }
inline std::string on_error(const std::string& text) { return "error: " + text; }
inline std::vector<std::string> on_post(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const std::string& t : texts) out.push_back(on_post(t));
    return out;
}

inline std::vector<std::string> channel_texts_of(const std::vector<console_entry>& entries) {
    std::vector<std::string> texts;
    for (const console_entry& e : entries)
        texts.push_back(e.channel == console_channel::error ? on_error(e.text) : on_post(e.text));
    return texts;
}

// Every console entry since the last take, each text after its channel.
inline std::vector<std::string> channel_texts() { return channel_texts_of(console_take()); }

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

}  // namespace korvel::test
