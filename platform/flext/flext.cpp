// Object layer: registration, creation and freeing, method dispatch, inlets, outlets, signal.
#include "flext.h"
#include "no_denormals.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "host/critical.h"
#include "host/memory.h"

namespace {

// Each plug-in carries its own copy of this file, so these limits and tables are per module.
constexpr int max_xlets = 255;
constexpr std::size_t block_header = 16;  // the size word, padded to keep blocks 16-byte aligned
// Counted with the requested size when choosing between host small-block memory and the system
// allocator. NewMem and FreeMem must use the same sum, or a block goes back to the wrong
// allocator.
constexpr std::size_t size_word = 4;

// Selects how many atoms a binding needs, how try_binding converts them and which union member it
// calls. A new kind needs a case in kind_words and try_binding as well as an AddMethod overload.
enum class arg_kind { none, f1, i1, f2, f3, f4, f5, list };

// One tag on one inlet tied to one callback. The union has no tag of its own, so `kind` must name
// the member that was stored; reading another member would call a function through the wrong
// signature.
struct binding {
    int inlet;
    const t_symbol* tag;
    arg_kind kind;
    union {
        flext_cb_none none;
        flext_cb_float f1;
        flext_cb_int i1;
        flext_cb_float2 f2;
        flext_cb_float3 f3;
        flext_cb_float4 f4;
        flext_cb_float5 f5;
        flext_cb_list list;
    } cb;
};

// Gives the argument text shown in the host's method descriptions. A binding without arguments
// yields an empty text, not a null pointer.
const char* kind_words(arg_kind kind) {
    switch (kind) {
    case arg_kind::none:
        return "";
    case arg_kind::f1:
        return "float";
    case arg_kind::i1:
        return "int";
    case arg_kind::f2:
        return "float float";
    case arg_kind::f3:
        return "float float float";
    case arg_kind::f4:
        return "float float float float";
    case arg_kind::f5:
        return "float float float float float";
    case arg_kind::list:
        return "list";
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return "";
}

// Translates the public inlet and outlet kinds to the host's. xlet_any and xlet_none both end in
// the default case and become `anything`.
xlet_kind host_kind(flext_base_single::xlettype kind) {
    switch (kind) {
    case flext_base_single::xlet_sig:
        return xlet_kind::signal;
    case flext_base_single::xlet_float:
        return xlet_kind::float_number;
    case flext_base_single::xlet_int:
        return xlet_kind::int_number;
    case flext_base_single::xlet_sym:
        return xlet_kind::symbol;
    case flext_base_single::xlet_list:
        return xlet_kind::list;
    default:
        return xlet_kind::anything;
    }
}

// An inlet or outlet noted by the constructor and built later by build_xlets. Just the pointer to
// the assist text is kept, so the text must still exist after the constructor has returned; a
// local buffer there would be gone.
struct declared_xlet {
    xlet_kind kind;
    const char* assist;
};

}  // namespace

// A binding table, used once per class and once per instance. The order of `items` matters,
// because dispatch takes the first binding that accepts the message. A class table has host_class
// set and an instance table host_object, which decides where add describes a new binding.
struct flext_methods {
    t_class* host_class = nullptr;  // where class bindings are described for the host
    t_object* host_object = nullptr;
    std::vector<binding> items;
};

// What the layer knows of one registered class; t_classid is a pointer to it. The records sit
// behind unique_ptr in classes(), so their addresses stay valid when that vector grows, and
// instances can keep a plain pointer in class_.
struct flext_class {
    std::string idname;
    std::string primary;
    bool dsp = false;
    // When set, argkinds is ignored: creation arguments pass through unchecked and are described
    // as a variable list.
    bool gimme = false;
    std::vector<int> argkinds;
    flext_new_function create = nullptr;
    flext_free_function free = nullptr;
    t_class* host = nullptr;
    flext_methods methods;
};

// Whose turn it is with an instance: its handlers and its signal routine never run at once.
enum class instance_turn : int { free, audio, handler };

// A message waiting for the audio thread: the sender holds the instance's region and waits
// until it is handled, so its atoms stay where they are and nothing is copied.
struct handed_message {
    // The plain fields are written by the sender before `waiting` is set, and read by the audio
    // thread after it has taken `waiting`. That release and acquire pair is what makes them
    // visible without a lock.
    int inlet = 0;
    const t_symbol* tag = nullptr;
    int argc = 0;
    const t_atom* argv = nullptr;
    // Not atomic: the audio thread writes it before storing `done`, and the sender reads it only
    // after seeing `done` true.
    bool handled = false;
    std::atomic<bool> waiting{false};  // set by the sender; taken by the audio thread or withdrawn
    std::atomic<bool> done{false};
};

// The layer's private data for one instance, kept apart from the object so that it can be released
// before the class's destructor runs. The region orders message threads among themselves; `owner`
// orders handlers against the signal routine.
struct flext_instance {
    t_critical region = nullptr;
    // Taken by compare-exchange from `free` and given back with a release store, so whoever takes
    // the next turn sees what the previous one wrote to the instance.
    std::atomic<instance_turn> owner{instance_turn::free};
    std::atomic<unsigned long> audio_thread{0};  // the thread of the last block, 0 before the first
    // Counts finished blocks. hand_to_audio watches it as a sign of life: a changing value means
    // that audio still runs.
    std::atomic<unsigned long> blocks_run{0};
    int handler_depth = 0;  // under the region: a handler that sends back into its own instance
    handed_message mail;
    std::atomic<unsigned long> handing_thread{0};  // the audio thread while it handles the mail
    // Searched before the class's table, so an instance can override a class binding of the same
    // tag.
    flext_methods own;
    std::vector<declared_xlet> inlets;
    std::vector<declared_xlet> outlets;
    // Filled after the constructor, with the same numbering as `outlets`; while it is empty,
    // anything sent to an outlet is dropped.
    std::vector<t_outlet*> outlet_handles;
    const t_symbol* current_tag = nullptr;
    // Sized once in build_xlets; dsp only replaces the pointers inside, so the audio thread can
    // use the arrays without allocating.
    std::vector<t_sample*> in_vectors;
    std::vector<t_sample*> out_vectors;
    int block = 0;
    int signal_inlets = 0;
    int signal_outlets = 0;
};

// What the constructors of the bases pick up while the layer creates an instance.
struct creation_context {
    // None of these pointers is owned. The context lives on the stack of create_locked and is
    // reachable only while the class's create function runs.
    flext_hdr* hdr;
    flext_class* cls;
    t_symbol* name;
    flext_instance* layer;
};

// Holds the host callbacks and the helpers behind the base classes. It is a struct of static
// members so that one friend declaration in a base class opens its private fields to all of them.
struct flext_layer {
    // A function-local static is built on first use, so obj_add can be called before the
    // namespace-scope objects of this module have been initialized.
    static std::vector<std::unique_ptr<flext_class>>& classes() {
        static std::vector<std::unique_ptr<flext_class>> all;
        return all;
    }

