// The conformance checks over one plug-in, driven by its registration and the class table.
#include "checks.h"

#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "child.h"
#include "host/console.h"
#include "host/memory.h"
#include "host/symbol.h"
#include "messages.h"
#include "rig.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with this macro, while Clang answers through __has_feature;
// either way CONFORMANCE_LSAN brings in the leak check that check_create_free runs.
#define CONFORMANCE_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test stands in an #if of its own, because a preprocessor without __has_feature could
// not parse the call inside the #elif condition.
#define CONFORMANCE_LSAN 1
#endif
#endif
#ifdef CONFORMANCE_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace korvel::conformance {

namespace {

using korvel::buffer_mode;

// Prints a finding and fails the check.
bool finding(const std::string& what) {
    // Flushed at once: the process may end without flushing the stream, through std::_Exit as in
    // check_threads or through a crash in plug-in code, and the finding must still come out.
    std::cout << "FINDING: " << what << std::endl;
    // The constant result lets a caller write "return finding(...)" to stop or "ok = finding(...)"
    // to note the failure and go on.
    return false;
}

std::string atoms_text(const std::vector<t_atom>& atoms) {
    std::string text;
    for (const t_atom& a : atoms) {
        if (!text.empty()) text += ' ';
        text += korvel::format_atom(a);
    }
    return text.empty() ? "(none)" : text;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// One host with the plug-in's folder, console drained to nowhere until taken.
struct session {
    korvel::host h;
    class_traits traits;
    std::string name;

    // The constructor adds the folder and sets the audio but loads nothing, so that check_load can
    // bring in the other plug-ins first and this one last.
    explicit session(const plugin& p, float sample_rate = 44100.0f, int block_size = 64)
        : traits(traits_for(p.name)), name(p.name) {
        h.add_plugin_dir(p.dir);
        h.set_audio(sample_rate, block_size);
    }

    bool load(std::string* why = nullptr) { return h.load(name, why); }

    int create(const std::vector<t_atom>& atoms) { return h.create(name, atoms); }
    // Hands over the list as text, while create above takes atoms already parsed; the creation
    // argument cases are built from atoms and go that way.
    int create_documented() { return h.create(name, traits.documented); }

    // Sends the class's own exciting messages to inlet 0, so that the blocks rendered next work on
    // a sounding instance rather than on silence.
    void excite(int id) {
        for (const std::string& m : traits.excite) h.send_message(id, 0, m);
    }
};

std::vector<t_atom> documented_atoms(const class_traits& t) { return korvel::parse_atoms(t.documented); }

// The registration of a class as text, for comparing two loads.
std::string registration_text(t_class* cls) {
    // The instance size and the order of names and methods are part of the text, so a class that
    // binds the same methods in another order compares as different. Inlets and outlets are not in
    // it.
    std::ostringstream out;
    for (const std::string& n : class_names(cls)) out << "name " << n << "\n";
    out << "arguments " << class_arguments(cls) << "\n";
    out << "signal " << class_is_signal(cls) << "\n";
    out << "bytes " << class_instance_bytes(cls) << "\n";
    for (const method_description& m : class_methods(cls))
        out << "method " << m.inlet << " " << m.selector << " (" << m.arguments << ")\n";
    return out.str();
}

// Joins the texts of the classes without anything between them. check_load relies on this when it
// looks for the text of one class as an unbroken piece of the whole.
std::string registrations_text() {
    std::string text;
    for (t_class* cls : class_list()) text += registration_text(cls);
    return text;
}

// The entry a host calls for a class by name: "foo" gives "foo_setup", and "foo~" gives
// "foo_tilde_setup", since a tilde cannot stand in a C identifier.
std::string setup_entry_of(const std::string& class_name) {
    std::string id = class_name;
    if (!id.empty() && id.back() == '~') return id.substr(0, id.size() - 1) + "_tilde_setup";
    return id + "_setup";
}

// Defined dynamic symbols of a module, without those the linker adds to every one.
std::set<std::string> exported_symbols(const std::string& path, std::string* why) {
    std::set<std::string> names;
    // Error text of nm joins the same pipe. A failed run is told by the exit status from pclose,
    // not by reading that text.
    const std::string command = "nm -D --defined-only '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *why = "cannot run nm";
        return names;
    }
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream in(line);
        std::string address, type, name;
        // A line of nm for a defined symbol has three words: address, type letter and name. Lines
        // with fewer are passed over.
        if (!(in >> address >> type >> name)) continue;
        static const std::set<std::string> linker = {"_init", "_fini", "__bss_start", "_edata", "_end"};
        // Type A marks absolute symbols, and names that begin with __odr_asan come from
        // AddressSanitizer; neither is an entry the plug-in's code exports, so both stay out of
        // the comparison in check_load.
        if (linker.count(name) || type == "A" || name.rfind("__odr_asan", 0) == 0) continue;
        names.insert(name);
    }
    if (pclose(pipe) != 0) *why = "nm failed on " + path;
    return names;
}

