// Fixture plug-in probe~ (alias fixture_probe~): exercises the object layer's signal and message paths.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "flext.h"
#include "runtime/random15.h"

// Builds a signal object whose handlers make the object layer's behaviour visible: most post a
// line, a few set state that the audio routine reads, and two send numbers out of the events
// outlet. Registration hands over setup, create and destroy; setup fills the method table of the
// class, while each construction adds the instance's own inlets, outlets and one further method.
// Handlers are static and get a base pointer, so those that touch fields cast it back first. The
// gain, the sample counter and the two test switches are the state shared between construction,
// messages and audio.
const char* fixture_flavour() { return "probe"; }

namespace {

class probe : public flext_dsp_single {
public:
    probe(int argc, const t_atom* argv) {
        post("%s: flavour %s, %d arguments, created as %s", thisClassName(), fixture_flavour(), argc, thisName());
        (void)argv;
        gain_ = 0.0f;
        phase_ = 0;
        audio_posts_ = 0;
        perform_allocates_ = false;
        // Order fixes the numbers used elsewhere: signals are inlets 0 and 1, gain is 2, the list
        // is 3. Outlets count separately, so events is outlet 2.
        AddInlet(xlet_sig, 1, "signal in; messages");
        AddInlet(xlet_sig, 1, "second signal");
        AddInlet(xlet_float, 1, "gain");
        AddInlet(xlet_list, 1, "three gains");
        AddOutlet(xlet_sig, 1, "sum out");
        AddOutlet(xlet_sig, 1, "difference out");
        AddOutlet(xlet_float, 1, "events");
        // Added to this instance rather than to the class table, so dispatch has to look in both
        // places.
        AddMethod(0, gensym("mine"), cb_mine);
        // The two tables come from different allocators, and each failure has its own post. A null
        // table does not stop construction.
        layer_table_ = static_cast<float*>(NewMem(8 * sizeof(float)));
        if (layer_table_ == nullptr) post("%s: layer table failed", thisClassName());
        heap_table_ = static_cast<float*>(std::calloc(8, sizeof(float)));
        if (heap_table_ == nullptr) post("%s: heap table failed", thisClassName());
    }

    ~probe() override {
        FreeMem(layer_table_);
        std::free(heap_table_);
        post("%s: destroyed", thisClassName());
    }

    static void register_methods(t_classid c) {
        flext_methods* m = ClMeths(c);
        AddMethod(m, 0, gensym("gain"), cb_gain);
        AddMethod(m, 0, gensym("ival"), cb_ival);
        AddMethod(m, 0, gensym("pair"), cb_pair);
        AddMethod(m, 0, gensym("three"), cb_three);
        AddMethod(m, 0, gensym("four"), cb_four);
        AddMethod(m, 0, gensym("five"), cb_five);
        AddMethod(m, 0, gensym("items"), cb_items);
        AddMethod(m, 0, gensym("bang"), cb_bang);
        AddMethod(m, 0, gensym("emit"), cb_emit);
        AddMethod(m, 0, gensym("whoami"), cb_whoami);
        AddMethod(m, 0, gensym("audio_posts"), cb_audio_posts);
        AddMethod(m, 0, gensym("perform_alloc"), cb_perform_alloc);
        AddMethod(m, 0, gensym("draw"), cb_draw);
        AddMethod(m, 0, gensym("reject"), cb_reject);
        AddMethod(m, 0, gensym("flood"), cb_flood);
        AddMethod(m, 0, gensym("hold"), cb_hold);
        // Untagged input is bound by inlet: a number on 2 sets the gain, a list on 3 needs three
        // numbers, and a number on 1 is echoed plus one.
        AddMethod(m, 2, sym_float, cb_gain);
        AddMethod(m, 3, sym_list, cb_three);
        AddMethod(m, 1, sym_float, cb_echo);
    }

    // Reads both inputs of a sample before writing either output, so shared vectors work.
    void m_signal(int n, t_sample* const* in, t_sample* const* out) override {
        if (audio_posts_ > 0) {
            --audio_posts_;
            // phase_ grows by n per block, so with n = 64 the third block starts at 128 and posts
            // 2. The number is right only while n stays constant.
            post("%s: audio block %ld", thisClassName(), phase_ / n);
        }
        if (perform_allocates_) {
            // The volatile pointer keeps the compiler from removing the unused malloc and free
            // pair, so each block really allocates.
            void* volatile scratch = std::malloc(64);
            std::free(scratch);
        }
        for (int i = 0; i < n; ++i) {
            const float a = in[0][i];
            const float b = in[1][i];
            out[0][i] = gain_ * a + b;
            // The ramp follows samples counted across blocks, so block size cannot change the
            // result: sample 1000 adds 1.0 whether blocks hold 1 or 1000 samples.
            out[1][i] = a - b + static_cast<float>(phase_) * 0.001f;
            ++phase_;
        }
    }

private:
    // The cast is unchecked; it holds because these handlers are registered only for probe
    // objects.
    static probe* self(flext_base_single* x) { return static_cast<probe*>(x); }

