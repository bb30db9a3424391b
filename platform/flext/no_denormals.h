// The denormal policy of the signal routines, as a scope: flush-to-zero and denormals-are-zero.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace korvel {

// The denormal policy of every signal routine: subnormal inputs read as zero and subnormal
// results become zero while the routine runs (a decaying filter or mesh otherwise crawls through
// the subnormal range at many times the cost of a normal sample), and the caller's mode is
// restored on leaving, so the host's own arithmetic is untouched.
class scoped_no_denormals {
public:
    scoped_no_denormals() : saved_(read_mode()) { write_mode(saved_ | flush_bits); }
    ~scoped_no_denormals() { write_mode(saved_); }
    scoped_no_denormals(const scoped_no_denormals&) = delete;
    scoped_no_denormals& operator=(const scoped_no_denormals&) = delete;

private:
#if defined(__x86_64__) || defined(__i386__)
    static constexpr unsigned flush_bits = 0x8040u;  // MXCSR flush-to-zero (bit 15), denormals-are-zero (bit 6)
    static unsigned read_mode() { return _mm_getcsr(); }
    static void write_mode(unsigned mode) { _mm_setcsr(mode); }
#elif defined(__aarch64__)
    static constexpr std::uint64_t flush_bits = 1u << 24;  // FPCR.FZ flushes inputs and results alike
    static std::uint64_t read_mode() {
        std::uint64_t mode;
        asm volatile("mrs %0, fpcr" : "=r"(mode));
        return mode;
    }
    static void write_mode(std::uint64_t mode) { asm volatile("msr fpcr, %0" : : "r"(mode)); }
#else
#error "no flush-to-zero control for this processor"
#endif
    decltype(read_mode()) saved_;
};

}  // namespace korvel