    // Written and read only under the global critical region. Not thread_local: the first
    // touch of a plug-in's dynamic TLS block allocates, which must not happen inside a
    // creation whose allocations are being counted.
    static creation_context* creating;

    // The base classes reach their private data through here. The result is null once the layer
    // data has been released, and for an object constructed outside a creation, so callers check
    // it.
    static flext_instance* layer(const flext_obj_single* obj) { return obj->layer_; }

    // Linear search by host class. Aliases need no entry of their own, as they are attached to the
    // same host class.
    static flext_class* find(t_class* host) {
        for (auto& c : classes())
            if (c->host == host) return c.get();
        return nullptr;
    }

    // Clears layer_ before deleting, so a destructor that runs afterwards finds null: its counts
    // come out as 0 and its sends to outlets do nothing, instead of touching freed memory.
    static void release_layer(flext_obj_single* obj) {
        flext_instance* layer = obj->layer_;
        if (layer == nullptr) return;
        obj->layer_ = nullptr;
        if (layer->region) critical_free(layer->region);
        delete layer;
    }

    // The layer's own data goes first (out of the signal chain, inlets, method tables, the
    // region), then the class's free function deletes the instance.
    static void free_instance(flext_hdr* hdr, flext_class* cls) {
        // Must come before the layer data goes, because perform reads that data in each block.
        if (cls->dsp) z_dsp_free(&hdr->obj);
        if (hdr->data) release_layer(hdr->data);
        if (cls->free) cls->free(hdr);
        // Cleared last, since the class's free function finds the instance through this pointer.
        hdr->data = nullptr;
    }

    // Copies the arguments to `out` and converts the copy, leaving the caller's atoms as they
    // were. The count must match exactly. With A_FLOAT and A_LONG declared, the arguments 3 and
    // 4.7 become 3.0 and 4; a lone 3 is refused as too few, since 1 < 2.
    static bool convert_arguments(flext_class* cls, t_symbol* name, int argc, t_atom* argv, std::vector<t_atom>& out) {
        out.assign(argv, argv + argc);
        if (cls->gimme) return true;
        const int declared = static_cast<int>(cls->argkinds.size());
        const char* fault = nullptr;
        if (argc > declared)
            fault = "Too many";
        else if (argc < declared)
            fault = "Too few";
        // Stops at the first fault, and does not start when the count is already wrong, so
        // argkinds[i] stays in range.
        for (int i = 0; fault == nullptr && i < argc; ++i) {
            const int kind = cls->argkinds[i];
            t_atom& a = out[i];
            if (kind == A_LONG || kind == A_FLOAT) {
                if (!atom_isnumber(&a))
                    fault = "Wrong type of";
                else if (kind == A_LONG)
                    atom_setlong(&a, atom_getlong(&a));
                else
                    atom_setfloat(&a, atom_getfloat(&a));
            } else if (kind == A_SYM && a.a_type != A_SYM) {
                // Numbers convert between int and float, but a symbol has to arrive as a symbol.
                fault = "Wrong type of";
            }
        }
        if (fault == nullptr) return true;
        error("%s: %s creation arguments", name->s_name, fault);
        return false;
    }

