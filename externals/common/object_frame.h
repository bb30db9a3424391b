// The frame of the liquid, mesh, utility and crumpling objects: registration, the layer's set-up
// chain, creation with refusal, the model-failure line and freeing. A class keeps only its data,
// its handlers and its signal routine.
#pragma once

#include <concepts>
#include <iterator>

#include "flext.h"

namespace korvel {

enum class object_kind { signal, control };

// A class whose constructor can fail to make its models says so through created(); its
// constructor has posted why, and the frame refuses the instance.
template <class T>
concept refusable = requires(const T& x) {
    { x.created() } -> std::convertible_to<bool>;
};

// A class that binds its messages on the class's table has a static bind(t_classid); the others
// bind theirs on the instance's own table in the constructor.
template <class T>
concept class_bound = requires(t_classid c) {
    T::bind(c);
};

// Control thread. The failure line of a model (or part) that an object could not make.
inline void post_model_failure(const char* object_name, const char* model) {
    flext_root_single::post("%s: !!! Creation of new %s failed!", object_name, model);
}

template <object_kind kind>
void setup_chain(t_classid c) {
    flext_obj_single::__setup__(c);
    flext_base_single::Setup(c);
    if constexpr (kind == object_kind::signal) flext_dsp_single::Setup(c);
}

// A class that reads creation arguments lists them, position by position, in a static table
// `arguments` beside its registration (and may add `argument_notes`, and `messages`: what its
// messages mean, with their units).
template <class T>
concept argument_described = requires {
    std::size(T::arguments);
};

template <class T, object_kind kind>
void setup_class(t_classid c) {
    setup_chain<kind>(c);
    if constexpr (argument_described<T>) {
        for (const argument_description& a : T::arguments) flext_obj_single::DescribeArgument(c, a);
    }
    if constexpr (requires { std::size(T::argument_notes); }) {
        for (const char* note : T::argument_notes) flext_obj_single::DescribeArgumentNote(c, note);
    }
    if constexpr (requires { std::size(T::messages); }) {
        for (const message_description& m : T::messages) flext_obj_single::DescribeMessage(c, m);
    }
    if constexpr (class_bound<T>) T::bind(c);
}

// Control thread. Null when the layer's allocator has no memory or the class refused.
template <class T>
flext_obj_single* create_instance(int argc, t_atom* argv) {
    T* x = new T(argc, argv);
    if (x == nullptr) return nullptr;
    if constexpr (refusable<T>) {
        if (!x->created()) {
            delete x;
            return nullptr;
        }
    }
    return x;
}

inline void free_instance(flext_hdr* hdr) {
    if (hdr->data != nullptr) delete hdr->data;
}

// Control thread. Registers T under its id name and its names (the primary name, then aliases
// separated by blanks), with the declared kinds of its creation arguments (none, A_LONG, ..., or
// one A_GIMME for a variable list); the layer refuses an instance whose atoms do not match.
template <class T, object_kind kind, int... argument_kinds>
void register_class(const char* id_name, const char* names) {
    obj_add(false, kind == object_kind::signal, false, false, id_name, names, setup_class<T, kind>, create_instance<T>,
            free_instance, argument_kinds..., A_NOTHING);
}

}  // namespace korvel
