// Headless host: plug-in loading, instances, cords, and the block-by-block signal chain.
#include "headless/headless.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <queue>
#include <thread>

#include "headless/module_check.h"
#include "headless/objects/block_clock.h"
#include "headless/objects/host_classes.h"
#include "host/classic.h"
#include "host/console.h"
#include "host/memory.h"
#include "host/signal.h"
#include "host/symbol.h"

#ifndef KORVEL_DEFAULT_PLUGIN_DIR
// A relative default is looked up from the working directory of the process; a build can define
// another one.
#define KORVEL_DEFAULT_PLUGIN_DIR "plugins"
#endif

namespace korvel {

namespace {

// Accepts an optional sign followed by digits and nothing else: "-12" passes, "1.0" does not.
// Range is not checked here; parse_atoms deals with numbers too large for a long.
bool is_integer_text(std::string_view t) {
    std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    // Catches the empty text as well as a lone sign, which would otherwise pass the loop without a
    // single digit.
    if (i == t.size()) return false;
    for (; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

// Accepts decimal text that has a point or an exponent: "5.", ".5" and "1e3" pass. "12" has
// neither and is refused, so the two tests never claim the same word.
bool is_float_text(std::string_view t) {
    std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    std::size_t digits = 0;
    bool point = false, exponent = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++digits;
    if (i < t.size() && t[i] == '.') {
        point = true;
        for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++digits;
    }
    // Digits on both sides of the point are counted together, so either side may be empty but not
    // both: "." and "-.e3" are refused.
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        exponent = true;
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++exp_digits;
        if (exp_digits == 0) return false;
    }
    // The scan must have used up the whole text, so "1.5x" is no number and becomes a symbol.
    return i == t.size() && (point || exponent);
}

// Each outlet of an instance has one of these, indexed by its outlet number; the outlet's kind
// decides whether samples or events get filled.
struct recorded_outlet {
    bool recorded = true;               // signal outlets: whether their samples are kept
    std::vector<float> samples;         // signal outlets
    std::vector<control_event> events;  // control outlets
};

// What the host plays into one signal inlet. An inactive feed gives 0; a sample feed is indexed by
// the position since the chain started and gives 0 past its end.
struct input_feed {
    bool active = false;
    bool constant = false;
    float value = 0.0f;
    std::vector<float> samples;
};

// The record outlives its object: free() only sets freed and leaves the entry in the map. The
// running chain holds pointers into signals and the buffers, so erasing an entry in mid-run would
// leave it with dangling ones.
struct instance_record {
    int id = 0;
    std::string name;
    t_object* x = nullptr;
    bool freed = false;
    std::vector<recorded_outlet> outlets;
    std::vector<input_feed> feeds;  // by inlet number
    // Signal set-up of the running chain.
    std::vector<int> signal_inlets;   // inlet numbers of the signal inlets, in order
    std::vector<int> signal_outlets;  // outlet numbers of the signal outlets
    // Indexed by position among the signal inlets, not by inlet number. With inlets 0 and 2
    // carrying signals, inlet 2 uses in_buffers[1].
    std::vector<std::vector<float>> in_buffers;
    std::vector<std::vector<float>> own_out_buffers;
    std::vector<float*> out_vectors;  // by signal outlet
    // The inlets' signals come first, then the outlets'. signal_pointers holds addresses of these
    // elements, so the vector must not be resized while a chain uses them.
    std::vector<t_signal> signals;
    std::vector<t_signal*> signal_pointers;
};

// A signal cord between two instance ids. Control cords are not kept here; connect() hands them to
// the outlet itself.
struct signal_cord {
    int from, outlet, to, inlet;
};

// Levenshtein distance, for suggesting the class a mistyped name was meant to be.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    // One row of the distance table is enough: before pass i, row[j] is the distance between the
    // first i - 1 characters of a and the first j of b.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the value up and to the left of the current cell, which the write to row[j] would
        // otherwise destroy before the next column needs it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

// Returns up to three names, nearest first; equal distances are ordered by name because pairs
// compare the distance first. A 4-letter name allows 2 edits, a 12-letter name 4.
std::vector<std::string> nearest_names(const std::string& name, const std::vector<std::string>& known) {
    // Close enough to be a slip: a third of the name's length, at least 2 edits.
    const std::size_t most = std::max<std::size_t>(2, name.size() / 3);
    std::vector<std::pair<std::size_t, std::string>> scored;
    for (const auto& k : known) {
        const std::size_t d = edit_distance(name, k);
        if (d <= most) scored.emplace_back(d, k);
    }
    std::sort(scored.begin(), scored.end());
    std::vector<std::string> best;
    for (std::size_t i = 0; i < scored.size() && i < 3; ++i) best.push_back(scored[i].second);
    return best;
}

namespace {

// Aliases are included, so a mistyped alias can be suggested too.
std::vector<std::string> registered_names() {
    std::vector<std::string> names;
    for (t_class* c : class_list())
        for (auto& n : class_names(c)) names.push_back(std::move(n));
    return names;
}

}  // namespace

struct host::state {
    std::vector<std::string> dirs{KORVEL_DEFAULT_PLUGIN_DIR};
    // One entry for each module opened through this host; the destructor does not close them.
    std::vector<void*> handles;
    std::vector<std::string> loaded_paths;
    std::vector<std::string> refused_paths;  // modules the scan for aliases skipped, warned once
    std::vector<std::string> warnings;
    std::map<int, instance_record> instances;
    // The way back from an object pointer to its id, for observe(). An entry goes when its object
    // is freed, so a later object at the same address cannot be taken for the old one.
    std::map<t_object*, int> ids;
    int next_id = 1;
    std::vector<signal_cord> signal_cords;
    buffer_mode mode = buffer_mode::separate;
    dsp_chain* chain = nullptr;
    // Instance ids in the order the chain runs them, fixed by start().
    std::vector<int> order;
    std::vector<t_object*> chain_objects;  // parallel to order: the pointer the chain knows
    // Samples completed since the last start. It advances only after a whole block, so it names
    // the first sample of the block in progress.
    std::atomic<long> samples{0};
    // The allocation counts of the last run, copied by stop() so that they can still be read once
    // the chain is gone.
    long perform_heap = 0;
    long perform_host = 0;
    // Guards ids and the recorded events, which observe() touches from whichever thread sends a
    // message. It is not recursive: code that may send a message must not run while it is held.
    std::mutex record_lock;
    block_clock clock;  // times the host's own objects

    // A freed instance counts as missing, so callers need no check of their own before using the
    // object pointer.
    instance_record* find(int id) {
        auto found = instances.find(id);
        return found == instances.end() || found->second.freed ? nullptr : &found->second;
    }

    // Called for messages leaving outlets, with the state as context. Recording allocates, so
    // heap_exempt is in place before the lock is taken and the event stored.
    static void observe(void* context, t_object* from, int outlet, t_symbol* selector, int argc, const t_atom* argv) {
        auto* s = static_cast<state*>(context);
        heap_exempt bookkeeping;
        std::lock_guard<std::mutex> guard(s->record_lock);
        auto id = s->ids.find(from);
        // An object gets its id only after its constructor has returned and loses it before it is
        // destroyed, so messages sent during either are not recorded.
        if (id == s->ids.end()) return;
        instance_record& r = s->instances[id->second];
        if (outlet < 0 || outlet >= static_cast<int>(r.outlets.size())) return;
        // The atoms are copied so that the event can outlive the call. The time is the start of
        // the current block: with blocks of 64, a message sent during the second block is stamped
        // 64.
        r.outlets[outlet].events.push_back({s->samples, selector->s_name, std::vector<t_atom>(argv, argv + argc)});
    }

    // Opens one module and runs its entry, at most once for the process. False leaves the host
    // without the module and puts the reason in why, when given.
    bool load_path(const std::string& path, std::string* why) {
        // Compares the path as text. Another spelling of the same file gets past this test but is
        // caught by the RTLD_NOLOAD attempt below.
        if (std::find(loaded_paths.begin(), loaded_paths.end(), path) != loaded_paths.end()) return true;
        // Plug-ins stay loaded for the process, so one that an earlier host loaded has already
        // registered its classes: calling its entry again would register them twice.
        if (void* resident = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
            handles.push_back(resident);
            loaded_paths.push_back(path);
            return true;
        }
        std::string bad;
        // Must come before the real dlopen, which already runs the module's static initialisers.
        if (!check_module(path, module_check::well_formed, bad)) {
            if (why) *why = path + ": " + bad;
            return false;
        }
        // RTLD_NOW resolves every function at load time, so a missing one fails here and not at
        // its first call. RTLD_LOCAL keeps the module's symbols from serving modules loaded later.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            if (why) *why = dlerror();
            return false;
        }
        auto entry = reinterpret_cast<int (*)()>(dlsym(handle, "main"));
        if (entry == nullptr) {
            if (why) *why = path + ": no entry point main";
            // The entry has not run, so nothing points into the module yet and it can be closed.
            dlclose(handle);
            return false;
        }
        handles.push_back(handle);
        loaded_paths.push_back(path);
        // Classes set up through the classic interface are named after the file.
        classic_loading(std::filesystem::path(path).stem().c_str());
        entry();
        classic_loading(nullptr);
        return true;
    }
};

// Splits at blanks, tabs and line ends, then tries each word as integer, as float and last as
// symbol: "1 0.5 bow" gives a long, a float and a symbol. There is no quoting, so a symbol cannot
// contain a blank.
std::vector<t_atom> parse_atoms(std::string_view text) {
    std::vector<t_atom> atoms;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
        std::size_t start = i;
        while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
        // Trailing blanks lead here with nothing left to read; without the break they would add an
        // empty symbol.
        if (start == i) break;
        const std::string word(text.substr(start, i - start));
        t_atom a;
        if (is_integer_text(word)) {
            // strtol sets errno on overflow but does not clear it on success, so an old ERANGE
            // would be mistaken for a new one.
            errno = 0;
            const long v = std::strtol(word.c_str(), nullptr, 10);
            if (errno == ERANGE)
                atom_setfloat(&a, std::strtod(word.c_str(), nullptr));
            else
                atom_setlong(&a, v);
        } else if (is_float_text(word)) {
            // An integer too long for a long takes the same conversion above:
            // "99999999999999999999" becomes a float near 1e20 instead of sticking at the largest
            // long.
            atom_setfloat(&a, std::strtod(word.c_str(), nullptr));
        } else {
            atom_setsym(&a, gensym(word.c_str()));
        }
        atoms.push_back(a);
    }
    return atoms;
}

// Meant for reading, not for a round trip: %g keeps six significant digits, so 0.123456789 prints
// as 0.123457, and a float 1.0 prints as "1", which parse_atoms would read as an integer.
std::string format_atom(const t_atom& atom) {
    char text[64];
    switch (atom.a_type) {
    case A_LONG:
        std::snprintf(text, sizeof text, "%ld", atom.a_w.w_long);
        return text;
    case A_FLOAT:
        std::snprintf(text, sizeof text, "%g", static_cast<double>(atom.a_w.w_float));
        return text;
    case A_SYM:
        return atom.a_w.w_sym ? atom.a_w.w_sym->s_name : "";
    default:
        return "?";
    }
}

std::string_view kind_name(xlet_kind kind) {
    switch (kind) {
    case xlet_kind::signal:
        return "signal";
    case xlet_kind::float_number:
        return "float";
    case xlet_kind::int_number:
        return "int";
    case xlet_kind::symbol:
        return "symbol";
    case xlet_kind::list:
        return "list";
    case xlet_kind::anything:
        return "anything";
    }
    return "?";
}

namespace {

// One object's perform routines, called the way a host's audio callback calls them: in the
// RealtimeSanitizer build the call is real-time, and any allocation, lock or blocking system
// call inside it is reported.
#if defined(KORVEL_RTSAN)
#define KORVEL_REALTIME [[clang::nonblocking]]
#else
#define KORVEL_REALTIME
#endif
void run_perform(dsp_chain* chain, t_object* x) KORVEL_REALTIME { dsp_chain_run_object(chain, x); }

}  // namespace

// Runs fn on a new thread and waits for it, so fn may refer to the caller's locals. An exception
// is carried back to the caller, because one that left the thread function would end the process.
void run_on_fresh_thread(const std::function<void()>& fn) {
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            fn();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The join also makes the worker's write to failure visible here, so it has to come before the
    // test.
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

// The observer and the clock receive addresses inside the state, which is why the destructor has
// to withdraw both before the state goes.
host::host() : s_(std::make_unique<state>()) {
    outlet_set_observer(&state::observe, s_.get());
    register_host_objects();
    set_current_block_clock(&s_->clock);
}

// The chain is stopped first, then the instances are freed, newest first. The observer is removed
// last, so messages sent by dying objects still find a live state.
host::~host() {
    stop();
    std::vector<int> ids;
    for (auto& [id, r] : s_->instances)
        if (!r.freed) ids.push_back(id);
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) free(*it);
    outlet_set_observer(nullptr, nullptr);
    // Another host may have put its own clock in place since; that one is left alone.
    if (current_block_clock() == &s_->clock) set_current_block_clock(nullptr);
    // Plug-ins stay loaded: their classes stay registered with the host for the process.
}

// Directories are searched in the order they were added, after the default one.
void host::add_plugin_dir(const std::string& dir) { s_->dirs.push_back(dir); }

// Tries the cheapest source first: a class already registered, then a file called name.so in each
// directory, then a scan of all plug-ins in case the name is an alias.
bool host::load(const std::string& name, std::string* why) {
    if (class_findbyname(gensym(name.c_str()))) return true;
    namespace fs = std::filesystem;
    // The name becomes part of a file path, so a slash could lead out of the plug-in directories.
    // An empty name would make the scan load everything.
    if (name.find('/') != std::string::npos || name.empty() || name == "." || name == "..") {
        if (why) *why = "not a class name: " + name;
        return false;
    }
    for (const auto& dir : s_->dirs) {
        const fs::path candidate = fs::path(dir) / (name + ".so");
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) {
            // A file of the right name that cannot be loaded ends the search with its reason. One
            // that loads without registering the name lets the search go on in the next directory.
            if (!s_->load_path(candidate.string(), why)) return false;
            if (class_findbyname(gensym(name.c_str()))) return true;
        }
    }
    if (scan_for(name)) return true;
    if (why) {
        *why = "unknown class " + name;
        // The scan has loaded the plug-ins it could by now, so the suggestions also cover classes
        // nobody had asked for yet.
        const auto near = nearest_names(name, registered_names());
        for (std::size_t i = 0; i < near.size(); ++i) *why += (i == 0 ? " (did you mean " : ", ") + near[i];
        if (!near.empty()) *why += "?)";
    }
    return false;
}