    static void build_xlets(flext_hdr* hdr, flext_base_single* obj, flext_instance* layer) {
        t_object* x = &hdr->obj.z_ob;
        // An object without declared inlets still gets one that takes anything; otherwise `handle`
        // would reject each message as being outside the inlet range.
        if (layer->inlets.empty()) layer->inlets.push_back({xlet_kind::anything, nullptr});
        if (static_cast<int>(layer->inlets.size()) > max_xlets) {
            flext_root_single::post("%s - too many inlets", obj->thisName());
            // The declaration list is cut along with what gets built, so that CntIn, the range
            // check in `handle` and the host's inlets agree. With 300 declared, inlets 0 to 254
            // remain.
            layer->inlets.resize(max_xlets);
        }
        if (static_cast<int>(layer->outlets.size()) > max_xlets) {
            flext_root_single::post("%s - too many outlets", obj->thisName());
            layer->outlets.resize(max_xlets);
        }
        for (const auto& i : layer->inlets) {
            inlet_new(x, i.kind, i.assist);
            // Adds 1 for a signal inlet and 0 for another kind. The total sizes in_vectors and
            // tells dsp where the outputs begin.
            layer->signal_inlets += i.kind == xlet_kind::signal;
        }
        for (const auto& o : layer->outlets) {
            layer->outlet_handles.push_back(outlet_new(x, o.kind, o.assist));
            layer->signal_outlets += o.kind == xlet_kind::signal;
        }
        layer->in_vectors.assign(layer->signal_inlets, nullptr);
        layer->out_vectors.assign(layer->signal_outlets, nullptr);
    }

    // Holds the global region for the whole creation, which protects `creating` and the class
    // list. The region is left by a plain call, not by a destructor, so the early exits live in
    // create_locked and return through here.
    static t_object* create(t_class* host, t_symbol* name, int argc, t_atom* argv) {
        critical_enter(nullptr);
        t_object* result = create_locked(host, name, argc, argv);
        critical_exit(nullptr);
        return result;
    }

    static t_object* create_locked(t_class* host, t_symbol* name, int argc, t_atom* argv) {
        flext_class* cls = find(host);
        if (cls == nullptr) return nullptr;
        std::vector<t_atom> args;
        {
            // The braces end this scope before the class's create function runs, so it covers the
            // layer's own bookkeeping and not what the class allocates.
            heap_exempt bookkeeping;
            if (!convert_arguments(cls, name, argc, argv, args)) return nullptr;
        }
        // The host object starts with the host's signal header, which starts with the plain
        // object, so one address serves for all three. No constructor runs on this memory; the
        // fields used later are set by hand below.
        auto* hdr = reinterpret_cast<flext_hdr*>(object_alloc(host));
        if (hdr == nullptr) {
            error("%s: no memory for a new instance", name->s_name);
            return nullptr;
        }
        // Null marks an object whose instance does not exist yet, and `message` returns at once on
        // it.
        hdr->data = nullptr;
        hdr->obj.z_in = 0;
        hdr->obj.z_disabled = 0;
        flext_instance* layer;
        {
            heap_exempt bookkeeping;
            layer = new flext_instance;
            // From here on, bindings the constructor adds to its own table are described on this
            // host object.
            layer->own.host_object = &hdr->obj.z_ob;
            critical_new(&layer->region);
        }
        creation_context context{hdr, cls, name, layer};
        // Must be set before `create`, because the base constructor copies its host object, class,
        // name and layer data from here.
        creating = &context;
        flext_obj_single* obj = nullptr;
        // An exception from a constructor is turned into a failed creation. Passing it on would
        // skip the critical_exit in `create` and leave the global region held.
        try {
            obj = cls->create(static_cast<int>(args.size()), args.data());
        } catch (...) {
            obj = nullptr;
        }
        // Cleared at once, as the context is about to go out of scope and a later construction
        // must not pick it up.
        creating = nullptr;
        if (obj == nullptr) {
            // With no instance to own it, the layer data is released here directly; release_layer
            // works only through an instance.
            critical_free(layer->region);
            delete layer;
            object_release(&hdr->obj.z_ob);
            error("%s: creation failed", name->s_name);
            return nullptr;
        }
        hdr->data = obj;
        // Message handling casts the instance to this base without a check, so an object of
        // another type is refused here.
        auto* base = dynamic_cast<flext_base_single*>(obj);
        if (base == nullptr) {
            free_instance(hdr, cls);
            object_release(&hdr->obj.z_ob);
            return nullptr;
        }
        // The constructor's declarations are checked before anything is built. An empty list
        // passes, because build_xlets then supplies an inlet of the permitted kind.
        if (!layer->inlets.empty() && layer->inlets[0].kind != xlet_kind::signal &&
            layer->inlets[0].kind != xlet_kind::anything) {
            error("%s: Leftmost inlet must be of type signal or anything", name->s_name);
            free_instance(hdr, cls);
            object_release(&hdr->obj.z_ob);
            return nullptr;
        }
        {
            heap_exempt bookkeeping;
            build_xlets(hdr, base, layer);
        }
        // Needs the count of signal inlets, so it has to follow build_xlets.
        if (cls->dsp) z_dsp_setup(&hdr->obj, layer->signal_inlets);
        return &hdr->obj.z_ob;
    }

    static void free(t_object* x) {
        auto* hdr = reinterpret_cast<flext_hdr*>(x);
        critical_enter(nullptr);
        if (flext_class* cls = find(x->o_class)) free_instance(hdr, cls);
        critical_exit(nullptr);
    }

    // Clamps instead of wrapping: where t_atom_long has 64 bits, 3000000000 becomes 2147483647.
    static int to_int(const t_atom* a) {
        const t_atom_long v = atom_getlong(a);
        if (v > INT_MAX) return INT_MAX;
        if (v < INT_MIN) return INT_MIN;
        return static_cast<int>(v);
    }

