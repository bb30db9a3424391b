// Host classic class interface: type-coded set-up, instances, message dispatch, patch saving, inspector, finder.
#include "host/classic.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "host/console.h"
#include "host/critical.h"
#include "host/memory.h"
#include "host/records.h"

// Lets a library register a class with plain C routines and type codes, and turns the host's
// create, free and message callbacks into calls of those routines. One mutex-guarded registry is
// shared by everything here: setup stores a record and makes it current, the add* calls fill that
// record in, and dispatch looks it up again by t_class. Setup therefore has to come before the
// add* calls, and classic_loading before setup when the class is to take the library's given name.
// Incoming atoms are converted by the stored codes, then passed on through a function pointer cast
// to the exact matching signature.
struct t_binbuf {
    std::vector<std::vector<t_atom>> lines;
};

namespace {

// Bounds both the arg_list slots and the recursion depth of call_typed; raising it roughly triples
// the number of signatures instantiated for each step.
constexpr std::size_t max_typed = 4;  // typed arguments of a creation routine or a method
constexpr int max_ftx = 9;

// One selector bound by addmess. The codes have passed callable_codes before they are stored, so
// dispatch relies on them without checking again.
struct binding {
    std::string selector;
    method routine = nullptr;
    std::vector<short> codes;  // A_GIMME alone for a variable list
};

// What setup and the add* calls recorded for one class. A routine left null means the class did
// not bind it, and dispatch tests for that before calling.
struct classic_class {
    t_class* host = nullptr;
    method create = nullptr;
    method free = nullptr;
    std::vector<short> arguments;
    std::vector<binding> methods;
    // Kept apart from methods so that a message sent with the selector "assist" or "psave" does
    // not reach a routine with a different signature. Binding a selector again replaces the
    // earlier routine.
    std::map<std::string, method> host_calls;  // A_CANT, by selector
    method bang = nullptr;
    method int_method = nullptr;
    method float_method = nullptr;
    // Indexed directly by inlet number, hence the extra element; slot 0 stays null because addftx
    // refuses numbers below 1.
    std::array<method, max_ftx + 1> ftx{};
};

// State shared by set-up, dispatch and the inspector. The lock guards the containers and the
// current pointer, and is not held while a library routine runs, since such a routine may call
// back into functions that take it.
struct classic_registry {
    std::mutex lock;
    // Records are held by unique_ptr so that a classic_class pointer stays good when the map
    // rehashes.
    std::unordered_map<t_class*, std::unique_ptr<classic_class>> classes;
    classic_class* current = nullptr;  // the class the add* calls bind on
    // The name setup gives to the next class; empty means setup derives it from the creation
    // routine's file.
    std::string loading;
    // Objects whose inspector was opened; classic_free takes them out again.
    std::set<t_object*> inspected;
    std::map<std::string, std::vector<std::string>> finder;
};

classic_registry& registry() {
    // Allocated once and not deleted, so no static destructor can pull the records away from code
    // that still runs at process exit.
    static classic_registry* r = new classic_registry;  // classes stay registered for the process
    return *r;
}

// Returns the record with the lock already released; null means the class was not set up through
// this interface.
classic_class* find(t_class* cls) {
    classic_registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto found = r.classes.find(cls);
    return found == r.classes.end() ? nullptr : found->second.get();
}

bool optional_code(short code) { return code == A_DEFLONG || code == A_DEFFLOAT || code == A_DEFSYM; }
bool typed_code(short code) { return code == A_LONG || code == A_FLOAT || code == A_SYM || optional_code(code); }

const char* code_word(short code) {
    switch (code) {
    case A_LONG:
        return "int";
    case A_FLOAT:
        return "float";
    case A_SYM:
        return "symbol";
    case A_DEFLONG:
        return "[int]";
    case A_DEFFLOAT:
        return "[float]";
    case A_DEFSYM:
        return "[symbol]";
    case A_GIMME:
        return "list";
    default:
        return "?";
    }
}

std::string codes_words(const std::vector<short>& codes) {
    std::string text;
    for (short c : codes) {
        if (!text.empty()) text += ' ';
        text += code_word(c);
    }
    return text;
}

// The codes arrive as variadic arguments, where a short enum is promoted to int, so each one is
// read as int. Reading ends at A_NOTHING or after 17 codes; a list that long exceeds max_typed and
// callable_codes turns it down. The caller may only va_end its list afterwards.
std::vector<short> read_codes(int first, va_list args) {
    std::vector<short> codes;
    for (int code = first; code != A_NOTHING; code = va_arg(args, int)) {
        codes.push_back(static_cast<short>(code));
        if (codes.size() > 16) break;  // a list that is not ended: refuse it below
    }
    return codes;
}

// A type-code list the dispatcher can call: typed codes (optional ones last, at most
// max_typed), or a variable list alone.
bool callable_codes(const std::vector<short>& codes, bool allow_gimme) {
    if (codes.size() == 1 && codes[0] == A_GIMME) return allow_gimme;
    if (codes.size() > max_typed) return false;
    bool optional_seen = false;
    for (short c : codes) {
        if (!typed_code(c)) return false;
        if (optional_code(c))
            optional_seen = true;
        else if (optional_seen)
            return false;
    }
    return true;
}

// One converted argument. Its code decides which member is meaningful, and call_typed reads only
// that one.
struct arg_value {
    long l = 0;
    double d = 0.0;
    t_symbol* s = nullptr;
};

// The first n slots are in use; n equals the number of codes, not the number of atoms received, so
// left-out optional arguments are counted too.
struct arg_list {
    std::array<arg_value, max_typed> v;
    std::size_t n = 0;
};

// Atoms read by codes: numbers convert to either numeric kind (a float truncated, saturating,
// NaN as 0); a symbol only where a symbol is asked for; a left-out optional argument is 0.
bool convert(const std::vector<short>& codes, int argc, const t_atom* argv, arg_list& out) {
    // Looked up once and reused for each absent A_DEFSYM, so the routine receives a real symbol
    // instead of a null pointer.
    static t_symbol* const empty = gensym("");
    // Surplus atoms are an error and are not dropped. With no codes at all, only an empty message
    // is accepted.
    if (argc < 0 || static_cast<std::size_t>(argc) > codes.size()) return false;
    out.n = codes.size();
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const short c = codes[i];
        arg_value& v = out.v[i];
        // Clears the slot first, so a left-out number is already 0. With codes A_LONG, A_DEFFLOAT
        // and the single atom 3.7, the result is l = 3 in slot 0 and d = 0.0 in slot 1.
        v = arg_value{};
        if (i >= static_cast<std::size_t>(argc)) {
            if (!optional_code(c)) return false;
            v.s = empty;
            continue;
        }
        const t_atom* a = &argv[i];
        if (c == A_LONG || c == A_DEFLONG) {
            if (!atom_isnumber(a)) return false;
            v.l = atom_getlong(a);
        } else if (c == A_FLOAT || c == A_DEFFLOAT) {
            if (!atom_isnumber(a)) return false;
            v.d = atom_getfloat(a);
        } else {
            // A symbol atom holding a null pointer is refused as well, so routines can use the
            // symbol they are given.
            if (a->a_type != A_SYM || a->a_w.w_sym == nullptr) return false;
            v.s = a->a_w.w_sym;
        }
    }
    return true;
}

