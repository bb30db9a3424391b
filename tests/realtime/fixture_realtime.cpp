// Fixture plug-ins rt_allocates~ and rt_locks~: signal routines that allocate or lock, the faults
// the RealtimeSanitizer stage must report. Built once per fault with FIXTURE_ALLOCATES or
// FIXTURE_LOCKS.
#include <cstdlib>
#include <mutex>

#include "flext.h"

#define FIXTURE_STR2(x) #x
#define FIXTURE_STR(x) FIXTURE_STR2(x)
#define FIXTURE_CAT2(a, b) a##b
#define FIXTURE_CAT(a, b) FIXTURE_CAT2(a, b)

namespace {

class faulty : public flext_dsp_single {
public:
    faulty() {
        AddInlet(xlet_sig, 1, "audio in");
        AddOutlet(xlet_sig, 1, "audio out");
    }

    void m_signal(int n, t_sample* const* in, t_sample* const* out) override {
#if defined(FIXTURE_ALLOCATES)
        // Kept in a volatile pointer, so the compiler may not drop the allocation as unused.
        t_sample* volatile scratch = static_cast<t_sample*>(std::malloc(sizeof(t_sample) * static_cast<unsigned>(n)));
        for (int i = 0; i < n; ++i) scratch[i] = in[0][i];
        for (int i = 0; i < n; ++i) out[0][i] = scratch[i];
        std::free(scratch);
#elif defined(FIXTURE_LOCKS)
        std::lock_guard<std::mutex> guard(lock_);
        for (int i = 0; i < n; ++i) out[0][i] = in[0][i];
#endif
    }

    static void setup(t_classid c) {
        flext_obj_single::__setup__(c);
        flext_base_single::Setup(c);
        flext_dsp_single::Setup(c);
    }

private:
    std::mutex lock_;
};

flext_obj_single* create(int, t_atom*) { return new faulty; }

void destroy(flext_hdr* hdr) {
    if (hdr->data) delete hdr->data;
}

void register_class() {
    obj_add(false, true, false, false, FIXTURE_STR(FIXTURE_ID), FIXTURE_STR(FIXTURE_ID) "~", faulty::setup, create,
            destroy, A_NOTHING);
}

}  // namespace

KORVEL_PLUGIN_EXPORT void FIXTURE_CAT(FIXTURE_ID, _tilde_setup)() { register_class(); }

KORVEL_PLUGIN_MAIN() {
    register_class();
    return 0;
}
