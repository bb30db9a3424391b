// fizzle~: a stream of bubbles at a rate, with random radii and pitch slopes, switched by "bang".
#include "bubble_population_obj.h"
#include "flext.h"
#include "liquid_object.h"
#include "saturating_int.h"

namespace korvel {

namespace {

constexpr const char* fizzle_name = "fizzle~";
constexpr int fizzle_pool = 100;

class fizzle : public flext_dsp_single {
public:
    // Control thread; allocates the population and its pool.
    fizzle() : population(nullptr) {
        post_liquid_banner("   %s: Population of bubbles.", fizzle_name);
        AddInlet(xlet_any, 1, nullptr);
        AddInlet(xlet_float, 1, "bubble mean radius");
        AddInlet(xlet_float, 1, "bubble radius variance");
        AddInlet(xlet_float, 1, "bubble mean pitch-slope");
        AddInlet(xlet_float, 1, "bubble pitch-slope variance");
        AddInlet(xlet_float, 1, "bubble amplitude variance");
        AddInlet(xlet_float, 1, "bubble envelope");
        AddInlet(xlet_float, 1, "bubbles per sec");
        AddOutlet(xlet_sig, 1, "signal out");
        AddMethod(0, sym_bang, cb_bang);
        AddMethod(1, sym_float, cb_mean_radius);
        AddMethod(2, sym_float, cb_radius_spread);
        AddMethod(3, sym_float, cb_mean_slope);
        AddMethod(4, sym_float, cb_slope_spread);
        AddMethod(5, sym_float, cb_amp_scale);
        AddMethod(6, sym_float, cb_envelope);
        AddMethod(7, sym_float, cb_rate);
        int_sample_rate = saturating_int(Samplerate());
        block_size = Blocksize();
        population = new bubble_population_obj(int_sample_rate, block_size, fizzle_pool);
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
    void m_signal(int n, t_sample* const*, t_sample* const* out) override {
        population->render(n, out[0]);
    }

private:
    static bubble_population_obj& of(flext_base_single* x) {
        return *static_cast<fizzle*>(x)->population;
    }
    static bool cb_bang(flext_base_single* x) {
        of(x).toggle();
        return true;
    }
    static bool cb_mean_radius(flext_base_single* x, float mm) {
        of(x).set_mean_radius(mm);
        return true;
    }
    static bool cb_radius_spread(flext_base_single* x, float spread) {
        of(x).set_radius_spread(spread);
        return true;
    }
    static bool cb_mean_slope(flext_base_single* x, float slope) {
        of(x).set_mean_slope(slope);
        return true;
    }
    static bool cb_slope_spread(flext_base_single* x, float spread) {
        of(x).set_slope_spread(spread);
        return true;
    }
    static bool cb_amp_scale(flext_base_single* x, float scale) {
        of(x).set_amp_scale(scale);
        return true;
    }
    static bool cb_envelope(flext_base_single* x, float envelope) {
        of(x).set_envelope(envelope);
        return true;
    }
    static bool cb_rate(flext_base_single* x, float per_second) {
        of(x).set_rate(saturating_int(per_second));
        return true;
    }

    int int_sample_rate;
    int block_size;
    bubble_population_obj* population;
};

}  // namespace

}  // namespace korvel

KORVEL_PLUGIN_EXPORT void fizzle_tilde_setup() {
    korvel::register_liquid_class<korvel::fizzle>("fizzle", "fizzle~");
}

KORVEL_PLUGIN_MAIN() {
    fizzle_tilde_setup();
    return 0;
}
