// Host object interface: the class registry, instance wiring and message routing.
#include "host/object.h"

#include <mutex>
#include <unordered_map>

#include "host/console.h"
#include "host/memory.h"
#include "host/records.h"

namespace {

// classes holds each record once, in registration order, while by_name has one key per primary
// name or alias, several of which may lead to the same record. Both are read and changed under
// lock.
struct registry {
    std::mutex lock;
    std::vector<t_class*> classes;
    std::unordered_map<std::string, t_class*> by_name;
};

registry& classes() {
    static registry* r = new registry;  // classes stay registered for the life of the process
    return *r;
}

outlet_observer observer = nullptr;
void* observer_context = nullptr;

// Messages are sent at once, so a loop of control cords (an outlet led back into an object
// that sends again) recurses on the sending thread; deeper than this it would run out of
// stack, so the message is dropped there with an error, as hosts stop a stack overflow.
constexpr int max_delivery_depth = 256;
// Per thread, so a deep chain on one thread does not use up the limit of another.
thread_local int delivery_depth = 0;

// The destructor lowers the depth on every way out, an exception from a handler included. A copy
// would lower it twice for one raise, hence no copying.
struct delivery_scope {
    delivery_scope() { ++delivery_depth; }
    ~delivery_scope() { --delivery_depth; }
    delivery_scope(const delivery_scope&) = delete;
    delivery_scope& operator=(const delivery_scope&) = delete;
};

// The depth is tested before it is raised: the outermost send sees 0, the 256th nested one sees
// 255 and still goes out, the next sees 256 and is dropped before the observer hears of it.
// Handlers run inside the loop over cords, so cords must not change until it ends. Every target
// gets the same argv, not a copy of its own.
void deliver(t_outlet* o, t_symbol* selector, int argc, t_atom* argv) {
    if (o == nullptr) return;
    if (delivery_depth >= max_delivery_depth) {
        error("%s: stack overflow at outlet %d, %s dropped: a loop of cords?", o->owner->o_class->name.c_str(),
              o->index, selector->s_name);
        return;
    }
    delivery_scope nested;
    if (observer) observer(observer_context, o->owner, o->index, selector, argc, argv);
    for (const auto& [target, inlet] : o->cords) object_message(target, inlet, selector, argc, argv);
}

}  // namespace

t_class* class_new(const char* name, t_newmethod create, t_freemethod free, t_messagemethod message,
                   std::size_t instance_bytes) {
    heap_exempt bookkeeping;
    registry& r = classes();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.by_name.count(name)) {
        error("%s: a class of this name is already registered", name);
        return nullptr;
    }
    auto* cls = new t_class{name, {}, create, free, message, instance_bytes, nullptr, {}, {}, {}, {}, {}};
    r.classes.push_back(cls);
    r.by_name[name] = cls;
    return cls;
}

// The first holder keeps a disputed alias, and cls stays registered under its other names.
void class_alias(t_class* cls, const char* alias) {
    heap_exempt bookkeeping;
    registry& r = classes();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.by_name.count(alias)) {
        error("%s: the alias %s is already taken", cls->name.c_str(), alias);
        return;
    }
    cls->aliases.push_back(alias);
    r.by_name[alias] = cls;
}

t_class* class_findbyname(t_symbol* name) {
    // The lookup builds a std::string key, which may allocate; the exemption keeps that out of the
    // counts.
    heap_exempt bookkeeping;
    registry& r = classes();
    std::lock_guard<std::mutex> guard(r.lock);
    auto found = r.by_name.find(name->s_name);
    return found == r.by_name.end() ? nullptr : found->second;
}

std::size_t class_instance_bytes(t_class* cls) { return cls->instance_bytes; }

std::vector<std::string> class_names(t_class* cls) {
    std::vector<std::string> names{cls->name};
    names.insert(names.end(), cls->aliases.begin(), cls->aliases.end());
    return names;
}

// Returns a copy made under the lock, so the caller can walk it while further classes are
// registered.
std::vector<t_class*> class_list() {
    registry& r = classes();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.classes;
}

// Replaces any earlier text, whereas class_describe_method appends. Neither takes the registry
// lock.
void class_describe_arguments(t_class* cls, const char* arguments) {
    heap_exempt bookkeeping;
    cls->arguments = arguments;
}

void class_describe_method(t_class* cls, int inlet, const char* selector, const char* arguments) {
    heap_exempt bookkeeping;
    cls->methods.push_back({inlet, selector, arguments});
}

std::string class_arguments(t_class* cls) { return cls->arguments; }
std::vector<method_description> class_methods(t_class* cls) { return cls->methods; }

void class_describe_argument(t_class* cls, const argument_description& a) {
    heap_exempt bookkeeping;
    auto text = [](const char* t) { return std::string(t ? t : ""); };
    cls->layout.push_back({text(a.position), text(a.name), text(a.kind), text(a.unit), text(a.meaning), text(a.range)});
}

void class_describe_argument_note(t_class* cls, const char* note) {
    heap_exempt bookkeeping;
    cls->layout_notes.push_back(note ? note : "");
}

void class_describe_message(t_class* cls, const message_description& m) {
    heap_exempt bookkeeping;
    cls->message_meanings.emplace_back(m.message ? m.message : "", m.meaning ? m.meaning : "");
}

std::vector<argument_record> class_argument_layout(t_class* cls) { return cls->layout; }
std::vector<std::pair<std::string, std::string>> class_message_meanings(t_class* cls) { return cls->message_meanings; }
std::vector<std::string> class_argument_notes(t_class* cls) { return cls->layout_notes; }