// Calls a routine back with the signature its codes stand for.
template <bool with_self, typename... A>
void* call_typed(method m, t_object* x, const std::vector<short>& codes, const arg_list& args, A... a) {
    constexpr std::size_t k = sizeof...(A);
    if (k == args.n) {
        if constexpr (with_self) {
            reinterpret_cast<void (*)(t_object*, A...)>(m)(x, a...);
            return nullptr;
        } else {
            return reinterpret_cast<void* (*)(A...)>(m)(a...);
        }
    }
    if constexpr (k < max_typed) {
        const arg_value& v = args.v[k];
        switch (codes[k]) {
        case A_LONG:
        case A_DEFLONG:
            return call_typed<with_self, A..., long>(m, x, codes, args, a..., v.l);
        case A_FLOAT:
        case A_DEFFLOAT:
            return call_typed<with_self, A..., double>(m, x, codes, args, a..., v.d);
        default:
            return call_typed<with_self, A..., t_symbol*>(m, x, codes, args, a..., v.s);
        }
    }
    return nullptr;
}

// The selector is passed along because one routine can serve many of them, as "anything" does. The
// int count widens to the long that the routine's signature declares.
void call_gimme(method m, t_object* x, t_symbol* selector, int argc, t_atom* argv) {
    reinterpret_cast<void (*)(t_object*, t_symbol*, long, t_atom*)>(m)(x, selector, argc, argv);
}