    // The count has to be exact, so three numbers do not match a two-float binding and the search
    // moves on, perhaps to a list binding.
    static bool numbers(int argc, const t_atom* argv, int want) {
        if (argc != want) return false;
        for (int i = 0; i < argc; ++i)
            if (!atom_isnumber(&argv[i])) return false;
        return true;
    }

    // Calls the binding when the atoms match its kinds; true when it handled the message.
    static bool try_binding(const binding& b, flext_base_single* obj, int argc, const t_atom* argv) {
        // Reads an atom without checking it. Each use stands behind `numbers(...) &&`, which has
        // already confirmed the count and the types.
        auto f = [&](int i) { return atom_getfloat(&argv[i]); };
        switch (b.kind) {
        case arg_kind::none:
            return argc == 0 && b.cb.none(obj);
        case arg_kind::f1:
            return numbers(argc, argv, 1) && b.cb.f1(obj, f(0));
        case arg_kind::i1:
            return numbers(argc, argv, 1) && b.cb.i1(obj, to_int(&argv[0]));
        case arg_kind::f2:
            return numbers(argc, argv, 2) && b.cb.f2(obj, f(0), f(1));
        case arg_kind::f3:
            return numbers(argc, argv, 3) && b.cb.f3(obj, f(0), f(1), f(2));
        case arg_kind::f4:
            return numbers(argc, argv, 4) && b.cb.f4(obj, f(0), f(1), f(2), f(3));
        case arg_kind::f5:
            return numbers(argc, argv, 5) && b.cb.f5(obj, f(0), f(1), f(2), f(3), f(4));
        case arg_kind::list:
            return b.cb.list(obj, argc, argv);
        }
        return false;
    }

    // Tags are compared as pointers, which works because gensym returns one symbol per name. A
    // callback that returns false counts as no match and the search continues, so several bindings
    // may see the same message. The table must not grow while this loop runs.
    static bool dispatch_table(const flext_methods& table, flext_base_single* obj, int inlet, const t_symbol* tag,
                               int argc, const t_atom* argv) {
        for (const binding& b : table.items)
            if (b.inlet == inlet && b.tag == tag && try_binding(b, obj, argc, argv)) return true;
        return false;
    }

    // The whole instance table comes first: a list binding there wins over an exact float binding
    // of the same tag in the class table.
    static bool dispatch(flext_class* cls, flext_instance* layer, flext_base_single* obj, int inlet,
                         const t_symbol* tag, int argc, const t_atom* argv) {
        return dispatch_table(layer->own, obj, inlet, tag, argc, argv) ||
               dispatch_table(cls->methods, obj, inlet, tag, argc, argv);
    }

    // Dispatches one message to its handler: the first binding of its tag whose kinds match,
    // then a number as a one-element list. The caller has the instance's turn.
    static bool handle(flext_class* cls, flext_instance* layer, flext_base_single* obj, int inlet, const t_symbol* tag,
                       int argc, const t_atom* argv) {
        if (inlet < 0 || inlet >= static_cast<int>(layer->inlets.size())) return false;
        // Saved and restored because a handler can send back into its own instance; after the
        // inner message, thisTag again gives the outer tag. At the outermost level this restores
        // null.
        const t_symbol* outer = layer->current_tag;
        layer->current_tag = tag;
        bool handled = dispatch(cls, layer, obj, inlet, tag, argc, argv);
        // The second attempt also changes the current tag. With just a list binding on the inlet,
        // the number 5 fails as a float, then arrives as a list of one atom, and thisTag reports
        // sym_list.
        if (!handled && tag == flext_root_single::sym_float) {
            layer->current_tag = flext_root_single::sym_list;
            handled = dispatch(cls, layer, obj, inlet, flext_root_single::sym_list, argc, argv);
        }
        layer->current_tag = outer;
        return handled;
    }

    // Thread ids are kept as integers so they fit in atomics, with 0 standing for no thread.
    static unsigned long this_thread() { return static_cast<unsigned long>(pthread_self()); }

    // The audio thread's wait: no system call, only a hint to the processor.
    static void relax() {
#if defined(__x86_64__) || defined(__i386__)
        // On other processors the function is empty and the caller simply tries again.
        __builtin_ia32_pause();
#endif
    }

    // Message thread, under the instance's region: takes the instance's turn, waiting for a
    // block in progress to end, and handles the message here.
    static bool handle_here(flext_obj_single* data, flext_instance* layer, int inlet, const t_symbol* tag, int argc,
                            const t_atom* argv) {
        auto* obj = static_cast<flext_base_single*>(data);
        // A positive depth, seen under the region, means this thread is already inside a handler
        // of this instance and has the turn. Waiting for the turn again would never end.
        if (layer->handler_depth > 0) return handle(data->class_, layer, obj, inlet, tag, argc, argv);
        instance_turn expected = instance_turn::free;
        while (!layer->owner.compare_exchange_weak(expected, instance_turn::handler, std::memory_order_acquire)) {
            // A failed exchange overwrites `expected` with the current owner. Without the reset,
            // the next attempt could succeed against `audio` and take the turn in the middle of a
            // block.
            expected = instance_turn::free;
            std::this_thread::yield();
        }
        ++layer->handler_depth;
        const bool handled = handle(data->class_, layer, obj, inlet, tag, argc, argv);
        --layer->handler_depth;
        layer->owner.store(instance_turn::free, std::memory_order_release);
        return handled;
    }