// Returns true as soon as the name is registered and leaves the remaining modules unopened. With
// an empty name it goes through all directories and returns false.
bool host::scan_for(const std::string& name) {
    namespace fs = std::filesystem;
    // An alias: load every plug-in found to learn what they register; only modules that look
    // like plug-ins from their file, so that nothing of another module runs.
    for (const auto& dir : s_->dirs) {
        // The error_code forms do not throw: a directory that cannot be opened is passed over
        // without a warning.
        std::error_code ec;
        std::vector<std::string> paths;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".so") paths.push_back(it->path().string());
        // Directory iteration has no defined order; sorting makes modules load in the same order
        // each time.
        std::sort(paths.begin(), paths.end());
        for (const auto& path : paths) {
            if (std::find(s_->refused_paths.begin(), s_->refused_paths.end(), path) != s_->refused_paths.end())
                continue;
            std::string why;
            const bool loaded =
                std::find(s_->loaded_paths.begin(), s_->loaded_paths.end(), path) != s_->loaded_paths.end();
            // The order matters: a module already loaded skips both tests, and the export check
            // reads the file before load_path may run any of its code. Whichever test fails leaves
            // its reason in why.
            if (!loaded && (!check_module(path, module_check::plugin_exports, why) || !s_->load_path(path, &why))) {
                s_->refused_paths.push_back(path);
                s_->warnings.push_back("skipped the module " + path + ": " + why);
                continue;
            }
            if (!name.empty() && class_findbyname(gensym(name.c_str()))) return true;
        }
    }
    return false;
}