void call_number(method m, t_object* x, double v) { reinterpret_cast<void (*)(t_object*, double)>(m)(x, v); }
void call_long(method m, t_object* x, long v) { reinterpret_cast<void (*)(t_object*, long)>(m)(x, v); }

const char* class_name_of(t_object* x) { return x->o_class->name.c_str(); }

// Asks the class for the help text of each inlet and outlet and stores it in the wiring. It runs
// after the creation routine, once the instance's inlets and outlets exist. A class without an
// "assist" binding is left as it is.
void fill_assist(classic_class* c, t_object* x) {
    auto found = c->host_calls.find("assist");
    if (found == c->host_calls.end()) return;
    const auto assist = reinterpret_cast<assist_method>(found->second);
    heap_exempt bookkeeping;
    object_wiring& w = *x->o_wiring;
    char text[assist_text_bytes];
    for (std::size_t i = 0; i < w.inlets.size(); ++i) {
        // The buffer is reused, so it is cleared each time; a routine that writes nothing for this
        // inlet then yields an empty text and not the previous one.
        std::memset(text, 0, sizeof text);
        assist(x, nullptr, ASSIST_INLET, static_cast<long>(i), text);
        // Terminates the text even when the routine filled all 512 bytes, so that the string
        // assignment below stops inside the buffer.
        text[sizeof text - 1] = '\0';
        w.inlets[i].assist = text;
    }
    for (std::size_t j = 0; j < w.outlets.size(); ++j) {
        std::memset(text, 0, sizeof text);
        assist(x, nullptr, ASSIST_OUTLET, static_cast<long>(j), text);
        text[sizeof text - 1] = '\0';
        w.outlets[j].assist = text;
    }
}

t_object* classic_create(t_class* cls, t_symbol* created_as, int argc, t_atom* argv) {
    classic_class* c = find(cls);
    if (c == nullptr) return nullptr;
    critical_enter(nullptr);
    t_object* x = nullptr;
    arg_list args;
    if (!convert(c->arguments, argc, argv, args)) {
        error("%s: bad arguments for creation", created_as->s_name);
    } else {
        x = static_cast<t_object*>(call_typed<false>(c->create, nullptr, c->arguments, args));
        if (x == nullptr)
            error("%s: creation failed", created_as->s_name);
        else
            fill_assist(c, x);
    }
    critical_exit(nullptr);
    return x;
}

// Runs the class's own free routine first, if it has one, and then forgets the inspector state,
// all inside the critical region.
void classic_free(t_object* x) {
    critical_enter(nullptr);
    if (classic_class* c = find(x->o_class); c && c->free) reinterpret_cast<void (*)(t_object*)>(c->free)(x);
    {
        classic_registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        // Without this, a later object allocated at the same address would be reported as having
        // its inspector open.
        r.inspected.erase(x);
    }
    critical_exit(nullptr);
}

// Compares text in binding order, so when a selector was bound twice the first binding is the one
// that answers.
const binding* find_binding(const classic_class* c, const t_symbol* selector) {
    for (const binding& b : c->methods)
        if (b.selector == selector->s_name) return &b;
    return nullptr;
}

// A variable list gets the atoms unconverted. Typed codes have to convert completely first; if one
// atom does not fit, the error is posted and the routine is not called.
void call_binding(const binding& b, t_object* x, t_symbol* selector, int argc, t_atom* argv) {
    if (b.codes.size() == 1 && b.codes[0] == A_GIMME) {
        call_gimme(b.routine, x, selector, argc, argv);
        return;
    }
    arg_list args;
    if (!convert(b.codes, argc, argv, args)) {
        error("%s: bad arguments for message \"%s\"", class_name_of(x), selector->s_name);
        return;
    }
    call_typed<true>(b.routine, x, b.codes, args);
}