// In a grandchild: dlopen the module and call one entry; prints the registration it makes.
std::string registration_through(const plugin& p, const std::string& entry, std::string* why) {
    // Each entry is called in a process of its own, so the class table printed there holds what
    // this entry registered and nothing left by an earlier call. Without that, main and the setup
    // entry could not be compared.
    const child_outcome r = run_in_child(
        [&] {
            // RTLD_NOW resolves every function at once, so a missing symbol fails here with a
            // readable dlerror instead of at some later call. RTLD_LOCAL keeps the module's names,
            // among them its main, out of the lookups of modules opened later.
            void* module = dlopen(p.path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                std::cout << "dlopen: " << dlerror() << std::endl;
                return false;
            }
            void* sym = dlsym(module, entry.c_str());
            if (!sym) {
                std::cout << "no entry " << entry << std::endl;
                return false;
            }
            int result = 0;
            if (entry == "main") {
                result = reinterpret_cast<int (*)()>(sym)();
            } else {
                reinterpret_cast<void (*)()>(sym)();
            }
            console_take();
            // The marks frame the registration, because the parent gets everything the child
            // printed, including anything the plug-in itself writes.
            std::cout << "@@BEGIN\n" << registrations_text() << "@@END" << std::endl;
            if (result != 0) std::cout << entry << " returned " << result << std::endl;
            // A non-zero result of main fails the child, and the parent then reports its output
            // instead of cutting a registration out of it. A setup entry returns nothing, so its
            // result stays 0.
            return result == 0;
        },
        60);
    if (r.result != child_outcome::kind::passed) {
        *why = std::string("calling ") + entry + " " + describe(r.result) + ": " + r.output;
        return {};
    }
    const std::size_t b = r.output.find("@@BEGIN\n");
    const std::size_t e = r.output.find("@@END");
    if (b == std::string::npos || e == std::string::npos) {
        *why = "no registration printed through " + entry;
        return {};
    }
    // The 8 is the length of "@@BEGIN\n". With the marks at 0 and 50, the text is the 42
    // characters from position 8 on.
    return r.output.substr(b + 8, e - b - 8);
}

// Creates, renders a few blocks and frees: the smallest proof that an instance works.
bool render_briefly(session& s, int id, const std::string& what, int blocks = 4) {
    // The id is turned into the object itself, since the rig drives objects directly and not
    // through the host's ids.
    t_object* x = s.h.object(id);
    if (!x) return finding(what + ": no instance");
    const int outlets = object_signal_outlet_count(x);
    if (outlets > 4096) return true;  // too many to give vectors; creating and freeing was the test
    rig r({x}, s.h.block_size(), buffer_mode::separate);
    if (!r.run_blocks(blocks)) return finding(what + ": " + r.fault());
    return true;
}

// The console of one creation: the banner and the completion line once, or a refusal with a
// message.
bool creation_console(session& s, int id, const std::vector<console_entry>& entries, const std::string& what) {
    // A negative id means the creation was refused, which is allowed as long as the console says
    // something. Any other id counts as accepted, so check_create_free, which has no id from the
    // host, passes 0.
    if (id < 0) {
        if (entries.empty()) return finding(what + ": refused without a message");
        return true;
    }
    // For classes that do not post their banner at each creation there is nothing to count, and an
    // accepted instance passes.
    if (!s.traits.banner_per_creation) return true;
    // A creation that posts more lines than the console holds loses some; none can be counted.
    if (const long dropped = console_dropped(); dropped > 0) {
        std::cout << what << ": " << dropped << " console lines dropped, banner not counted" << std::endl;
        return true;
    }
    int banners = 0;
    int completions = 0;
    const std::string done = s.name + ": External initialization completed.";
    // The banner is recognised by a part of its text, so its version may change; the completion
    // line has to match as a whole.
    for (const console_entry& e : entries) {
        if (contains(e.text, "Korvel: 'Korvel Workshop' ver.")) ++banners;
        if (e.text == done) ++completions;
    }
    // Exactly one of each is wanted: zero means the creation skipped its posts, two means
    // something posted them again.
    if (banners != 1 || completions != 1)
        return finding(what + ": banner posted " + std::to_string(banners) + " times, \"" + done + "\" " +
                       std::to_string(completions) + " times");
    return true;
}

// --- load ------------------------------------------------------------------------------

