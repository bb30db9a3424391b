// Fixture plug-in race_loader~: fills its table on a thread of its own while the signal routine
// reads it, the unsynchronised hand-over the ThreadSanitizer stage must report.
#include <thread>

#include "flext.h"

namespace {

constexpr int table_size = 256;
constexpr int fills = 2000;

class race_loader : public flext_dsp_single {
public:
    race_loader() {
        AddInlet(xlet_sig, 1, "audio in");
        AddOutlet(xlet_sig, 1, "table read out");
        loader_ = std::thread([this] {
            for (int f = 0; f < fills; ++f)
                for (int i = 0; i < table_size; ++i) table_[i] = static_cast<float>(f);
        });
    }
    ~race_loader() override { loader_.join(); }

    void m_signal(int n, t_sample* const*, t_sample* const* out) override {
        for (int i = 0; i < n; ++i) out[0][i] = table_[i % table_size];
    }

    static void setup(t_classid c) {
        flext_obj_single::__setup__(c);
        flext_base_single::Setup(c);
        flext_dsp_single::Setup(c);
    }

private:
    float table_[table_size] = {};
    std::thread loader_;
};

flext_obj_single* create(int, t_atom*) { return new race_loader; }

void destroy(flext_hdr* hdr) {
    if (hdr->data) delete hdr->data;
}

void register_class() {
    obj_add(false, true, false, false, "race_loader", "race_loader~", race_loader::setup, create, destroy, A_NOTHING);
}

}  // namespace

KORVEL_PLUGIN_EXPORT void race_loader_tilde_setup() { register_class(); }

KORVEL_PLUGIN_MAIN() {
    register_class();
    return 0;
}
