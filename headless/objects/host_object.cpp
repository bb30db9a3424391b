// Frame of the host's own control objects: creation, dispatch and freeing through the host's class interface.
#include "headless/objects/host_object.h"

#include <map>
#include <new>

#include "headless/headless.h"
#include "host/console.h"
#include "host/critical.h"

namespace korvel {

namespace {

// The header the host allocates; the body pointer follows it.
struct host_box {
    // Must stay first: the code casts between t_object* and host_box*, which works only while both
    // start at the same address.
    t_object header;
    host_object* body;
};

std::mutex factories_lock;
std::map<t_class*, host_object_factory>& factories() {
    // A heap object that is never deleted, so no destructor runs on it at exit while something
    // might still look a class up.
    static auto* map = new std::map<t_class*, host_object_factory>;  // classes stay for the process
    return *map;
}

// Finds the factory of the class, has the host allocate the header, then lets the factory build
// the body on it. A refusal gives the header back and returns nullptr.
t_object* create(t_class* cls, t_symbol* created_as, int argc, t_atom* argv) {
    host_object_factory make = nullptr;
    {
        // Held only to copy the function pointer; the factory runs without it.
        std::lock_guard<std::mutex> guard(factories_lock);
        auto found = factories().find(cls);
        if (found != factories().end()) make = found->second;
    }
    if (make == nullptr) return nullptr;
    t_object* x = object_alloc(cls);
    if (x == nullptr) {
        error("%s: no memory for a new instance", created_as->s_name);
        return nullptr;
    }
    auto* box = reinterpret_cast<host_box*>(x);
    // Null until the factory has succeeded; dispatch and free_instance both cope with a null body.
    box->body = nullptr;
    std::unique_ptr<host_object> body;
    try {
        body = make(x, created_as->s_name, argc, argv);
    } catch (const std::bad_alloc&) {
        error("%s: no memory for a new instance", created_as->s_name);
    }
    if (!body) {
        object_release(x);
        return nullptr;
    }
    // From here the box owns the body, and free_instance deletes it.
    box->body = body.release();
    return x;
}

void free_instance(t_object* x) {
    auto* box = reinterpret_cast<host_box*>(x);
    delete box->body;
    box->body = nullptr;
}

void dispatch(t_object* x, int inlet, t_symbol* selector, int argc, t_atom* argv) {
    auto* box = reinterpret_cast<host_box*>(x);
    // A false from the body ends up here as the one report of an unknown message, so a body
    // returns true once it has posted an error of its own.
    if (box->body == nullptr || !box->body->message(inlet, selector, argc, argv))
        error("%s: no method for \"%s\" on inlet %d", class_names(x->o_class)[0].c_str(), selector->s_name, inlet);
}

}  // namespace

void register_host_class(const host_class& description) {
    critical_enter(nullptr);
    // A name already taken, even by another kind of class, is left alone, aliases included.
    if (class_findbyname(gensym(description.name)) == nullptr) {
        // The size given is that of host_box, not t_object, so that the body pointer has room
        // behind the header.
        t_class* cls = class_new(description.name, create, free_instance, dispatch, sizeof(host_box));
        if (cls != nullptr) {
            for (const char* alias : description.aliases) class_alias(cls, alias);
            class_describe_arguments(cls, description.arguments);
            for (const host_method& m : description.methods)
                class_describe_method(cls, m.inlet, m.selector, m.arguments);
            for (const argument_description& a : description.layout) class_describe_argument(cls, a);
            for (const message_description& m : description.meanings) class_describe_message(cls, m);
            std::lock_guard<std::mutex> guard(factories_lock);
            // create() returns nullptr for a class without an entry here.
            factories()[cls] = description.make;
        }
    }
    critical_exit(nullptr);
}

std::string message_text(t_symbol* selector, int argc, const t_atom* argv) {
    const std::string name = selector->s_name;
    std::string text = name == "float" || name == "int" || name == "list" ? "" : name;
    for (int i = 0; i < argc; ++i) {
        // Tested on the text so far, so an untagged message gets no leading space: the list 1 2
        // becomes "1 2".
        if (!text.empty()) text += ' ';
        text += format_atom(argv[i]);
    }
    return text;
}

void send_atoms(t_outlet* outlet, std::vector<t_atom>& atoms) {
    if (atoms.empty()) return;
    const int argc = static_cast<int>(atoms.size());
    // {strike, -1} goes out as selector strike with one atom, {5} as a float, and {5, a} as a list
    // of two; a lone symbol is a selector with no atoms.
    if (atoms[0].a_type == A_SYM)
        outlet_anything(outlet, atoms[0].a_w.w_sym, argc - 1, atoms.data() + 1);
    else
        outlet_list(outlet, gensym(argc == 1 ? "float" : "list"), argc, atoms.data());
}

}  // namespace korvel