bool check_load(const plugin& p, const std::vector<plugin>& others) {
    // A finding that leaves the rest meaningful only clears ok, so one run can report several;
    // where nothing useful can follow, the check returns at once.
    bool ok = true;
    std::string why;
    const std::set<std::string> exported = exported_symbols(p.path, &why);
    if (!why.empty()) return finding(why);
    const class_traits traits = traits_for(p.name);
    // The export list must match exactly: main in every case, and the setup entry unless the class
    // is marked main_only. An extra symbol fails the check just as a missing one does.
    std::set<std::string> wanted = {"main"};
    if (!traits.main_only) wanted.insert(setup_entry_of(p.name));
    if (exported != wanted) {
        std::string list;
        for (const std::string& n : exported) {
            list += ' ';
            list += n;
        }
        ok = finding("exported symbols are" + list + "; wanted main" +
                     (traits.main_only ? std::string() : " and " + setup_entry_of(p.name)));
    }
    const std::string through_main = registration_through(p, "main", &why);
    if (through_main.empty()) return finding(why);
    if (!traits.main_only) {
        const std::string through_setup = registration_through(p, setup_entry_of(p.name), &why);
        if (through_setup.empty()) return finding(why);
        if (through_main != through_setup)
            ok = finding("main and " + setup_entry_of(p.name) + " register differently:\n" + through_main + "---\n" +
                         through_setup);
    }

    // Together with every other plug-in: this one must register as it does alone and work.
    session s(p);
    // The others are loaded first, so this plug-in registers into a table that already holds their
    // classes. One that fails to load is only noted, as this check is about p alone.
    for (const plugin& o : others) {
        if (o.name == p.name) continue;
        s.h.add_plugin_dir(o.dir);
        if (!s.h.load(o.name, &why)) std::cout << "note: " << o.name << " does not load: " << why << std::endl;
    }
    if (!s.load(&why)) return finding("does not load beside the others: " + why);
    t_class* cls = class_findbyname(gensym(p.name.c_str()));
    if (!cls) return finding("not registered under its own name beside the others");
    // Looked up as a part of the text from main, not compared whole, because a module may register
    // more than one class.
    if (through_main.find(registration_text(cls)) == std::string::npos)
        ok = finding("registers differently beside the others:\n" + registration_text(cls));
    // Lines posted while loading are thrown away, so that the entries taken below belong to the
    // one creation.
    console_take();
    const int id = s.create_documented();
    const std::vector<console_entry> entries = console_take();
    if (id < 0) return finding("documented creation list refused beside the others: " + traits.documented);
    // The call stands before "&& ok" on purpose: the other way round, an earlier finding would
    // short-circuit it and this test would be skipped.
    ok = creation_console(s, id, entries, "beside the others") && ok;
    ok = render_briefly(s, id, "beside the others") && ok;
    s.h.free(id);
    return ok;
}

// --- create and free -------------------------------------------------------------------

