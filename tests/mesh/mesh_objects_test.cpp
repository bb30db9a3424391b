// Tests of grid_still~ and grid_moving~ through the headless host, against a replay of their block
// loop on the meshes and libsamplerate.
#include <gtest/gtest.h>

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console_texts.h"
#include "headless/headless.h"
#include "host/console.h"
#include "host/object.h"
#include "instance_fixture.h"
#include "mesh/moving_mesh.h"
#include "mesh/still_mesh.h"
#include "no_denormals.h"
#include "registration.h"

using korvel::host;
using korvel::test::console_has;
using korvel::test::console_texts;

namespace {

std::vector<std::string> creation_console(const std::string& name, const std::string& description) {
    std::vector<std::string> lines = korvel::test::banner("   " + name + description);
    lines.push_back(name + ": External initialization completed.");
    return lines;
}

// Texts of the entries since the last take, every one of which goes to the post channel: the
// objects' own lines, failures included, are posted, not sent to the error channel.
std::vector<std::string> posted_texts() {
    std::vector<std::string> texts;
    for (const console_entry& e : console_take()) {
        EXPECT_EQ(e.channel, console_channel::post) << e.text;
        texts.push_back(e.text);
    }
    return texts;
}

const char* const still_description = ": Spatialization (2D rectiliner mesh) for multiple static sound sources.";
const char* const moving_description = ": Spatialization (2D rectiliner mesh) for one moving sound source.";

// Two slow sines and a click train, different per inlet, so that every decimated sample counts.
float source_signal(int inlet, long k) {
    return static_cast<float>(0.5 * std::sin(0.013 * (inlet + 1) * k) + (k % 97 == 0 ? 0.4 : 0.0));
}

// Metres along the tube for the moving source: from 0.2 m to 0.9 m and back over a second.
float position_signal(long k) { return static_cast<float>(0.55 + 0.35 * std::sin(2.0 * M_PI * k / 44100.0)); }

// The settings both the object and the replay receive.
struct tube {
    float ratio = 0.5f;
    float length = 1.0f, width = 0.12f;
    std::vector<float> sources = {0.11f, 0.6f};  // metres; grid_still~ only
    float listener = 0.8f;
    float fx[3] = {0.9f, 0.05f, -0.1f};
    float fy[3] = {0.7f, 0.0f, 0.2f};
};

// The object's block loop written out: m steps at samples k * step (above a ratio of 1, each
// sample held for the steps that fall on it: sample k * n / m), then the linear converter.
class replay {
public:
    replay(bool moving, int sources, const tube& t, float host_rate) : moving_(moving), t_(t), rate_(host_rate) {
        if (moving) {
            moving_mesh_.reset(new korvel::moving::Mesh);
            set_up(*moving_mesh_);
            moving_mesh_->setPosList(t.listener);
        } else {
            still_mesh_.reset(new korvel::still::Mesh(sources));
            set_up(*still_mesh_);
            still_mesh_->setPosSources(t.sources.data(), static_cast<int>(t.sources.size()));
            still_mesh_->setPosList(t.listener);
        }
        int err = 0;
        src_ = src_new(SRC_LINEAR, 1, &err);
    }
    ~replay() { src_delete(src_); }