// An untagged number: to the int or float binding, whichever matches its kind, else the other.
bool deliver_number(const classic_class* c, t_object* x, const t_atom* a) {
    if (a->a_type == A_LONG) {
        if (c->int_method)
            call_long(c->int_method, x, a->a_w.w_long);
        else if (c->float_method)
            call_number(c->float_method, x, static_cast<double>(a->a_w.w_long));
        else
            return false;
        return true;
    }
    if (c->float_method)
        call_number(c->float_method, x, a->a_w.w_float);
    else if (c->int_method)
        call_long(c->int_method, x, atom_getlong(a));
    else
        return false;
    return true;
}

void classic_message(t_object* x, int inlet, t_symbol* selector, int argc, t_atom* argv) {
    static t_symbol* const s_float = gensym("float");
    static t_symbol* const s_int = gensym("int");
    static t_symbol* const s_list = gensym("list");
    static t_symbol* const s_bang = gensym("bang");
    classic_class* c = find(x->o_class);
    if (c == nullptr) return;
    const bool number = argc == 1 && atom_isnumber(argv);
    const bool untagged = selector == s_float || selector == s_int || selector == s_list;
    if (inlet != 0) {
        if (inlet > 0 && inlet <= max_ftx && c->ftx[inlet] && untagged && number && inlet < object_inlet_count(x)) {
            call_number(c->ftx[inlet], x, atom_getfloat(argv));
            return;
        }
        error("%s: no method for \"%s\" on inlet %d", class_name_of(x), selector->s_name, inlet);
        return;
    }
    if (selector == s_bang && argc == 0 && c->bang) {
        reinterpret_cast<void (*)(t_object*)>(c->bang)(x);
        return;
    }
    if ((selector == s_float || selector == s_int) && number && deliver_number(c, x, argv)) return;
    const binding* b = find_binding(c, selector);
    if (b == nullptr && selector == s_list && number && deliver_number(c, x, argv)) return;
    if (b == nullptr && !untagged) b = find_binding(c, gensym("anything"));
    if (b == nullptr) {
        error("%s: no method for \"%s\" on inlet %d", class_name_of(x), selector->s_name, inlet);
        return;
    }
    call_binding(*b, x, selector, argc, argv);
}

classic_class* current_class() {
    classic_registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.current;
}

// The library file's name without folder and extension.
std::string library_name_of(method routine) {
    // A routine that cannot be traced to a loaded file gives an empty name, which setup reports as
    // an error.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(routine), &info) == 0 || info.dli_fname == nullptr) return {};
    std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) path.erase(0, slash + 1);
    // Cuts at the first dot, not the last, so a path ending in "/rowcalc.so" gives "rowcalc" and a
    // name such as "rowcalc.1.so" gives the same.
    const std::size_t dot = path.find('.');
    if (dot != std::string::npos) path.erase(dot);
    return path;
}

}  // namespace

void setup(t_class** cls, method create, method free, long instance_bytes, method menu, int type, ...) {
    (void)menu;  // the stand-in has no menus
    // Cleared up front so that each early return below leaves the caller with null.
    if (cls) *cls = nullptr;
    va_list args;
    va_start(args, type);
    const std::vector<short> codes = read_codes(type, args);
    va_end(args);
    classic_registry& r = registry();
    std::string name;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        // Done before any check, so that after a failed setup the add* calls find no class and do
        // nothing, where they would otherwise bind on the class set up before.
        r.current = nullptr;
        name = r.loading;
    }
    if (name.empty()) name = library_name_of(create);
    if (name.empty() || create == nullptr) {
        error("setup: no library is being loaded, or no creation routine");
        return;
    }
    if (!callable_codes(codes, false)) {
        error("%s: unusable creation argument types", name.c_str());
        return;
    }
    // The instance begins with a t_object header that newobject fills in, so anything smaller
    // would be written past its end. The upper limit is 2^30 bytes, inclusive.
    if (instance_bytes < static_cast<long>(sizeof(t_object)) || instance_bytes > (1L << 30)) {
        error("%s: unusable instance size %ld", name.c_str(), instance_bytes);
        return;
    }
    critical_enter(nullptr);
    t_class* host = class_new(name.c_str(), classic_create, classic_free, classic_message,
                              static_cast<std::size_t>(instance_bytes));
    if (host != nullptr) {
        heap_exempt bookkeeping;
        auto record = std::make_unique<classic_class>();
        record->host = host;
        record->create = create;
        record->free = free;
        record->arguments = codes;
        class_describe_arguments(host, codes.empty() ? "none" : codes_words(codes).c_str());
        // Taken only for the two assignments that publish the record, after it is completely
        // filled in.
        std::lock_guard<std::mutex> guard(r.lock);
        // Has to precede the move, which empties record; the object itself stays where it is, so
        // the pointer remains good.
        r.current = record.get();
        r.classes[host] = std::move(record);
    }
    critical_exit(nullptr);
    if (cls) *cls = host;
}