    static bool cb_gain(flext_base_single* x, float g) {
        self(x)->gain_ = g;
        return true;
    }
    static bool cb_ival(flext_base_single*, int v) {
        post("probe~: ival %d", v);
        return true;
    }
    static bool cb_pair(flext_base_single*, float a, float b) {
        post("probe~: pair %g %g", a, b);
        return true;
    }
    static bool cb_three(flext_base_single*, float a, float b, float c) {
        post("probe~: three %g %g %g", a, b, c);
        return true;
    }
    static bool cb_four(flext_base_single*, float a, float b, float c, float d) {
        post("probe~: four %g %g %g %g", a, b, c, d);
        return true;
    }
    static bool cb_five(flext_base_single*, float a, float b, float c, float d, float e) {
        post("probe~: five %g %g %g %g %g", a, b, c, d, e);
        return true;
    }
    static bool cb_items(flext_base_single*, int argc, const t_atom* argv) {
        std::string kinds;
        for (int i = 0; i < argc; ++i)
            kinds += argv[i].a_type == A_LONG ? " int" : argv[i].a_type == A_FLOAT ? " float" : " symbol";
        post("probe~: items %d:%s", argc, kinds.c_str());
        return true;
    }
    static bool cb_bang(flext_base_single*) {
        post("probe~: bang");
        return true;
    }
    static bool cb_emit(flext_base_single* x, float v) {
        // Two sends in a fixed order: emit 3 gives 3, then 4. With a cord back to inlet 2, the
        // gain ends at 4.
        x->ToOutFloat(2, v);
        x->ToOutFloat(2, v + 1.0f);
        return true;
    }
    static bool cb_whoami(flext_base_single* x) {
        post("probe~: created as %s, handling %s", x->thisName(), x->thisTag()->s_name);
        return true;
    }
    static bool cb_mine(flext_base_single* x) {
        post("probe~: mine, handling %s", x->thisTag()->s_name);
        return true;
    }
    static bool cb_echo(flext_base_single* x, float v) {
        // With a cord from outlet 2 to inlet 1, each pass sends a number one higher, which makes
        // the depth of the loop countable.
        x->ToOutFloat(2, v + 1.0f);
        return true;
    }
    static bool cb_audio_posts(flext_base_single* x, int n) {
        self(x)->audio_posts_ = n;
        return true;
    }
    static bool cb_perform_alloc(flext_base_single* x) {
        self(x)->perform_allocates_ = true;
        return true;
    }
    static bool cb_draw(flext_base_single*) {
        post("probe~: draw %d", runtime_rand());
        return true;
    }
    // Returning false declines the message, which is then reported as unhandled although selector
    // and arguments matched.
    static bool cb_reject(flext_base_single*) { return false; }
    // Long enough for a message from another thread to overlap it, were the region missing.
    static bool cb_hold(flext_base_single*) {
        post("probe~: hold begins");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        post("probe~: hold ends");
        return true;
    }
    static bool cb_flood(flext_base_single*, int n) {
        for (int i = 0; i < n; ++i) post("probe~: flood %d", i);
        return true;
    }

    float gain_;
    long phase_;
    int audio_posts_;
    bool perform_allocates_;
    float* layer_table_;
    float* heap_table_;
};

void setup(t_classid c) {
    flext_obj_single::__setup__(c);
    flext_base_single::Setup(c);
    flext_dsp_single::Setup(c);
    probe::register_methods(c);
}

flext_obj_single* create(int argc, t_atom* argv) { return new probe(argc, argv); }

void destroy(flext_hdr* hdr) {
    if (hdr->data) delete hdr->data;
}

void register_class() {
    // The first name is the class's own and the second an alias. A_GIMME accepts any creation
    // arguments.
    obj_add(false, true, false, false, "probe", "probe~ fixture_probe~", setup, create, destroy, A_GIMME, A_NOTHING);
}

}  // namespace

KORVEL_PLUGIN_EXPORT void probe_tilde_setup() { register_class(); }

KORVEL_PLUGIN_MAIN() {
    register_class();
    return 0;
}
