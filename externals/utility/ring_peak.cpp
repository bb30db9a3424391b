// ring_peak~: the height of a ball rolling over the input profile, its contacts in a ring buffer.
#include <climits>
#include <cstdint>

#include "banner.h"
#include "flext.h"
#include "object_frame.h"
#include "utility/circular_buffer_1float2int.h"

namespace korvel {

namespace {

constexpr const char* ring_peak_name = "ring_peak~";

// The capacity atom: an integer as it is, a float truncated toward zero; saturating at the int
// range, NaN and any other kind reading 0.
std::int32_t capacity_argument(int argc, const t_atom* argv) {
    if (argc < 1 || argv == nullptr) return 0;
    const t_atom_long value = atom_getlong(&argv[0]);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

class ring_peak : public flext_dsp_single {
public:
    // The creation-argument layout, for the host's descriptions.
    static constexpr argument_description arguments[] = {
        {"0", "capacity", "count", "candidates", "how many peak candidates the ring buffer holds",
         "3 or above; 2 or less, not a number or absent: no buffer, the output is silent"},
    };

    // Control thread; allocates the candidate buffer.
    ring_peak(int argc, const t_atom* argv) : candidates(nullptr), refused(false) {
        korvel::post_banner(ring_peak_name, {"   %s: TODO description"});
        sample_rate = Samplerate();
        AddInlet(xlet_sig, 1, "signal: input");
        AddInlet(xlet_sig, 1, "signal: radius");
        AddInlet(xlet_sig, 1, "signal: velocity");
        AddOutlet(xlet_sig, 1, "signal: filtered signal");
        const std::int32_t capacity = capacity_argument(argc, argv);
        candidates = circ_buffer_1float2int_new(capacity);
        if (candidates == nullptr) {
            // A capacity of 2 or less has been posted by the buffer: the object stays, silent,
            // so that a bare one can be placed. Memory that cannot be had refuses the instance.
            if (capacity > 2) {
                post_model_failure(ring_peak_name, "circular_buffer_1float2int");
                refused = true;
                return;
            }
        } else {
            circ_buffer_1float2int_init(candidates, 0.0f, 1, 0);
        }
        post("%s: External initialization completed.", ring_peak_name);
    }
    ~ring_peak() override { circ_buffer_1float2int_free(candidates); }

    bool created() const { return !refused; }

    // Audio thread; no allocation. Posts from the insert, once per affected sample.
    void m_signal(int n, t_sample* const* in, t_sample* const* out) override {
        t_sample* output = out[0];
        if (candidates == nullptr) {
            for (int k = 0; k < n; ++k) output[k] = 0.0f;
            return;
        }
        const t_sample* input = in[0];
        const t_sample* radius = in[1];
        const t_sample* velocity = in[2];
        circular_buffer_1float2int* b = candidates;
        const double sr = sample_rate;
        for (int k = 0; k < n; ++k) {
            const float s = input[k];
            const float R = radius[k];
            const float v = velocity[k];
            b->tail->lag = saturating_lag(static_cast<std::int64_t>(b->tail->lag) - 1);
            // The contact moves on; the last candidate stays, so the buffer is never empty.
            while (b->tail->lag < b->tail->switch_at && b->count > 1) {
                const std::int32_t kept = b->tail->lag;
                pop_tail(b);
                b->tail->lag = saturating_lag(static_cast<std::int64_t>(b->tail->lag) + kept);
            }
            const float d = static_cast<float>(static_cast<double>(static_cast<float>(b->tail->lag)) * v / sr);
            output[k] = static_cast<float>(static_cast<double>(b->tail->height) + circle_height(d, R));
            circ_buffer_1float2int_insert(b, 1, R, sample_rate, s, v);
        }
    }

private:
    float sample_rate;
    circular_buffer_1float2int* candidates;
    bool refused;
};

}  // namespace

}  // namespace korvel

KORVEL_PLUGIN_EXPORT void ring_peak_tilde_setup() {
    korvel::register_class<korvel::ring_peak, korvel::object_kind::signal, A_GIMME>("ring_peak", "ring_peak~");
}

KORVEL_PLUGIN_MAIN() {
    ring_peak_tilde_setup();
    return 0;
}