    // Message thread, under the instance's region, while audio runs on another thread: hands the
    // message to the audio thread, which handles it at the start of the instance's next block,
    // and waits for that. When no block has started for a while, audio has stopped: the message
    // is taken back and handled here.
    static bool hand_to_audio(flext_obj_single* data, flext_instance* layer, int inlet, const t_symbol* tag, int argc,
                              const t_atom* argv) {
        // This limit affects delay, not exclusion: if blocks are merely slow and the message is
        // taken back early, handle_here still waits for the instance's turn.
        constexpr auto audio_stopped_after = std::chrono::milliseconds(50);
        handed_message& m = layer->mail;
        m.inlet = inlet;
        m.tag = tag;
        m.argc = argc;
        m.argv = argv;
        m.handled = false;
        m.done.store(false, std::memory_order_relaxed);
        // Published last, after all the fields above; from here on the audio thread may read them
        // at any moment.
        m.waiting.store(true, std::memory_order_release);
        unsigned long blocks = layer->blocks_run.load(std::memory_order_relaxed);
        auto since = std::chrono::steady_clock::now();
        while (!m.done.load(std::memory_order_acquire)) {
            std::this_thread::yield();
            const unsigned long now_blocks = layer->blocks_run.load(std::memory_order_relaxed);
            // Progress restarts the clock. A block that had passed its mail check before the
            // message was posted can finish without handling it, and a following block picks it
            // up.
            if (now_blocks != blocks) {
                blocks = now_blocks;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > audio_stopped_after) {
                bool still_waiting = true;
                // Exactly one side gets to turn `waiting` from true to false. If this succeeds,
                // the audio thread will not touch the message; if it fails, the audio thread has
                // already taken it, and the loop goes on until `done`.
                if (m.waiting.compare_exchange_strong(still_waiting, false, std::memory_order_acq_rel))
                    return handle_here(data, layer, inlet, tag, argc, argv);
            }
        }
        return m.handled;
    }

    static void message(t_object* x, int inlet, t_symbol* selector, int argc, t_atom* argv) {
        auto* hdr = reinterpret_cast<flext_hdr*>(x);
        flext_obj_single* data = hdr->data;
        if (data == nullptr || data->layer_ == nullptr) return;
        flext_instance* layer = data->layer_;
        // A handler handed to the audio thread that sends back into its own instance: the sender
        // holds the region for it.
        const bool nested_in_mail = layer->handing_thread.load(std::memory_order_relaxed) == this_thread();
        // The sender keeps the region until its message is done, so entering it here from the
        // audio thread would leave both threads waiting for each other.
        if (!nested_in_mail) critical_enter(layer->region);
        // A list of one number is that number; a number finds a one-element list method
        // when no number method takes it.
        const t_symbol* tag = selector;
        if (tag == flext_root_single::sym_list && argc == 1 && atom_isnumber(argv)) tag = flext_root_single::sym_float;
        const unsigned long audio = layer->audio_thread.load(std::memory_order_relaxed);
        // The depth is read only with the region held, as the first test ends the expression
        // otherwise. A nested message must not be handed over: its outer handler has the turn, so
        // no block could start to collect it.
        const bool audio_elsewhere =
            !nested_in_mail && audio != 0 && audio != this_thread() && layer->handler_depth == 0;
        bool handled;
        if (nested_in_mail)
            handled = handle(data->class_, layer, static_cast<flext_base_single*>(data), inlet, tag, argc, argv);
        else if (audio_elsewhere)
            handled = hand_to_audio(data, layer, inlet, tag, argc, argv);
        else
            handled = handle_here(data, layer, inlet, tag, argc, argv);
        if (!nested_in_mail) critical_exit(layer->region);
        // Reported after the region is left, and with the selector as it was sent, even when a
        // one-number list was dispatched as a float.
        if (!handled) error("%s: message unhandled - %s on inlet %d", data->thisName(), selector->s_name, inlet);
    }

    // Audio thread; no allocation, no lock. Handles a message handed over, then runs the block.
    // It waits only for a handler that runs on a message thread right now, which happens only
    // before the first block or after audio stopped for a while.
    static t_int* perform(t_int* w) {
        auto* obj = reinterpret_cast<flext_dsp_single*>(w[1]);
        flext_instance* layer = obj->layer_;
        // Two words of the signal chain belong to this routine, the function and its one argument,
        // so the next entry is at w + 2.
        if (layer == nullptr) return w + 2;
        instance_turn expected = instance_turn::free;
        while (!layer->owner.compare_exchange_weak(expected, instance_turn::audio, std::memory_order_acquire)) {
            expected = instance_turn::free;
            relax();
        }
        // Stored anew in each block, so the comparison in `message` follows the host if it moves
        // audio to another thread.
        layer->audio_thread.store(this_thread(), std::memory_order_relaxed);
        handed_message& m = layer->mail;
        // The plain load comes first so that a block without mail costs no atomic exchange. The
        // exchange then settles the race with a sender that is taking its message back.
        if (m.waiting.load(std::memory_order_relaxed) && m.waiting.exchange(false, std::memory_order_acquire)) {
            layer->handing_thread.store(this_thread(), std::memory_order_relaxed);
            m.handled = handle(obj->class_, layer, obj, m.inlet, m.tag, m.argc, m.argv);
            layer->handing_thread.store(0, std::memory_order_relaxed);
            // The last access to the mail in this block. The sender can go on, and even post its
            // next message, while the signal routine below is still running.
            m.done.store(true, std::memory_order_release);
        }
        // A disabled object skips its signal routine but still handles mail and counts the block,
        // so senders do not take it for stopped audio.
        if (!obj->hdr_->obj.z_disabled) {
            // Its scope is the signal routine alone; it ends before the turn is given back and
            // does not cover the handler above.
            const korvel::scoped_no_denormals policy;
            obj->m_signal(layer->block, layer->in_vectors.data(), layer->out_vectors.data());
        }
        layer->blocks_run.fetch_add(1, std::memory_order_relaxed);
        layer->owner.store(instance_turn::free, std::memory_order_release);
        return w + 2;
    }

