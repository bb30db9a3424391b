// Signal chain on suite-owned vectors: poisons outputs before each block and checks guard regions.
#include "rig.h"

#include <cmath>
#include <cstring>

namespace korvel::conformance {

namespace {

// Copies the representation with memcpy, because guard_bits and poison_bits are bit patterns;
// converting the integer would give a large ordinary number instead.
float from_bits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Guard and poison values are compared through this as integers: both are NaNs, and a NaN compares
// unequal even to itself as a float.
std::uint32_t to_bits(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

}  // namespace

float ordinary_input(int inlet, long sample) {
    // A slow sine per inlet plus a short push every 0.25 s at 44100 Hz: enough to excite
    // resonators without driving anything near its bounds.
    const double t = static_cast<double>(sample);
    // Inlet 0 advances 0.013 rad per sample and inlet 1 0.020, so inlets carry different tones;
    // with the push on top the input stays within about 0.11.
    const double sine = 0.01 * std::sin(t * (0.013 + 0.007 * inlet));
    const double push = (sample % 11025) < 32 ? 0.1 : 0.0;
    return static_cast<float>(sine + push);
}

rig::rig(const std::vector<t_object*>& objects, int block_size, korvel::buffer_mode mode)
    : block_(block_size), input_(ordinary_input) {
    // A block of 64 gives 64 + 2 * 64 = 192 floats, with the signal at indices 64 to 127.
    const std::size_t len = static_cast<std::size_t>(block_size) + 2 * vec::guard;
    for (t_object* x : objects) {
        instance inst{x, object_signal_inlet_count(x), object_signal_outlet_count(x), {}, {}, {}};
        for (int i = 0; i < inst.inlets; ++i) {
            inst.in_vec.push_back(static_cast<int>(vecs_.size()));
            vecs_.push_back(vec{std::vector<float>(len, from_bits(guard_bits))});
        }
        for (int j = 0; j < inst.outlets; ++j) {
            // With 2 inlets and 3 outlets in shared mode, outlets 0 and 1 reuse the inlet vectors
            // and outlet 2 gets its own. The inlet loop must run first, since in_vec[j] is read
            // here.
            const bool shared = mode == korvel::buffer_mode::shared && j < inst.inlets;
            inst.out_shared.push_back(shared);
            if (shared) {
                inst.out_vec.push_back(inst.in_vec[static_cast<std::size_t>(j)]);
            } else {
                inst.out_vec.push_back(static_cast<int>(vecs_.size()));
                vecs_.push_back(vec{std::vector<float>(len, from_bits(guard_bits))});
            }
        }
        instances_.push_back(std::move(inst));
        recorded_.emplace_back(static_cast<std::size_t>(instances_.back().outlets));
    }
    chain_ = dsp_chain_begin();
    std::vector<t_signal*> sp;
    // t_signal records must not move once handed out.
    std::size_t total = 0;
    for (const instance& inst : instances_) total += static_cast<std::size_t>(inst.inlets + inst.outlets);
    signals_.reserve(total);
    // Data pointers are taken only in this second pass, once vecs_ has stopped growing; until then
    // instances hold indices. A shared outlet still gets its own t_signal record, pointing at the
    // inlet's samples, which is why total counts it.
    for (instance& inst : instances_) {
        sp.clear();
        for (int i = 0; i < inst.inlets; ++i) {
            signals_.push_back(
                t_signal{block_size, vecs_[static_cast<std::size_t>(inst.in_vec[static_cast<std::size_t>(i)])].data(),
                         sys_getsr()});
            sp.push_back(&signals_.back());
        }
        for (int j = 0; j < inst.outlets; ++j) {
            signals_.push_back(
                t_signal{block_size, vecs_[static_cast<std::size_t>(inst.out_vec[static_cast<std::size_t>(j)])].data(),
                         sys_getsr()});
            sp.push_back(&signals_.back());
        }
        dsp_chain_add_object(chain_, inst.object, sp.data());
    }
    dsp_chain_end(chain_);
}

rig::~rig() {
    // Runs before the members are destroyed, so the vectors and signal records outlive the chain
    // that was built on them.
    if (chain_) dsp_chain_free(chain_);
}

// Walks both guards inwards together: for a block of 64, k = 0 tests indices 0 and 191, k = 63
// tests 63 and 128. Guards are filled only at construction, so damage normally keeps failing later
// blocks too.
bool rig::check_guards(const char* when) {
    for (std::size_t v = 0; v < vecs_.size(); ++v) {
        const std::vector<float>& s = vecs_[v].storage;
        for (std::size_t k = 0; k < vec::guard; ++k) {
            const std::size_t tail = s.size() - 1 - k;
            if (to_bits(s[k]) != guard_bits || to_bits(s[tail]) != guard_bits) {
                if (fault_.empty())
                    fault_ = std::string("a guard region around a signal vector was written ") + when + " (block " +
                             std::to_string(blocks_) + ", block size " + std::to_string(block_) + ")";
                return false;
            }
        }
    }
    return true;
}

bool rig::run_block() {
    // Absolute index of the block's first sample, so the input runs on across blocks: block 3 of
    // size 64 starts at 192.
    const long start = blocks_ * block_;
    for (instance& inst : instances_) {
        // Refilled for each block because in shared mode the previous outputs have replaced the
        // inputs.
        for (int i = 0; i < inst.inlets; ++i) {
            float* d = vecs_[static_cast<std::size_t>(inst.in_vec[static_cast<std::size_t>(i)])].data();
            for (int s = 0; s < block_; ++s) d[s] = input_(i, start + s);
        }
        for (int j = 0; j < inst.outlets; ++j) {
            // A shared outlet already holds this block's input, which poison would destroy; the
            // unwritten-sample test below therefore skips it as well.
            if (inst.out_shared[static_cast<std::size_t>(j)]) continue;
            float* d = vecs_[static_cast<std::size_t>(inst.out_vec[static_cast<std::size_t>(j)])].data();
            for (int s = 0; s < block_; ++s) d[s] = from_bits(poison_bits);
        }
    }
    bool ok = true;
    for (instance& inst : instances_) dsp_chain_run_object(chain_, inst.object);
    ok = check_guards("by a perform routine") && ok;
    for (std::size_t k = 0; k < instances_.size(); ++k) {
        instance& inst = instances_[k];
        for (int j = 0; j < inst.outlets; ++j) {
            float* d = vecs_[static_cast<std::size_t>(inst.out_vec[static_cast<std::size_t>(j)])].data();
            for (int s = 0; s < block_; ++s) {
                // Tested before isfinite because poison is itself a NaN; an unwritten sample would
                // otherwise count as non-finite output.
                if (!inst.out_shared[static_cast<std::size_t>(j)] && to_bits(d[s]) == poison_bits) {
                    if (fault_.empty())
                        fault_ = "signal outlet " + std::to_string(j) + " left sample " + std::to_string(s) +
                                 " unwritten (block " + std::to_string(blocks_) + ", block size " +
                                 std::to_string(block_) + ")";
                    ok = false;
                } else if (!std::isfinite(d[s])) {
                    // Non-finite output is only counted and leaves the result true; callers judge
                    // it through non_finite().
                    ++non_finite_;
                    last_non_finite_ = start + s;
                }
            }
            if (record_)
                recorded_[k][static_cast<std::size_t>(j)].insert(recorded_[k][static_cast<std::size_t>(j)].end(), d,
                                                                 d + block_);
        }
    }
    // Advanced last, so fault messages give the zero-based number of the block just run, and
    // advanced after a failure too.
    ++blocks_;
    return ok;
}

bool rig::run_blocks(long blocks) {
    bool ok = true;
    // run_block() stands on the left of && so that the remaining blocks still run after a failure.
    for (long b = 0; b < blocks; ++b) ok = run_block() && ok;
    return ok;
}

}  // namespace korvel::conformance
