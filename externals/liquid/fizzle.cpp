// fizzle~: a stream of bubbles at a rate, with random radii and pitch slopes, switched by "bang".
#include "banner.h"
#include "core/saturating.h"
#include "flext.h"
#include "liquid/bubble_population_obj.h"
#include "liquid_object.h"
#include "object_frame.h"

namespace korvel {

namespace {

// Wraps one bubble_population_obj as a signal object with a bang inlet and seven float inlets. The
// constructor binds the ports, then builds the population from the host's sample rate and block
// size. From then on the message handlers pass their values straight to the population, and the
// signal routine hands it the output block to render into. The object keeps no copy of the
// parameters, so the population is the sole holder of the sound's state.
constexpr const char* fizzle_name = "fizzle~";
constexpr int fizzle_pool = 100;

class fizzle : public flext_dsp_single {
public:
    // What the messages mean, for the host's descriptions.
    static constexpr message_description messages[] = {
        {"bang", "switches the stream of bubbles on or off"},
        {"inlet 1 float", "mean bubble radius in millimetres"},
        {"inlet 2 float", "spread of the bubble radius"},
        {"inlet 3 float", "mean pitch slope"},
        {"inlet 4 float", "spread of the pitch slope"},
        {"inlet 5 float", "spread of the bubble amplitude, held within -100 to 100"},
        {"inlet 6 float", "bubble envelope"},
        {"inlet 7 float", "bubbles per second, truncated toward zero to a whole number"},
    };

    // Control thread; allocates the population and its pool. Registered with no argument kinds,
    // so the layer has refused any creation arguments.
    fizzle(int, t_atom*) : int_sample_rate(0), block_size(0), population(nullptr) {
        korvel::post_banner(fizzle_name, {"   %s: Population of bubbles."});
        using p = bubble_population_obj;
        // An entry's place in this list is its inlet number, because add_liquid_ports counts the
        // float inlets up from 1: the mean radius is inlet 1, the rate inlet 7. Reordering entries
        // would move the controls in existing patches and put the messages table out of step.
        add_liquid_ports(*this, cb_bang,
                         {{"bubble mean radius", cb_set<&p::set_mean_radius>},
                          {"bubble radius variance", cb_set<&p::set_radius_spread>},
                          {"bubble mean pitch-slope", cb_set<&p::set_mean_slope>},
                          {"bubble pitch-slope variance", cb_set<&p::set_slope_spread>},
                          {"bubble amplitude variance", cb_set<&p::set_amp_scale>},
                          {"bubble envelope", cb_set<&p::set_envelope>},
                          {"bubbles per sec", cb_rate}});
        int_sample_rate = korvel::saturating_trunc<int>(Samplerate());
        block_size = Blocksize();
        population = new bubble_population_obj(int_sample_rate, block_size, fizzle_pool);
        // Creation can fail in two stages: no object at all, or an object that reports itself not
        // created. Both end with a null pointer, so created() gives one answer and the destructor
        // does not delete the same object twice.
        if (population == nullptr || !population->created()) {
            delete population;
            population = nullptr;
            post_model_failure(fizzle_name, "bubble_population_obj");
            return;
        }
        post("%s: External initialization completed.", fizzle_name);
    }
    ~fizzle() override { delete population; }

    bool created() const { return population != nullptr; }

    // Audio thread; no allocation, no post.
    void m_signal(int n, t_sample* const*, t_sample* const* out) override { population->render(n, out[0]); }

private:
    // Dereferences the population directly, so a handler may run only on an instance whose
    // created() is true.
    static bubble_population_obj& of(flext_base_single* x) { return *static_cast<fizzle*>(x)->population; }
    static bool cb_bang(flext_base_single* x) {
        of(x).toggle();
        return true;
    }
    // The float is widened to double for the population's setters.
    template <void (bubble_population_obj::*set)(double)>
    static bool cb_set(flext_base_single* x, float value) {
        (of(x).*set)(value);
        return true;
    }
    static bool cb_rate(flext_base_single* x, float per_second) {
        // The population takes a whole number of bubbles per second: 7.9 becomes 7, and 0.9
        // becomes 0.
        of(x).set_rate(korvel::saturating_trunc<int>(per_second));
        return true;
    }

    int int_sample_rate;
    int block_size;
    bubble_population_obj* population;
};

}  // namespace

}  // namespace korvel

KORVEL_PLUGIN_EXPORT void fizzle_tilde_setup() {
    korvel::register_class<korvel::fizzle, korvel::object_kind::signal>("fizzle", "fizzle~");
}

KORVEL_PLUGIN_MAIN() {
    fizzle_tilde_setup();
    return 0;
}