std::size_t heap_in_use() {
    // In glibc, uordblks counts the bytes in use in the arenas and hblkhd those in blocks mapped
    // on their own. Large buffers take the second way, so without it their leaks would go unseen.
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// Two tests in one: 100 creations in a row must leave the heap as it was, and 50 instances alive
// together must render. Builds with LeakSanitizer then look for lost blocks as well.
bool check_create_free(const plugin& p) {
    session s(p);
    std::string why;
    if (!s.load(&why)) return finding("does not load: " + why);
    bool ok = true;
    // The first creations may allocate things that are kept for good, such as symbols or tables
    // made on first use. Three rounds get these out of the way before the heap is measured.
    for (int warm = 0; warm < 3; ++warm) {
        const int id = s.create_documented();
        if (id >= 0) s.h.free(id);
    }
    console_take();
    // Straight through the host interface: the headless host keeps a record per instance.
    t_symbol* name = gensym(p.name.c_str());
    t_class* cls = class_findbyname(name);
    std::vector<t_atom> atoms = documented_atoms(s.traits);
    // Measured after the atoms are built, so their storage is in both readings and cancels out.
    const std::size_t before = heap_in_use();
    for (int round = 0; round < 100 && ok; ++round) {
        t_object* x = object_new(cls, name, static_cast<int>(atoms.size()), atoms.data());
        // Taken in every round, so that console lines do not pile up on the heap and look like a
        // leak.
        const std::vector<console_entry> entries = console_take();
        if (!x) return finding("documented creation list refused: " + s.traits.documented);
        // The loop ends at the first round with a finding, as the same one would otherwise be
        // printed up to 100 times. The object is still freed.
        ok = creation_console(s, 0, entries, "creation " + std::to_string(round + 1));
        object_free(x);
    }
    console_take();
    // The slack of 4096 bytes is for all 100 rounds together: a leak of 40 bytes a creation gives
    // 4000 and passes, one of 41 gives 4100 and is reported.
    const std::size_t after = heap_in_use();
    // The host keeps nothing per creation; a few bytes of slack for its bookkeeping.
    if (after > before + 4096)
        ok = finding("runtime heap grew by " + std::to_string(after - before) + " bytes over 100 creations");

    // The ids are kept for freeing and the objects for the rig, both in order of creation.
    std::vector<int> alive;
    std::vector<t_object*> objects;
    for (int k = 0; k < 50; ++k) {
        const int id = s.create_documented();
        if (id < 0) return finding("instance " + std::to_string(k + 1) + " of 50 refused");
        alive.push_back(id);
        objects.push_back(s.h.object(id));
        s.excite(id);
    }
    console_take();
    {
        // The rig has a scope of its own, so it is gone before the instances it points to are
        // freed.
        rig r(objects, 64, buffer_mode::separate);
        if (!r.run_blocks(16)) ok = finding("50 instances alive: " + r.fault());
    }
    for (int id : alive) s.h.free(id);
    console_take();
#ifdef CONFORMANCE_LSAN
    // This form of the leak check reports and returns a non-zero value, so the process can go on
    // and fail in the ordinary way. It has to come after the frees, when no instance is alive.
    if (__lsan_do_recoverable_leak_check() != 0) ok = finding("LeakSanitizer found leaks after create and free");
#endif
    return ok;
}

// --- creation arguments ------------------------------------------------------------------

struct creation_case {
    // More than a label for the output: check_creation_args compares it with "documented" to find
    // the one list that must be accepted, so that text has to stay the same in both places.
    std::string what;
    std::vector<t_atom> atoms;
};

// The documented list with every number replaced: ints by one atom, floats by another.
std::vector<t_atom> replaced(const std::vector<t_atom>& d, const t_atom& for_int, const t_atom& for_float) {
    // Symbols in the list are kept as they are. The replacement may have any type, which is how a
    // symbol comes to stand where a number belongs.
    std::vector<t_atom> out = d;
    for (t_atom& a : out) {
        if (a.a_type == A_LONG)
            a = for_int;
        else if (a.a_type == A_FLOAT)
            a = for_float;
    }
    return out;
}

// Builds the lists from the documented one: first changes to the whole list, in length, type, sign
// and size, then one hostile atom at a time. Every case works on its own copy, so the changes do
// not add up unless a block says so.
std::vector<creation_case> creation_cases(const class_traits& t, level lv) {
    const std::vector<t_atom> d = documented_atoms(t);
    const double inf = HUGE_VAL;
    const double nan = std::nan("");
    std::vector<creation_case> cases;
    cases.push_back({"none", {}});
    cases.push_back({"documented", d});
    // For nine documented atoms the lengths are 4, 1 and 8. The test below drops a length that is
    // not shorter than the list: for a single atom only the empty list is left, and for an empty
    // one nothing.
    for (std::size_t len : {d.size() / 2, std::size_t{1}, d.size() > 0 ? d.size() - 1 : 0}) {
        if (len < d.size())
            cases.push_back(
                {"too short (" + std::to_string(len) + " atoms)", {d.begin(), d.begin() + static_cast<long>(len)}});
    }
    {
        std::vector<t_atom> longer = d;
        for (int k = 0; k < 5; ++k) longer.push_back(f_atom(1.0));
        longer.push_back(s_atom("foo"));
        cases.push_back({"too long", longer});
        std::vector<t_atom> twice = d;
        twice.insert(twice.end(), d.begin(), d.end());
        cases.push_back({"documented twice", twice});
    }
    cases.push_back({"symbols for numbers", replaced(d, s_atom("foo"), s_atom("bar"))});
    {
        // The types change places while the values stay, except that a float loses its fraction: 3
        // becomes 3.0, and 0.5 becomes 0.
        std::vector<t_atom> swapped = d;
        for (t_atom& a : swapped) {
            if (a.a_type == A_LONG)
                a = f_atom(static_cast<double>(a.a_w.w_long));
            else if (a.a_type == A_FLOAT)
                a = i_atom(static_cast<t_atom_long>(a.a_w.w_float));
        }
        cases.push_back({"int and float swapped", swapped});
        // Only the integers change, and they turn into floats: a count of 3 arrives as 3.5.
        std::vector<t_atom> fractional = d;
        for (t_atom& a : fractional)
            if (a.a_type == A_LONG) a = f_atom(static_cast<double>(a.a_w.w_long) + 0.5);
        cases.push_back({"fractional counts", fractional});
        // Turns the signs in place, so that each atom keeps its type.
        std::vector<t_atom> negative = d;
        for (t_atom& a : negative) {
            if (a.a_type == A_LONG)
                a.a_w.w_long = -a.a_w.w_long;
            else if (a.a_type == A_FLOAT)
                a.a_w.w_float = -a.a_w.w_float;
        }
        cases.push_back({"negative", negative});
    }
    cases.push_back({"zeros", replaced(d, i_atom(0), f_atom(0.0))});
    // 1e308 is finite as a double but far beyond the range of a float, which ends near 3.4e38, so
    // a value that passes a test for finiteness can still overflow when it is narrowed.
    cases.push_back({"+1e308", replaced(d, i_atom(LONG_MAX), f_atom(1e308))});
    cases.push_back({"-1e308", replaced(d, i_atom(LONG_MIN), f_atom(-1e308))});
    cases.push_back({"+infinity", replaced(d, f_atom(inf), f_atom(inf))});
    cases.push_back({"-infinity", replaced(d, f_atom(-inf), f_atom(-inf))});
    cases.push_back({"NaN", replaced(d, f_atom(nan), f_atom(nan))});
    {
        // INT_MAX still fits an int, but a size or product computed from it in int does not.
        std::vector<t_atom> huge = d;
        for (t_atom& a : huge)
            if (a.a_type == A_LONG) a.a_w.w_long = INT_MAX;
        cases.push_back({"huge counts", huge});
        // Works on the same list again, whose counts are still integers at this point, and makes
        // them floats of 1e12, beyond the range of a 32-bit int. The case pushed before holds its
        // own copy.
        for (t_atom& a : huge)
            if (a.a_type == A_LONG) a = f_atom(1e12);
        cases.push_back({"huge fractional counts", huge});
    }
    // One hostile atom at a time: at the counts only (quick), or everywhere (full).
    const std::vector<t_atom> hostile = hostile_atoms(lv, t);
    // The number of cases is positions times hostile atoms: with nine atoms of which two are
    // integers, quick tries two positions and full all nine.
    for (std::size_t pos = 0; pos < d.size(); ++pos) {
        if (lv == level::quick && d[pos].a_type != A_LONG) continue;
        for (const t_atom& h : hostile) {
            // A fresh copy each time, so that exactly one atom differs from the documented list
            // and a failure points to it.
            std::vector<t_atom> one = d;
            one[pos] = h;
            cases.push_back({"atom " + std::to_string(pos) + " = " + korvel::format_atom(h), one});
        }
    }
    return cases;
}

// Creates one instance per case, excites it, renders a few blocks and frees it. A refusal with a
// message is a good answer to any list but the documented one.
bool check_creation_args(const plugin& p, level lv) {
    session s(p);
    std::string why;
    if (!s.load(&why)) return finding("does not load: " + why);
    bool ok = true;
    for (const creation_case& c : creation_cases(s.traits, lv)) {
        // Printed and flushed before the creation, so if the plug-in crashes the last line of
        // output names the list that did it.
        std::cout << "case " << c.what << ": " << atoms_text(c.atoms) << std::endl;
        console_take();
        // Both results are dropped: lines posted or lost before this case must not be counted for
        // its creation.
        console_dropped();
        const int id = s.create(c.atoms);
        const std::vector<console_entry> entries = console_take();
        const std::string what = "creation list \"" + c.what + "\" (" + atoms_text(c.atoms) + ")";
        if (c.what == "documented" && id < 0) {
            ok = finding("documented creation list refused: " + s.traits.documented);
            continue;
        }
        ok = creation_console(s, id, entries, what) && ok;
        if (id >= 0) {
            s.excite(id);
            ok = render_briefly(s, id, what) && ok;
            s.h.free(id);
        }
        console_take();
    }
    return ok;
}

// --- messages ------------------------------------------------------------------------------

bool describe_class(session& s, korvel::class_description& d) {
    std::string why;
    if (!s.h.describe(s.name, d, &why)) return finding("cannot describe the class: " + why);
    return true;
}

// Loads the plug-in, reads its registration and creates the documented instance: its id, or
// -1 after printing why not.
int open_documented(session& s, korvel::class_description& d) {
    std::string why;
    if (!s.load(&why)) {
        finding("does not load: " + why);
        return -1;
    }
    if (!describe_class(s, d)) return -1;
    const int id = s.create_documented();
    // A refused creation falls through to the return with its negative id, so callers test for an
    // id below 0 and need not print anything more.
    if (id < 0) finding("documented creation list refused: " + s.traits.documented);
    return id;
}

// Every bound method, plus untagged messages and an unknown selector on every inlet.
std::vector<message> full_message_table(const korvel::class_description& d, const class_traits& t, level lv) {
    std::vector<message> all;
    for (const method_shape& m : shapes_of(d)) {
        std::vector<message> table = message_table(m, t, lv);
        all.insert(all.end(), table.begin(), table.end());
    }
    for (int inlet = 0; inlet < static_cast<int>(d.inlets.size()); ++inlet) {
        // These go to every inlet whether or not the class binds the selector there, so the answer
        // to an unbound message is tested too. NaN and the empty list are among them.
        all.push_back({inlet, "no_such_selector", {}});
        all.push_back({inlet, "no_such_selector", {f_atom(1.0)}});
        all.push_back({inlet, "bang", {}});
        all.push_back({inlet, "float", {f_atom(1.0)}});
        all.push_back({inlet, "float", {f_atom(std::nan(""))}});
        all.push_back({inlet, "list", {f_atom(1.0), f_atom(2.0), f_atom(3.0)}});
        all.push_back({inlet, "list", {}});
    }
    return all;
}

// One instance takes the whole table in turn, so its state carries over from message to message,
// and a fault may depend on the ones sent before the one it is reported after.
bool check_messages(const plugin& p, level lv) {
    session s(p);
    korvel::class_description d;
    const int id = open_documented(s, d);
    if (id < 0) return false;
    s.excite(id);
    rig r({s.h.object(id)}, 64, buffer_mode::separate);
    // Rendering first tells a fault of the fresh instance from one that a message brings about.
    if (!r.run_blocks(2)) return finding("before any message: " + r.fault());
    const std::vector<message> table = full_message_table(d, s.traits, lv);
    std::cout << table.size() << " messages" << std::endl;
    long sent = 0;
    for (const message& msg : table) {
        s.h.send(id, msg.inlet, msg.selector, msg.atoms);
        // One block after each message, so that a fault is tied to the message just sent and not
        // found many messages later.
        if (!r.run_block()) return finding("after the message " + describe(msg) + ": " + r.fault());
        if (++sent % 64 == 0) console_take();
    }
    console_take();
    s.h.free(id);
    return true;
}

// --- non-finite input and parameters ------------------------------------------------------

bool check_non_finite(const plugin& p) {
    // Three phases on one instance: a quarter second as usual, a stretch with non-finite signals
    // and parameters, then ordinary values again. Non-finite output is allowed in the second and
    // for one second of the third; after that the output must have recovered.
    session s(p);
    korvel::class_description d;
    const int id = open_documented(s, d);
    if (id < 0) return false;
    const float rate = s.h.sample_rate();
    // Counted in blocks, not samples: 44100 / 64 gives 689, so the first phase below is 689 / 4 =
    // 172 blocks.
    const long second = static_cast<long>(rate) / 64;
    s.excite(id);
    rig r({s.h.object(id)}, 64, buffer_mode::separate);
    bool ok = r.run_blocks(second / 4);

    // Non-finite signals on every inlet and non-finite values in every parameter.
    const std::vector<t_atom> bad = non_finite_atoms();
    r.set_input([](int inlet, long sample) {
        // The kind of value changes with each block and is shifted by the inlet: inlet 0 gets NaN,
        // +infinity, -infinity in blocks 0, 1 and 2, while inlet 1 gets +infinity, -infinity, NaN.
        // The inlets therefore never all agree.
        const long k = (sample / 64 + inlet) % 3;
        return static_cast<float>(k == 0 ? std::nan("") : k == 1 ? HUGE_VAL : -HUGE_VAL);
    });
    const std::vector<method_shape> shapes = shapes_of(d);
    for (const t_atom& b : bad) {
        for (const method_shape& m : shapes) {
            const int count = m.max_atoms();
            if (count == 0) continue;
            // Every argument the method can take gets the same bad value. Methods without
            // arguments are skipped, as they have no place for one.
            s.h.send(id, m.inlet, m.selector, std::vector<t_atom>(static_cast<std::size_t>(count), b));
            ok = r.run_block() && ok;
        }
    }
    ok = r.run_blocks(second / 10) && ok;
    console_take();

    // Ordinary values again, twice so that values that depend on others settle, then the
    // excitation.
    r.set_input(ordinary_input);
    for (int pass = 0; pass < 2; ++pass)
        for (const method_shape& m : shapes)
            if (m.max_atoms() > 0) s.h.send(id, m.inlet, m.selector, ordinary_atoms(m, s.traits));
    s.excite(id);
    console_take();
    // The position of the first ordinary sample, counted like the rig's own since it started; the
    // time to recover is measured from here.
    const long ordinary_from = r.blocks_run() * 64;
    // 689 * 3 / 2 = 1033 blocks, or 66112 samples. The first 44100 are the time allowed to
    // recover, so the last 22012, about half a second, have to be finite.
    ok = r.run_blocks(second * 3 / 2) && ok;
    if (!ok) return finding(r.fault());
    const long last = r.last_non_finite();
    if (last >= ordinary_from + static_cast<long>(rate))
        return finding("output still not finite " + std::to_string(static_cast<double>(last - ordinary_from) / rate) +
                       " s after ordinary input and parameters returned");
    s.h.free(id);
    return true;
}

// --- sample rates and block sizes --------------------------------------------------------------

bool check_rates_blocks(const plugin& p, level lv) {
    // The unusual rates and block sizes, a fractional rate and odd or very long blocks among them,
    // bring out code that assumes whole rates or powers of two.
    const std::vector<float> rates =
        lv == level::full ? std::vector<float>{8000, 22050, 44100, 48000, 96000, 192000, 384000, 32000.5f}
                          : std::vector<float>{8000, 44100, 192000, 384000, 32000.5f};
    const std::vector<int> blocks =
        lv == level::full ? std::vector<int>{1, 2, 3, 17, 64, 1000, 4096, 16384} : std::vector<int>{1, 17, 1000, 16384};
    bool ok = true;
    for (float rate : rates) {
        // A new host and instance for each rate, because objects take the audio settings at
        // creation. The block size, in contrast, changes under a living instance.
        session s(p, rate, blocks.front());
        std::string why;
        if (!s.load(&why)) return finding("does not load: " + why);
        const int id = s.create_documented();
        if (id < 0) return finding("documented creation list refused at " + std::to_string(rate) + " Hz");
        s.excite(id);
        // The same instance, audio restarted with each block size in turn.
        for (int block : blocks) {
            // The host's own interface is tried when the headless host turns the settings down;
            // only if both refuse is it a finding.
            if (!s.h.set_audio(rate, block) && !sys_setaudio(rate, block))
                return finding("the host refuses block size " + std::to_string(block));
            rig r({s.h.object(id)}, block, buffer_mode::separate);
            // A tenth of a second in quick runs: 44100 Hz with blocks of 17 gives 4410 / 17 = 259
            // blocks. At 8000 Hz with blocks of 16384 the division gives 0, and the minimum of two
            // blocks still has the state carried from one to the next.
            const long n = std::max(2L, static_cast<long>(rate * (lv == level::full ? 0.25 : 0.1)) / block);
            const std::string where = std::to_string(rate) + " Hz, block size " + std::to_string(block);
            if (!r.run_blocks(n))
                ok = finding(where + ": " + r.fault());
            else if (r.non_finite() > 0)
                ok = finding(where + ": " + std::to_string(r.non_finite()) + " output samples not finite");
            // Excited again for the next block size, which would otherwise render an instance that
            // has died away.
            s.excite(id);
            console_take();
        }
        s.h.free(id);
        console_take();
    }
    return ok;
}

// --- buffers and block sizes --------------------------------------------------------------------

// Renders 0.5 s of the documented instance on a fresh thread (so the runtime generator starts
// at its first state): every output concatenated.
std::vector<float> reference_render(const plugin& p, int block, buffer_mode mode, std::string* fault) {
    std::vector<float> out;
    korvel::run_on_fresh_thread([&] {
        session s(p, 44100.0f, block);
        std::string why;
        if (!s.load(&why)) {
            *fault = "does not load: " + why;
            return;
        }
        const int id = s.create_documented();
        if (id < 0) {
            *fault = "documented creation list refused";
            return;
        }
        s.excite(id);
        // The length kept for each outlet. same_bits below uses the same 22050 to turn a position
        // back into sample and outlet, so the two must change together.
        const long samples = 22050;
        {
            rig r({s.h.object(id)}, block, mode);
            r.record(true);
            // Rounded up to whole blocks: 345 blocks of 64 give 22080 samples and 23 of 1000 give
            // 23000. The copy below cuts both to 22050, so renders with different block sizes have
            // equal lengths.
            if (!r.run_blocks((samples + block - 1) / block)) *fault = r.fault();
            for (int j = 0; j < object_signal_outlet_count(s.h.object(id)); ++j) {
                const std::vector<float>& o = r.output(0, j);
                out.insert(out.end(), o.begin(), o.begin() + samples);
            }
        }
        s.h.free(id);
        console_take();
    });
    return out;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b, const std::string& what) {
    if (a.size() != b.size()) return finding(what + ": output lengths differ");
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Compared as bytes, so a NaN equals the same NaN and -0 differs from 0. The values in the
        // message have six decimals and can look alike when only the last bits differ.
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return finding(what + ": first difference at sample " + std::to_string(i % 22050) + " of outlet " +
                           std::to_string(i / 22050) + " (" + std::to_string(a[i]) + " against " +
                           std::to_string(b[i]) + ")");
    }
    return true;
}

