// Line feeds: a piecewise-linear signal through breakpoints, and the errors of a malformed one.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "headless/patch.h"
#include "headless/render.h"

namespace fs = std::filesystem;

namespace korvel::test {
namespace {

// A file that can't be opened gives an empty vector, which the caller's size check turns into a
// failure. The buffer holds one float per frame, so the file must be mono; the second resize drops
// frames that were announced but not read.
std::vector<float> read_samples(const fs::path& file) {
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (f == nullptr) return {};
    std::vector<float> samples(static_cast<std::size_t>(info.frames));
    samples.resize(static_cast<std::size_t>(sf_readf_float(f, samples.data(), info.frames)));
    sf_close(f);
    return samples;
}

// The line through the breakpoints, written out from its definition.
double line_at(double t, const std::vector<std::pair<double, double>>& points) {
    // Needs at least one point. Times up to the first breakpoint hold its value, as times from the
    // last one on hold the last.
    if (t <= points.front().first) return points.front().second;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const auto [t0, v0] = points[k];
        const auto [t1, v1] = points[k + 1];
        // The half-open interval skips a pair with equal times, so a jump never divides by zero
        // and takes its later value: with 0.3 1 0.3 3 0.6 2, t = 0.3 gives 3 and t = 0.45 gives 3
        // - 0.15 / 0.3 = 2.5.
        if (t >= t0 && t < t1) return v0 + (v1 - v0) * (t - t0) / (t1 - t0);
    }
    return points.back().second;
}

class LineFeed : public ::testing::Test {
protected:
    void SetUp() override {
        // Test name and process id keep tests running in parallel out of each other's files.
        dir = fs::path(::testing::TempDir()) /
              ("korvel_line_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        options.output_dir = (dir / "out").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    render_options options;
};

// soft_clamp~ with a wide band passes its input unchanged: what it writes is the fed signal.
TEST_F(LineFeed, ThroughItsBreakpointsHoldingTheEnds) {
    struct row {
        const char* points;
        std::vector<std::pair<double, double>> oracle;
    };
    const row rows[] = {
        {"0 1 0.5 2", {{0, 1}, {0.5, 2}}},
        {"0.2 1.5 0.4 0.5 1 1", {{0.2, 1.5}, {0.4, 0.5}, {1, 1}}},
        {"0 1 0.3 1 0.3 3 0.6 2", {{0, 1}, {0.3, 1}, {0.3, 3}, {0.6, 2}}},  // a jump at 0.3 s
        {"0.1 0.7", {{0.1, 0.7}}},
    };
    // 1200 samples are no multiple of 64 or 1000, so those sizes also end on a partial block.
    for (int block : {1, 64, 1000}) {
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(r.points) + ", block " + std::to_string(block));
            const fs::path patch = dir / "p.patch";
            // The temporary stream closes at the end of this statement, so the patch is fully on
            // disk before render reads it.
            std::ofstream(patch) << "rate 1000\nduration 1.2\nblock " << block
                                 << "\nobject c soft_clamp~ 1e30\nfeed c 0 line " << r.points
                                 << "\nat 0 c 0 reset 1\nwrite c 0 line.wav\n";
            std::ostringstream out, err;
            ASSERT_EQ(render(patch.string(), options, out, err), 0) << err.str();
            const std::vector<float> samples = read_samples(fs::path(options.output_dir) / "line.wav");
            ASSERT_EQ(samples.size(), 1200u);
            // At rate 1000 sample n lies at n / 1000 s, so sample 300 falls exactly on the jump.
            for (std::size_t n = 0; n < samples.size(); ++n)
                ASSERT_NEAR(samples[n], line_at(n / 1000.0, r.oracle), 1e-6) << "sample " << n;
        }
    }
}

TEST(LineFeedReader, MalformedLinesNameFileAndLine) {
    struct row {
        const char* text;
        const char* error;
    };
    // The fault sits on the second line of each text, hence the 2 in each message. The first two
    // rows leave a time without its value.
    const row rows[] = {
        {"object a b\nfeed a 0 line 0\n", "p.patch:2: expected: feed NAME INLET line T0 V0 [T1 V1...]"},
        {"object a b\nfeed a 0 line 0 1 2\n", "p.patch:2: expected: feed NAME INLET line T0 V0 [T1 V1...]"},
        {"object a b\nfeed a 0 line 1 0 0.5 1\n", "p.patch:2: line times must not decrease: 0.5"},
        {"object a b\nfeed a 0 line -1 0\n", "p.patch:2: time must not be negative: -1"},
        {"object a b\nfeed a 0 line 0 x\n", "p.patch:2: value must be a number: x"},
        {"object a b\nfeed a 0 line soon 1\n", "p.patch:2: time must be a number: soon"},
        {"object a b\nfeed a x line 0 1\n", "p.patch:2: inlet must be a whole number from 0: x"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        try {
            parse_patch(r.text, "p.patch");
            // Reached only when parsing succeeds; an exception of another type escapes the catch
            // and fails the test.
            ADD_FAILURE() << "read without an error";
        } catch (const patch_error& e) {
            EXPECT_STREQ(e.what(), r.error);
        }
    }
}

}  // namespace
}  // namespace korvel::test