t_object* object_alloc(t_class* cls) {
    // A class that declares less than the header still gets room for it: 8 declared bytes become
    // 16 where pointers take 8.
    const std::size_t bytes = cls->instance_bytes < sizeof(t_object) ? sizeof(t_object) : cls->instance_bytes;
    // Covers the instance block as well as the wiring, so heap_fail_nth neither counts nor fails
    // either of them.
    heap_exempt bookkeeping;
    auto* x = static_cast<t_object*>(sysmem_newptr(bytes));
    if (x == nullptr) return nullptr;
    x->o_class = cls;
    x->o_wiring = new object_wiring;
    return x;
}

// Deleting the wiring destroys the outlet records, so every t_outlet pointer of this instance dies
// here. The class's free method is not run.
void object_release(t_object* x) {
    if (x == nullptr) return;
    delete x->o_wiring;
    sysmem_freeptr(x);
}

// Without an exemption here, allocations made by the class's own creation code are counted and can
// be made to fail.
t_object* object_new(t_class* cls, t_symbol* created_as, int argc, t_atom* argv) {
    return cls->create(cls, created_as, argc, argv);
}

void object_free(t_object* x) {
    if (x == nullptr) return;
    // Runs first, while the wiring and outlets still exist for the class to use.
    x->o_class->free(x);
    object_release(x);
}

// Calls the handler directly; only sends through an outlet add to the delivery depth.
void object_message(t_object* x, int inlet, t_symbol* selector, int argc, t_atom* argv) {
    x->o_class->message(x, inlet, selector, argc, argv);
}

void object_describe_method(t_object* x, int inlet, const char* selector, const char* arguments) {
    heap_exempt bookkeeping;
    x->o_wiring->methods.push_back({inlet, selector, arguments});
}

std::vector<method_description> object_methods(t_object* x) { return x->o_wiring->methods; }

int inlet_new(t_object* x, xlet_kind kind, const char* assist) {
    heap_exempt bookkeeping;
    x->o_wiring->inlets.push_back({kind, assist ? assist : ""});
    // Numbers start at 0: the second inlet is pushed as element 1 of 2 and returns 1.
    return static_cast<int>(x->o_wiring->inlets.size()) - 1;
}

t_outlet* outlet_new(t_object* x, xlet_kind kind, const char* assist) {
    heap_exempt bookkeeping;
    object_wiring& w = *x->o_wiring;
    w.outlets.push_back({kind, assist ? assist : ""});
    // The description is already pushed, so size minus one is this outlet's index and both vectors
    // stay in step.
    w.outlet_records.push_back(std::make_unique<t_outlet>(t_outlet{x, static_cast<int>(w.outlets.size()) - 1, {}}));
    return w.outlet_records.back().get();
}

int object_inlet_count(t_object* x) { return static_cast<int>(x->o_wiring->inlets.size()); }
// at() throws std::out_of_range for a bad index, a negative one included, while object_outlet
// returns nullptr.
xlet_kind object_inlet_kind(t_object* x, int inlet) { return x->o_wiring->inlets.at(inlet).kind; }
std::string object_inlet_assist(t_object* x, int inlet) { return x->o_wiring->inlets.at(inlet).assist; }
int object_outlet_count(t_object* x) { return static_cast<int>(x->o_wiring->outlets.size()); }
xlet_kind object_outlet_kind(t_object* x, int outlet) { return x->o_wiring->outlets.at(outlet).kind; }
std::string object_outlet_assist(t_object* x, int outlet) { return x->o_wiring->outlets.at(outlet).assist; }

t_outlet* object_outlet(t_object* x, int outlet) {
    if (outlet < 0 || outlet >= object_outlet_count(x)) return nullptr;
    return x->o_wiring->outlet_records[outlet].get();
}

int object_signal_inlet_count(t_object* x) {
    int n = 0;
    for (const auto& i : x->o_wiring->inlets) n += i.kind == xlet_kind::signal;
    return n;
}

int object_signal_outlet_count(t_object* x) {
    int n = 0;
    for (const auto& o : x->o_wiring->outlets) n += o.kind == xlet_kind::signal;
    return n;
}

// Duplicates are kept: connecting the same inlet twice delivers each message twice.
void outlet_connect(t_outlet* from, t_object* to, int inlet) {
    heap_exempt bookkeeping;
    from->cords.emplace_back(to, inlet);
}

void outlet_disconnect(t_outlet* from, t_object* to) {
    // Matches the instance alone, so cords to all of its inlets go at once.
    std::erase_if(from->cords, [to](const auto& cord) { return cord.first == to; });
}

void outlet_bang(t_outlet* o) { deliver(o, gensym("bang"), 0, nullptr); }

void outlet_int(t_outlet* o, t_atom_long v) {
    t_atom a;
    atom_setlong(&a, v);
    deliver(o, gensym("float"), 1, &a);
}

void outlet_float(t_outlet* o, double v) {
    t_atom a;
    atom_setfloat(&a, v);
    deliver(o, gensym("float"), 1, &a);
}

void outlet_list(t_outlet* o, t_symbol* selector, int argc, t_atom* argv) {
    deliver(o, selector ? selector : gensym("list"), argc, argv);
}

void outlet_anything(t_outlet* o, t_symbol* selector, int argc, t_atom* argv) { deliver(o, selector, argc, argv); }

// A null observer turns observation off. The two variables are set separately and without a lock.
void outlet_set_observer(outlet_observer new_observer, void* context) {
    observer = new_observer;
    observer_context = context;
}