// Binds on the class of the latest successful setup and does nothing without one. A lone A_CANT
// files the routine under host_calls; other lists have to be callable and become a message
// binding.
void addmess(method routine, const char* selector, int type, ...) {
    va_list args;
    va_start(args, type);
    const std::vector<short> codes = read_codes(type, args);
    va_end(args);
    classic_class* c = current_class();
    if (c == nullptr || routine == nullptr || selector == nullptr) return;
    heap_exempt bookkeeping;
    if (codes.size() == 1 && codes[0] == A_CANT) {
        c->host_calls[selector] = routine;
        class_describe_method(c->host, 0, selector, "(called by the host)");
        return;
    }
    if (!callable_codes(codes, true)) {
        error("%s: unusable argument types for \"%s\"", c->host->name.c_str(), selector);
        return;
    }
    // Appended without looking for an earlier binding of the same selector.
    c->methods.push_back({selector, routine, codes});
    class_describe_method(c->host, 0, selector, codes_words(codes).c_str());
}

// The dedicated routines hold one slot per class, so a second call replaces the first. A null
// routine is ignored and keeps whatever was bound.
void addbang(method routine) {
    if (classic_class* c = current_class(); c && routine) {
        c->bang = routine;
        class_describe_method(c->host, 0, "bang", "");
    }
}

void addint(method routine) {
    if (classic_class* c = current_class(); c && routine) {
        c->int_method = routine;
        class_describe_method(c->host, 0, "int", "int");
    }
}

void addfloat(method routine) {
    if (classic_class* c = current_class(); c && routine) {
        c->float_method = routine;
        class_describe_method(c->host, 0, "float", "float");
    }
}

// Records the routine by inlet number only; the inlet itself is made per instance with floatin.
void addftx(method routine, short n) {
    classic_class* c = current_class();
    if (c == nullptr || routine == nullptr) return;
    if (n < 1 || n > max_ftx) {
        error("%s: no float inlet %d", c->host->name.c_str(), n);
        return;
    }
    c->ftx[n] = routine;
    class_describe_method(c->host, n, "float", "float");
}

void finder_addclass(const char* category, const char* class_name) {
    if (category == nullptr || class_name == nullptr) return;
    heap_exempt bookkeeping;
    classic_registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Creates the category on first use and keeps the order of the calls; adding a class twice
    // lists it twice.
    r.finder[category].push_back(class_name);
}

void* newobject(t_class* cls) {
    if (cls == nullptr) return nullptr;
    // The instance's own memory is not host bookkeeping: a test can make it fail.
    const std::size_t bytes = class_instance_bytes(cls);
    auto* x = static_cast<t_object*>(sysmem_newptr(bytes));
    if (x == nullptr) {
        error("%s: no memory for a new instance", cls->name.c_str());
        return nullptr;
    }
    // Zeroes the whole block, so the class's own fields start at 0 or null. It has to come before
    // the header fields are set, or it would wipe them.
    std::memset(x, 0, bytes);
    x->o_class = cls;
    {
        heap_exempt bookkeeping;
        x->o_wiring = new object_wiring;
    }
    // Gives every instance its inlet 0, the position floatin counts from.
    inlet_new(x, xlet_kind::anything, "");
    return x;
}

