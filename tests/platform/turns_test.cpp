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
    constexpr int blocks = 3000;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        h.run(blocks);
        done = true;
    });
    long sent = 0;
    while (!done) {
        h.send_message(id, 0, "touch");
        ++sent;
    }
    audio.join();
    ASSERT_GT(sent, 100) << "too few messages met the running audio to show anything";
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
    EXPECT_EQ(posts(), std::vector<std::string>{report_line(sent, 0)});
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
