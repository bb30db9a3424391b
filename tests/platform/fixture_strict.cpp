// Fixture plug-in strict~: one declared integer argument, N signal inlets summed, a gain inlet.
#include "flext.h"

// Same name as in the other fixture: each module must keep calling its own.
const char* fixture_flavour() { return "strict"; }

namespace {

class strict : public flext_dsp_single {
public:
    explicit strict(int n) : gain_(1.0f) {
        post("%s: flavour %s, %d inputs", thisClassName(), fixture_flavour(), n);
        AddInlet(xlet_sig, n, "audio in");
        AddInlet(xlet_float, 1, "gain");
        AddOutlet(xlet_sig, 1, "sum");
        AddMethod(n, sym_float, cb_gain);
    }

    void m_signal(int n, t_sample* const* in, t_sample* const* out) override {
        const int ins = CntInSig();
        for (int i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (int k = 0; k < ins; ++k) sum += in[k][i];
            out[0][i] = sum * gain_;
        }
    }

private:
    static bool cb_gain(flext_base_single* x, float g) {
        static_cast<strict*>(x)->gain_ = g;
        return true;
    }

    float gain_;
};

void setup(t_classid c) {
    flext_obj_single::__setup__(c);
    flext_base_single::Setup(c);
    flext_dsp_single::Setup(c);
}

flext_obj_single* create(int, t_atom* argv) { return new strict(static_cast<int>(atom_getlong(&argv[0]))); }

void destroy(flext_hdr* hdr) {
    if (hdr->data) delete hdr->data;
}

void register_class() {
    obj_add(false, true, false, false, "strict", "strict~", setup, create, destroy, A_LONG, A_NOTHING);
}

}  // namespace

KORVEL_PLUGIN_EXPORT void strict_tilde_setup() { register_class(); }

KORVEL_PLUGIN_MAIN() {
    register_class();
    return 0;
}