// Every variant is compared with one reference, block size 64 with separate buffers. Shared
// buffers are tried on every class, since reusing an input's memory for an output must not change
// the result.
bool check_buffers_blocks(const plugin& p) {
    const class_traits traits = traits_for(p.name);
    std::string fault;
    const std::vector<float> reference = reference_render(p, 64, buffer_mode::separate, &fault);
    if (!fault.empty()) return finding("block size 64, separate buffers: " + fault);
    bool ok = true;
    struct variant {
        int block;
        buffer_mode mode;
        const char* what;
    };
    std::vector<variant> variants = {{64, buffer_mode::shared, "shared buffers against separate ones, block size 64"}};
    // Other block sizes are compared only where the traits say the output does not depend on them;
    // for the rest a difference would be no finding.
    if (traits.block_independent) {
        variants.push_back({1, buffer_mode::separate, "block size 1 against 64"});
        variants.push_back({1000, buffer_mode::separate, "block size 1000 against 64"});
        variants.push_back({1000, buffer_mode::shared, "block size 1000 with shared buffers against 64"});
    }
    for (const variant& v : variants) {
        // The text is shared by all rounds, so a fault left from one variant would be reported for
        // the next.
        fault.clear();
        const std::vector<float> other = reference_render(p, v.block, v.mode, &fault);
        if (!fault.empty())
            ok = finding(std::string(v.what) + ": " + fault);
        else
            ok = same_bits(reference, other, v.what) && ok;
    }
    return ok;
}

