// Helpers of the solid-object tests: a host with one instance, console capture, renders.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/headless.h"

namespace solid_test {

inline const std::string rule(74, '-');

inline std::vector<std::string> console_texts() {
    std::vector<std::string> texts;
    for (const console_entry& e : console_take()) texts.push_back(e.text);
    return texts;
}

inline long count_of(const std::vector<std::string>& texts, const std::string& line) {
    return std::count(texts.begin(), texts.end(), line);
}

inline std::vector<std::string> banner(const std::string& description) {
    return {"\n" + rule + " \nKorvel: 'Korvel Workshop' ver. 0.6.0", "\nLoaded Korvel external:", description, rule};
}

inline bool all_finite(const std::vector<float>& x) {
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

inline float peak(const std::vector<float>& x) {
    float p = 0.0f;
    for (float v : x) p = std::max(p, std::fabs(v));
    return p;
}

// A host at 44100 Hz with one instance created from a patch-style argument text.
struct solid_host {
    korvel::host h;
    int id = -1;

    explicit solid_host(const std::string& name, const std::string& args = "", int block = 64,
                        korvel::buffer_mode mode = korvel::buffer_mode::separate) {
        console_take();
        EXPECT_TRUE(h.set_audio(44100.0f, block));
        h.set_buffer_mode(mode);
        id = h.create(name, args);
    }

    // Runs at least `samples` samples and gives the first `samples` of an outlet.
    std::vector<float> run(long samples, int outlet = 0) {
        const int block = h.block_size();
        EXPECT_TRUE(h.run(static_cast<int>((samples + block - 1) / block)));
        const std::vector<float>& all = h.signal_output(id, outlet);
        return std::vector<float>(all.begin(), all.begin() + std::min<long>(samples, static_cast<long>(all.size())));
    }
};

}  // namespace solid_test
