// Example patches: each renders through the korvel program to finite, audible files no louder than full scale, twice
// alike.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace korvel::test {
namespace {

// Runs while the tests are being registered, before any of them starts. Directory order is
// unspecified, so the names are sorted to keep the test order stable.
std::vector<std::string> example_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(KORVEL_EXAMPLES_DIR))
        if (entry.path().extension() == ".patch") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What a patch writes, and the peaks above 1.0 it explains: a comment line
// "# above 1.0: FILE why" lets FILE pass full scale, for the reason given.
struct patch_outputs {
    std::vector<std::string> files;
    std::map<std::string, bool> may_pass_full_scale;
};

patch_outputs outputs_of(const fs::path& patch) {
    patch_outputs o;
    std::ifstream in(patch);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first, second, third, fourth;
        words >> first >> second >> third >> fourth;
        if (first == "write") {
            // The file name is the fourth word of a write line.
            o.files.push_back(fourth);
        } else if (first == "#" && second == "above" && third == "1.0:") {
            // Takes what is left of the line after FILE. Without a reason there, the line grants
            // nothing and the limit still holds.
            std::string why;
            std::getline(words, why);
            if (!why.empty()) o.may_pass_full_scale[fourth] = true;
        }
    }
    return o;
}

// A file that cannot be opened gives an empty string, so callers must check for that before they
// compare two results.
std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<float> samples_of(const fs::path& file) {
    // libsndfile expects the format field to be zero when it opens such a file for reading.
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (f == nullptr) return {};
    std::vector<float> samples(static_cast<std::size_t>(info.frames) * info.channels);
    // Cut to the frames really read, so a short read leaves no zeros at the end to pass for
    // samples. Channels stay interleaved.
    samples.resize(static_cast<std::size_t>(sf_readf_float(f, samples.data(), info.frames)) * info.channels);
    sf_close(f);
    return samples;
}

class Example : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // The example's name and the process id keep tests that run at the same time out of each
        // other's directories; the removal below clears what an earlier process with the same id
        // left.
        dir = fs::path(::testing::TempDir()) / ("korvel_example_" + GetParam() + "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Renders into dir/out; the program's exit status.
    int render(const std::string& out) {
        const fs::path patch = fs::path(KORVEL_EXAMPLES_DIR) / (GetParam() + ".patch");
        // The quotes keep paths with spaces whole for the shell. For "first", the files go to
        // dir/first and both output streams to dir/first.log, beside them.
        const std::string command = std::string("'") + KORVEL_PROGRAM + "' render '" + patch.string() + "' --out '" +
                                    (dir / out).string() + "' > '" + (dir / (out + ".log")).string() + "' 2>&1";
        return std::system(command.c_str());
    }

    fs::path dir;
};

TEST_P(Example, RendersFiniteAudibleFilesWithinFullScaleTwiceAlike) {
    const patch_outputs o = outputs_of(fs::path(KORVEL_EXAMPLES_DIR) / (GetParam() + ".patch"));
    ASSERT_FALSE(o.files.empty()) << "the patch writes no file";
    ASSERT_EQ(render("first"), 0) << bytes_of(dir / "first.log");
    ASSERT_EQ(render("second"), 0) << bytes_of(dir / "second.log");
    for (const std::string& file : o.files) {
        SCOPED_TRACE(file);
        const std::string first = bytes_of(dir / "first" / file);
        // Two missing files would both read as empty and compare equal, so this check must come
        // before the comparison.
        ASSERT_FALSE(first.empty());
        // Compared inside EXPECT_TRUE, so a failure does not print the contents of both files.
        EXPECT_TRUE(first == bytes_of(dir / "second" / file)) << "two renders differ";
        const std::vector<float> samples = samples_of(dir / "first" / file);
        ASSERT_FALSE(samples.empty());
        double peak = 0;
        long non_finite = 0;
        for (float s : samples) {
            // Bad samples are counted and kept out of the peak; an infinity there would pass the
            // test for silence and confuse the one for full scale.
            if (!std::isfinite(s))
                ++non_finite;
            else
                peak = std::max(peak, std::fabs(static_cast<double>(s)));
        }
        EXPECT_EQ(non_finite, 0);
        // -80 dBFS: a file that quiet is a render that went wrong, not a quiet example.
        EXPECT_GT(peak, 1e-4) << "silent";
        // Only a file that the patch itself excuses may go above 1.0; the other checks still apply
        // to it.
        if (!o.may_pass_full_scale.count(file)) {
            EXPECT_LE(peak, 1.0);
        }
    }
}

// The patch's name becomes part of the test's name, so it may hold only letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Patches, Example, ::testing::ValuesIn(example_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace korvel::test
