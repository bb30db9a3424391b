// delay on the host's block clock: when it fires at each block size, what starts and stops it, loops through it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console_texts.h"
#include "headless/headless.h"

namespace korvel::test {
namespace {

// The first block boundary at or after a time: the sample at which the bang is recorded.
long boundary_at_or_after(double sample, int block) {
    return static_cast<long>(std::ceil(sample / block - 1e-9)) * block;
}

std::vector<long> bang_samples(const host& h, int id) {
    std::vector<long> samples;
    for (const control_event& e : h.control_output(id, 0)) {
        EXPECT_EQ(e.selector, "bang");
        samples.push_back(e.sample);
    }
    return samples;
}

TEST(Delay, FiresAtTheFirstBoundaryAtOrAfterItsTime) {
    struct row {
        float rate;
        int block;
        int start_block;  // the boundary at which "bang" arrives
        const char* time_ms;
    };
    const row rows[] = {
        {44100, 64, 0, "10"}, {44100, 1, 0, "10"},   {44100, 1000, 0, "10"}, {44100, 64, 3, "10"},
        {44100, 64, 2, "0"},  {48000, 64, 1, "2.5"}, {48000, 7, 5, "1"},     {44100, 1000, 1, "22.675"},
        {1000, 10, 0, "30"},  {1000, 10, 0, "30.5"}, {44100, 64, 0, "1000"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.rate) + " Hz, block " + std::to_string(r.block) + ", " + r.time_ms + " ms");
        host h;
        ASSERT_TRUE(h.set_audio(r.rate, r.block));
        const int d = h.create("delay", r.time_ms);
        ASSERT_GE(d, 0);
        ASSERT_TRUE(h.start());
        h.run(r.start_block);
        h.send_message(d, 0, "bang");
        EXPECT_TRUE(h.control_output(d, 0).empty()) << "never inside the call that started it";
        const double due = r.start_block * r.block + std::stod(r.time_ms) * 0.001 * r.rate;
        const long expected = boundary_at_or_after(due, r.block);
        h.run(static_cast<int>(expected / r.block) - r.start_block + 3);
        EXPECT_EQ(bang_samples(h, d), std::vector<long>{expected});
    }
}

TEST(Delay, NumbersStopAndRestart) {
    struct row {
        const char* what;
        std::vector<std::pair<int, const char*>> messages;  // (inlet, message) at boundary 0
        std::vector<long> expected;                         // blocks of 64 at 64000 Hz: 1 ms a block
    };
    const row rows[] = {
        {"a number on inlet 0 sets the time and starts", {{0, "5"}}, {320}},
        {"a number on inlet 1 only sets the time", {{1, "5"}}, {}},
        {"then a bang starts with it", {{1, "5"}, {0, "bang"}}, {320}},
        {"stop cancels", {{0, "5"}, {0, "stop"}}, {}},
        {"a bang while running starts again", {{0, "2"}, {0, "bang"}}, {128}},
        {"a negative time is none: the next boundary", {{0, "-3"}}, {0}},
        {"the creation time", {{0, "bang"}}, {192}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        host h;
        ASSERT_TRUE(h.set_audio(64000, 64));
        const int d = h.create("delay", "3");
        ASSERT_TRUE(h.start());
        for (const auto& [inlet, message] : r.messages) h.send_message(d, inlet, message);
        h.run(10);
        EXPECT_EQ(bang_samples(h, d), r.expected);
    }
}

TEST(Delay, StopAfterTheTimeWasSetLaterStillCancels) {
    host h;
    ASSERT_TRUE(h.set_audio(64000, 64));
    const int d = h.create("delay", "5");
    h.send_message(d, 0, "bang");
    h.run(2);
    h.send_message(d, 0, "stop");
    h.run(8);
    h.send_message(d, 0, "bang");
    h.run(8);
    EXPECT_EQ(bang_samples(h, d), std::vector<long>{(10 + 5) * 64});
}

TEST(Delay, AZeroDelayFedBackIntoItselfFiresOncePerBlock) {
    host h;
    ASSERT_TRUE(h.set_audio(44100, 64));
    const int d = h.create("delay", "0");
    ASSERT_TRUE(h.connect(d, 0, d, 0));
    korvel::test::console_texts();
    h.send_message(d, 0, "bang");
    h.run(5);
    EXPECT_EQ(bang_samples(h, d), (std::vector<long>{0, 64, 128, 192, 256}));
    EXPECT_TRUE(korvel::test::error_texts().empty()) << "no recursion, no stack overflow";
}

// crush_pulse's "to delay" count, taken as milliseconds, times its own next event: each event
// comes at the first boundary at or after the previous one plus the count it sent.
TEST(Delay, CrushPulseSchedulesItsOwnEventsThroughADelay) {
    for (int block : {1, 64, 1000}) {
        SCOPED_TRACE("block " + std::to_string(block));
        host h;
        ASSERT_TRUE(h.set_audio(44100, block));
        const int pulse = h.create("crush_pulse", "100.0 120.0 30.0 0.5 2.0 0.08 0.01 0.05 0.006 0.02 0.002 1.0 0.0");
        const int next = h.create("delay");
        ASSERT_GE(pulse, 0);
        ASSERT_TRUE(h.connect(pulse, 0, next, 0));
        ASSERT_TRUE(h.connect(next, 0, pulse, 0));
        ASSERT_TRUE(h.start());
        run_on_fresh_thread([&] {
            h.send_message(pulse, 0, "bang");
            h.run(static_cast<int>(3 * 44100 / block));
        });
        const auto events = h.control_output(pulse, 0);
        ASSERT_GT(events.size(), 10u);
        EXPECT_EQ(events[0].sample, 0);
        for (std::size_t k = 0; k + 1 < events.size(); ++k) {
            const double count = atom_getfloat(&events[k].atoms[0]);
            EXPECT_EQ(events[k + 1].sample, boundary_at_or_after(events[k].sample + count * 44.1, block)) << k;
        }
        // The energy runs out: the last event's delay bangs a spent crush_pulse, which sends nothing.
        EXPECT_LT(events.back().sample, 2 * 44100);
    }
}

}  // namespace
}  // namespace korvel::test