void host::load_all() { scan_for(""); }

// Leaves the list empty, so each warning is handed out once.
std::vector<std::string> host::take_warnings() { return std::exchange(s_->warnings, {}); }

bool host::describe(const std::string& name, class_description& out, std::string* why) {
    return describe(name, nullptr, out, why);
}

// Inlets and outlets are known only from an object, so a temporary instance is created and freed.
// If that creation fails, out already holds the class's own data but no inlets or outlets.
bool host::describe(const std::string& name, const std::vector<t_atom>* args, class_description& out,
                    std::string* why) {
    if (!load(name, why)) return false;
    t_class* cls = class_findbyname(gensym(name.c_str()));
    out = class_description{};
    out.names = class_names(cls);
    out.arguments = class_arguments(cls);
    out.layout = class_argument_layout(cls);
    out.layout_notes = class_argument_notes(cls);
    out.message_meanings = class_message_meanings(cls);
    out.methods = class_methods(cls);
    out.signal = class_is_signal(cls);
    std::string probe_args;
    if (args != nullptr) {
        for (const auto& a : *args) probe_args += format_atom(a) + " ";
    } else if (out.arguments != "none" && out.arguments != "variable list") {
        // Makes up one atom for each required argument of the signature: "int float symbol
        // [float]" gives "1 1.0 x ". The point in "1.0" matters, since parse_atoms would turn "1"
        // into an integer atom.
        for (const auto& word : parse_atoms(out.arguments)) {
            const std::string kind = format_atom(word);
            if (!kind.empty() && kind[0] == '[') continue;  // optional: left out
            probe_args += kind == "int" ? "1 " : kind == "float" ? "1.0 " : "x ";
        }
    }
    // Uses the first of the class's names even when the caller asked by another one.
    const int id = args ? create(out.names[0], *args) : create(out.names[0], probe_args);
    if (id < 0) {
        if (why)
            *why = args ? name + " refused these creation arguments (see the console)"
                        : "an instance of " + name + " could not be created to list its inlets and outlets";
        return false;
    }
    t_object* x = object(id);
    for (int i = 0; i < object_inlet_count(x); ++i)
        out.inlets.push_back({object_inlet_kind(x, i), object_inlet_assist(x, i)});
    for (int i = 0; i < object_outlet_count(x); ++i)
        out.outlets.push_back({object_outlet_kind(x, i), object_outlet_assist(x, i)});
    // Methods that belong to the instance are added after those of its class.
    for (const auto& m : object_methods(x)) out.methods.push_back(m);
    // The probe has used up an id, so the next instance created gets a number one higher than it
    // otherwise would.
    free(id);
    return true;
}

