// Patch reader and rendering: malformed input per error kind, timing, determinism, block sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "headless/patch.h"
#include "headless/render.h"

namespace fs = std::filesystem;

namespace {

// Checks the patch reader on texts in memory and the renderer on real files. Reader tests call
// parse_patch and compare the exception text, while Render tests write a patch into a folder of
// their own, render it, and then examine the return value, the two text streams and the bytes of
// the written sound files. Each render clears both streams first, so they describe only the latest
// call. Tests that vary block size, buffers or threading copy the shared options and leave the
// original alone. The last test covers the class listing printed by info.
class Render : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps builds that run their tests at the same time out of each other's files.
        dir = fs::path(::testing::TempDir()) /
              ("korvel_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        // Process ids are reused, so a folder from an earlier run may still exist. Its old sound
        // files could otherwise be mistaken for fresh output.
        fs::remove_all(dir);
        fs::create_directories(dir);
        options.output_dir = (dir / "out").string();
        options.plugin_dirs.push_back(KORVEL_TEST_PLUGIN_DIR);
    }

    // The temporary stream closes at the end of its statement, so the text is on disk before the
    // path is returned. Opening also truncates, which lets loops reuse one file name.
    std::string write_patch(const std::string& name, const std::string& text) {
        const fs::path path = dir / name;
        std::ofstream(path) << text;
        return path.string();
    }

    // Emptying the streams keeps a message of an earlier render from satisfying a search meant for
    // this one.
    int render(const std::string& path, korvel::render_options o) {
        out.str("");
        err.str("");
        return korvel::render(path, o, out, err);
    }
    int render(const std::string& path) { return render(path, options); }