    std::vector<float> block(long first, int n, int sources) {
        const int m = static_cast<int>(static_cast<float>(n) * t_.ratio);
        const long step = static_cast<long>(1.0 / static_cast<double>(t_.ratio));
        std::vector<float> mesh_out(static_cast<std::size_t>(m) + 1);
        std::vector<float> in(static_cast<std::size_t>(sources));
        for (int k = 0; k < m; ++k) {
            const long j = first + (t_.ratio > 1.0f ? static_cast<long>(k) * n / m : k * step);
            if (moving_) {
                const double per_metre = static_cast<double>(rate_ * t_.ratio) * korvel::SPACING_COEF;
                mesh_out[k] = moving_mesh_->computeSample(source_signal(0, j),
                                                          static_cast<float>(position_signal(j) * per_metre));
            } else {
                for (int i = 0; i < sources; ++i) in[i] = source_signal(i, j);
                mesh_out[k] = still_mesh_->computeSample(in.data());
            }
        }
        std::vector<float> out(static_cast<std::size_t>(n), 0.0f);
        SRC_DATA d{};
        d.data_in = mesh_out.data();
        d.input_frames = m;
        d.data_out = out.data();
        d.output_frames = n;
        d.src_ratio = 1.0 / static_cast<double>(t_.ratio);
        EXPECT_EQ(src_process(src_, &d), 0);
        return out;
    }
    // Consecutive blocks from the first sample on.
    std::vector<float> render(long samples, int n, int sources) {
        std::vector<float> out;
        for (long first = 0; first < samples; first += n) {
            const std::vector<float> b = block(first, n, sources);
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    }

private:
    template <class M>
    void set_up(M& m) {
        m.setSampRate(t_.ratio, rate_);
        m.setDim(t_.length, t_.width);
        m.setFilterX(t_.fx[0], t_.fx[1], t_.fx[2]);
        m.setFilterY(t_.fy[0], t_.fy[1], t_.fy[2]);
    }
    bool moving_;
    tube t_;
    float rate_;
    std::unique_ptr<korvel::still::Mesh> still_mesh_;
    std::unique_ptr<korvel::moving::Mesh> moving_mesh_;
    SRC_STATE* src_ = nullptr;
};

std::string list_of(const std::vector<float>& values) {
    std::string text;
    for (float v : values) {
        if (!text.empty()) text.push_back(' ');
        text.append(std::to_string(v));
    }
    return text;
}

// An instance with the tube's settings sent as a patch would send them, fed the test signals.
struct mesh_host : korvel::test::instance {
    int sources;
    bool moving;
    mesh_host(bool is_moving, int n, const tube& t, int block = 64, std::optional<float> ratio_sent = std::nullopt)
        : instance(is_moving ? "grid_moving~" : "grid_still~", is_moving ? "" : std::to_string(n),
                   korvel::test::audio_settings{44100.0f, block}),
          sources(n),
          moving(is_moving) {
        const int c = moving ? 2 : n;  // first control inlet
        h.send_float(id, c, ratio_sent.value_or(t.ratio));
        h.send_list(id, c + 1, list_of({t.length, t.width}));
        if (!moving) {
            h.send_list(id, c + 2, list_of(t.sources));
        }
        h.send_float(id, moving ? c + 2 : c + 3, t.listener);
        h.send_list(id, moving ? c + 3 : c + 4, list_of({t.fx[0], t.fx[1], t.fx[2]}));
        h.send_list(id, moving ? c + 4 : c + 5, list_of({t.fy[0], t.fy[1], t.fy[2]}));
        console_take();
    }
    const std::vector<float>& render(long samples) {
        for (int i = 0; i < (moving ? 1 : sources); ++i) {
            std::vector<float> s(static_cast<std::size_t>(samples));
            for (long k = 0; k < samples; ++k) s[k] = source_signal(i, k);
            h.set_signal(id, i, s);
        }
        if (moving) {
            std::vector<float> p(static_cast<std::size_t>(samples));
            for (long k = 0; k < samples; ++k) p[k] = position_signal(k);
            h.set_signal(id, 1, p);
        }
        EXPECT_TRUE(h.run(static_cast<int>(samples / h.block_size())));
        return h.signal_output(id, 0);
    }
};

// The values are sent as text, so the replay takes them as the object reads them back.
tube as_sent(tube t) {
    auto back = [](float v) { return std::stof(std::to_string(v)); };
    t.length = back(t.length);
    t.width = back(t.width);
    for (float& s : t.sources) s = back(s);
    t.listener = back(t.listener);
    for (float& v : t.fx) v = back(v);
    for (float& v : t.fy) v = back(v);
    return t;
}

}  // namespace

TEST(MeshObjects, RegistrationInletsAndAssistTexts) {
    // One signal outlet; the methods by inlet, selector and argument kinds.
    const korvel::test::registration cases[] = {
        {{"grid_still~"},
         true,
         "int",
         {{xlet_kind::signal, "audio in"},
          {xlet_kind::float_number, "Downsampling ratio"},
          {xlet_kind::list, "Length and width of the mesh, im meters"},
          {xlet_kind::list, "Positions of the sound sources in the tube"},
          {xlet_kind::float_number, "Listening position in the tube"},
          {xlet_kind::list, "filterX coefficients"},
          {xlet_kind::list, "filterY coefficients"}},
         {{xlet_kind::signal, "audio out"}},
         std::vector<korvel::test::method_row>{{1, "float", "float"},
                                               {2, "list", "float float"},
                                               {3, "list", "list"},
                                               {4, "float", "float"},
                                               {5, "list", "float float float"},
                                               {6, "list", "float float float"}}},
        {{"grid_moving~"},
         true,
         "none",
         {{xlet_kind::signal, "audio in"},
          {xlet_kind::signal, "Source position in the tube"},
          {xlet_kind::float_number, "Downsampling ratio"},
          {xlet_kind::list, "Length and width of the mesh, im meters"},
          {xlet_kind::float_number, "Listening position in the tube"},
          {xlet_kind::list, "filterX coefficients"},
          {xlet_kind::list, "filterY coefficients"}},
         {{xlet_kind::signal, "audio out"}},
         std::vector<korvel::test::method_row>{{2, "float", "float"},
                                               {3, "list", "float float"},
                                               {4, "float", "float"},
                                               {5, "list", "float float float"},
                                               {6, "list", "float float float"}}},
    };
    for (const korvel::test::registration& want : cases) korvel::test::expect_registration(want.names[0], want);
}

TEST(MeshObjects, CreationPostsBannerAndCompletion) {
    host h;
    console_take();
    ASSERT_GE(h.create("grid_still~", "3"), 0);
    EXPECT_EQ(posted_texts(), creation_console("grid_still~", still_description));
    ASSERT_GE(h.create("grid_moving~"), 0);
    EXPECT_EQ(posted_texts(), creation_console("grid_moving~", moving_description));
    // N signal inlets, then the six control inlets.
    const int id = h.create("grid_still~", "3");
    console_take();
    EXPECT_EQ(object_inlet_count(h.object(id)), 9);
    EXPECT_EQ(object_signal_inlet_count(h.object(id)), 3);
    EXPECT_EQ(object_inlet_assist(h.object(id), 3), "Downsampling ratio");
}

TEST(MeshObjects, CreationArgumentsTheLayerRefuses) {
    struct refusal {
        const char* name;
        const char* args;
        std::string error;
    };
    const refusal cases[] = {
        {"grid_still~", "", "grid_still~: Too few creation arguments"},
        {"grid_still~", "1 2", "grid_still~: Too many creation arguments"},
        {"grid_still~", "foo", "grid_still~: Wrong type of creation arguments"},
        {"grid_still~", "0", "grid_still~: Leftmost inlet must be of type signal or anything"},
        {"grid_still~", "-4", "grid_still~: Leftmost inlet must be of type signal or anything"},
        {"grid_moving~", "1", "grid_moving~: Too many creation arguments"},
    };
    for (const refusal& c : cases) {
        host h;
        console_take();
        EXPECT_LT(h.create(c.name, c.args), 0) << c.name << " " << c.args;
        bool found = false;
        for (const console_entry& e : console_take())
            found = found || (e.channel == console_channel::error && e.text == c.error);
        EXPECT_TRUE(found) << c.name << " " << c.args;
    }
}

// More sources than the layer has inlets: it reports the excess and keeps 255 signal inlets.
TEST(MeshObjects, SourceCountBeyondTheLayersInlets) {
    for (const char* n : {"300", "2147483647"}) {
        host h;
        console_take();
        const int id = h.create("grid_still~", n);
        ASSERT_GE(id, 0) << n;
        const std::vector<std::string> texts = console_texts();
        EXPECT_TRUE(console_has(texts, "grid_still~ - too many inlets")) << n;
        EXPECT_TRUE(console_has(texts, "grid_still~: External initialization completed.")) << n;
        EXPECT_EQ(object_inlet_count(h.object(id)), 255);
        EXPECT_EQ(object_signal_inlet_count(h.object(id)), 255);
        EXPECT_TRUE(h.run(4));
    }
}

TEST(MeshObjects, BlockLoopMatchesAReplayOfMeshAndConverter) {
    struct loop_case {
        bool moving;
        float ratio;    // sent
        float runs_at;  // the ratio the mesh runs at
        int block;
    };
    // 0.5: 32 steps at samples 0, 2, ..., 62; 0.3: 19 steps, step 3; 0.7: 44 steps, step 1;
    // 2: 128 steps, two on each sample; 4: 256 steps, four on each.
    const loop_case cases[] = {
        {false, 0.5f, 0.5f, 64}, {false, 0.3f, 0.3f, 64},    {false, 0.7f, 0.7f, 64}, {false, 1.0f, 1.0f, 64},
        {false, 2.0f, 2.0f, 64}, {false, 0.25f, 0.25f, 100}, {true, 0.5f, 0.5f, 64},  {true, 0.3f, 0.3f, 64},
        {true, 1.0f, 1.0f, 128}, {true, 4.0f, 4.0f, 64},
    };
    for (const loop_case& c : cases) {
        tube t;
        t.ratio = c.ratio;
        mesh_host object(c.moving, 2, t, c.block);
        t = as_sent(t);
        t.ratio = c.runs_at;
        replay oracle(c.moving, 2, t, 44100.0f);
        const long samples = 40L * c.block;
        const std::vector<float> got = object.render(samples);
        ASSERT_EQ(static_cast<long>(got.size()), samples);
        // The replay runs under the signal routines' denormal policy, as the object does.
        const std::vector<float> want = [&] {
            const korvel::scoped_no_denormals policy;
            return oracle.render(samples, c.block, 2);
        }();
        EXPECT_EQ(got, want) << (c.moving ? "grid_moving~" : "grid_still~") << " ratio " << c.ratio << " block "
                             << c.block;
        EXPECT_GT(*std::max_element(got.begin(), got.end()), 0.001f) << " ratio " << c.ratio;
    }
}

// A block longer than the scratch obtained at creation (4096 samples) is worked as blocks of
// that length: no allocation while audio runs.
TEST(MeshObjects, LongBlocksAreWorkedInPiecesWithoutAllocating) {
    for (bool moving : {false, true}) {
        tube t;
        mesh_host in4096(moving, 2, t, 4096);
        const std::vector<float> reference = in4096.render(4 * 8192);
        mesh_host in8192(moving, 2, t, 64);
        ASSERT_TRUE(in8192.h.set_audio(44100.0f, 8192));
        const std::vector<float> pieces = in8192.render(4 * 8192);
        EXPECT_EQ(pieces, reference) << moving;
        EXPECT_EQ(in8192.h.perform_allocations(), 0);
        EXPECT_EQ(in8192.h.perform_host_allocations(), 0);
        EXPECT_EQ(in4096.h.perform_host_allocations(), 0);
    }
}

// The host may start audio with another block size than the one at creation: each block is
// still worked whole, its mesh steps counted and picked over the whole block.
TEST(MeshObjects, ABlockSizeChangedAfterCreationIsWorkedWhole) {
    struct change_case {
        bool moving;
        float ratio;
        int block;  // the block audio runs with; the object was made at 64
    };
    // 0.3 at 256: 76 steps at samples 0, 3, ..., 225 of each block, not 4 x 19 per 64 samples.
    const change_case cases[] = {{false, 0.3f, 256}, {true, 0.3f, 256}, {false, 0.7f, 128}, {true, 0.25f, 4096}};
    for (const change_case& c : cases) {
        tube t;
        t.ratio = c.ratio;
        mesh_host object(c.moving, 2, t, 64);
        ASSERT_TRUE(object.h.set_audio(44100.0f, c.block));
        replay oracle(c.moving, 2, as_sent(t), 44100.0f);
        const long samples = 8L * (c.block > 1024 ? c.block : 1024);
        const std::vector<float> got = object.render(samples);
        // The replay runs under the signal routines' denormal policy, as the object does.
        const std::vector<float> want = [&] {
            const korvel::scoped_no_denormals policy;
            return oracle.render(samples, c.block, 2);
        }();
        EXPECT_EQ(got, want) << (c.moving ? "grid_moving~" : "grid_still~") << " ratio " << c.ratio << " block "
                             << c.block;
        EXPECT_EQ(object.h.perform_host_allocations(), 0);
    }
}

TEST(MeshObjects, ARatioTheConverterRefusesIsPostedAndSilent) {
    // The converter's own words for a ratio outside its range.
    int err = 0;
    SRC_STATE* s = src_new(SRC_LINEAR, 1, &err);
    float in = 0.0f, out = 0.0f;
    SRC_DATA d{};
    d.data_in = &in;
    d.data_out = &out;
    d.output_frames = 1;
    d.src_ratio = 512.0;
    const std::string words = src_strerror(src_process(s, &d));
    src_delete(s);

    for (float ratio : {1.0f / 512.0f, 0.0f, -0.5f, std::nanf("")}) {
        tube t;
        mesh_host object(false, 2, t, 64, ratio);
        const std::vector<float> got = object.render(64 * 3);
        EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](float v) { return v == 0.0f; })) << ratio;
        int lines = 0;
        for (const std::string& text : posted_texts()) {
            const std::string tail = " : " + words + "\n";
            if (text.rfind("\n\nLine ", 0) == 0 && text.size() > tail.size() &&
                text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
                ++lines;
        }
        EXPECT_EQ(lines, 3) << ratio;
    }
}