// Refused while a chain runs, because start() sized its buffers for the block length in force at
// that time.
bool host::set_audio(float sample_rate, int block_size) {
    if (running()) return false;
    return sys_setaudio(sample_rate, block_size);
}

float host::sample_rate() const { return sys_getsr(); }
int host::block_size() const { return sys_getblksize(); }
// Takes effect at the next start(); a running chain keeps the buffers it was built with.
void host::set_buffer_mode(buffer_mode mode) { s_->mode = mode; }

int host::create(const std::string& name, std::string_view args, long fail_nth) {
    return create(name, parse_atoms(args), fail_nth);
}

// Returns an id of 1 or above, or -1 when the class cannot be loaded or the object is refused. Ids
// are not reused after a free.
int host::create(const std::string& name, const std::vector<t_atom>& args, long fail_nth) {
    std::string why;
    if (!load(name, &why)) {
        // The text goes through "%s" because it can contain the caller's name, where a percent
        // sign would be read as a format.
        error("%s", why.c_str());
        return -1;
    }
    t_symbol* created_as = gensym(name.c_str());
    t_class* cls = class_findbyname(created_as);
    std::vector<t_atom> argv = args;
    // Set just around the constructor call and back to 0 before the host allocates its own
    // records, so the setting cannot hit those.
    heap_fail_nth(fail_nth);
    t_object* x = object_new(cls, created_as, static_cast<int>(argv.size()), argv.data());
    heap_fail_nth(0);
    if (x == nullptr) return -1;
    const int id = s_->next_id++;
    std::lock_guard<std::mutex> guard(s_->record_lock);
    instance_record& r = s_->instances[id];
    r.id = id;
    r.name = name;
    r.x = x;
    // Sized once from the new object, so that outlet and inlet numbers index the two lists
    // directly.
    r.outlets.resize(object_outlet_count(x));
    r.feeds.resize(object_inlet_count(x));
    s_->ids[x] = id;
    return id;
}

