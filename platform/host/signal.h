// Host signal interface: audio settings, signal objects and the signal chain.
#pragma once

#include <cstdint>

#include "host/export.h"
#include "host/object.h"

using t_sample = float;
using t_int = std::intptr_t;

struct t_signal {
    int s_n;          // block length in samples
    t_sample* s_vec;  // the block's samples
    float s_sr;       // sample rate
};

// Header of a signal instance: the object header, then the host's signal fields.
struct t_pxobject {
    t_object z_ob;
    int z_in;        // signal inlets, as declared to z_dsp_setup
    int z_disabled;  // the host skips a disabled object's signal work
};

// A perform routine: w[0] is the routine itself, w[1..n] the words given to dsp_add.
// Returns w + n + 1. Audio thread.
using t_perfroutine = t_int* (*)(t_int* w);

// Called by the host at every start of audio processing, with one signal per signal inlet
// and then one per signal outlet. The object adds its perform routine with dsp_add.
using t_dspmethod = void (*)(t_object* x, t_signal** sp);

// Control thread. The current sample rate and block size; positive from the start
// (44100 and 64 until the host sets them). Objects take them when they are created.
KORVEL_HOST_API float sys_getsr();
KORVEL_HOST_API int sys_getblksize();
// Host side: takes effect for objects created and signal chains started afterwards.
// Rejects (returns false) a rate or block size that is not positive.
KORVEL_HOST_API bool sys_setaudio(float sample_rate, int block_size);

// The signal-method hook: marks the class as a signal class with its dsp method.
KORVEL_HOST_API void z_add_signalmethod(t_class* cls, t_dspmethod dsp);
KORVEL_HOST_API bool class_is_signal(t_class* cls);
// Makes an instance a signal object with n signal inlets.
KORVEL_HOST_API void z_dsp_setup(t_pxobject* x, int signal_inlets);
// Takes the instance out of every signal chain; must run before the instance is freed.
KORVEL_HOST_API void z_dsp_free(t_pxobject* x);

// Only from inside a dsp method: appends perform(w) to the chain being built, with the n
// words that follow (n at most 16).
KORVEL_HOST_API void dsp_add(t_perfroutine perform, int n, ...);

// --- Host side: building and running a chain --------------------------------------------
struct dsp_chain;
// Control thread; allocates. Starts a new chain: every dsp_add until dsp_chain_end goes in.
KORVEL_HOST_API dsp_chain* dsp_chain_begin();
KORVEL_HOST_API void dsp_chain_end(dsp_chain* chain);
// Calls the dsp method of a signal object with its signals, adding its routines to the
// chain being built, and remembers which routines belong to it.
KORVEL_HOST_API void dsp_chain_add_object(dsp_chain* chain, t_object* x, t_signal** sp);
// Audio thread; no allocation. Runs the routines of one object (skipped when disabled, or
// when the object was taken out with z_dsp_free). Perform allocations are counted.
KORVEL_HOST_API void dsp_chain_run_object(dsp_chain* chain, t_object* x);
KORVEL_HOST_API void dsp_chain_free(dsp_chain* chain);
// Number of objects of the chain still in it.
KORVEL_HOST_API int dsp_chain_objects(dsp_chain* chain);