    // Runs when the host builds its signal chain: refreshes the sample rate, block size and vector
    // pointers, then appends perform with the instance as its one argument.
    static void dsp(t_object* x, t_signal** sp) {
        auto* hdr = reinterpret_cast<flext_hdr*>(x);
        auto* obj = dynamic_cast<flext_dsp_single*>(hdr->data);
        if (obj == nullptr || obj->layer_ == nullptr) return;
        flext_instance* layer = obj->layer_;
        obj->sample_rate_ = sys_getsr();
        obj->block_size_ = sys_getblksize();
        const int ins = layer->signal_inlets;
        // Without signal inlets or outlets there is no sp[0] to ask, so the general block size is
        // used.
        layer->block = (ins + layer->signal_outlets > 0) ? sp[0]->s_n : obj->block_size_;
        for (int i = 0; i < ins; ++i) layer->in_vectors[i] = sp[i]->s_vec;
        // The host lists inputs first, then outputs. With 2 signal inlets and 1 signal outlet,
        // sp[0] and sp[1] are inputs and sp[2] is the output.
        for (int j = 0; j < layer->signal_outlets; ++j) layer->out_vectors[j] = sp[ins + j]->s_vec;
        dsp_add(perform, 1, reinterpret_cast<t_int>(obj));
    }

    // The common end of the AddMethod overloads. A null table, as ClMeths gives for a null class,
    // or a null tag is ignored without a message. Bindings are appended, so earlier ones keep
    // priority.
    static void add(flext_methods* table, int inlet, const t_symbol* tag, binding b) {
        if (table == nullptr || tag == nullptr) return;
        heap_exempt bookkeeping;
        b.inlet = inlet;
        b.tag = tag;
        table->items.push_back(b);
        if (table->host_class) class_describe_method(table->host_class, inlet, tag->s_name, kind_words(b.kind));
        if (table->host_object) object_describe_method(table->host_object, inlet, tag->s_name, kind_words(b.kind));
    }

