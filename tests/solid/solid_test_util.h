// Helpers of the solid-object tests: a host with one instance, console capture, renders.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "host/console.h"
#include "host/headless.h"
#include "host/memory.h"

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

// What a class's registration must record: its names, inlets and signal outlets with their
// assist texts (as a bare instance declares them), and the bound (inlet, selector) pairs.
struct registration {
    std::vector<std::string> names;
    std::vector<std::pair<xlet_kind, std::string>> inlets;
    std::vector<std::string> outlets;
    std::vector<std::pair<int, std::string>> methods;
};

inline void expect_registration(const std::string& name, const registration& want) {
    SCOPED_TRACE(name);
    korvel::host h;
    korvel::class_description d;
    std::string why;
    ASSERT_TRUE(h.describe(name, d, &why)) << why;
    EXPECT_EQ(d.names, want.names);
    EXPECT_TRUE(d.signal);
    ASSERT_EQ(d.inlets.size(), want.inlets.size());
    for (size_t i = 0; i < want.inlets.size(); ++i) {
        EXPECT_EQ(d.inlets[i].kind, want.inlets[i].first) << "inlet " << i;
        EXPECT_EQ(d.inlets[i].assist, want.inlets[i].second) << "inlet " << i;
    }
    ASSERT_EQ(d.outlets.size(), want.outlets.size());
    for (size_t i = 0; i < want.outlets.size(); ++i) {
        EXPECT_EQ(d.outlets[i].kind, xlet_kind::signal) << "outlet " << i;
        EXPECT_EQ(d.outlets[i].assist, want.outlets[i]) << "outlet " << i;
    }
    std::vector<std::pair<int, std::string>> bound;
    for (const method_description& m : d.methods) bound.emplace_back(m.inlet, m.selector);
    EXPECT_EQ(bound, want.methods);
}

// Creates an instance with the n-th allocation failing, for n = 1, 2, ... until a creation
// succeeds: every refused creation must post no completion line, and where the runtime heap can
// be made to fail, each of the failure texts (one per part the class obtains) must be seen.
inline void expect_refused_without_each_part(const std::string& name, const std::string& args,
                                             const std::vector<std::string>& failure_texts) {
    korvel::host h;
    ASSERT_TRUE(h.load(name));
    std::vector<long> seen(failure_texts.size(), 0);
    long n = 1;
    for (;; ++n) {
        console_take();
        const int id = h.create(name, args, n);
        const std::vector<std::string> texts = console_texts();
        if (id >= 0) break;
        EXPECT_EQ(count_of(texts, name + ": External initialization completed."), 0) << "allocation " << n;
        for (size_t t = 0; t < failure_texts.size(); ++t) seen[t] += count_of(texts, failure_texts[t]);
        ASSERT_LT(n, 10000);
    }
    EXPECT_GT(n, 1);
    if (heap_failure_covers_runtime_heap()) {
        for (size_t t = 0; t < failure_texts.size(); ++t) EXPECT_GT(seen[t], 0) << failure_texts[t];
    }
}

}  // namespace solid_test
