// splash~: on "bang", the two stored splash tables and a bubble at fixed delays.
#include "banner.h"
#include "core/memory.h"
#include "core/saturating.h"
#include "flext.h"
#include "liquid/bubble_obj.h"
#include "liquid/splash_player_obj.h"
#include "liquid_object.h"
#include "object_frame.h"

namespace korvel {

namespace {

constexpr const char* splash_name = "splash~";
// Used when the host reports no block size at creation; longer blocks are worked in pieces.
constexpr int fallback_block = 64;

class splash : public flext_dsp_single {
public:
    // What the messages mean, for the host's descriptions.
    static constexpr message_description messages[] = {
        {"bang", "plays a splash: the first table after 0.1 s, the bubble and the second table after 0.2 s"},
        {"inlet 1 float", "bubble radius in millimetres (10 at creation)"},
        {"inlet 2 float", "bubble pitch slope (0.4 at creation)"},
        {"inlet 3 float", "amp1: gain of the first stored table"},
        {"inlet 4 float", "amp2: gain of the bubble"},
        {"inlet 5 float", "amp3: gain of the second stored table"},
    };

    // Control thread; allocates the bubble, the player and the bubble's block. Registered with no
    // argument kinds, so the layer has refused any creation arguments.
    splash(int, t_atom*)
        : bubble(nullptr), player(nullptr), amp1(0.5f), amp2(0.5f), amp3(0.5f), scratch(nullptr), scratch_length(0) {
        korvel::post_banner(splash_name, {"   %s: Splash event."});
        add_liquid_ports(*this, cb_bang,
                         {{"bubble radius", set_bubble<splash, &bubble_obj::set_radius>},
                          {"bubble pitch-slope", set_bubble<splash, &bubble_obj::set_slope>},
                          {"amp1", cb_gain<&splash::amp1>},
                          {"amp2", cb_gain<&splash::amp2>},
                          {"amp3", cb_gain<&splash::amp3>}});
        bubble = new bubble_obj(korvel::saturating_trunc<int>(Samplerate()), 10.0f, 0.4f);
        if (bubble == nullptr) {
            post_model_failure(splash_name, "bubble_obj");
            return;
        }
        player = new splash_player_obj;
        if (player == nullptr) {
            post_model_failure(splash_name, "splash_player_obj");
            return;
        }
        // The tables are mixed apart from the bubble; their block is made here, once, so the
        // signal routine never allocates.
        scratch_length = Blocksize() > 0 ? Blocksize() : fallback_block;
        scratch = memory::new_array<t_sample>(scratch_length);
        if (scratch == nullptr) {
            post_model_failure(splash_name, "scratch block");
            return;
        }
        post("%s: External initialization completed.", splash_name);
    }
    ~splash() override {
        delete bubble;
        delete player;
        memory::delete_array(scratch);
    }

    bool created() const { return scratch != nullptr; }

    // Audio thread; no allocation, no post. Table 1 * amp1 + table 2 * amp3 + bubble * amp2.
    // The bubble's envelope is interpolated over the whole host block, so the bubble goes
    // straight into the output; the tables step sample by sample, so a host block longer than
    // the scratch is worked in pieces without changing them.
    void m_signal(int n, t_sample* const*, t_sample* const* out) override {
        t_sample* signal = out[0];
        for (int k = 0; k < n; ++k) signal[k] = 0.0f;
        bubble->render(n, signal);
        for (int done = 0; done < n; done += scratch_length) {
            const int part = n - done < scratch_length ? n - done : scratch_length;
            player->render(part, amp1, amp3, scratch);
            for (int k = 0; k < part; ++k) {
                const float tables = scratch[k];
                signal[done + k] = static_cast<float>(tables + static_cast<double>(signal[done + k]) * amp2);
            }
        }
    }

private:
    static splash* self(flext_base_single* x) { return static_cast<splash*>(x); }
    // The tables and the bubble are scheduled on their own clocks: the player's runs at 44100 Hz,
    // the bubble's at the host rate.
    static bool cb_bang(flext_base_single* x) {
        splash* s = self(x);
        s->player->start1_after(0.1);
        s->bubble->start_after(0.2);
        s->player->start2_after(0.2);
        return true;
    }
    template <class T, void (bubble_obj::*)(float)>
    friend bool korvel::set_bubble(flext_base_single* x, float value);
    template <float splash::*gain>
    static bool cb_gain(flext_base_single* x, float value) {
        self(x)->*gain = value;
        return true;
    }

    bubble_obj* bubble;
    splash_player_obj* player;
    float amp1;  // table 1
    float amp2;  // the bubble
    float amp3;  // table 2
    t_sample* scratch;
    int scratch_length;
};

}  // namespace

}  // namespace korvel

KORVEL_PLUGIN_EXPORT void splash_tilde_setup() {
    korvel::register_class<korvel::splash, korvel::object_kind::signal>("splash", "splash~");
}

KORVEL_PLUGIN_MAIN() {
    splash_tilde_setup();
    return 0;
}