    // Builds the text from the declared kinds: A_FLOAT followed by A_SYM gives "float symbol".
    // Kinds other than A_LONG and A_FLOAT are named symbol.
    static std::string describe_arguments(const flext_class& cls) {
        if (cls.gimme) return "variable list";
        if (cls.argkinds.empty()) return "none";
        std::string text;
        for (int k : cls.argkinds) {
            if (!text.empty()) text += ' ';
            text += k == A_LONG ? "int" : k == A_FLOAT ? "float" : "symbol";
        }
        return text;
    }
};

creation_context* flext_layer::creating = nullptr;

void obj_add(bool lib, bool dsp, bool noi, bool attr, const char* idname, const char* names, flext_setup_function setup,
             flext_new_function create, flext_free_function free, int argtype, ...) {
    (void)lib;
    (void)noi;
    (void)attr;
    critical_enter(nullptr);
    // The first word becomes the primary name and the rest aliases. Blanks in a row produce no
    // empty names: "a~ b  c" gives a~, b and c.
    std::vector<std::string> all;
    {
        heap_exempt bookkeeping;
        std::string word;
        for (const char* p = names;; ++p) {
            if (*p == ' ' || *p == '\0') {
                if (!word.empty()) all.push_back(word);
                word.clear();
                // Tested after the word is stored, so the last name is kept although no blank
                // follows it.
                if (*p == '\0') break;
            } else {
                word += *p;
            }
        }
    }
    if (all.empty()) {
        error("%s: no class name given", idname);
        critical_exit(nullptr);
        return;
    }
    auto cls = std::make_unique<flext_class>();
    cls->idname = idname;
    cls->primary = all[0];
    cls->dsp = dsp;
    cls->create = create;
    cls->free = free;
    va_list args;
    va_start(args, argtype);
    // The first kind is the named parameter and the rest are read as int until A_NOTHING. That end
    // marker is required, since nothing else stops the loop; passed as argtype itself, it declares
    // a class without arguments.
    for (int kind = argtype; kind != A_NOTHING; kind = va_arg(args, int)) {
        if (kind == A_GIMME)
            cls->gimme = true;
        else
            cls->argkinds.push_back(kind);
    }
    va_end(args);
    // The same three callbacks serve each class of the module; they find the right record through
    // the host class pointer.
    cls->host = class_new(cls->primary.c_str(), flext_layer::create, flext_layer::free, flext_layer::message,
                          sizeof(flext_hdr));
    // The record has not been stored yet, so unique_ptr discards it and the class stays
    // unregistered.
    if (cls->host == nullptr) {
        critical_exit(nullptr);
        return;
    }
    for (std::size_t i = 1; i < all.size(); ++i) class_alias(cls->host, all[i].c_str());
    class_describe_arguments(cls->host, flext_layer::describe_arguments(*cls).c_str());
    cls->methods.host_class = cls->host;
    // Taken before the move below empties `cls`; the record itself does not move.
    flext_class* c = cls.get();
    flext_layer::classes().push_back(std::move(cls));
    // Runs last, because the setup chain needs the host class for its descriptions and signal
    // method, and host_class in the table for its bindings.
    if (setup) setup(c);
    critical_exit(nullptr);
}

// --- flext_root_single --------------------------------------------------------------------

t_symbol* const flext_root_single::sym_float = gensym("float");
// These symbols are looked up when the module is loaded; dispatch then compares them by pointer
// instead of by text.
t_symbol* const flext_root_single::sym_list = gensym("list");
t_symbol* const flext_root_single::sym_bang = gensym("bang");
t_symbol* const flext_root_single::sym_symbol = gensym("symbol");
t_symbol* const flext_root_single::sym_anything = gensym("anything");

// A request for 100 bytes takes 116, writes 100 at the start and returns the address 16 bytes
// further on.
void* flext_root_single::NewMem(std::size_t bytes) noexcept {
    // Keeps the size within the 32-bit word in front of the block, and keeps the addition below
    // from overflowing.
    if (bytes > UINT32_MAX - block_header) return nullptr;
    const std::size_t total = bytes + block_header;
    void* raw = bytes + size_word < smallmem_limit ? getbytes(total) : sysmem_newptr(total);
    if (raw == nullptr) return nullptr;
    *static_cast<std::uint32_t*>(raw) = static_cast<std::uint32_t>(bytes);
    return static_cast<unsigned char*>(raw) + block_header;
}

// Steps back 16 bytes to read the stored size, then repeats NewMem's test to pick the matching
// release call. It accepts only pointers from NewMem, or null. For the 100-byte block it returns
// all 116 bytes.
void flext_root_single::FreeMem(void* block) noexcept {
    if (block == nullptr) return;
    unsigned char* raw = static_cast<unsigned char*>(block) - block_header;
    const std::size_t bytes = *reinterpret_cast<std::uint32_t*>(raw);
    if (bytes + size_word < smallmem_limit)
        freebytes(raw, bytes + block_header);
    else
        sysmem_freeptr(raw);
}

void flext_root_single::post(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vpost(format, args);
    va_end(args);
}

void flext_root_single::error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    verror(format, args);
    va_end(args);
}

// --- flext_obj_single ---------------------------------------------------------------------

flext_obj_single::flext_obj_single() {
    // Derived constructors can already add inlets, outlets and bindings, because this base runs
    // first and gives them the layer data. Outside a creation all four fields are null.
    creation_context* c = flext_layer::creating;
    hdr_ = c ? c->hdr : nullptr;
    class_ = c ? c->cls : nullptr;
    name_ = c ? c->name : nullptr;
    layer_ = c ? c->layer : nullptr;
}

flext_obj_single::~flext_obj_single() = default;

void flext_obj_single::__setup__(t_classid) {}

void flext_obj_single::DescribeArgument(t_classid c, const argument_description& argument) {
    class_describe_argument(c->host, argument);
}

void flext_obj_single::DescribeMessage(t_classid c, const message_description& message) {
    class_describe_message(c->host, message);
}

void flext_obj_single::DescribeArgumentNote(t_classid c, const char* note) {
    class_describe_argument_note(c->host, note);
}

// Reads name_ from the object itself rather than from the layer data, which is why it still works
// in the destructor.
const char* flext_obj_single::thisName() const { return name_ ? name_->s_name : thisClassName(); }
t_symbol* flext_obj_single::thisNameSym() const { return name_; }
const char* flext_obj_single::thisClassName() const { return class_ ? class_->primary.c_str() : ""; }
t_classid flext_obj_single::thisClassId() const { return class_; }

// --- flext_base_single --------------------------------------------------------------------

flext_base_single::flext_base_single() = default;
flext_base_single::~flext_base_single() = default;

void flext_base_single::Setup(t_classid) {}

// Only records the declaration; the host's inlet is made after the constructor. A count of 0
// succeeds and adds nothing, while a negative count or an object without layer data gives false.
bool flext_base_single::AddInlet(xlettype kind, int count, const char* assist) {
    flext_instance* layer = flext_layer::layer(this);
    if (layer == nullptr || count < 0) return false;
    heap_exempt bookkeeping;
    for (int i = 0; i < count; ++i) layer->inlets.push_back({host_kind(kind), assist});
    return true;
}

bool flext_base_single::AddOutlet(xlettype kind, int count, const char* assist) {
    flext_instance* layer = flext_layer::layer(this);
    if (layer == nullptr || count < 0) return false;
    heap_exempt bookkeeping;
    for (int i = 0; i < count; ++i) layer->outlets.push_back({host_kind(kind), assist});
    return true;
}