// --- allocations in perform --------------------------------------------------------------------

bool check_perform_allocations(const plugin& p) {
    session s(p);
    std::string why;
    if (!s.load(&why)) return finding("does not load: " + why);
    bool ok = true;
    struct variant {
        int block;
        buffer_mode mode;
    };
    for (const variant v :
         {variant{64, buffer_mode::separate}, variant{1, buffer_mode::separate}, variant{1000, buffer_mode::shared}}) {
        // Set before the creation, because an object takes its block size then.
        s.h.set_audio(44100.0f, v.block);
        const int id = s.create_documented();
        if (id < 0) return finding("documented creation list refused");
        rig r({s.h.object(id)}, v.block, v.mode);
        // Counting starts after the creation and the setup of the rig, so that only the blocks
        // below are measured.
        heap_perform_reset();
        const long blocks = 22050 / v.block;
        // Half a second: 344 blocks of 64, 22050 of 1 or 22 of 1000. The excitation comes about
        // ten times in it, every 68, 4410 or 4 blocks, and at the very first block; the minimum of
        // 1 keeps the remainder from dividing by zero for long blocks.
        for (long b = 0; b < blocks; ++b) {
            // Re-excite now and then: a handler may leave work that the next block allocates for.
            if (b % std::max(1L, 4410L / v.block) == 0) s.excite(id);
            r.run_block();
        }
        // The two counts are judged apart: an allocation on the runtime heap is a finding for
        // every class, one by the object layer only for classes not marked as taking scratch
        // memory per block.
        const long heap = heap_perform_allocations();
        const long host = heap_perform_host_allocations();
        const std::string where = "block size " + std::to_string(v.block) + ": ";
        if (heap != 0) ok = finding(where + std::to_string(heap) + " runtime-heap allocations inside perform");
        if (host != 0 && !s.traits.layer_scratch_per_block)
            ok = finding(where + std::to_string(host) + " object-layer allocations inside perform");
        s.h.free(id);
        console_take();
    }
    return ok;
}

