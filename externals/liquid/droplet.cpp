// droplet~: one radially oscillating bubble, sounded on "bang".
#include "banner.h"
#include "core/saturating.h"
#include "flext.h"
#include "liquid/bubble_obj.h"
#include "liquid_object.h"
#include "object_frame.h"

namespace korvel {

namespace {

constexpr const char* droplet_name = "droplet~";

class droplet : public flext_dsp_single {
public:
    // What the messages mean, for the host's descriptions.
    static constexpr message_description messages[] = {
        {"bang", "sounds the bubble once"},
        {"inlet 1 float", "bubble radius in millimetres (5 at creation)"},
        {"inlet 2 float", "bubble pitch slope (0.5 at creation)"},
    };

    // Control thread; allocates the bubble. Registered with no argument kinds, so the layer has
    // refused any creation arguments.
    droplet(int, t_atom*) : bubble(nullptr) {
        korvel::post_banner(droplet_name, {"   %s: Radially oscillating bubble."});
        add_liquid_ports(*this, cb_bang,
                         {{"bubble radius", set_bubble<droplet, &bubble_obj::set_radius>},
                          {"bubble pitch-slope", set_bubble<droplet, &bubble_obj::set_slope>}});
        bubble = new bubble_obj(korvel::saturating_trunc<int>(Samplerate()), 5.0f, 0.5f);
        if (bubble == nullptr) {
            post_model_failure(droplet_name, "bubble_obj");
            return;
        }
        post("%s: External initialization completed.", droplet_name);
    }
    ~droplet() override { delete bubble; }

    bool created() const { return bubble != nullptr; }

    // Audio thread; no allocation, no post.
    void m_signal(int n, t_sample* const*, t_sample* const* out) override {
        t_sample* signal = out[0];
        // Zeroed before the bubble renders into it, so whatever render adds to or leaves untouched
        // starts from silence, not from old buffer contents.
        for (int k = 0; k < n; ++k) signal[k] = 0.0f;
        bubble->render(n, signal);
    }

private:
    static droplet* self(flext_base_single* x) { return static_cast<droplet*>(x); }
    static bool cb_bang(flext_base_single* x) {
        self(x)->bubble->start();
        return true;
    }
    // set_bubble is a free template that reaches the private pointer by its name, so both this
    // friendship and the member name "bubble" must stay for the inlet handlers to compile.
    template <class T, void (bubble_obj::*)(float)>
    friend bool korvel::set_bubble(flext_base_single* x, float value);

    // Owned; null only when the constructor could not make it.
    bubble_obj* bubble;
};

}  // namespace

}  // namespace korvel

KORVEL_PLUGIN_EXPORT void droplet_tilde_setup() {
    korvel::register_class<korvel::droplet, korvel::object_kind::signal>("droplet", "droplet~");
}

KORVEL_PLUGIN_MAIN() {
    droplet_tilde_setup();
    return 0;
}