// Cuts every cord to the instance before destroying it, so no other object can send to a dead one.
// An unknown or already freed id does nothing.
void host::free(int id) {
    instance_record* r = s_->find(id);
    if (r == nullptr) return;
    // This also holds while audio runs: the objects it fed no longer add its buffers from the next
    // input fill on.
    std::erase_if(s_->signal_cords, [id](const signal_cord& c) { return c.from == id || c.to == id; });
    // The instance itself is not marked freed yet, so a cord from one of its outlets to its own
    // inlet is cut as well.
    for (auto& [other_id, other] : s_->instances) {
        if (other.freed) continue;
        for (int o = 0; o < object_outlet_count(other.x); ++o) outlet_disconnect(object_outlet(other.x, o), r->x);
    }
    t_object* x = r->x;
    {
        // The lock covers the bookkeeping only. If object_free ran under it, a message sent by the
        // dying object would enter observe() and wait for the same lock for ever.
        std::lock_guard<std::mutex> guard(s_->record_lock);
        s_->ids.erase(x);
        r->freed = true;
    }
    // The chain keeps its entry; the object layer has to take the instance out of it.
    object_free(x);
}

t_object* host::object(int id) const {
    instance_record* r = s_->find(id);
    return r ? r->x : nullptr;
}

// Signal cords are stored here and mixed by run(); control cords are made in the outlet and may be
// added while audio runs. Repeating a signal cord is not filtered out, so the same source is then
// added twice.
bool host::connect(int from, int outlet, int to, int inlet, std::string* why) {
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    instance_record* a = s_->find(from);
    instance_record* b = s_->find(to);
    if (a == nullptr || b == nullptr) return fail("no such instance");
    if (outlet < 0 || outlet >= object_outlet_count(a->x))
        return fail(a->name + " has no outlet " + std::to_string(outlet));
    if (inlet < 0 || inlet >= object_inlet_count(b->x)) return fail(b->name + " has no inlet " + std::to_string(inlet));
    const bool signal_out = object_outlet_kind(a->x, outlet) == xlet_kind::signal;
    const bool signal_in = object_inlet_kind(b->x, inlet) == xlet_kind::signal;
    if (signal_out) {
        if (!signal_in)
            return fail("signal outlet " + std::to_string(outlet) + " of " + a->name + " into control inlet " +
                        std::to_string(inlet) + " of " + b->name);
        // The running order was sorted from the cords that existed at start(), and a new one could
        // need a source to run earlier.
        if (running()) return fail("signal cords cannot change while audio runs");
        s_->signal_cords.push_back({from, outlet, to, inlet});
        return true;
    }
    // A control outlet may also lead into a signal inlet; only the reverse is refused.
    outlet_connect(object_outlet(a->x, outlet), b->x, inlet);
    return true;
}

