// Object layer over the host interfaces: class registration, message and signal bases.
#pragma once

#include <cstddef>

#include "host/atom.h"
#include "host/console.h"
#include "host/object.h"
#include "host/signal.h"
#include "host/symbol.h"

// Entry points of a plug-in: the only symbols a module exports.
#define KORVEL_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
// `main` is not declared with a linkage specification; its name is already unmangled.
#define KORVEL_PLUGIN_MAIN __attribute__((visibility("default"))) int main

class flext_obj_single;
class flext_base_single;
class flext_dsp_single;
struct flext_class;
struct flext_methods;
struct flext_instance;

// The layer's record of a registered class, handed to the class-setup function.
using t_classid = flext_class*;

// The host object of an instance: the host's signal header, then the instance.
struct flext_hdr {
    t_pxobject obj;
    flext_obj_single* data;
};

using flext_setup_function = void (*)(t_classid c);
// Allocates the instance with the layer's allocator and constructs it; nullptr when the
// allocation fails.
using flext_new_function = flext_obj_single* (*)(int argc, t_atom* argv);
// Deletes the instance the host object points to, through its virtual destructor.
using flext_free_function = void (*)(flext_hdr* hdr);

// Registers a class with the host. Arguments: library flag, signal object, no-signal-inlet
// flag, attributes, the id name, the names string (primary name, then aliases separated by
// blanks), the class-setup, creation and free functions, then the declared kinds of the
// creation arguments (A_LONG, A_FLOAT, A_SYM, or one A_GIMME for a variable list) ended by
// A_NOTHING. An instance whose arguments do not match the declaration is refused with an
// error. Holds the host's global critical region (class setup included). Control thread.
void obj_add(bool lib, bool dsp, bool noi, bool attr, const char* idname, const char* names, flext_setup_function setup,
             flext_new_function create, flext_free_function free, int argtype, ...);

// Message callbacks: the instance and the converted arguments; true when handled.
using flext_cb_none = bool (*)(flext_base_single* x);
using flext_cb_float = bool (*)(flext_base_single* x, float a);
using flext_cb_int = bool (*)(flext_base_single* x, int a);
using flext_cb_float2 = bool (*)(flext_base_single* x, float a, float b);
using flext_cb_float3 = bool (*)(flext_base_single* x, float a, float b, float c);
using flext_cb_float4 = bool (*)(flext_base_single* x, float a, float b, float c, float d);
using flext_cb_float5 = bool (*)(flext_base_single* x, float a, float b, float c, float d, float e);
using flext_cb_list = bool (*)(flext_base_single* x, int argc, const t_atom* argv);

// Allocator and formatted console output, shared by every class of the layer.
class flext_root_single {
public:
    // The layer's allocator: a size word in front of each block (padded to keep 16-byte
    // alignment), host small-block memory when the size with that word is below 32000 bytes,
    // else the system allocator. Not zeroed. nullptr when no memory is left, so a
    // new-expression of a class derived from this one yields nullptr instead of throwing.
    // Any thread; the audio thread may take per-block scratch from it.
    static void* NewMem(std::size_t bytes) noexcept;
    static void FreeMem(void* block) noexcept;

    static void* operator new(std::size_t bytes) noexcept { return NewMem(bytes); }
    static void* operator new[](std::size_t bytes) noexcept { return NewMem(bytes); }
    static void operator delete(void* block) noexcept { FreeMem(block); }
    static void operator delete[](void* block) noexcept { FreeMem(block); }

