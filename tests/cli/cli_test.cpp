// The command line's promises: info of an instance, nearest names, rates, --strict, the count of
// error entries and non-finite outlets.
#include <gtest/gtest.h>

#include <fstream>

#include "cli_test_util.h"
#include "headless/headless.h"

namespace korvel::test {

namespace {

// Runs the info, name look-up and render entry points in process and compares their status and
// text with what a user should see. The info tests join both streams into one string; the render
// tests use the cli_folder fixture, which clears its out and err at the start of each render, so a
// check must come before the next render. Patches are short, mostly 50 samples in blocks of 10, so
// that line numbers and sample indices can be worked out by hand.
int count_lines_starting(const std::string& text, const std::string& prefix) {
    std::istringstream in(text);
    int n = 0;
    // Searching backwards from position 0 can match only at the start of the line, and the
    // comparison adds 1 or 0.
    for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0;
    return n;
}

// Empty args become a null atom list, which asks about the class with its defaults, not about an
// instance with given atoms. Standard output comes first and standard error after it, so a caller
// can search both but cannot tell their relative order.
std::string info_of(const std::string& name, const std::string& args, int& status) {
    std::ostringstream out, err;
    const auto atoms = parse_atoms(args);
    status = info(name, args.empty() ? nullptr : &atoms, {KORVEL_BUILD_PLUGIN_DIR}, out, err);
    return out.str() + err.str();
}

}  // namespace

// The creation atoms decide the ports: a mesh's sources are signal inlets, a resonator's pickups
// signal outlets; a bare instance has the defaults.
TEST(InfoOfAnInstance, PortsFollowTheCreationAtoms) {
    struct row {
        const char* name;
        const char* args;
        const char* prefix;
        int expected;
    };
    // Each grid_still~ count is its atom plus the six control inlets: 2 gives 8 and 5 gives 11.
    // The rowsplit rows keep the second atom at 2, so the change from 4 outlets to 1 comes from
    // the first.
    const row rows[] = {
        {"grid_still~", "", "inlet ", 7},  // one source with the probe's 1, six control inlets
        {"grid_still~", "2", "inlet ", 8},
        {"grid_still~", "5", "inlet ", 11},
        {"hit_mass_bell~", "", "outlet ", 1},
        {"hit_mass_bell~", "200000 1.5 0.05 0.02 2 3 1 0 1 1 1 1 440 660 1.2 0.9 0 1 0.5 1 0.5 1 2 0.3 0.3", "outlet ",
         3},
        {"rowsplit", "4 2", "outlet ", 4},
        {"rowsplit", "1 2", "outlet ", 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " " + r.args);
        int status = 1;
        const std::string text = info_of(r.name, r.args, status);
        // A failed status ends the whole test here, leaving the later rows unrun, while a wrong
        // count below lets the loop go on.
        ASSERT_EQ(status, 0) << text;
        EXPECT_EQ(count_lines_starting(text, r.prefix), r.expected) << text;
    }
}

TEST(InfoOfAnInstance, RefusedAtomsAreAFailure) {
    int status = 0;
    const std::string text = info_of("grid_moving~", "3", status);
    EXPECT_NE(status, 0);
    EXPECT_NE(text.find("grid_moving~: Too many creation arguments"), std::string::npos) << text;
    // Two messages are required: the object's own reason above, and this closing line from info
    // that points to it.
    EXPECT_NE(text.find("grid_moving~ refused these creation arguments (see the console)"), std::string::npos) << text;
}

TEST(InfoOfAClass, PrintsTheLayoutWithUnitsAndRanges) {
    int status = 1;
    const std::string text = info_of("hit_mass_strand~", "", status);
    ASSERT_EQ(status, 0) << text;
    for (const char* line : {
             "argument 5 length (number, m): the string's length; accepts 0.05 to 2; clamped, with a warning",
             "argument 3 mass (number, kg): the striker's mass; accepts 0.001 or above; else 0.001, with a post",
             "message str_tension2 (or untagged on inlet 7): string tension in newtons, 1 to 1000",
         })
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << text;
}

TEST(NearestNames, CloseSlipsOnlyNearestFirst) {
    const std::vector<std::string> known{"hit_mass_bell~", "hit_bell~", "hit_bell_bell~", "droplet~", "rowcalc"};
    struct row {
        const char* typed;
        std::vector<std::string> expected;
    };
    // Counted in single-character edits, hit_mas_bell~ is 1 away from hit_mass_bell~ and 4 from
    // each of the other two. Those two are expected in the reverse of their order in known, so a
    // tie does not simply keep the list's order.
    const row rows[] = {
        {"hit_mas_bell~", {"hit_mass_bell~", "hit_bell_bell~", "hit_bell~"}},
        {"droplet", {"droplet~"}},
        {"rowcalk", {"rowcalc"}},
        {"completely_else", {}},
    };
    for (const row& r : rows) EXPECT_EQ(nearest_names(r.typed, known), r.expected) << r.typed;
}

TEST(NearestNames, AnUnknownClassSuggestsThem) {
    host h;
    std::string why;
    EXPECT_FALSE(h.load("droplet", &why));
    // The whole text is compared, so the second case also proves that the parenthesis disappears
    // when no name is near.
    EXPECT_EQ(why, "unknown class droplet (did you mean droplet~?)");
    EXPECT_FALSE(h.load("zzzzzzzzzzzz", &why));
    EXPECT_EQ(why, "unknown class zzzzzzzzzzzz");
}

TEST_F(cli_folder, ARateAWavHeaderCannotHoldIsRefusedWhenThePatchIsRead) {
    struct row {
        const char* rate;
        const char* error;
    };
    const row rows[] = {
        {"0.5", ":1: rate must lie from 1 to 1000000: 0.5"},
        {"1e-50", ":1: rate must lie from 1 to 1000000: 1e-50"},  // its float is 0
        {"1000001", ":1: rate must lie from 1 to 1000000: 1000001"},
    };
    // The rate is the patch's only line, hence the :1: in each error. The error repeats the rate
    // as typed, so 1e-50 must not turn into 0 in the message.
    for (const row& r : rows) {
        const std::string path = write_patch("rate.patch", std::string("rate ") + r.rate + "\n");
        EXPECT_NE(render(path), 0);
        EXPECT_EQ(err.str(), path + r.error + "\n");
    }
    // This patch has no rate line, so the rate from the options applies, and the same limits must
    // hold for it.
    render_options slow = options;
    slow.sample_rate = 0.25f;
    EXPECT_NE(render(write_patch("plain.patch", "duration 1\n"), slow), 0);
    EXPECT_NE(err.str().find("rate must lie from 1 to 1000000"), std::string::npos) << err.str();
}

// An unhandled message is an entry on the error channel: counted without --strict, a failure
// with it, and then no file is written.
TEST_F(cli_folder, StrictFailsOnErrorEntriesAndWritesNothing) {
    // At 1000 samples a second the render lasts 50 samples; the messages fall at samples 0 and 20,
    // both inside it, so two entries are counted.
    const std::string path = write_patch("p.patch",
                                         "rate 1000\nblock 10\nduration 0.05\nobject a probe~\n"
                                         "at 0 a 0 nosuch 1\nat 0.02 a 0 nosuch 2\nwrite a 0 sub/a.wav\n");
    ASSERT_EQ(render(path), 0) << err.str();
    EXPECT_NE(err.str().find(path + ": 2 entries on the console's error channel\n"), std::string::npos) << err.str();
    EXPECT_EQ(output_entries(), (std::vector<std::string>{"sub", "sub/a.wav"}));

    // Removes the first render's files, so that the listing below shows only what the strict
    // render leaves.
    fs::remove_all(options.output_dir);
    render_options strict = options;
    strict.strict = true;
    EXPECT_NE(render(path, strict), 0);
    EXPECT_NE(err.str().find(path + ": --strict: the render failed (2 error-channel entries); no file written\n"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(out.str().find("a.wav:"), std::string::npos) << out.str();
    // The folder was made when the patch was read; no file, whole or partial, is in it.
    EXPECT_EQ(output_entries(), (std::vector<std::string>{"sub"}));
}

TEST_F(cli_folder, ACleanRenderCountsNoEntriesAndPassesStrict) {
    const std::string path = write_patch("p.patch",
                                         "rate 1000\nblock 10\nduration 0.05\nobject a probe~\n"
                                         "feed a 1 constant 0.5\nwrite a 0 a.wav\nwrite a 0 again.wav\n");
    render_options strict = options;
    strict.strict = true;
    ASSERT_EQ(render(path, strict), 0) << err.str();
    // The count is printed even when it is zero. A constant 0.5 has equal peak and RMS, and 0.05 s
    // at 1000 gives the 50 samples.
    EXPECT_NE(err.str().find(path + ": 0 entries on the console's error channel\n"), std::string::npos) << err.str();
    // One outlet into two files: both get every sample.
    for (const char* file : {"/a.wav", "/again.wav"})
        EXPECT_NE(out.str().find(options.output_dir + file + ": 50 samples (0.050 s), peak 0.500000, RMS 0.500000\n"),
                  std::string::npos)
            << out.str();
}

TEST_F(cli_folder, StrictFailsOnAMessageNeverDelivered) {
    // One second is sample 1000, far past the 50 rendered. The message is on the patch's fifth
    // line, which the error must name.
    const std::string path = write_patch("p.patch",
                                         "rate 1000\nblock 10\nduration 0.05\nobject a probe~\n"
                                         "at 1 a 0 gain 2\nwrite a 0 a.wav\n");
    render_options strict = options;
    strict.strict = true;
    EXPECT_NE(render(path, strict), 0);
    EXPECT_NE(err.str().find(path + ":5: the message comes after the end of the render and is not delivered\n"),
              std::string::npos)
        << err.str();
    // Also holds when the output folder does not exist, because output_entries then returns an
    // empty list.
    EXPECT_TRUE(output_entries().empty());
}

// 1e30 times 1e10 overflows a float: from the block at which the gain arrives (sample 10 at 10
// samples a block), the outlet carries infinity.
TEST_F(cli_folder, ANonFiniteOutletIsReportedWithItsFirstIndex) {
    const std::string path = write_patch("p.patch",
                                         "rate 1000\nblock 10\nduration 0.05\nobject a probe~\n"
                                         "feed a 0 constant 1e10\nat 0.01 a 0 gain 1e30\n"
                                         "write a 0 a.wav\nwrite a 1 b.wav\n");
    ASSERT_EQ(render(path), 0) << err.str();
    EXPECT_NE(err.str().find(path + ":7: outlet 0 of a carries a non-finite sample (inf) first at sample 10\n"),
              std::string::npos)
        << err.str();
    EXPECT_NE(out.str().find("a.wav: 50 samples (0.050 s), not finite from sample 10\n"), std::string::npos)
        << out.str();
    // The summary lines hold the output path, and the fixture names its folder after the test, so
    // a lower-case "inf" in this test's name would break the check.
    EXPECT_EQ(out.str().find("inf"), std::string::npos) << out.str();
    EXPECT_EQ(err.str().find("outlet 1 of a"), std::string::npos) << err.str();

    fs::remove_all(options.output_dir);
    render_options strict = options;
    strict.strict = true;
    EXPECT_NE(render(path, strict), 0);
    // With zero error entries, the non-finite samples alone must make the strict render fail.
    EXPECT_NE(err.str().find("--strict: the render failed (0 error-channel entries, non-finite samples)"),
              std::string::npos)
        << err.str();
    EXPECT_TRUE(output_entries().empty());
}

// Every example patch renders under --strict: no error entry, no non-finite sample.
TEST_F(cli_folder, EveryExamplePassesStrict) {
    render_options strict = options;
    strict.strict = true;
    // Drops the test plug-in folder added by the fixture, so an example that needs a test-only
    // class such as probe~ fails.
    strict.plugin_dirs = {};
    int examples = 0;
    for (const auto& entry : fs::directory_iterator(KORVEL_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".patch") continue;
        ++examples;
        SCOPED_TRACE(entry.path().string());
        // An expectation rather than an assertion, so one failing example does not hide the
        // others.
        EXPECT_EQ(render(entry.path().string(), strict), 0) << err.str();
    }
    // Without this, a folder holding no patches would pass with nothing rendered.
    EXPECT_GT(examples, 0);
}

}  // namespace korvel::test