void host::send(int id, int inlet, const std::string& selector, std::string_view atoms) {
    send(id, inlet, selector, parse_atoms(atoms));
}

// Works on a copy because object_message is given a pointer to writable atoms. An unknown id is
// ignored.
void host::send(int id, int inlet, const std::string& selector, const std::vector<t_atom>& atoms) {
    instance_record* r = s_->find(id);
    if (r == nullptr) return;
    std::vector<t_atom> argv = atoms;
    object_message(r->x, inlet, gensym(selector.c_str()), static_cast<int>(argv.size()), argv.data());
}

void host::send_float(int id, int inlet, double value) {
    t_atom a;
    atom_setfloat(&a, value);
    send(id, inlet, "float", std::vector<t_atom>{a});
}

void host::send_list(int id, int inlet, std::string_view atoms) { send(id, inlet, "list", parse_atoms(atoms)); }

void host::send_message(int id, int inlet, std::string_view text) { send_message(id, inlet, parse_atoms(text)); }

// A leading symbol is the selector: "step 0.5" sends step with one atom. A single number goes out
// as "float", even when its atom is an integer, and "1 2 3" goes out as a list.
void host::send_message(int id, int inlet, const std::vector<t_atom>& atoms) {
    if (atoms.empty()) return;
    if (atoms[0].a_type == A_SYM) {
        send(id, inlet, atoms[0].a_w.w_sym->s_name, std::vector<t_atom>(atoms.begin() + 1, atoms.end()));
    } else {
        send(id, inlet, atoms.size() == 1 ? "float" : "list", atoms);
    }
}

// Samples count from the start of the run, not from this call: set after 128 samples have run, the
// feed is heard from its element 128 on. It replaces any earlier feed of the inlet.
void host::set_signal(int id, int inlet, std::vector<float> samples) {
    instance_record* r = s_->find(id);
    if (r == nullptr || inlet < 0 || inlet >= static_cast<int>(r->feeds.size())) return;
    r->feeds[inlet] = input_feed{true, false, 0.0f, std::move(samples)};
}

void host::set_signal_constant(int id, int inlet, float value) {
    instance_record* r = s_->find(id);
    if (r == nullptr || inlet < 0 || inlet >= static_cast<int>(r->feeds.size())) return;
    r->feeds[inlet] = input_feed{true, true, value, {}};
}

