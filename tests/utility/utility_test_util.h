// Shared rig of the signal-utility tests: one instance in a headless host, rendered sample-exact.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/console.h"
#include "headless/headless.h"
#include "console_texts.h"

namespace utility_test {

using korvel_test::banner;
using korvel_test::console_texts;
using korvel_test::count_of;

// A host at the given settings with one instance; the creation's console is kept in `created`.
struct rig {
    korvel::host h;
    int id = -1;
    std::vector<std::string> created;

    rig(const std::string& name, const std::string& args, float rate = 44100.0f, int block = 64,
        korvel::buffer_mode mode = korvel::buffer_mode::separate) {
        console_take();
        EXPECT_TRUE(h.set_audio(rate, block));
        h.set_buffer_mode(mode);
        id = h.create(name, args);
        EXPECT_GE(id, 0) << name << " " << args;
        created = console_texts();
    }

    // Feeds the inlets and renders at least n samples; the first n of the outlet.
    std::vector<float> render(long n, const std::vector<std::vector<float>>& inputs) {
        for (std::size_t i = 0; i < inputs.size(); ++i) h.set_signal(id, static_cast<int>(i), inputs[i]);
        const int block = h.block_size();
        EXPECT_TRUE(h.run(static_cast<int>((n + block - 1) / block)));
        std::vector<float> out = h.signal_output(id, 0);
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
};

inline bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace utility_test
