// crush_stream: forces accumulate against power-law energies; each crossing is one impact event.
#include <cmath>

#include "banner.h"
#include "crumpling/crush_draws.h"
#include "flext.h"
#include "object_frame.h"

namespace korvel {

namespace {

constexpr const char* crush_stream_name = "crush_stream";

class crush_stream : public flext_base_single {
public:
    // For the host's descriptions: the class declares a variable list and reads none of it.
    static constexpr const char* argument_notes[] = {"Any creation atoms are accepted and none is read."};

    // Control thread; the creation arguments are not read.
    crush_stream(int, const t_atom*) {
        korvel::post_banner(crush_stream_name, {"   %s: Is meant to drive impact events provided by 'hit_mass_bell~'",
                                                "   %s: in order to model continuous crumpling processes."});
        AddInlet(xlet_any, 1, "force float; resistance float");
        AddOutlet(xlet_float, 1, "to delay");
        AddOutlet(xlet_float, 1, "to impact velocity");
        // The shortest delay until a "resistance" message gives another.
        resistance = 1.0f;
        force_sum = 0.0f;
        post("%s: External initialization completed.", crush_stream_name);
    }

    // Control thread, inside the layer's class set-up.
    static void bind(t_classid c) {
        flext_methods* table = ClMeths(c);
        AddMethod(table, 0, gensym("force"), cb_force);
        AddMethod(table, 0, gensym("resistance"), cb_resistance);
    }

private:
    // Message threads; sends at once, the delay first.
    void accumulate_force(float f) {
        const float sum = static_cast<float>(static_cast<double>(force_sum) + f);
        // A sum that is not finite would stay so, with no way back: such a force is not taken.
        if (!std::isfinite(sum)) return;
        force_sum = sum;
        const double v = draw_energy_clamped(f);
        if (!(force_sum > v)) return;
        const int count = draw_count(resistance);
        ToOutFloat(0, static_cast<float>(count));
        ToOutFloat(1, static_cast<float>(-30.0 * v));
        force_sum = static_cast<float>(static_cast<double>(force_sum) - v);
    }

    static crush_stream* self(flext_base_single* x) { return static_cast<crush_stream*>(x); }
    static bool cb_force(flext_base_single* x, float f) {
        self(x)->accumulate_force(f);
        return true;
    }
    static bool cb_resistance(flext_base_single* x, float value) {
        self(x)->resistance = value;
        return true;
    }

    float resistance;  // success probability of the delay count, meaningful in (0, 1]
    float force_sum;   // forces received less the energies spent on events
};

}  // namespace

}  // namespace korvel

KORVEL_PLUGIN_EXPORT void crush_stream_setup() {
    korvel::register_class<korvel::crush_stream, korvel::object_kind::control, A_GIMME>("crush_stream", "crush_stream");
}

KORVEL_PLUGIN_MAIN() {
    crush_stream_setup();
    return 0;
}