    // Reads in binary, so header and samples are compared exactly. A file that cannot be opened
    // gives an empty string, hence the tests assert a successful render first.
    std::string bytes(const std::string& name) {
        std::ifstream in(fs::path(options.output_dir) / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir;
    korvel::render_options options;
    std::ostringstream out, err;
};

}  // namespace

TEST(PatchReader, MalformedLinesNameFileAndLine) {
    struct row {
        const char* text;
        const char* error;
    };
    // Lines before the faulty one are valid, so the reported number must be that of the fault,
    // counted from 1. 1e400 exceeds the range of a double and must be refused as not finite, not
    // silently become infinity.
    const row rows[] = {
        {"object a probe~\nfrobnicate 1\n", "p.patch:2: unknown keyword frobnicate"},
        {"object a\n", "p.patch:1: expected: object NAME CLASS [ARGUMENTS...]"},
        {"object a probe~\nobject a probe~\n", "p.patch:2: an object named a already exists"},
        {"object a probe~\nconnect a x a 0\n", "p.patch:2: outlet must be a whole number from 0: x"},
        {"object a probe~\nconnect a -1 a 0\n", "p.patch:2: outlet must be a whole number from 0: -1"},
        {"object a probe~\nconnect a 0 b 0\n", "p.patch:2: no object named b"},
        {"object a probe~\nat soon a 0 bang\n", "p.patch:2: time must be a number: soon"},
        {"object a probe~\nat -1 a 0 bang\n", "p.patch:2: time must not be negative: -1"},
        {"object a probe~\nat 1 a 0\n", "p.patch:2: expected: at TIME NAME INLET MESSAGE..."},
        {"rate 0\n", "p.patch:1: rate must lie from 1 to 1000000: 0"},
        {"block 0\n", "p.patch:1: block must lie from 1 to 65536: 0"},
        {"block 1.5\n", "p.patch:1: block must be a whole number from 0: 1.5"},
        {"duration 1\nduration 2\n", "p.patch:2: duration is given twice"},
        {"duration 1e9\n", "p.patch:1: duration must lie above 0 and at most 3600 seconds: 1e9"},
        {"object a probe~\nfeed a 0 noise 1\n",
         "p.patch:2: feed takes constant VALUE, file PATH or line T0 V0 T1 V1 ..., not noise"},
        {"object a probe~\nwrite a 0 ../x.wav\n",
         "p.patch:2: output file must be a relative path inside the output folder: ../x.wav"},
        {"object a probe~\nwrite a 0 /tmp/x.wav\n",
         "p.patch:2: output file must be a relative path inside the output folder: /tmp/x.wav"},
        {"object a probe~\nwrite a 0 x.wav\nwrite a 1 x.wav\n", "p.patch:3: the file x.wav is written twice"},
        {"object a probe~\nwrite a 0 sub/\n",
         "p.patch:2: output file must be a relative path inside the output folder: sub/"},
        {"rate 1e400\n", "p.patch:1: rate must be finite: 1e400"},
        {"object a probe~\nat 1e400 a 0 bang\n", "p.patch:2: time must be finite: 1e400"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        // Only patch_error is caught, so any other exception type fails the test. A text that is
        // accepted is recorded as a failure, and the remaining rows still run.
        try {
            korvel::parse_patch(r.text, "p.patch");
            ADD_FAILURE() << "accepted";
        } catch (const korvel::patch_error& e) {
            EXPECT_STREQ(e.what(), r.error);
        }
    }
}

// 1e-400 is smaller than any positive double. Conversions such as strtod may flag this as a range
// error just like an overflow, yet here it must be accepted and not reported as infinite.
TEST(PatchReader, NumbersTooCloseToZeroReadAsTheirValue) {
    const auto p = korvel::parse_patch("object a probe~\nat 1e-400 a 0 bang\n", "p.patch");
    ASSERT_EQ(p.messages.size(), 1u);
    // The bounds allow both exact zero and a tiny positive remainder.
    EXPECT_GE(p.messages[0].time_s, 0.0);
    EXPECT_LT(p.messages[0].time_s, 1e-300);
}

TEST(PatchReader, CommentsBlanksAndMessageOrder) {
    const auto p = korvel::parse_patch(
        "# a comment\n\nrate 48000  # trailing comment\nobject a probe~ 1 2.0 x\nat 0.5 a 0 gain 1\nat 0.1 a 2 0.25\n",
        "p.patch");
    EXPECT_EQ(p.sample_rate, 48000.0f);
    ASSERT_EQ(p.objects.size(), 1u);
    EXPECT_EQ(p.objects[0].args.size(), 3u);
    // The spelling decides the type: 1 becomes an integer and 2.0 a float, even though its value
    // is whole.
    EXPECT_EQ(p.objects[0].args[0].a_type, A_LONG);
    EXPECT_EQ(p.objects[0].args[1].a_type, A_FLOAT);
    ASSERT_EQ(p.messages.size(), 2u);
    EXPECT_EQ(p.messages[0].line, 6);  // sorted by time
}

TEST_F(Render, BuildErrorsNameFileAndLine) {
    struct row {
        const char* text;
        const char* error;
    };
    // These patches parse, and fail only when objects, cords, feeds and outputs are set up. The
    // loop error carries no line number, since it arises from several cords together. The missing
    // sound file is matched only up to the path that follows.
    const row rows[] = {
        {"object a nosuch~\n", ":1: unknown class nosuch~"},
        {"object a strict~\n", ":1: strict~ refused its creation arguments (see the console)"},
        {"object a probe~\nconnect a 9 a 0\n", ":2: probe~ has no outlet 9"},
        {"object a probe~\nconnect a 0 a 7\n", ":2: probe~ has no inlet 7"},
        {"object a probe~\nconnect a 0 a 2\n", ":2: signal outlet 0 of probe~ into control inlet 2 of probe~"},
        {"object a probe~\nfeed a 2 constant 1\n", ":2: a has no signal inlet 2"},
        {"object a probe~\nfeed a 0 file missing.wav\n", ":2: cannot read "},
        {"object a probe~\nat 0 a 4 bang\n", ":2: a has no inlet 4"},
        {"object a probe~\nwrite a 2 x.wav\n", ":2: a has no signal outlet 2"},
        {"object a probe~\nobject b probe~\nconnect a 0 b 0\nconnect b 0 a 0\n", ": the signal cords form a loop"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        const std::string path = write_patch("bad.patch", r.text);
        EXPECT_NE(render(path), 0);
        // The rows hold only the end of the message, because the folder in front differs from run
        // to run.
        EXPECT_NE(err.str().find(path + r.error), std::string::npos) << err.str();
    }
    EXPECT_NE(render((dir / "absent.patch").string()), 0);
    EXPECT_NE(err.str().find("absent.patch: cannot read the patch file: cannot open it: No such file or directory"),
              std::string::npos);
    // On Linux a folder can be opened for reading and fails only at the read itself, so it needs a
    // case apart from the missing file.
    fs::create_directories(dir / "folder.patch");
    EXPECT_NE(render((dir / "folder.patch").string()), 0);
    EXPECT_NE(err.str().find("folder.patch: cannot read the patch file: it is a folder"), std::string::npos)
        << err.str();
}

TEST_F(Render, MessagesArriveAtTheFirstBlockBoundaryAtOrAfterTheirTime) {
    // 100 samples in: the message waits for the boundary at sample 128.
    const std::string path = write_patch("t.patch",
                                         "rate 44100\nblock 64\nduration 0.01\nobject p probe~\n"
                                         "feed p 0 constant 1\nat 0.0022675736961451248 p 2 1.0\n"
                                         "write p 0 sum.wav\n");
    ASSERT_EQ(render(path), 0) << err.str();
    korvel::render_options again = options;
    // The feed path is resolved from the folder of the patch, where out is the output folder that
    // the first render wrote to.
    const std::string reader = write_patch("r.patch",
                                           "duration 0.01\nobject p probe~\nfeed p 1 file out/sum.wav\n"
                                           "write p 0 copy.wav\n");
    ASSERT_EQ(render(reader, again), 0) << err.str();
    // The copy passes input 1 straight through, so both files hold the same samples.
    EXPECT_EQ(bytes("sum.wav"), bytes("copy.wav"));
    // A peak chunk would stamp the time of writing, so renders a second apart would differ.
    EXPECT_EQ(bytes("sum.wav").find("PEAK"), std::string::npos);
    korvel::host h;
    // No set_audio call follows, so this part relies on the host's default block size being 64.
    h.add_plugin_dir(KORVEL_TEST_PLUGIN_DIR);
    const int p = h.create("probe~");
    ASSERT_GE(p, 0);
    // The same schedule by hand: gain 0 for two blocks, then 1.
    h.set_signal_constant(p, 0, 1.0f);
    h.run(2);
    h.send_float(p, 2, 1.0);
    // Two blocks and five more make 448 samples, enough to cover the 441 of the render.
    h.run(5);
    const auto& expected = h.signal_output(p, 0);
    // Sample 127 is the last one of the second block and still has gain 0. The new gain holds from
    // the very next sample.
    EXPECT_EQ(expected[127], 0.0f);
    EXPECT_EQ(expected[128], 1.0f);
}

TEST_F(Render, AMessageFarBeyondTheEndIsNotDelivered) {
    // Times whose block number no integer holds, and one just past the end.
    for (const char* time : {"1e20", "1e300", "0.0115"}) {
        SCOPED_TRACE(time);
        const std::string path = write_patch("f.patch", std::string("duration 0.01\nobject p probe~\n"
                                                                    "feed p 0 constant 1\nat ") +
                                                            time + " p 2 1.0\nwrite p 0 f.wav\n");
        // A late message is only a warning: the render still succeeds and writes its file.
        ASSERT_EQ(render(path), 0) << err.str();
        EXPECT_NE(err.str().find(path + ":4: the message comes after the end of the render and is not delivered"),
                  std::string::npos)
            << err.str();
        // 0.01 s at 44100 Hz is 441 samples, while 0.0115 s lies near sample 507. The input is a
        // constant 1, so a peak of zero shows that the gain never changed.
        EXPECT_NE(out.str().find("f.wav: 441 samples (0.010 s), peak 0.000000"), std::string::npos) << out.str();
    }
}

TEST_F(Render, LostConsoleEntriesAreReported) {
    const std::string path = write_patch("c.patch", "duration 0.01\nobject p probe~\nat 0 p 0 flood 70000\n");
    ASSERT_EQ(render(path), 0) << err.str();
    // The 70000 posts arrive within one message, before the console can be emptied: 70000 - 65536
    // = 4464.
    EXPECT_NE(err.str().find(path + ": 4464 console entries were lost: more than 65536 arrived between two blocks\n"),
              std::string::npos)
        << err.str().substr(0, 500);
    // The earliest entries are kept, numbers 0 to 65535, and those arriving after the console is
    // full are dropped.
    EXPECT_NE(out.str().find("probe~: flood 65535\n"), std::string::npos);
    EXPECT_EQ(out.str().find("probe~: flood 65536\n"), std::string::npos);
    // The next render starts with nothing lost.
    const std::string quiet = write_patch("q.patch", "duration 0.01\nobject p probe~\n");
    ASSERT_EQ(render(quiet), 0) << err.str();
    EXPECT_EQ(err.str().find("lost"), std::string::npos) << err.str();
}

TEST_F(Render, SummaryLineAndSameFilesAtEveryBlockSizeAndBufferMode) {
    // The gain is sent at time 0, a boundary for every block size. A later time would be rounded
    // up to different samples and the files would rightly differ.
    const std::string path =
        write_patch("s.patch",
                    "duration 0.05\nobject p probe~\nfeed p 0 constant 0.5\nfeed p 1 constant -0.25\n"
                    "at 0 p 0 gain 2\nwrite p 0 a.wav\nwrite p 1 b.wav\n");
    ASSERT_EQ(render(path), 0) << err.str();
    // Kept in memory now, because the renders below write to the same file names.
    const std::string first_a = bytes("a.wav"), first_b = bytes("b.wav");
    // 0.05 s at 44100 Hz: 2205 samples of 2 * 0.5 - 0.25.
    EXPECT_NE(out.str().find("a.wav: 2205 samples (0.050 s), peak 0.750000, RMS 0.750000"), std::string::npos)
        << out.str();
    // 2205 is no multiple of 64 or 1000, so these sizes also test that a last block reaching past
    // the end does not lengthen the file.
    for (int block : {1, 64, 1000}) {
        for (auto mode : {korvel::buffer_mode::separate, korvel::buffer_mode::shared}) {
            SCOPED_TRACE(block);
            korvel::render_options o = options;
            o.block_size = block;
            o.buffers = mode;
            ASSERT_EQ(render(path, o), 0) << err.str();
            EXPECT_EQ(bytes("a.wav"), first_a);
            EXPECT_EQ(bytes("b.wav"), first_b);
        }
    }
}

TEST_F(Render, EachRenderStartsTheGeneratorAfresh) {
    const std::string path = write_patch("d.patch", "duration 0.01\nobject p probe~\nat 0 p 0 draw\nat 0 p 0 draw\n");
    // Both passes run in one process. Generator state left over from the first render would change
    // the numbers drawn in the second.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(render(path), 0) << err.str();
        EXPECT_NE(out.str().find("probe~: draw 41\nprobe~: draw 18467\n"), std::string::npos) << out.str();
    }
}

TEST_F(Render, MessagesFromASecondThreadWhileAudioRuns) {
    std::string text = "duration 0.2\nobject p probe~\nobject q probe~\nconnect p 2 q 2\nfeed q 0 constant 1\n";
    // Sends emit 0 to emit 99, one millisecond apart. Each emit n puts out n and then n + 1, and
    // the cord carries both to the gain of q, so the values climb to 100.
    for (int i = 0; i < 100; ++i) text += "at " + std::to_string(i * 0.001) + " p 0 emit " + std::to_string(i) + "\n";
    text += "write q 0 q.wav\n";
    const std::string path = write_patch("m.patch", text);
    korvel::render_options o = options;
    o.threaded_messages = true;
    ASSERT_EQ(render(path, o), 0) << err.str();
    // The last message leaves gain 100 on q, whenever it arrived.
    EXPECT_NE(out.str().find("q.wav: 8820 samples (0.200 s), peak 100.000000"), std::string::npos) << out.str();
}

TEST(Info, ListsWhatTheRegistrationRecorded) {
    std::ostringstream out, err;
    ASSERT_EQ(korvel::info("fixture_probe~", {KORVEL_TEST_PLUGIN_DIR}, out, err), 0) << err.str();
    const std::string text = out.str();
    // Each line is searched for on its own, so neither the order nor additional lines in the
    // listing matter.
    for (const char* line :
         {"class probe~ (signal object)\n", "alias fixture_probe~\n", "arguments variable list\n",
          "inlet 0 signal \"signal in; messages\"\n", "inlet 2 float \"gain\"\n", "outlet 2 float \"events\"\n",
          "method inlet 0 pair float float\n", "method inlet 3 list float float float\n", "method inlet 0 mine\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    std::ostringstream out2, err2;
    // strict~ cannot be created without its argument, yet its description must be available
    // without one.
    EXPECT_EQ(korvel::info("strict~", {KORVEL_TEST_PLUGIN_DIR}, out2, err2), 0) << err2.str();
    EXPECT_NE(out2.str().find("arguments int\n"), std::string::npos);
    EXPECT_NE(korvel::info("nosuch~", {KORVEL_TEST_PLUGIN_DIR}, out2, err2), 0);
}
