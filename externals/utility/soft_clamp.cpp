// soft_clamp~: a follower whose ratio between successive output samples is limited per millisecond.
#include <cfloat>
#include <cmath>

#include "arguments.h"
#include "banner.h"
#include "flext.h"
#include "object_frame.h"

namespace korvel {

namespace {

constexpr const char* soft_clamp_name = "soft_clamp~";

class soft_clamp : public flext_dsp_single {
public:
    // The creation-argument layout, for the host's descriptions.
    static constexpr argument_description arguments[] = {
        {"0", "expmax", "number", "ratio per millisecond",
         "the most the output may grow by in one millisecond; it may shrink by the inverse",
         "1 or above; below 1, not a number or absent: 1 (the output holds), with a warning"},
    };

    // Control thread.
    soft_clamp(int argc, const t_atom* argv) {
        korvel::post_banner(soft_clamp_name, {"   %s: Limits the slope of the logarithm of an audio-signal."});
        sample_rate = Samplerate();
        AddInlet(xlet_sig, 1, "signal; [reset float(");
        AddInlet(xlet_float, 1, "float: expmax");
        AddOutlet(xlet_sig, 1, "signal");
        state = 1.0f;
        // No argument, or one that is not a number, reads 0: below 1, so the band is forced to 1.
        set_expmax(number_argument(argc, argv, 0));
        post("%s: External initialization completed.", soft_clamp_name);
    }

    static void bind(t_classid c) {
        flext_methods* table = ClMeths(c);
        AddMethod(table, 0, gensym("expmax"), cb_expmax);
        AddMethod(table, 0, gensym("reset"), cb_reset);
        AddMethod(table, 1, sym_float, cb_expmax);
    }

    // Audio thread; no allocation, no post. One division and at most one multiplication per sample.
    void m_signal(int n, t_sample* const* in, t_sample* const* out) override {
        const t_sample* input = in[0];
        t_sample* output = out[0];
        for (int k = 0; k < n; ++k) {
            const float x = input[k];
            const float s = state;
            if (s != 0.0f) state = follow(s, x);
            output[k] = state;
        }
    }

private:
    // A state of exactly 0 is held by the caller; any other state moves toward x.
    float follow(float s, float x) const {
        // An infinite state divides every input to 0 or NaN and would be kept for ever; like a
        // NaN state it is forgotten and the sample takes the input.
        if (!std::isfinite(s)) return x;
        const float r = static_cast<float>(static_cast<double>(x) / s);
        if (r > ratio_max) return static_cast<float>(static_cast<double>(ratio_max) * s);
        if (r < ratio_min) {
            const float shrunk = static_cast<float>(static_cast<double>(ratio_min) * s);
            // Shrinking must not round the follower into the held 0, which only "reset" may
            // choose: it stops at the smallest normal value of its sign. A subnormal floor would
            // read as 0 under the signal routine's flush-to-zero and hold the output there.
            return std::fabs(shrunk) >= FLT_MIN ? shrunk : std::copysign(FLT_MIN, s);
        }
        return x;
    }

    // Message thread. The band for growth by at most x, and shrinking by at most 1/x, per ms.
    void set_expmax(float x) {
        if (x < 1.0f) {
            force_unit_band();
            return;
        }
        const float e = static_cast<float>(1000.0 / static_cast<double>(sample_rate));
        const float k = static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(e)));
        ratio_max = k;
        ratio_min = static_cast<float>(1.0 / static_cast<double>(k));
    }

    void force_unit_band() {
        ratio_min = 1.0f;
        ratio_max = 1.0f;
        post("%s: expmax < 1!!! Forcing to 1.", soft_clamp_name);
    }

    static soft_clamp* self(flext_base_single* x) { return static_cast<soft_clamp*>(x); }
    static bool cb_expmax(flext_base_single* x, float value) {
        self(x)->set_expmax(value);
        return true;
    }
    // A subnormal value is not the held 0, but the signal routine would read it as 0: it starts
    // the follower from the smallest normal value of its sign, as shrinking does.
    static bool cb_reset(flext_base_single* x, float value) {
        self(x)->state = value != 0.0f && std::fabs(value) < FLT_MIN ? std::copysign(FLT_MIN, value) : value;
        return true;
    }

    float sample_rate;
    float ratio_min;
    float ratio_max;
    float state;
};

}  // namespace

}  // namespace korvel

KORVEL_PLUGIN_EXPORT void soft_clamp_tilde_setup() {
    korvel::register_class<korvel::soft_clamp, korvel::object_kind::signal, A_GIMME>("soft_clamp", "soft_clamp~");
}

KORVEL_PLUGIN_MAIN() {
    soft_clamp_tilde_setup();
    return 0;
}