// Stops a running chain, sorts the signal objects, gives each its buffers and builds a new chain.
// When the cords form a loop it returns false, and the host stays stopped.
bool host::start(std::string* why) {
    stop();
    // Signal order: a cord's source before its destination, creation order otherwise.
    std::map<int, int> pending;
    std::map<int, std::vector<int>> next;
    for (auto& [id, r] : s_->instances)
        if (!r.freed && class_is_signal(r.x->o_class)) pending[id] = 0;
    for (const auto& c : s_->signal_cords) {
        // Counted once per cord, so two cords between the same pair add two here and take two off
        // again below.
        ++pending[c.to];
        next[c.from].push_back(c.to);
    }
    // A smallest-first queue keeps creation order among objects that are ready. With instances 1,
    // 2 and 3 and a cord from 3 to 1, the order is 2, 3, 1.
    std::priority_queue<int, std::vector<int>, std::greater<int>> ready;
    for (auto& [id, n] : pending)
        if (n == 0) ready.push(id);
    std::vector<int> order;
    while (!ready.empty()) {
        const int id = ready.top();
        ready.pop();
        order.push_back(id);
        for (int to : next[id])
            if (--pending[to] == 0) ready.push(to);
    }
    // Objects on a loop, and those fed by it, never get down to 0 open cords and are missing from
    // the order.
    if (order.size() != pending.size()) {
        if (why) *why = "the signal cords form a loop";
        return false;
    }
    const int n = sys_getblksize();
    const float sr = sys_getsr();
    s_->chain = dsp_chain_begin();
    s_->order = order;
    s_->chain_objects.clear();
    for (int id : order) {
        instance_record& r = s_->instances[id];
        t_object* x = r.x;
        r.signal_inlets.clear();
        r.signal_outlets.clear();
        for (int i = 0; i < object_inlet_count(x); ++i)
            if (object_inlet_kind(x, i) == xlet_kind::signal) r.signal_inlets.push_back(i);
        for (int o = 0; o < object_outlet_count(x); ++o)
            if (object_outlet_kind(x, o) == xlet_kind::signal) r.signal_outlets.push_back(o);
        const std::size_t ins = r.signal_inlets.size(), outs = r.signal_outlets.size();
        r.in_buffers.assign(ins, std::vector<float>(n, 0.0f));
        r.own_out_buffers.assign(outs, std::vector<float>(n, 0.0f));
        r.out_vectors.resize(outs);
        // In shared mode outlet j writes over inlet j's buffer, so an object must read an input
        // sample before it writes there. With 3 signal inlets and 4 signal outlets, outlet 3 still
        // gets a buffer of its own.
        for (std::size_t j = 0; j < outs; ++j)
            r.out_vectors[j] =
                (s_->mode == buffer_mode::shared && j < ins) ? r.in_buffers[j].data() : r.own_out_buffers[j].data();
        // Brought to full size before any address is taken below, since growing the vector later
        // could move its elements.
        r.signals.resize(ins + outs);
        r.signal_pointers.resize(ins + outs);
        for (std::size_t k = 0; k < ins + outs; ++k) {
            // With 2 signal inlets, k = 0 and 1 are the inlets and k = 2 is outlet 0.
            r.signals[k] = t_signal{n, k < ins ? r.in_buffers[k].data() : r.out_vectors[k - ins], sr};
            r.signal_pointers[k] = &r.signals[k];
        }
        // Only the samples start afresh; recorded control events stay until clear_outputs().
        for (auto& out : r.outlets) out.samples.clear();
        dsp_chain_add_object(s_->chain, x, r.signal_pointers.data());
        s_->chain_objects.push_back(x);
    }
    dsp_chain_end(s_->chain);
    s_->samples = 0;
    s_->clock.restart();
    heap_perform_reset();
    s_->perform_heap = 0;
    s_->perform_host = 0;
    return true;
}

// Does nothing when no chain exists, so it may be called at any time. The counts are read before
// the chain goes, while recorded samples and the position stay as they are.
void host::stop() {
    if (s_->chain == nullptr) return;
    s_->perform_heap = heap_perform_allocations();
    s_->perform_host = heap_perform_host_allocations();
    dsp_chain_free(s_->chain);
    s_->chain = nullptr;
}

bool host::running() const { return s_->chain != nullptr; }

// Starts the chain if needed and then runs whole blocks. In each block every object has its inputs
// mixed, is run, and has its outputs recorded before the next one's turn.
bool host::run(int blocks) {
    if (!running() && !start()) return false;
    const int n = sys_getblksize();
    for (int b = 0; b < blocks; ++b) {
        // The host's timers fire at the boundary, after the messages due there, before the
        // block's signal work.
        s_->clock.tick(s_->samples);
        for (std::size_t k = 0; k < s_->order.size(); ++k) {
            const int id = s_->order[k];
            instance_record& r = s_->instances[id];
            // A freed instance has no inputs left to fill, and its object pointer must not be
            // used; its entry in the chain is still run below.
            if (!r.freed) {
                for (std::size_t i = 0; i < r.signal_inlets.size(); ++i) {
                    const int inlet = r.signal_inlets[i];
                    float* buffer = r.in_buffers[i].data();
                    const input_feed& feed = r.feeds[inlet];
                    for (int t = 0; t < n; ++t) {
                        float v = 0.0f;
                        if (feed.active) {
                            const long at = s_->samples + t;
                            v = feed.constant ? feed.value
                                              : (at < static_cast<long>(feed.samples.size()) ? feed.samples[at] : 0.0f);
                        }
                        // Written in full for each block, even for a constant or silence: in
                        // shared mode the object's own output has overwritten the last contents.
                        buffer[t] = v;
                    }
                    // Cords add to the feed, so an inlet can have both and any number of sources.
                    // The sort in start() guarantees that a source has already produced this
                    // block.
                    for (const auto& c : s_->signal_cords) {
                        if (c.to != id || c.inlet != inlet) continue;
                        instance_record& src = s_->instances[c.from];
                        // The cord holds an outlet number, but out_vectors counts signal outlets
                        // only: if outlet 0 is control and outlet 1 signal, outlet 1 is found at
                        // position 0.
                        const auto pos = std::find(src.signal_outlets.begin(), src.signal_outlets.end(), c.outlet);
                        const float* from = src.out_vectors[pos - src.signal_outlets.begin()];
                        for (int t = 0; t < n; ++t) buffer[t] += from[t];
                    }
                }
            }
            run_perform(s_->chain, s_->chain_objects[k]);
            if (!r.freed) {
                for (std::size_t j = 0; j < r.signal_outlets.size(); ++j) {
                    recorded_outlet& rec = r.outlets[r.signal_outlets[j]];
                    // Copied right after the object has run, because the next block reuses the
                    // buffer.
                    if (rec.recorded) rec.samples.insert(rec.samples.end(), r.out_vectors[j], r.out_vectors[j] + n);
                }
            }
        }
        // Advanced only once all objects have run, so the whole block shares one start position
        // for feeds and event times.
        s_->samples += n;
        s_->clock.passed(s_->samples);
    }
    return true;
}

