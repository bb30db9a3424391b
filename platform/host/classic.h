// Host classic class interface: classes set up by type codes, as objects without an object layer use it.
#pragma once

#include <string>
#include <vector>

#include "host/atom.h"
#include "host/export.h"
#include "host/object.h"

// A bound routine as the host keeps it; the host calls it back with the exact signature that
// its type codes (or, for a method the host calls directly, its selector) stand for:
//   creation, codes c1..cn:     void* (*)(T1, ..., Tn)
//   method, codes c1..cn:       void (*)(t_object* x, T1, ..., Tn)   (at most 4 typed arguments)
//   variable list (A_GIMME):    void (*)(t_object* x, t_symbol* selector, long argc, t_atom* argv)
// with T = long for A_LONG and A_DEFLONG, double for A_FLOAT and A_DEFFLOAT, t_symbol* for A_SYM
// and A_DEFSYM. An optional argument left out arrives as 0 (the empty symbol for A_DEFSYM).
using method = void (*)();

template <typename F>
method as_method(F* routine) {
    return reinterpret_cast<method>(routine);
}

struct t_binbuf;  // a patch being saved: lines of atoms

// Methods the host calls directly (A_CANT), by selector:
//   "assist": fills dst (assist_text_bytes, zeroed) for inlet (msg ASSIST_INLET) or outlet
//             (ASSIST_OUTLET) number arg
//   "psave":  appends the object's line to the patch being saved
//   "info":   the user asked the host for the object's inspector
using assist_method = void (*)(t_object* x, void* box, long msg, long arg, char* dst);
using psave_method = void (*)(t_object* x, t_binbuf* buffer);
using info_method = void (*)(t_object* x, void* view);
inline constexpr long ASSIST_INLET = 1;
inline constexpr long ASSIST_OUTLET = 2;
inline constexpr int assist_text_bytes = 512;

// --- Class set-up (control thread, from the library's entry) ----------------------------
// Registers the class of the library being loaded, named after the library file, and makes
// it the class that the following add* calls bind on. Creation-argument codes end with 0;
// at most 4. *cls is nullptr when the class could not be registered.
KORVEL_HOST_API void setup(t_class** cls, method create, method free, long instance_bytes, method menu, int type, ...);
// Binds a selector with argument codes ending with 0 (none for a selector without arguments).
// The selector "anything" takes every selector no other binding takes (A_GIMME).
KORVEL_HOST_API void addmess(method routine, const char* selector, int type, ...);
KORVEL_HOST_API void addbang(method routine);          // void (*)(t_object*)
KORVEL_HOST_API void addint(method routine);           // void (*)(t_object*, long)
KORVEL_HOST_API void addfloat(method routine);         // void (*)(t_object*, double)
KORVEL_HOST_API void addftx(method routine, short n);  // void (*)(t_object*, double): a float at inlet n, 1 to 9
// Lists the class in the host's object finder under a category.
KORVEL_HOST_API void finder_addclass(const char* category, const char* class_name);

// --- Instances (control thread, inside the creation routine) -----------------------------
// A new instance of instance_bytes, zero-filled after the header, with the host's inlet 0;
// nullptr (after posting why) when no memory is left.
KORVEL_HOST_API void* newobject(t_class* cls);
// A list outlet, placed to the left of the outlets made before.
KORVEL_HOST_API t_outlet* listout(void* x);
// A float inlet numbered n (1 and up), to the right of the host's inlet 0.
KORVEL_HOST_API void floatin(void* x, long n);
// The name of the instance's class.
KORVEL_HOST_API t_symbol* object_classname(t_object* x);

// --- Host services -----------------------------------------------------------------------
// Appends one line to a patch being saved: format letters s (t_symbol*), l (long), f (double).
KORVEL_HOST_API void binbuf_vinsert(t_binbuf* buffer, const char* format, ...);
// Opens the host's inspector for the object (the binding of "info").
KORVEL_HOST_API void inspector_open(t_object* x, void* view);

// --- Host side ----------------------------------------------------------------------------
// Whether the class was set up through this interface.
KORVEL_HOST_API bool class_is_classic(t_class* cls);
// The library file the host is about to call the entry of ("rowcalc" for rowcalc.so); setup
// names its class after it. Without one, setup finds the file that holds the creation routine.
KORVEL_HOST_API void classic_loading(const char* library_name);
// The lines the object's "psave" appends (none when it binds none).
KORVEL_HOST_API std::vector<std::vector<t_atom>> classic_save(t_object* x);
// Asks for the object's inspector; false when the class binds no "info".
KORVEL_HOST_API bool classic_info(t_object* x);
// Whether the inspector was opened for the object since it was created.
KORVEL_HOST_API bool classic_inspector_shown(t_object* x);
// The classes listed in the object finder under a category, in order.
KORVEL_HOST_API std::vector<std::string> finder_classes(const char* category);