TEST(MeshObjects, PositionsListsPlaceTheSourcesTheyHold) {
    tube t;
    t.sources = {0.3f, 0.7f};
    mesh_host listed(false, 2, t, 64);
    // A longer list sets the first two; a symbol places its source at 0 m, a short list keeps
    // the rest.
    listed.h.send_list(listed.id, 4, "0.3 0.7 0.9 0.1");
    mesh_host symbol(false, 2, t, 64);
    symbol.h.send_list(symbol.id, 4, "0.9 0.4");
    symbol.h.send_list(symbol.id, 4, "foo");
    tube zero = t;
    zero.sources = {0.0f, 0.4f};
    mesh_host plain(false, 2, zero, 64);
    EXPECT_EQ(listed.render(2048), mesh_host(false, 2, t, 64).render(2048));
    EXPECT_EQ(symbol.render(2048), plain.render(2048));
}

// A wave that is not finite would ring in the lossless mesh for ever: the mesh starts again
// from rest and the output is finite once the input is.
TEST(MeshObjects, NonFiniteInputDoesNotPoisonTheMesh) {
    for (bool moving : {false, true}) {
        tube t;
        mesh_host object(moving, 2, t, 64);
        std::vector<float> bad(64 * 4, std::nanf(""));
        for (long k = 64; k < 128; ++k) bad[k] = INFINITY;
        for (long k = 256; k < 64 * 40; ++k) bad.push_back(source_signal(0, k));
        object.h.set_signal(object.id, 0, bad);
        if (moving) object.h.set_signal_constant(object.id, 1, 0.5f);
        ASSERT_TRUE(object.h.run(40));
        const std::vector<float>& out = object.h.signal_output(object.id, 0);
        for (long k = 0; k < static_cast<long>(out.size()); ++k) ASSERT_TRUE(std::isfinite(out[k])) << k;
        EXPECT_GT(*std::max_element(out.begin() + 64 * 10, out.end()), 0.001f) << moving;
    }
}

// Every allocation of a creation may fail: the instance is then refused with the failure posted
// and no completion line, and nothing leaks or crashes.
TEST(MeshObjects, CreationSurvivesEveryFailedAllocation) {
    const std::pair<const char*, const char*> classes[] = {{"grid_still~", "2"}, {"grid_moving~", ""}};
    for (const auto& [name, args] : classes) {
        int refused = 0;
        for (long nth = 1; nth <= 40; ++nth) {
            host h;
            console_take();
            const int id = h.create(name, args, nth);
            const std::vector<std::string> texts = console_texts();
            std::string completion = name;
            completion.append(": External initialization completed.");
            const bool completed = console_has(texts, completion);
            EXPECT_EQ(id >= 0, completed) << name << " allocation " << nth;
            if (id < 0) {
                ++refused;
            } else {
                EXPECT_TRUE(h.run(2));
            }
        }
        EXPECT_GT(refused, 0) << name;
    }
}