long host::samples_run() const { return s_->samples; }

// Returns a reference to the live recording, which grows with run() and is emptied by start(), so
// copy it to keep it. Unknown ids and outlets give a shared empty list.
const std::vector<float>& host::signal_output(int id, int outlet) const {
    static const std::vector<float> none;
    instance_record* r = s_->find(id);
    if (r == nullptr || outlet < 0 || outlet >= static_cast<int>(r->outlets.size())) return none;
    return r->outlets[outlet].samples;
}

// Outlets not listed lose what they had recorded. Instances created afterwards record again by
// default.
void host::record_only(const std::vector<std::pair<int, int>>& outlets) {
    for (auto& [id, r] : s_->instances)
        for (std::size_t o = 0; o < r.outlets.size(); ++o) {
            r.outlets[o].recorded = std::find(outlets.begin(), outlets.end(),
                                              std::pair<int, int>(id, static_cast<int>(o))) != outlets.end();
            if (!r.outlets[o].recorded) r.outlets[o].samples = {};
        }
}

// Hands over the samples without copying them and leaves the emptied vector in their place, so a
// caller passing the same one each time reuses its memory. The next call gives only what was
// recorded since.
void host::take_signal_output(int id, int outlet, std::vector<float>& into) {
    into.clear();
    instance_record* r = s_->find(id);
    if (r == nullptr || outlet < 0 || outlet >= static_cast<int>(r->outlets.size())) return;
    std::swap(into, r->outlets[outlet].samples);
}

// Returns a copy made under the lock, since another thread may be adding events.
std::vector<control_event> host::control_output(int id, int outlet) const {
    std::lock_guard<std::mutex> guard(s_->record_lock);
    instance_record* r = s_->find(id);
    if (r == nullptr || outlet < 0 || outlet >= static_cast<int>(r->outlets.size())) return {};
    return r->outlets[outlet].events;
}

// Recording goes on, so the first sample kept after this belongs to the current position and not
// to the start of the run.
void host::clear_outputs() {
    std::lock_guard<std::mutex> guard(s_->record_lock);
    for (auto& [id, r] : s_->instances)
        for (auto& o : r.outlets) {
            o.events.clear();
            o.samples.clear();
        }
}

// Read live during a run; afterwards the figure saved by stop() is given.
long host::perform_allocations() const { return running() ? heap_perform_allocations() : s_->perform_heap; }
long host::perform_host_allocations() const { return running() ? heap_perform_host_allocations() : s_->perform_host; }

// An unknown or freed id gives an empty list.
std::vector<std::vector<t_atom>> host::save(int id) const {
    instance_record* r = s_->find(id);
    return r ? classic_save(r->x) : std::vector<std::vector<t_atom>>{};
}

bool host::request_info(int id) {
    instance_record* r = s_->find(id);
    return r && classic_info(r->x);
}

bool host::inspector_shown(int id) const {
    instance_record* r = s_->find(id);
    return r && classic_inspector_shown(r->x);
}

// Freed instances keep their records, so the size of the map would be too high.
int host::instances() const {
    int n = 0;
    for (const auto& [id, r] : s_->instances) n += !r.freed;
    return n;
}

}  // namespace korvel
