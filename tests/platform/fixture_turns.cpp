// Fixture plug-in turns~: a signal routine that takes a while, and handlers that notice it.
#include <atomic>

#include "flext.h"

namespace {

// Long enough that a handler running at the same time as a block would be caught inside it.
constexpr int busy_steps = 20000;

class turns : public flext_dsp_single {
public:
    turns() {
        AddInlet(xlet_sig, 1, "audio in; messages");
        AddOutlet(xlet_sig, 1, "messages handled so far");
    }

    // Writes the count of handled messages into every sample, read afresh each time, so a
    // handler that lands mid-block shows up as a step inside the block.
    void m_signal(int n, t_sample* const*, t_sample* const* out) override {
        in_block_.store(true, std::memory_order_relaxed);
        volatile double sink = 0.0;
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < busy_steps / n; ++k) sink = sink + 1.0;
            out[0][i] = static_cast<t_sample>(handled_.load(std::memory_order_relaxed));
        }
        in_block_.store(false, std::memory_order_relaxed);
    }

    static void setup(t_classid c) {
        flext_obj_single::__setup__(c);
        flext_base_single::Setup(c);
        flext_dsp_single::Setup(c);
        AddMethod(ClMeths(c), 0, gensym("touch"), cb_touch);
        AddMethod(ClMeths(c), 0, gensym("report"), cb_report);
    }

private:
    static turns* self(flext_base_single* x) { return static_cast<turns*>(x); }
    static bool cb_touch(flext_base_single* x) {
        turns* t = self(x);
        if (t->in_block_.load(std::memory_order_relaxed)) ++t->during_block_;
        t->handled_.store(t->handled_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return true;
    }
    static bool cb_report(flext_base_single* x) {
        turns* t = self(x);
        post("turns~: %ld handled, %ld during a block", t->handled_.load(std::memory_order_relaxed), t->during_block_);
        return true;
    }

    std::atomic<bool> in_block_{false};
    std::atomic<long> handled_{0};
    long during_block_ = 0;
};

flext_obj_single* create(int, t_atom*) { return new turns; }

void destroy(flext_hdr* hdr) {
    if (hdr->data) delete hdr->data;
}

void register_class() {
    obj_add(false, true, false, false, "turns", "turns~", turns::setup, create, destroy, A_NOTHING);
}

}  // namespace

KORVEL_PLUGIN_EXPORT void turns_tilde_setup() { register_class(); }

KORVEL_PLUGIN_MAIN() {
    register_class();
    return 0;
}