// --- messages from another thread --------------------------------------------------------------

bool check_threads(const plugin& p) {
    // Three threads: one runs blocks, this one sends messages, and a third ends the process if
    // both stop. The messages are the hostile quick table, then ordinary ones, then the
    // excitation, so valid settings and sound return in each round.
    session s(p);
    korvel::class_description d;
    const int id = open_documented(s, d);
    if (id < 0) return false;
    std::vector<message> table = full_message_table(d, s.traits, level::quick);
    for (const method_shape& m : shapes_of(d)) table.push_back({m.inlet, m.selector, ordinary_atoms(m, s.traits)});
    for (const std::string& e : s.traits.excite) {
        const std::vector<t_atom> atoms = korvel::parse_atoms(e);
        // The excitation is written as text and must be split here: "foo 3" becomes the selector
        // foo with the atom 3. A text that does not begin with a symbol is sent as a plain bang.
        message msg{0, "bang", {}};
        if (!atoms.empty() && atoms[0].a_type == A_SYM) {
            msg.selector = atoms[0].a_w.w_sym->s_name;
            msg.atoms.assign(atoms.begin() + 1, atoms.end());
        }
        table.push_back(msg);
    }
    rig r({s.h.object(id)}, 64, buffer_mode::separate);
    std::atomic<bool> done{false};
    std::atomic<long> blocks{0};
    std::atomic<long> sent{0};
    // An ordinary bool is enough: only the audio thread touches it until the join, and the join
    // makes its last value visible here. The rig's fault is read after the join for the same
    // reason.
    bool audio_ok = true;
    // Handlers take turns with the blocks, so a sender that the scheduler keeps waiting sends few
    // messages in 10000 quick blocks: audio runs on until the whole table has been sent once.
    const long whole_table = static_cast<long>(table.size());
    std::thread audio([&] {
        for (long b = 0; b < 10000 || sent.load() < whole_table; ++b) {
            audio_ok = r.run_block() && audio_ok;
            ++blocks;
        }
        // Set last, as both other loops run until they see it.
        done = true;
    });
    // A deadlock between a handler and the signal routine stops both counters.
    std::thread watch([&] {
        long last_blocks = -1;
        long last_sent = -1;
        auto since = std::chrono::steady_clock::now();
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Either counter moving restarts the five seconds, so a slow handler or a slow block
            // alone is not taken for a hang. If just one side stands still, this watch does not
            // fire.
            if (blocks != last_blocks || sent != last_sent) {
                last_blocks = blocks;
                last_sent = sent;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(5)) {
                std::cout << "FINDING: hung: no block finished and no message returned for 5 s, after " << last_blocks
                          << " blocks and " << last_sent << " messages" << std::endl;
                // The other threads are stuck and could never be joined, so the process ends here
                // without destructors; the exit code carries the failure.
                std::_Exit(check_failed_code);
            }
        }
    });
    while (!done) {
        // The count of messages sent is also the place in the table, and the remainder starts it
        // again from the top.
        const message& msg = table[static_cast<std::size_t>(sent.load()) % table.size()];
        s.h.send(id, msg.inlet, msg.selector, msg.atoms);
        if (++sent % 256 == 0) console_take();
    }
    // Both threads use variables of this function and must have ended before it returns;
    // destroying a std::thread that was not joined would also terminate the program.
    watch.join();
    audio.join();
    console_take();
    std::cout << sent.load() << " messages during " << blocks.load() << " blocks" << std::endl;
    if (!audio_ok) return finding("with messages from another thread: " + r.fault());
    s.h.free(id);
    return true;
}

}  // namespace

