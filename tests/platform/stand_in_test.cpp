// Host stand-in: random generator, atoms, allocator, critical regions, heap hooks, console.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "flext.h"
#include "headless/headless.h"
#include "host/critical.h"
#include "host/memory.h"
#include "runtime/random15.h"

// Exercises the host services that the plug-ins rely on: per-thread random draws, atoms and
// symbols, the layer allocator, the heap failure hooks, critical regions and the console ring.
// Each test calls one service directly, without an audio host. Some state outlives a single call:
// the armed heap failure and its count, the queued console entries and the count of dropped ones.
// So the tests that arm a failure end with heap_fail_nth(0), and the console tests drain the queue
// before they post.
TEST(RuntimeRandom, FirstDrawsOfAFreshThread) {
    int draws[3] = {};
    korvel::run_on_fresh_thread([&] {
        for (int& d : draws) d = runtime_rand();
    });
    // The three values are the opening of the Microsoft C runtime's rand at its default seed 1.
    // The first one by hand: 1 * 214013 + 2531011 = 2745024, and 2745024 >> 16 = 41.
    EXPECT_EQ(draws[0], 41);
    EXPECT_EQ(draws[1], 18467);
    EXPECT_EQ(draws[2], 6334);
}

// The inner thread draws after the outer one has already drawn once. With a shared state the
// second value would be 18467, the second number of the sequence, instead of 41.
TEST(RuntimeRandom, EachThreadHasItsOwnState) {
    int first = 0, again = 0;
    korvel::run_on_fresh_thread([&] {
        first = runtime_rand();
        korvel::run_on_fresh_thread([&] { again = runtime_rand(); });
    });
    EXPECT_EQ(first, 41);
    EXPECT_EQ(again, 41);
}

