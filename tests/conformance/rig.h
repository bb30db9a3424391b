// Signal chain of one or more instances on vectors the suite owns: poisoned, guarded, shared or not.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "headless/headless.h"
#include "host/signal.h"

namespace korvel::conformance {

// The input every signal inlet gets: deterministic, quiet, with an occasional push.
float ordinary_input(int inlet, long sample);

class rig {
public:
    // Control thread; allocates. Builds a chain of the instances at this block size; in
    // shared mode signal outlet j uses the storage of signal inlet j where both exist.
    rig(const std::vector<t_object*>& objects, int block_size, korvel::buffer_mode mode);
    ~rig();
    rig(const rig&) = delete;
    rig& operator=(const rig&) = delete;

    // Replaces ordinary_input; called for every input sample before each block.
    void set_input(std::function<float(int inlet, long sample)> input) { input_ = std::move(input); }
    // Keeps every output sample of every instance for output().
    void record(bool on) { record_ = on; }

    // Audio thread; no allocation unless recording. Runs one block of every instance. False
    // (with the reason in fault(), kept from the first failure on) when an output sample was
    // left unwritten or a guard region around a vector was touched.
    bool run_block();
    bool run_blocks(long blocks);

    const std::string& fault() const { return fault_; }
    long blocks_run() const { return blocks_; }
    // Outputs of instance k, outlet j, since construction (when recording).
    const std::vector<float>& output(std::size_t k, int outlet) const {
        return recorded_[k][static_cast<std::size_t>(outlet)];
    }
    // Non-finite output samples seen, and the index of the last one (-1 when none).
    long non_finite() const { return non_finite_; }
    long last_non_finite() const { return last_non_finite_; }

private:
    struct vec {
        std::vector<float> storage;  // guard, block, guard
        float* data() { return storage.data() + guard; }
        static constexpr std::size_t guard = 64;
    };
    struct instance {
        t_object* object;
        int inlets;
        int outlets;
        std::vector<int> in_vec;  // index into vecs_
        std::vector<int> out_vec;
        std::vector<bool> out_shared;
    };

    bool check_guards(const char* when);

    int block_;
    std::vector<vec> vecs_;
    std::vector<t_signal> signals_;
    std::vector<instance> instances_;
    dsp_chain* chain_ = nullptr;
    std::function<float(int, long)> input_;
    bool record_ = false;
    std::vector<std::vector<std::vector<float>>> recorded_;
    std::string fault_;
    long blocks_ = 0;
    long non_finite_ = 0;
    long last_non_finite_ = -1;
};

// The bit pattern an unwritten output sample keeps: a signalling NaN that arithmetic never makes.
inline constexpr std::uint32_t poison_bits = 0x7FA5A5A5u;
inline constexpr std::uint32_t guard_bits = 0x7FB0B0B0u;

}  // namespace korvel::conformance
