// fade_peak~: a peak hold whose held value falls linearly, by 1.0 every step seconds.
#include <cmath>
#include <limits>

#include "arguments.h"
#include "banner.h"
#include "flext.h"
#include "object_frame.h"

namespace korvel {

namespace {

constexpr const char* fade_peak_name = "fade_peak~";

class fade_peak : public flext_dsp_single {
public:
    // The creation-argument layout, for the host's descriptions.
    static constexpr argument_description arguments[] = {
        {"0", "step", "number", "seconds", "the time in which the held peak falls by 1",
         "above 0; 0, not a number or absent: no hold, the output is the input"},
    };

    // Control thread.
    fade_peak(int argc, const t_atom* argv) {
        korvel::post_banner(fade_peak_name, {"   %s: TODO description"});
        sample_rate = Samplerate();
        // Nothing has been heard yet: the first sample is held as it comes.
        peak = -std::numeric_limits<float>::infinity();
        AddInlet(xlet_sig, 1, "signal; [step float(");
        AddInlet(xlet_float, 1, "float: step");
        AddOutlet(xlet_sig, 1, "signal: filtered signal");
        set_step(number_argument(argc, argv, 0));
        post("%s: External initialization completed.", fade_peak_name);
    }

    static void bind(t_classid c) {
        flext_methods* table = ClMeths(c);
        AddMethod(table, 0, gensym("step"), cb_step);
        AddMethod(table, 1, sym_float, cb_step);
    }

    // Audio thread; no allocation, no post. One subtraction and one comparison per sample.
    void m_signal(int n, t_sample* const* in, t_sample* const* out) override {
        const t_sample* input = in[0];
        t_sample* output = out[0];
        for (int k = 0; k < n; ++k) {
            const float x = input[k];
            const float d = static_cast<float>(static_cast<double>(peak) - decrement);
            // An infinite held value would stay infinite whatever the decrement: it is not held,
            // so the next sample takes the input as after a NaN.
            peak = (std::isfinite(d) && static_cast<double>(d) >= x) ? d : x;
            output[k] = peak;
        }
    }

private:
    // Message thread. No step is refused: 0 gives an infinite fall, a negative step a rise.
    void set_step(float x) { decrement = static_cast<float>(1.0 / (static_cast<double>(sample_rate) * x)); }

    static bool cb_step(flext_base_single* x, float value) {
        static_cast<fade_peak*>(x)->set_step(value);
        return true;
    }

    float sample_rate;
    float peak;
    float decrement;
};

}  // namespace

}  // namespace korvel

KORVEL_PLUGIN_EXPORT void fade_peak_tilde_setup() {
    korvel::register_class<korvel::fade_peak, korvel::object_kind::signal, A_GIMME>("fade_peak", "fade_peak~");
}

KORVEL_PLUGIN_MAIN() {
    fade_peak_tilde_setup();
    return 0;
}
