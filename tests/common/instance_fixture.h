// One instance of a class in a headless host, the rig every object test builds on: created from
// patch-style arguments, its creation's console kept, signal inlets fed and outlets read.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "headless/headless.h"
#include "host/console.h"

namespace korvel::test {

// The audio settings a signal object is created under (objects take them at creation).
struct audio_settings {
    float rate = 44100.0f;
    int block = 64;
    korvel::buffer_mode mode = korvel::buffer_mode::separate;
};

// Whether a refused creation fails the test or is what the test looks at.
enum class creation { must_succeed, may_be_refused };

// Control thread only, as the host is.
struct instance {
    korvel::host h;
    int id = -1;
    // What the creation posted. The class is loaded first, so lines some plug-ins post when
    // their class is set up (finding one by its alias loads them all) are not among them.
    std::vector<console_entry> created;

    // Without audio settings the host's stay as they are, as a control object never reads them.
    explicit instance(const std::string& name, const std::string& args = "",
                      std::optional<audio_settings> audio = audio_settings{},
                      creation expect = creation::must_succeed) {
        std::string why;
        EXPECT_TRUE(h.load(name, &why)) << why;
        if (audio) {
            EXPECT_TRUE(h.set_audio(audio->rate, audio->block));
            h.set_buffer_mode(audio->mode);
        }
        console_take();
        id = h.create(name, args);
        if (expect == creation::must_succeed) {
            EXPECT_GE(id, 0) << name << " " << args;
        }
        created = console_take();
    }

    // Feeds signal inlets 0, 1, ... from the next run on.
    void feed(const std::vector<std::vector<float>>& inputs) {
        for (std::size_t i = 0; i < inputs.size(); ++i) h.set_signal(id, static_cast<int>(i), inputs[i]);
    }

    // Runs whole blocks, at least n samples, and gives the first n of an outlet.
    std::vector<float> render(long n, int outlet = 0) {
        const int block = h.block_size();
        EXPECT_TRUE(h.run(static_cast<int>((n + block - 1) / block)));
        std::vector<float> out = h.signal_output(id, outlet);
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    std::vector<float> render(long n, const std::vector<std::vector<float>>& inputs, int outlet = 0) {
        feed(inputs);
        return render(n, outlet);
    }

    // Runs `blocks` blocks; every sample the outlet gave since the start.
    const std::vector<float>& run_blocks(int blocks, int outlet = 0) {
        EXPECT_TRUE(h.run(blocks));
        return h.signal_output(id, outlet);
    }

    // Every message a control outlet sent since creation or the last clear.
    std::vector<korvel::control_event> sent(int outlet) const { return h.control_output(id, outlet); }
    void clear() { h.clear_outputs(); }
};

}  // namespace korvel::test