TEST(Atoms, ReadAsTheHostReadsThem) {
    struct row {
        const char* text;
        short type;
        double value;  // for numbers
    };
    // The type follows from the spelling, not the value: "1" is a long but "1.0" and "1." are
    // floats. Text that only starts like a number ("1x", "1e", "-") or that a C parser would take
    // as one ("inf") stays a symbol.
    const row rows[] = {
        {"1", A_LONG, 1},      {"-12", A_LONG, -12},
        {"1.0", A_FLOAT, 1.0}, {"1e3", A_FLOAT, 1000},
        {".5", A_FLOAT, 0.5},  {"-2.5e-1", A_FLOAT, -0.25},
        {"1.", A_FLOAT, 1},    {"abc", A_SYM, 0},
        {"1x", A_SYM, 0},      {"e3", A_SYM, 0},
        {"-", A_SYM, 0},       {"1e", A_SYM, 0},
        {"inf", A_SYM, 0},     {"lin-hit_bell_bell~", A_SYM, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        const auto atoms = korvel::parse_atoms(r.text);
        ASSERT_EQ(atoms.size(), 1u);
        EXPECT_EQ(atoms[0].a_type, r.type);
        if (r.type == A_SYM)
            EXPECT_STREQ(atoms[0].a_w.w_sym->s_name, r.text);
        else
            EXPECT_DOUBLE_EQ(atom_getfloat(&atoms[0]), static_cast<float>(r.value));
    }
    // Blanks at either end and runs of mixed blanks and tabs add no empty atoms: only 1, 2.0 and x
    // count.
    EXPECT_EQ(korvel::parse_atoms("  1 \t 2.0  x ").size(), 3u);
}

TEST(Atoms, ConversionsTruncateTowardZeroAndSaturate) {
    t_atom a;
    atom_setfloat(&a, -2.9);
    EXPECT_EQ(atom_getlong(&a), -2);
    atom_setfloat(&a, 2.9);
    EXPECT_EQ(atom_getlong(&a), 2);
    // A plain cast of 1e30 or of NaN to an integer is undefined in C++, so the conversion has to
    // handle both itself: the first gives the largest t_atom_long, the second 0.
    atom_setfloat(&a, 1e30);
    EXPECT_EQ(atom_getlong(&a), std::numeric_limits<t_atom_long>::max());
    atom_setfloat(&a, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(atom_getlong(&a), 0);
    atom_setsym(&a, gensym("x"));
    EXPECT_EQ(atom_getlong(&a), 0);
    EXPECT_EQ(atom_getfloat(&a), 0.0f);
    atom_setlong(&a, 7);
    EXPECT_EQ(atom_getfloat(&a), 7.0f);
}

TEST(Symbols, SameNameSameSymbol) {
    // The name is put together at run time, so a merged string literal cannot make the pointers
    // equal. Equality has to come from gensym finding the symbol by its characters.
    EXPECT_EQ(gensym("strike"), gensym(std::string("str").append("ike").c_str()));
    EXPECT_NE(gensym("strike"), gensym("strike1"));
}

TEST(LayerAllocator, BlocksAreAlignedPoisonedAndSeparate) {
    const std::size_t sizes[] = {1, 15, 16, 100, 31995, 31996, 31999, 32000, 100000};
    for (std::size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        auto* a = static_cast<unsigned char*>(flext_root_single::NewMem(bytes));
        auto* b = static_cast<unsigned char*>(flext_root_single::NewMem(bytes));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 16, 0u);
        if (memory_poisons()) {
            for (std::size_t i = 0; i < bytes; ++i) ASSERT_EQ(a[i], memory_poison_byte) << "byte " << i;
        }
        std::memset(a, 1, bytes);
        std::memset(b, 2, bytes);
        // The fill of b came after the fill of a, so a 1 in the last byte of a shows that b does
        // not overlap the end of a.
        EXPECT_EQ(a[bytes - 1], 1);
        flext_root_single::FreeMem(a);
        flext_root_single::FreeMem(b);
    }
}

TEST(LayerAllocator, BlocksBelowTheLimitWithTheSizeWordComeFromThePool) {
    if (!heap_failure_covers_runtime_heap())
        GTEST_SKIP() << "under the sanitizers every block comes from the runtime heap";
    struct row {
        std::size_t bytes;
        bool pool;  // 4-byte size word included, below 32000 bytes
    };
    // Worked at the edge: 31995 + 4 = 31999 is below 32000 and goes to the pool, while 31996 + 4 =
    // 32000 is not and goes to the system.
    const row rows[] = {{1, true}, {4000, true}, {31995, true}, {31996, false}, {32000, false}, {100000, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.bytes);
        // The first request of a size may make the pool grow the runtime heap. Taking and freeing
        // one block beforehand keeps that growth out of the measurement below.
        void* warm = flext_root_single::NewMem(r.bytes);
        ASSERT_NE(warm, nullptr);
        flext_root_single::FreeMem(warm);
        // The runtime heap's own count tells a pool block (no heap growth once the size class is
        // warm) from a system block (grows by at least the request).
        const auto before = mallinfo2();
        void* block = flext_root_single::NewMem(r.bytes);
        const auto after = mallinfo2();
        ASSERT_NE(block, nullptr);
        // In mallinfo2, uordblks holds the bytes in use inside the arena and hblkhd the bytes
        // mapped separately. The sum catches a large block whichever way the runtime serves it.
        const std::size_t grown = (after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd);
        if (r.pool) {
            EXPECT_EQ(grown, 0u);
            EXPECT_EQ(block, warm);  // freed by its size word into its own size class, and taken back first
        } else {
            EXPECT_GE(grown, r.bytes);
        }
        flext_root_single::FreeMem(block);
    }
}

TEST(LayerAllocator, ReusedBlocksArePoisonedAgain) {
    if (!memory_poisons()) GTEST_SKIP() << "built without KORVEL_POISON";
    auto* a = static_cast<unsigned char*>(flext_root_single::NewMem(48));
    // Zeros replace the poison before the block is freed, so a reused block that was not poisoned
    // again would show them.
    std::memset(a, 0, 48);
    flext_root_single::FreeMem(a);
    auto* b = static_cast<unsigned char*>(flext_root_single::NewMem(48));
    for (int i = 0; i < 48; ++i) ASSERT_EQ(b[i], memory_poison_byte);
    flext_root_single::FreeMem(b);
}

// The count starts at 1 and the failure strikes once: with 2 armed, the first and third requests
// succeed.
TEST(HeapHooks, NthAllocationFails) {
    heap_fail_nth(2);
    void* first = flext_root_single::NewMem(10);
    void* second = flext_root_single::NewMem(10);
    void* third = flext_root_single::NewMem(10);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    flext_root_single::FreeMem(first);
    flext_root_single::FreeMem(third);
    heap_fail_nth(0);
}

TEST(HeapHooks, RuntimeHeapFailsToo) {
    if (!heap_failure_covers_runtime_heap()) GTEST_SKIP() << "the sanitizer owns the runtime heap";
    heap_fail_nth(1);
    // The volatile pointers keep the compiler from removing allocations whose memory is not used
    // otherwise.
    void* volatile block = std::calloc(4, 4);
    EXPECT_EQ(block, nullptr);
    void* volatile after = std::malloc(4);
    EXPECT_NE(after, nullptr);
    std::free(after);
    heap_fail_nth(0);
}

TEST(HeapHooks, ExemptBookkeepingIsNotCounted) {
    heap_fail_nth(1);
    {
        heap_exempt bookkeeping;
        void* block = flext_root_single::NewMem(10);
        EXPECT_NE(block, nullptr);
        flext_root_single::FreeMem(block);
    }
    // The exempt allocation left the count at 0, so the armed failure still waits for the first
    // counted request, which is the one below.
    EXPECT_EQ(heap_counted(), 0);
    void* block = flext_root_single::NewMem(10);
    EXPECT_EQ(block, nullptr);
    heap_fail_nth(0);
}

TEST(CriticalRegions, ReentrantAndExclusive) {
    t_critical region;
    critical_new(&region);
    critical_enter(region);
    critical_enter(region);  // a handler that sends back into its own instance
    std::atomic<bool> entered{false};
    std::thread other([&] {
        critical_enter(region);
        entered = true;
        critical_exit(region);
    });
    // Gives the other thread time to reach the region. If it is scheduled late, the check below
    // still holds, so a slow machine cannot make this test fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    critical_exit(region);
    critical_exit(region);
    other.join();
    EXPECT_TRUE(entered.load());
    critical_free(region);
    critical_enter(nullptr);
    critical_enter(nullptr);
    critical_exit(nullptr);
    critical_exit(nullptr);
}

TEST(Console, EntriesKeepTextChannelAndOrderAcrossThreads) {
    console_take();
    post("line one\nline two");
    std::thread audio([] {
        for (int i = 0; i < 100; ++i) post("audio %d", i);
        error("from audio %s", "thread");
    });
    audio.join();
    const auto entries = console_take();
    // One post from this thread, 100 posts and one error from the audio thread: 1 + 100 + 1. The
    // embedded newline does not split the first entry.
    ASSERT_EQ(entries.size(), 102u);
    EXPECT_EQ(entries[0].text, "line one\nline two");
    for (int i = 0; i < 100; ++i) EXPECT_EQ(entries[1 + i].text, "audio " + std::to_string(i));
    EXPECT_EQ(entries[101].channel, console_channel::error);
    EXPECT_EQ(entries[101].text, "from audio thread");
}

TEST(Console, AFullRingKeepsTheOldestEntriesAndCountsTheLostOnes) {
    console_take();
    // Reading the dropped count also resets it, so this call clears what earlier tests may have
    // left.
    console_dropped();
    constexpr int extra = 10;
    std::thread audio([] {
        for (int i = 0; i < console_capacity + extra; ++i) post("entry %d", i);
    });
    audio.join();
    EXPECT_EQ(console_dropped(), extra);
    EXPECT_EQ(console_dropped(), 0);  // counted since the last call
    const auto entries = console_take();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(console_capacity));
    for (int i = 0; i < console_capacity; ++i) ASSERT_EQ(entries[i].text, "entry " + std::to_string(i));
    // Every slot has been used once: the ring takes entries again, in order, after the wrap.
    post("after %d", 1);
    const std::string long_text(2 * console_entry_bytes, 'x');
    error("%s", long_text.c_str());
    const auto again = console_take();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].text, "after 1");
    EXPECT_EQ(again[1].channel, console_channel::error);
    EXPECT_EQ(again[1].text, long_text.substr(0, console_entry_bytes - 1));
    // A text cut to console_entry_bytes - 1 characters still counts as delivered, not as dropped.
    EXPECT_EQ(console_dropped(), 0);
}