std::vector<plugin> find_plugins(const std::string& dir) {
    std::vector<plugin> found;
    DIR* d = opendir(dir.c_str());
    // A folder that cannot be opened gives the same empty list as one without plug-ins, so the
    // caller has to decide what an empty list means.
    if (!d) return found;
    while (const dirent* e = readdir(d)) {
        const std::string file = e->d_name;
        // The name is the file without its ending, "foo~.so" giving "foo~", and serves as the
        // class name everywhere else. A file called just ".so" is passed over, as it would leave
        // no name.
        if (file.size() > 3 && file.compare(file.size() - 3, 3, ".so") == 0)
            found.push_back({file.substr(0, file.size() - 3), dir + "/" + file, dir});
    }
    closedir(d);
    // readdir promises no order; sorting by name makes runs repeatable.
    std::sort(found.begin(), found.end(), [](const plugin& a, const plugin& b) { return a.name < b.name; });
    return found;
}

bool run_check(check c, const plugin& p, const std::vector<plugin>& others, level lv) {
    std::cout << check_name(c) << " on " << p.name << " (" << (lv == level::full ? "full" : "quick") << ")"
              << std::endl;
    // There is no default case, so compilers can warn when a new check is not handled here. A
    // value outside the list reaches the end and counts as failed.
    switch (c) {
    case check::load:
        return check_load(p, others);
    case check::create_free:
        return check_create_free(p);
    case check::creation_args:
        return check_creation_args(p, lv);
    case check::messages:
        return check_messages(p, lv);
    case check::non_finite:
        return check_non_finite(p);
    case check::rates_blocks:
        return check_rates_blocks(p, lv);
    case check::buffers_blocks:
        return check_buffers_blocks(p);
    case check::perform_allocations:
        return check_perform_allocations(p);
    case check::threads:
        return check_threads(p);
    }
    return false;
}

double check_timeout(check c, level lv) {
    // Full runs get an hour whatever the check, so the special limit for threads applies to quick
    // runs only.
    if (lv == level::full) return 3600.0;
        // 10000 blocks take seconds even in the sanitizer build; longer is a hang. ThreadSanitizer
        // runs the densest mesh's blocks some thirty times slower than a release build.
#if defined(__SANITIZE_THREAD__)
    constexpr double threads_timeout = 600.0;
#else
    constexpr double threads_timeout = 60.0;
#endif
    // In seconds: for a quick run 240 for every check but threads, which gets 60, or 600 under
    // ThreadSanitizer.
    return c == check::threads ? threads_timeout : 240.0;
}

}  // namespace korvel::conformance