    // printf-style, one console entry per call; any thread.
    static void post(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void error(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Tags of untagged messages: a single number arrives as sym_float, several atoms as
    // sym_list.
    static t_symbol* const sym_float;
    static t_symbol* const sym_list;
    static t_symbol* const sym_bang;
    static t_symbol* const sym_symbol;
    static t_symbol* const sym_anything;
};

class flext_obj_single : public flext_root_single {
public:
    // Picks up the host object and the name it is being created under from the layer.
    flext_obj_single();
    virtual ~flext_obj_single();
    flext_obj_single(const flext_obj_single&) = delete;
    flext_obj_single& operator=(const flext_obj_single&) = delete;

    // First step of every class-setup chain.
    static void __setup__(t_classid c);

    // The class's creation-argument layout, position by position, and notes on it, for the
    // host's descriptions (host/object.h). In the class-setup function.
    static void DescribeArgument(t_classid c, const argument_description& argument);
    static void DescribeArgumentNote(t_classid c, const char* note);
    static void DescribeMessage(t_classid c, const message_description& message);

    // The name under which this instance was created (primary name or alias); also valid in
    // the destructor.
    const char* thisName() const;
    t_symbol* thisNameSym() const;
    // The class's primary name.
    const char* thisClassName() const;
    flext_hdr* thisHdr() const { return hdr_; }
    t_classid thisClassId() const;

private:
    flext_hdr* hdr_;
    flext_class* class_;
    t_symbol* name_;
    flext_instance* layer_;  // the layer's own data, released before the destructor runs

    friend struct flext_layer;
};

class flext_base_single : public flext_obj_single {
public:
    enum xlettype { xlet_none = 0, xlet_float, xlet_int, xlet_sym, xlet_list, xlet_any, xlet_sig };

    flext_base_single();
    ~flext_base_single() override;

    // Second step of the class-setup chain.
    static void Setup(t_classid c);

    // Declares count inlets or outlets of a kind, each with the assist text (may be nullptr).
    // Only in the constructor; the layer builds them after it. Outlets are numbered in
    // declaration order.
    bool AddInlet(xlettype kind, int count = 1, const char* assist = nullptr);
    bool AddOutlet(xlettype kind, int count = 1, const char* assist = nullptr);

    // The class's method table, for binding in the class-setup function.
    static flext_methods* ClMeths(t_classid c);

    // Binds a tag on an inlet to a callback; the overload gives the argument kinds. A
    // message reaches the first binding of its tag (the instance's own table before the
    // class's) whose kinds its atoms match: a float takes an int atom and an int a float
    // atom, truncated toward zero; a variable list takes any atoms. Any other message is
    // reported on the console and reaches no handler. Control thread.
    static void AddMethod(flext_methods* table, int inlet, const t_symbol* tag, flext_cb_none cb);
    static void AddMethod(flext_methods* table, int inlet, const t_symbol* tag, flext_cb_float cb);
    static void AddMethod(flext_methods* table, int inlet, const t_symbol* tag, flext_cb_int cb);
    static void AddMethod(flext_methods* table, int inlet, const t_symbol* tag, flext_cb_float2 cb);
    static void AddMethod(flext_methods* table, int inlet, const t_symbol* tag, flext_cb_float3 cb);
    static void AddMethod(flext_methods* table, int inlet, const t_symbol* tag, flext_cb_float4 cb);
    static void AddMethod(flext_methods* table, int inlet, const t_symbol* tag, flext_cb_float5 cb);
    static void AddMethod(flext_methods* table, int inlet, const t_symbol* tag, flext_cb_list cb);
    // The same on this instance's own table (in the constructor).
    void AddMethod(int inlet, const t_symbol* tag, flext_cb_none cb);
    void AddMethod(int inlet, const t_symbol* tag, flext_cb_float cb);
    void AddMethod(int inlet, const t_symbol* tag, flext_cb_int cb);
    void AddMethod(int inlet, const t_symbol* tag, flext_cb_float2 cb);
    void AddMethod(int inlet, const t_symbol* tag, flext_cb_float3 cb);
    void AddMethod(int inlet, const t_symbol* tag, flext_cb_float4 cb);
    void AddMethod(int inlet, const t_symbol* tag, flext_cb_float5 cb);
    void AddMethod(int inlet, const t_symbol* tag, flext_cb_list cb);

    // Sent at once, in call order, from the calling message handler. Message threads only.
    void ToOutBang(int outlet);
    void ToOutFloat(int outlet, float value);
    void ToOutInt(int outlet, int value);
    void ToOutList(int outlet, int argc, const t_atom* argv);
    void ToOutAnything(int outlet, const t_symbol* tag, int argc, const t_atom* argv);

    // The tag of the message being handled (sym_float or sym_list for untagged ones);
    // nullptr outside a handler.
    const t_symbol* thisTag() const;

    int CntIn() const;
    int CntOut() const;
};

class flext_dsp_single : public flext_base_single {
public:
    flext_dsp_single();
    ~flext_dsp_single() override;

    // Third step of the class-setup chain of signal classes.
    static void Setup(t_classid c);

    // The host's sample rate and block size, taken at construction and again at every start
    // of audio processing.
    float Samplerate() const { return sample_rate_; }
    int Blocksize() const { return block_size_; }
    int CntInSig() const;
    int CntOutSig() const;

    // Audio thread; called once per block with the signal inlets' and outlets' vectors in
    // order. An input vector may share its storage with an output vector. The default
    // writes silence.
    virtual void m_signal(int n, t_sample* const* in, t_sample* const* out);

private:
    float sample_rate_;
    int block_size_;

    friend struct flext_layer;
};
