// Messages from another thread while audio runs: the object layer keeps handlers and blocks apart.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "headless/headless.h"
#include "host/console.h"

namespace {

std::vector<std::string> posts() {
    std::vector<std::string> lines;
    for (auto& e : console_take())
        if (e.channel == console_channel::post) lines.push_back(e.text);
    return lines;
}

std::string report_line(long handled, long during_block) {
    return "turns~: " + std::to_string(handled) + " handled, " + std::to_string(during_block) + " during a block";
}

class Turns : public ::testing::Test {
protected:
    void SetUp() override {
        h.add_plugin_dir(KORVEL_TEST_PLUGIN_DIR);
        ASSERT_TRUE(h.set_audio(44100.0f, block));
        id = h.create("turns~");
        ASSERT_GE(id, 0);
        ASSERT_TRUE(h.start());
        console_take();
    }

    static constexpr int block = 64;
    korvel::host h;
    int id = -1;
};

TEST_F(Turns, AHandlerSentWhileAudioRunsLandsWholeBetweenTwoBlocks) {
    // Each send waits for a block, so a sender the scheduler keeps waiting sends few messages in
    // 3000 quick blocks: audio runs on until enough of them have met it.
    constexpr int least_blocks = 3000;
    constexpr long least_sent = 200;
    std::atomic<bool> done{false};
    std::atomic<long> sent{0};
    long blocks = 0;
    std::thread audio([&] {
        while (blocks < least_blocks || sent.load() < least_sent) {
            h.run(100);
            blocks += 100;
        }
        done = true;
    });
    while (!done) {
        h.send_message(id, 0, "touch");
        ++sent;
    }
    audio.join();
    // Every block holds one count throughout, and the counts only grow: each handler ran whole
    // before a block or after it, never inside.
    const std::vector<float>& out = h.signal_output(id, 0);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(blocks * block));
    float previous = 0.0f;
    for (int b = 0; b < blocks; ++b) {
        const float first = out[static_cast<std::size_t>(b * block)];
        ASSERT_GE(first, previous) << "block " << b;
        for (int i = 1; i < block; ++i) ASSERT_EQ(out[static_cast<std::size_t>(b * block + i)], first) << "block " << b;
        previous = first;
    }
    // A send returns once its handler has run: all of them are counted, none inside a block.
    h.send_message(id, 0, "report");
    EXPECT_EQ(posts(), std::vector<std::string>{report_line(sent.load(), 0)});
}

TEST_F(Turns, AMessageAfterAudioStoppedIsStillHandled) {
    std::thread audio([&] { h.run(10); });
    audio.join();
    // No block follows: the sender, on another thread than the last block, handles it itself.
    h.send_message(id, 0, "touch");
    std::thread other([&] { h.send_message(id, 0, "touch"); });
    other.join();
    h.send_message(id, 0, "report");
    EXPECT_EQ(posts(), std::vector<std::string>{report_line(2, 0)});
}

}  // namespace