flext_methods* flext_base_single::ClMeths(t_classid c) { return c ? &c->methods : nullptr; }

// Generates two overloads per callback type: one fills a binding for a given table, the other
// passes the instance's own table to it and does nothing without layer data.
#define KORVEL_BIND(type, field, kindname)                                                             \
    void flext_base_single::AddMethod(flext_methods* table, int inlet, const t_symbol* tag, type cb) { \
        binding b{};                                                                                   \
        b.kind = arg_kind::kindname;                                                                   \
        b.cb.field = cb;                                                                               \
        flext_layer::add(table, inlet, tag, b);                                                        \
    }                                                                                                  \
    void flext_base_single::AddMethod(int inlet, const t_symbol* tag, type cb) {                       \
        if (flext_instance* layer = flext_layer::layer(this)) AddMethod(&layer->own, inlet, tag, cb);  \
    }

// In each line the second and third arguments must correspond, as they set the union member and
// the kind that try_binding later uses to read it.
KORVEL_BIND(flext_cb_none, none, none)
KORVEL_BIND(flext_cb_float, f1, f1)
KORVEL_BIND(flext_cb_int, i1, i1)
KORVEL_BIND(flext_cb_float2, f2, f2)
KORVEL_BIND(flext_cb_float3, f3, f3)
KORVEL_BIND(flext_cb_float4, f4, f4)
KORVEL_BIND(flext_cb_float5, f5, f5)
KORVEL_BIND(flext_cb_list, list, list)
#undef KORVEL_BIND

namespace {
// Gives null for an outlet number out of range, and for any outlet while the constructor runs or
// after the layer data is released. The ToOut methods then send nothing.
t_outlet* outlet_of(flext_instance* layer, int outlet) {
    if (layer == nullptr || outlet < 0 || outlet >= static_cast<int>(layer->outlet_handles.size())) return nullptr;
    return layer->outlet_handles[outlet];
}
}  // namespace

void flext_base_single::ToOutBang(int outlet) {
    if (t_outlet* o = outlet_of(flext_layer::layer(this), outlet)) outlet_bang(o);
}

void flext_base_single::ToOutFloat(int outlet, float value) {
    if (t_outlet* o = outlet_of(flext_layer::layer(this), outlet)) outlet_float(o, value);
}

void flext_base_single::ToOutInt(int outlet, int value) {
    if (t_outlet* o = outlet_of(flext_layer::layer(this), outlet)) outlet_int(o, value);
}

// Passes sym_list as the selector. The cast only removes const to fit the host's parameter type.
void flext_base_single::ToOutList(int outlet, int argc, const t_atom* argv) {
    if (t_outlet* o = outlet_of(flext_layer::layer(this), outlet))
        outlet_list(o, sym_list, argc, const_cast<t_atom*>(argv));
}

void flext_base_single::ToOutAnything(int outlet, const t_symbol* tag, int argc, const t_atom* argv) {
    if (t_outlet* o = outlet_of(flext_layer::layer(this), outlet))
        outlet_anything(o, const_cast<t_symbol*>(tag), argc, const_cast<t_atom*>(argv));
}

const t_symbol* flext_base_single::thisTag() const {
    flext_instance* layer = flext_layer::layer(this);
    return layer ? layer->current_tag : nullptr;
}

// Counts declarations, so during the constructor it gives those made so far. An object that
// declares none reads 0 there and 1 after creation, when the default inlet has been added.
int flext_base_single::CntIn() const {
    flext_instance* layer = flext_layer::layer(this);
    return layer ? static_cast<int>(layer->inlets.size()) : 0;
}

int flext_base_single::CntOut() const {
    flext_instance* layer = flext_layer::layer(this);
    return layer ? static_cast<int>(layer->outlets.size()) : 0;
}

// --- flext_dsp_single ---------------------------------------------------------------------

flext_dsp_single::flext_dsp_single() : sample_rate_(sys_getsr()), block_size_(sys_getblksize()) {}
flext_dsp_single::~flext_dsp_single() = default;

// Registers the callback through which the host adds instances to the signal chain. A signal class
// whose setup skips this step would not have its signal routine called.
void flext_dsp_single::Setup(t_classid c) {
    if (c && c->host) z_add_signalmethod(c->host, flext_layer::dsp);
}

namespace {
// Counts from the declarations rather than from signal_inlets and signal_outlets, which are still
// 0 while the constructor runs.
int count_signals(const std::vector<declared_xlet>& xlets) {
    int n = 0;
    for (const auto& x : xlets) n += x.kind == xlet_kind::signal;
    return n;
}
}  // namespace

int flext_dsp_single::CntInSig() const {
    flext_instance* layer = flext_layer::layer(this);
    return layer ? count_signals(layer->inlets) : 0;
}

int flext_dsp_single::CntOutSig() const {
    flext_instance* layer = flext_layer::layer(this);
    return layer ? count_signals(layer->outlets) : 0;
}

// Clears n samples in each output vector. Vectors are not necessarily zero beforehand, and an
// output can share storage with an input, so leaving them alone could let old samples or the input
// through.
void flext_dsp_single::m_signal(int n, t_sample* const*, t_sample* const* out) {
    const int outs = CntOutSig();
    for (int j = 0; j < outs; ++j)
        for (int i = 0; i < n; ++i) out[j][i] = 0.0f;
}
