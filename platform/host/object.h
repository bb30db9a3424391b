// Host object interface: classes, instances, inlets, outlets and message delivery.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "host/atom.h"
#include "host/export.h"

struct t_class;   // host-owned class record
struct t_outlet;  // host-owned outlet
struct object_wiring;

// Every instance starts with this header; the host owns what o_wiring points to.
struct t_object {
    t_class* o_class;
    object_wiring* o_wiring;
};

enum class xlet_kind { signal, float_number, int_number, symbol, list, anything };

// Creation: returns the new instance, or nullptr when it is refused (after posting why).
// created_as is the name under which the patch asked for it (primary name or alias).
using t_newmethod = t_object* (*)(t_class* cls, t_symbol* created_as, int argc, t_atom* argv);
// Frees what the class owns; the host releases the header's memory afterwards.
using t_freemethod = void (*)(t_object* x);
// Delivers one message to one inlet. The host never calls it from the audio thread.
using t_messagemethod = void (*)(t_object* x, int inlet, t_symbol* selector, int argc, t_atom* argv);

// --- Classes (control thread, under the global critical region) -------------------------
KORVEL_HOST_API t_class* class_new(const char* name, t_newmethod create, t_freemethod free, t_messagemethod message,
                                   std::size_t instance_bytes);
KORVEL_HOST_API void class_alias(t_class* cls, const char* alias);
KORVEL_HOST_API t_class* class_findbyname(t_symbol* name_or_alias);
KORVEL_HOST_API std::size_t class_instance_bytes(t_class* cls);
// Every name of the class, primary name first.
KORVEL_HOST_API std::vector<std::string> class_names(t_class* cls);
// Every class registered so far, in registration order.
KORVEL_HOST_API std::vector<t_class*> class_list();

// What the registration recorded, for the host's "info": declared creation arguments and
// the selectors bound on the class, with their argument kinds in words.
KORVEL_HOST_API void class_describe_arguments(t_class* cls, const char* arguments);
KORVEL_HOST_API void class_describe_method(t_class* cls, int inlet, const char* selector, const char* arguments);
struct method_description {
    int inlet;
    std::string selector;
    std::string arguments;
};
KORVEL_HOST_API std::string class_arguments(t_class* cls);
KORVEL_HOST_API std::vector<method_description> class_methods(t_class* cls);

// What the declared kinds cannot say: the layout of the creation arguments as the class reads
// them, one position (or run of positions) at a time, in list order, for the host's "info" and
// the class reference. Recorded at registration; the texts are copied.
struct argument_description {
    const char* position;  // "0", or a run in the class's own counts: "6 .. 5 + P"
    const char* name;
    const char* kind;  // how the atom is read: "number", "count", "flag", "symbol", ...
    const char* unit;  // "" for none
    const char* meaning;
    const char* range;  // the values the class accepts, and what it does with others; "" for any
};
struct argument_record {
    std::string position, name, kind, unit, meaning, range;
};
KORVEL_HOST_API void class_describe_argument(t_class* cls, const argument_description& argument);
// One line on the layout as a whole: what the counts in the positions stand for, the length.
KORVEL_HOST_API void class_describe_argument_note(t_class* cls, const char* note);
KORVEL_HOST_API std::vector<argument_record> class_argument_layout(t_class* cls);
// What a message means, with its units: message names it as a user sends it ("strike float",
// "inlet 1 float").
struct message_description {
    const char* message;
    const char* meaning;
};
KORVEL_HOST_API void class_describe_message(t_class* cls, const message_description& message);
KORVEL_HOST_API std::vector<std::pair<std::string, std::string>> class_message_meanings(t_class* cls);
KORVEL_HOST_API std::vector<std::string> class_argument_notes(t_class* cls);

// --- Instances -----------------------------------------------------------------------
// Host memory for a new instance of instance_bytes, not zeroed; the header is filled in.
// Called by the class's creation method. nullptr when no memory is left.
KORVEL_HOST_API t_object* object_alloc(t_class* cls);
// Releases an instance that object_alloc gave but that is refused before the host saw it.
KORVEL_HOST_API void object_release(t_object* x);

// Creates an instance through its class (nullptr when refused) and frees it: the class's
// free method, then the header. Control thread.
KORVEL_HOST_API t_object* object_new(t_class* cls, t_symbol* created_as, int argc, t_atom* argv);
KORVEL_HOST_API void object_free(t_object* x);

// Delivers a message to an inlet of an instance, now, on the calling thread.
KORVEL_HOST_API void object_message(t_object* x, int inlet, t_symbol* selector, int argc, t_atom* argv);

// Instances can add descriptions of the methods they bind themselves.
KORVEL_HOST_API void object_describe_method(t_object* x, int inlet, const char* selector, const char* arguments);
KORVEL_HOST_API std::vector<method_description> object_methods(t_object* x);

// --- Inlets and outlets (declared on the control thread, at creation) ---------------------
// Returns the new inlet's number.
KORVEL_HOST_API int inlet_new(t_object* x, xlet_kind kind, const char* assist);
KORVEL_HOST_API t_outlet* outlet_new(t_object* x, xlet_kind kind, const char* assist);

KORVEL_HOST_API int object_inlet_count(t_object* x);
KORVEL_HOST_API xlet_kind object_inlet_kind(t_object* x, int inlet);
KORVEL_HOST_API std::string object_inlet_assist(t_object* x, int inlet);
KORVEL_HOST_API int object_outlet_count(t_object* x);
KORVEL_HOST_API xlet_kind object_outlet_kind(t_object* x, int outlet);
KORVEL_HOST_API std::string object_outlet_assist(t_object* x, int outlet);
KORVEL_HOST_API t_outlet* object_outlet(t_object* x, int outlet);
KORVEL_HOST_API int object_signal_inlet_count(t_object* x);
KORVEL_HOST_API int object_signal_outlet_count(t_object* x);

// Control cords. Control thread, while no message is on its way.
KORVEL_HOST_API void outlet_connect(t_outlet* from, t_object* to, int inlet);
// Removes every cord from this outlet to the instance (before the instance is freed).
KORVEL_HOST_API void outlet_disconnect(t_outlet* from, t_object* to);

// Sending: at once, on the calling thread, to every connected inlet in the order of
// connection. Message threads only. A number travels untagged, as "float", whatever the
// kind of its atom. A send nested 256 deep on one thread (a loop of cords) is dropped with
// an error instead of running out of stack.
KORVEL_HOST_API void outlet_bang(t_outlet* o);
KORVEL_HOST_API void outlet_int(t_outlet* o, t_atom_long v);
KORVEL_HOST_API void outlet_float(t_outlet* o, double v);
KORVEL_HOST_API void outlet_list(t_outlet* o, t_symbol* selector, int argc, t_atom* argv);
KORVEL_HOST_API void outlet_anything(t_outlet* o, t_symbol* selector, int argc, t_atom* argv);

// Sees every message that leaves an outlet, before it reaches the connected inlets (the
// headless host records control outlets with it). Set on the control thread.
using outlet_observer = void (*)(void* context, t_object* from, int outlet, t_symbol* selector, int argc,
                                 const t_atom* argv);
KORVEL_HOST_API void outlet_set_observer(outlet_observer observer, void* context);
