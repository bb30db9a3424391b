// Host signal interface: audio settings, the signal-method hook and signal chains.
#include "host/signal.h"

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <set>
#include <unordered_map>

#include "host/console.h"
#include "host/memory.h"
#include "host/records.h"

namespace {

// Keeps the audio settings and builds and runs signal chains. A chain is one flat list of entries
// plus, per object, a range into it. dsp_chain_add_object sets the thread-local chain and owner
// around the call of the dsp method, which is how dsp_add knows where to append;
// dsp_chain_run_object later walks the range. Chains are registered from begin to free, so
// z_dsp_free can find an object in all of them.
std::atomic<float> current_rate{44100.0f};
std::atomic<int> current_block{64};

constexpr int max_words = 16;

struct chain_entry {
    t_perfroutine perform;
    // One slot more than max_words, because words[0] holds the routine itself.
    t_int words[max_words + 1];
};

struct chain_object {
    std::size_t first = 0;
    std::size_t count = 0;
    bool removed = false;
};

thread_local dsp_chain* building = nullptr;
thread_local t_object* building_owner = nullptr;

std::mutex chains_lock;
std::set<dsp_chain*>& live_chains() {
    static auto* chains = new std::set<dsp_chain*>;
    return *chains;
}

}  // namespace

struct dsp_chain {
    std::vector<chain_entry> entries;
    std::unordered_map<t_object*, chain_object> objects;
};

float sys_getsr() { return current_rate.load(); }
int sys_getblksize() { return current_block.load(); }

bool sys_setaudio(float sample_rate, int block_size) {
    // The negated test also rejects NaN, for which both > 0 and <= 0 are false.
    if (!(sample_rate > 0) || block_size <= 0) return false;
    current_rate.store(sample_rate);
    current_block.store(block_size);
    return true;
}

void z_add_signalmethod(t_class* cls, t_dspmethod dsp) { cls->dsp = dsp; }

bool class_is_signal(t_class* cls) { return cls->dsp != nullptr; }

void z_dsp_setup(t_pxobject* x, int signal_inlets) {
    x->z_in = signal_inlets;
    x->z_disabled = 0;
    x->z_ob.o_wiring->signal = true;
    x->z_ob.o_wiring->signal_inlets = signal_inlets;
}

void z_dsp_free(t_pxobject* x) {
    std::lock_guard<std::mutex> guard(chains_lock);
    for (dsp_chain* chain : live_chains()) {
        auto found = chain->objects.find(&x->z_ob);
        // Only marked, not erased: the entries stay, so the ranges of other objects remain valid.
        if (found != chain->objects.end()) found->second.removed = true;
    }
}

void dsp_add(t_perfroutine perform, int n, ...) {
    if (building == nullptr) {
        error("dsp_add: called outside a dsp method");
        return;
    }
    if (n < 0 || n > max_words) {
        error("dsp_add: %d words, at most %d", n, max_words);
        return;
    }
    heap_exempt bookkeeping;
    chain_entry entry{};
    entry.perform = perform;
    entry.words[0] = reinterpret_cast<t_int>(perform);
    va_list args;
    va_start(args, n);
    // Reads each word as t_int, so callers must pass arguments of that type, not plain int.
    for (int i = 1; i <= n; ++i) entry.words[i] = va_arg(args, t_int);
    va_end(args);
    chain_object& owner = building->objects[building_owner];
    // The first routine fixes the start: after an object with two entries, the next one starts at
    // 2.
    if (owner.count == 0) owner.first = building->entries.size();
    building->entries.push_back(entry);
    ++owner.count;
}

dsp_chain* dsp_chain_begin() {
    heap_exempt bookkeeping;
    auto* chain = new dsp_chain;
    std::lock_guard<std::mutex> guard(chains_lock);
    live_chains().insert(chain);
    return chain;
}

void dsp_chain_end(dsp_chain*) {}

void dsp_chain_add_object(dsp_chain* chain, t_object* x, t_signal** sp) {
    if (x->o_class->dsp == nullptr) return;
    building = chain;
    building_owner = x;
    {
        heap_exempt bookkeeping;
        // Makes an empty range, so an object whose dsp method adds nothing still counts in
        // dsp_chain_objects.
        chain->objects[x];
    }
    x->o_class->dsp(x, sp);
    building = nullptr;
    building_owner = nullptr;
}

void dsp_chain_run_object(dsp_chain* chain, t_object* x) {
    auto found = chain->objects.find(x);
    if (found == chain->objects.end() || found->second.removed) return;
    // The signal flag is tested first because z_disabled exists only in a t_pxobject.
    if (x->o_wiring->signal && reinterpret_cast<t_pxobject*>(x)->z_disabled) return;
    const chain_object& range = found->second;
    for (std::size_t i = range.first; i < range.first + range.count; ++i) {
        chain_entry& entry = chain->entries[i];
        heap_perform_enter();
        entry.perform(entry.words);
        heap_perform_exit();
    }
}

void dsp_chain_free(dsp_chain* chain) {
    {
        // Unregistered before the delete, so z_dsp_free cannot walk a chain that is gone.
        std::lock_guard<std::mutex> guard(chains_lock);
        live_chains().erase(chain);
    }
    delete chain;
}

int dsp_chain_objects(dsp_chain* chain) {
    int n = 0;
    for (const auto& [x, record] : chain->objects) n += !record.removed;
    return n;
}