// Inserts at the front of both outlet vectors, which have to stay parallel. As outlets are placed
// right to left, the last one made is the leftmost: after making A and then B, B has index 0 and A
// has index 1.
t_outlet* listout(void* x) {
    if (x == nullptr) return nullptr;
    heap_exempt bookkeeping;
    auto* o = static_cast<t_object*>(x);
    object_wiring& w = *o->o_wiring;
    w.outlets.insert(w.outlets.begin(), xlet_record{xlet_kind::list, ""});
    // Held by pointer so that the t_outlet handed to the library keeps its address when later
    // insertions shift the vector.
    w.outlet_records.insert(w.outlet_records.begin(), std::make_unique<t_outlet>(t_outlet{o, 0, {}}));
    // The insertion moved the existing outlets one place to the right, so all indexes are assigned
    // again.
    for (std::size_t j = 0; j < w.outlet_records.size(); ++j) w.outlet_records[j]->index = static_cast<int>(j);
    return w.outlet_records.front().get();
}

void floatin(void* x, long n) {
    if (x == nullptr || n < 1) return;
    heap_exempt bookkeeping;
    object_wiring& w = *static_cast<t_object*>(x)->o_wiring;
    // Clamped to the end because the inlets may be made from the highest number down. With only
    // inlet 0 present, floatin(x, 2) lands at position 1; floatin(x, 1) then inserts before it,
    // giving the order 0, 1, 2.
    const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(n), w.inlets.size());
    w.inlets.insert(w.inlets.begin() + static_cast<long>(at), xlet_record{xlet_kind::float_number, ""});
}

t_symbol* object_classname(t_object* x) { return gensym(class_name_of(x)); }

// Builds the line separately and appends it only when the whole format was understood, so an
// unknown letter leaves the buffer unchanged. The arguments have to match the letters in number
// and type, since nothing can check them here.
void binbuf_vinsert(t_binbuf* buffer, const char* format, ...) {
    if (buffer == nullptr || format == nullptr) return;
    heap_exempt bookkeeping;
    std::vector<t_atom> line;
    va_list args;
    va_start(args, format);
    for (const char* f = format; *f; ++f) {
        t_atom a;
        if (*f == 's') {
            atom_setsym(&a, va_arg(args, t_symbol*));
        } else if (*f == 'l') {
            atom_setlong(&a, va_arg(args, long));
        } else if (*f == 'f') {
            // Read as double because a float passed as a variadic argument is promoted; the atom
            // then stores it in single precision.
            atom_setfloat(&a, va_arg(args, double));
        } else {
            error("binbuf_vinsert: unknown format letter %c", *f);
            va_end(args);
            return;
        }
        line.push_back(a);
    }
    va_end(args);
    buffer->lines.push_back(std::move(line));
}

// Only records that the inspector was opened; opening it again changes nothing.
void inspector_open(t_object* x, void* view) {
    (void)view;
    if (x == nullptr) return;
    heap_exempt bookkeeping;
    classic_registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.inspected.insert(x);
}

bool class_is_classic(t_class* cls) { return find(cls) != nullptr; }

// A null name clears the stored one, which sends setup back to the file that holds the creation
// routine.
void classic_loading(const char* library_name) {
    heap_exempt bookkeeping;
    classic_registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.loading = library_name ? library_name : "";
}

// Hands the "psave" routine a fresh buffer and returns the lines it appended. A null object, a
// class from another interface and a class without the binding all give an empty result.
std::vector<std::vector<t_atom>> classic_save(t_object* x) {
    classic_class* c = x ? find(x->o_class) : nullptr;
    if (c == nullptr) return {};
    auto found = c->host_calls.find("psave");
    if (found == c->host_calls.end()) return {};
    t_binbuf buffer;
    reinterpret_cast<psave_method>(found->second)(x, &buffer);
    return buffer.lines;
}

// Calls the "info" routine with a null view. True means only that the routine was called; whether
// the inspector opened is for classic_inspector_shown to tell.
bool classic_info(t_object* x) {
    classic_class* c = x ? find(x->o_class) : nullptr;
    if (c == nullptr) return false;
    auto found = c->host_calls.find("info");
    if (found == c->host_calls.end()) return false;
    reinterpret_cast<info_method>(found->second)(x, nullptr);
    return true;
}

bool classic_inspector_shown(t_object* x) {
    classic_registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.inspected.count(x) > 0;
}

// Returns a copy, so the caller can read it without the lock. An unknown category gives an empty
// list and is not added to the finder.
std::vector<std::string> finder_classes(const char* category) {
    classic_registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto found = r.finder.find(category ? category : "");
    return found == r.finder.end() ? std::vector<std::string>{} : found->second;
}
