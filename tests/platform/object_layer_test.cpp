// Object layer and headless host through the fixture plug-ins probe~ and strict~.
#include <gtest/gtest.h>

#include <malloc.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "headless/headless.h"
#include "host/console.h"
#include "host/critical.h"
#include "host/memory.h"

namespace {

// Drives built plug-in modules through a headless host and compares their console lines, control
// events and signal samples with expected values. A test built on the ObjectLayer fixture gets its
// own host, set to 44100 Hz and blocks of 64, and starts with an emptied console. Reading the
// console empties it, so tests discard creation posts with one take(), act, and call take() again
// for the lines the action caused. Signal and control output instead pile up in the host over
// successive runs and sends, which is why later checks index sample 64 or expect 512 events. The
// last test needs no host and inspects the symbols the module files export.
struct console_lines {
    std::vector<std::string> posts;
    std::vector<std::string> errors;
};

// Whatever is not on the post channel counts as an error. The order within each list is kept, but
// the order between posts and errors is lost. Since the call drains the console, a test that needs
// both lists has to keep the result of one call.
console_lines take() {
    console_lines lines;
    for (auto& e : console_take()) (e.channel == console_channel::post ? lines.posts : lines.errors).push_back(e.text);
    return lines;
}

// Matches a whole line, not a part of one. Tests use it where other lines may appear too, and
// compare the complete vector where an extra line must fail.
bool contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

class ObjectLayer : public ::testing::Test {
protected:
    void SetUp() override {
        h.add_plugin_dir(KORVEL_TEST_PLUGIN_DIR);
        // A fatal failure here makes googletest skip the test body, so no test runs at an unknown
        // rate or block size.
        ASSERT_TRUE(h.set_audio(44100.0f, 64));
        // The console outlives a single host, so lines left by an earlier test are thrown away
        // here.
        console_take();
    }
    korvel::host h;
};

}  // namespace

TEST_F(ObjectLayer, ClassAnswersToItsAliasAndKnowsTheNameUsed) {
    const int id = h.create("fixture_probe~");
    ASSERT_GE(id, 0);
    auto lines = take();
    EXPECT_TRUE(contains(lines.posts, "probe~: flavour probe, 0 arguments, created as fixture_probe~"));
    h.send_message(id, 0, "whoami");
    EXPECT_EQ(take().posts, std::vector<std::string>{"probe~: created as fixture_probe~, handling whoami"});
    korvel::class_description d;
    ASSERT_TRUE(h.describe("fixture_probe~", d));
    // The class's own name comes first and the alias second, although the lookup was made by the
    // alias.
    EXPECT_EQ(d.names, (std::vector<std::string>{"probe~", "fixture_probe~"}));
    EXPECT_EQ(d.arguments, "variable list");
    EXPECT_TRUE(d.signal);
}

TEST_F(ObjectLayer, DeclaredArgumentsAreCheckedBeforeCreation) {
    struct row {
        const char* args;
        const char* error;  // nullptr: created
    };
    // The first three rows fail on the argument count or type. 0 and -3 are valid integers, so the
    // constructor runs, but it then adds no signal inlet and the gain inlet ends up leftmost,
    // which is refused.
    const row rows[] = {
        {"", "strict~: Too few creation arguments"},
        {"1 2", "strict~: Too many creation arguments"},
        {"x", "strict~: Wrong type of creation arguments"},
        {"0", "strict~: Leftmost inlet must be of type signal or anything"},
        {"-3", "strict~: Leftmost inlet must be of type signal or anything"},
        {"2", nullptr},
        {"2.9", nullptr},  // truncated to 2
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.args);
        const int id = h.create("strict~", r.args);
        // Taken on both paths, so the lines of one row cannot leak into the next.
        const auto lines = take();
        if (r.error) {
            EXPECT_EQ(id, -1);
            EXPECT_EQ(lines.errors, std::vector<std::string>{r.error});
        } else {
            ASSERT_GE(id, 0);
            EXPECT_TRUE(lines.errors.empty());
            EXPECT_TRUE(contains(lines.posts, "strict~: flavour strict, 2 inputs"));
            // Two summed signal inlets plus the gain inlet.
            EXPECT_EQ(object_inlet_count(h.object(id)), 3);
            // Frees the accepted instances, so that any instance counted after the loop must come
            // from a refused creation.
            h.free(id);
        }
    }
    // The refused instance after construction was freed through its destructor path.
    EXPECT_EQ(h.instances(), 0);
}

// strict~ asks for 300 signal inlets and then one for gain. The limit cuts this to 255, and
// creation still succeeds with an error-free id.
TEST_F(ObjectLayer, InletsBeyondTheLimitAreNotCreated) {
    const int id = h.create("strict~", "300");
    ASSERT_GE(id, 0);
    const auto lines = take();
    EXPECT_TRUE(contains(lines.posts, "strict~ - too many inlets"));
    EXPECT_EQ(object_inlet_count(h.object(id)), 255);
    // Equal to the total count, so all 255 are signal inlets: they were requested first and used
    // up the room, leaving none for gain.
    EXPECT_EQ(object_signal_inlet_count(h.object(id)), 255);
}

TEST_F(ObjectLayer, InletsAndOutletsCarryKindsAndAssistTexts) {
    korvel::class_description d;
    ASSERT_TRUE(h.describe("probe~", d));
    // The sizes are asserted, not just expected, because the checks below index into both vectors.
    ASSERT_EQ(d.inlets.size(), 4u);
    ASSERT_EQ(d.outlets.size(), 3u);
    const std::array<std::pair<xlet_kind, const char*>, 4> inlets{{{xlet_kind::signal, "signal in; messages"},
                                                                   {xlet_kind::signal, "second signal"},
                                                                   {xlet_kind::float_number, "gain"},
                                                                   {xlet_kind::list, "three gains"}}};
    for (std::size_t i = 0; i < inlets.size(); ++i) {
        EXPECT_EQ(d.inlets[i].kind, inlets[i].first);
        EXPECT_EQ(d.inlets[i].assist, inlets[i].second);
    }
    EXPECT_EQ(d.outlets[0].assist, "sum out");
    EXPECT_EQ(d.outlets[2].kind, xlet_kind::float_number);
    bool has_mine = false, has_gain = false;
    // Scans the whole list and collects flags, so the order of registration does not matter. A
    // gain entry counts only if selector, argument and inlet all fit in the same entry.
    for (const auto& m : d.methods) {
        has_mine |= m.selector == "mine";
        has_gain |= m.selector == "gain" && m.arguments == "float" && m.inlet == 0;
    }
    EXPECT_TRUE(has_mine);
    EXPECT_TRUE(has_gain);
}

TEST_F(ObjectLayer, DispatchConvertsKindsAndReportsMismatches) {
    const int id = h.create("probe~");
    ASSERT_GE(id, 0);
    // Drops the creation post, since each row below compares the complete list of lines.
    take();
    struct row {
        int inlet;
        const char* message;
        const char* post;   // expected post, or nullptr
        const char* error;  // expected error, or nullptr
    };
    // Integer parameters are cut towards zero: 2.9 gives 2 and -2.9 gives -2, where rounding down
    // would give -3. In the items row the spelling decides the type, so 2.0 stays a float. Bare
    // numbers on inlet 3 arrive as a list. The error rows cover a wrong count, a wrong type, an
    // unknown selector, a method sent to the wrong inlet and an inlet that does not exist.
    const row rows[] = {
        {0, "ival 2.9", "probe~: ival 2", nullptr},
        {0, "ival -2.9", "probe~: ival -2", nullptr},
        {0, "ival 7", "probe~: ival 7", nullptr},
        {0, "pair 1 2.5", "probe~: pair 1 2.5", nullptr},
        {0, "three 1 2 3", "probe~: three 1 2 3", nullptr},
        {0, "four 1 2 3 4", "probe~: four 1 2 3 4", nullptr},
        {0, "five 1 2 3 4 5", "probe~: five 1 2 3 4 5", nullptr},
        {0, "items 1 2.0 x", "probe~: items 3: int float symbol", nullptr},
        {0, "items", "probe~: items 0:", nullptr},
        {0, "bang", "probe~: bang", nullptr},
        {0, "mine", "probe~: mine, handling mine", nullptr},
        {3, "1 2 3", "probe~: three 1 2 3", nullptr},
        {0, "pair 1", nullptr, "probe~: message unhandled - pair on inlet 0"},
        {0, "pair 1 2 3", nullptr, "probe~: message unhandled - pair on inlet 0"},
        {0, "pair 1 x", nullptr, "probe~: message unhandled - pair on inlet 0"},
        {0, "bang 1", nullptr, "probe~: message unhandled - bang on inlet 0"},
        {0, "reject", nullptr, "probe~: message unhandled - reject on inlet 0"},
        {0, "nosuch 1", nullptr, "probe~: message unhandled - nosuch on inlet 0"},
        {0, "0.5", nullptr, "probe~: message unhandled - float on inlet 0"},
        {1, "gain 1", nullptr, "probe~: message unhandled - gain on inlet 1"},
        {3, "1 2", nullptr, "probe~: message unhandled - list on inlet 3"},
        {9, "bang", nullptr, "probe~: message unhandled - bang on inlet 9"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        h.send_message(id, r.inlet, r.message);
        const auto lines = take();
        // Both lists are compared in full, so a handled message must raise no error and a refused
        // one must post nothing. All rows share one instance, which has to keep working after each
        // refusal.
        EXPECT_EQ(lines.posts, r.post ? std::vector<std::string>{r.post} : std::vector<std::string>{});
        EXPECT_EQ(lines.errors, r.error ? std::vector<std::string>{r.error} : std::vector<std::string>{});
    }
}

TEST_F(ObjectLayer, UntaggedFloatAndListReachTheirInlets) {
    const int id = h.create("probe~");
    ASSERT_GE(id, 0);
    h.set_signal_constant(id, 0, 1.0f);
    h.send_float(id, 2, 3);
    ASSERT_TRUE(h.run(1));
    // The first input is a constant 1 and the second has no source, so the output equals the gain
    // itself.
    EXPECT_EQ(h.signal_output(id, 0)[0], 3.0f);
    h.send_message(id, 2, "list 5");  // a list of one number is that number
    h.run(1);
    // Output accumulates over runs: with blocks of 64, index 64 is the first sample of the second
    // block and index 128 the first of the third.
    EXPECT_EQ(h.signal_output(id, 0)[64], 5.0f);
    h.send_message(id, 2, "2");
    h.run(1);
    EXPECT_EQ(h.signal_output(id, 0)[128], 2.0f);
}

TEST_F(ObjectLayer, OutputsLeaveAtOnceInCallOrderAndMayComeBack) {
    const int id = h.create("probe~");
    ASSERT_GE(id, 0);
    ASSERT_TRUE(h.connect(id, 2, id, 2));  // the events outlet feeds the instance's own gain
    h.send_message(id, 0, "emit 3");
    // Read before any block has run, so both numbers must have left while send_message was still
    // executing. emit 3 sends 3 and then 4.
    const auto events = h.control_output(id, 2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].selector, "float");
    EXPECT_EQ(atom_getfloat(&events[0].atoms[0]), 3.0f);
    EXPECT_EQ(atom_getfloat(&events[1].atoms[0]), 4.0f);
    h.set_signal_constant(id, 0, 1.0f);
    h.run(1);
    EXPECT_EQ(h.signal_output(id, 0)[0], 4.0f);  // the last value that came back
}

TEST_F(ObjectLayer, ALoopOfCordsIsCutInsteadOfRunningOutOfStack) {
    const int id = h.create("probe~");
    ASSERT_GE(id, 0);
    ASSERT_TRUE(h.connect(id, 2, id, 1));  // every number on inlet 1 sends the next one back into it
    take();
    // The 0 sent in comes out as 1, which returns and comes out as 2, and so on. Event k therefore
    // carries k, and the 256th is the last one delivered before the cut.
    h.send_float(id, 1, 0.0);
    const auto lines = take();
    EXPECT_EQ(lines.errors,
              std::vector<std::string>{"probe~: stack overflow at outlet 2, float dropped: a loop of cords?"});
    const auto events = h.control_output(id, 2);
    ASSERT_EQ(events.size(), 256u);
    EXPECT_EQ(atom_getfloat(&events.back().atoms[0]), 256.0f);
    // The depth is given back as the loop unwinds: the next send runs the same course.
    h.send_float(id, 1, 0.0);
    // The 256 events of the first send are still in the record, so a second full course makes 512.
    // A depth that was not given back would cut the second course short.
    EXPECT_EQ(h.control_output(id, 2).size(), 512u);
    EXPECT_EQ(take().errors.size(), 1u);
}

TEST_F(ObjectLayer, MessagesToOneInstanceNeverOverlap) {
    const int id = h.create("probe~");
    ASSERT_GE(id, 0);
    take();
    // The hold handler runs on its own thread, so that this thread can send to the same instance
    // while the handler is still busy.
    std::thread control([&] { h.send_message(id, 0, "hold"); });
    std::vector<std::string> posts;
    // Waits until the handler is known to be inside the region. Every take() removes what it
    // returns, so the lines are gathered in posts for the order check at the end.
    while (!contains(posts, "probe~: hold begins"))
        for (auto& line : take().posts) posts.push_back(line);
    // The handler on the other thread holds the instance's region: this one waits for it.
    h.send_message(id, 0, "bang");
    control.join();
    for (auto& line : take().posts) posts.push_back(line);
    // The bang was sent between the two hold lines but may be handled only after the second one.
    EXPECT_EQ(posts, (std::vector<std::string>{"probe~: hold begins", "probe~: hold ends", "probe~: bang"}));
}

TEST_F(ObjectLayer, CreationAndFreeingWaitForTheGlobalRegion) {
    // Loads the module beforehand, so that the first step measures creation and not loading.
    ASSERT_TRUE(h.load("probe~"));
    int id = -1;
    // The order matters: the second step frees the instance whose id the first step stored through
    // the reference.
    const std::function<void()> steps[] = {[&] { id = h.create("probe~"); }, [&] { h.free(id); }};
    const char* const expected[] = {"probe~: flavour probe, 0 arguments, created as probe~", "probe~: destroyed"};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(expected[k]);
        take();
        std::atomic<bool> held{false};
        std::thread other([&] {
            critical_enter(nullptr);
            held = true;
            // Gives the step on the main thread time to reach the region while it is held. Without
            // the pause the region could be released first, and the order would prove nothing.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Posted before leaving the region, so a step that really waits can only post after
            // this line.
            post("global region released");
            critical_exit(nullptr);
        });
        while (!held) std::this_thread::yield();
        steps[k]();
        other.join();
        const auto posts = take().posts;
        const auto released = std::find(posts.begin(), posts.end(), "global region released");
        const auto done = std::find(posts.begin(), posts.end(), expected[k]);
        // Both lines must be present before their positions are compared, as a missing one would
        // yield the end iterator.
        ASSERT_NE(released, posts.end());
        ASSERT_NE(done, posts.end());
        EXPECT_LT(released, done);
    }
}

TEST_F(ObjectLayer, PerformIsTheSameAtEveryBlockSizeAndBufferMode) {
    constexpr int total = 3000;
    std::vector<float> a(total), b(total);
    for (int t = 0; t < total; ++t) {
        a[t] = static_cast<float>(std::sin(0.01 * t));
        b[t] = static_cast<float>(t % 17) * 0.125f;
    }
    // Oracle: the probe's two outputs written out sample by sample.
    std::vector<float> sum(total), difference(total);
    for (int t = 0; t < total; ++t) {
        sum[t] = 0.5f * a[t] + b[t];
        // The ramp follows the position in the whole run, so a sample counter that restarts at a
        // block boundary would show up here.
        difference[t] = a[t] - b[t] + static_cast<float>(t) * 0.001f;
    }
    for (int block : {1, 64, 1000}) {
        for (auto mode : {korvel::buffer_mode::separate, korvel::buffer_mode::shared}) {
            SCOPED_TRACE(std::to_string(block) + (mode == korvel::buffer_mode::shared ? " shared" : " separate"));
            // A new host for each combination, so the probe's sample position starts at 0 and no
            // earlier output is in the record.
            korvel::host run;
            run.add_plugin_dir(KORVEL_TEST_PLUGIN_DIR);
            ASSERT_TRUE(run.set_audio(44100.0f, block));
            run.set_buffer_mode(mode);
            const int id = run.create("probe~");
            ASSERT_GE(id, 0);
            run.send(id, 0, "gain", "0.5");
            run.set_signal(id, 0, a);
            run.set_signal(id, 1, b);
            // Only whole blocks are run: a block of 64 gives 46 blocks, or 2944 of the 3000
            // samples, while 1 and 1000 divide evenly.
            ASSERT_TRUE(run.run(total / block));
            const auto& out0 = run.signal_output(id, 0);
            const auto& out1 = run.signal_output(id, 1);
            ASSERT_EQ(out0.size(), static_cast<std::size_t>(total / block * block));
            for (std::size_t t = 0; t < out0.size(); ++t) {
                // Exact equality is intended: the oracle uses the same float arithmetic. The
                // assertion stops at the first differing sample instead of reporting thousands.
                ASSERT_EQ(out0[t], sum[t]) << "sample " << t;
                ASSERT_EQ(out1[t], difference[t]) << "sample " << t;
            }
            EXPECT_EQ(run.perform_allocations(), 0);
        }
    }
}

TEST_F(ObjectLayer, SignalCordsIntoOneInletAreSummed) {
    const int p = h.create("probe~");
    const int q = h.create("probe~");
    const int s = h.create("strict~", "1");
    ASSERT_TRUE(h.connect(p, 0, s, 0));
    ASSERT_TRUE(h.connect(q, 0, s, 0));
    std::string why;
    // With one summed input, strict~ has its signal inlet at 0 and gain at 1. The refused
    // connections must also leave the two accepted cords as they are, or the sum below changes.
    EXPECT_FALSE(h.connect(p, 0, s, 1, &why));  // signal into the gain inlet
    EXPECT_FALSE(h.connect(p, 5, s, 0, &why));
    EXPECT_EQ(why, "probe~ has no outlet 5");
    // The probe passes its second input straight through, so p puts out 0.25 and q 0.5. These
    // values and their sum are exact in binary, and strict~ starts with gain 1.
    h.set_signal_constant(p, 1, 0.25f);
    h.set_signal_constant(q, 1, 0.5f);
    h.run(2);
    for (float v : h.signal_output(s, 0)) ASSERT_EQ(v, 0.75f);
}

TEST_F(ObjectLayer, PostsFromTheAudioThreadArriveInOrder) {
    const int id = h.create("probe~");
    h.send(id, 0, "audio_posts", "3");
    take();
    // Five blocks run but only three posts were asked for, so the last two blocks must stay
    // silent.
    std::thread audio([&] { h.run(5); });
    audio.join();
    const auto lines = take();
    EXPECT_EQ(lines.posts,
              (std::vector<std::string>{"probe~: audio block 0", "probe~: audio block 1", "probe~: audio block 2"}));
}

TEST_F(ObjectLayer, AllocationInsidePerformIsCounted) {
    const int id = h.create("probe~");
    h.run(2);
    EXPECT_EQ(h.perform_allocations(), 0);
    h.send_message(id, 0, "perform_alloc");
    // Two blocks should allocate at least once each. The check is a lower bound, since one block
    // may allocate more than once.
    h.run(2);
    EXPECT_GE(h.perform_allocations(), 2);
    h.start();  // a new start counts afresh
    EXPECT_EQ(h.perform_allocations(), 0);
}

TEST_F(ObjectLayer, FreedInstanceLeavesTheRunningChain) {
    const int p = h.create("probe~");
    const int q = h.create("probe~");
    ASSERT_TRUE(h.connect(p, 0, q, 0));
    h.run(2);
    h.free(p);
    EXPECT_TRUE(contains(take().posts, "probe~: destroyed"));
    h.run(2);  // under the sanitizers a perform on the freed instance would be caught here
    // The four blocks are two before and two after the free: q goes on recording without its
    // source.
    EXPECT_EQ(h.signal_output(q, 0).size(), 4u * 64u);
}

// The last argument of create selects which allocation fails, counted from 1. Losing the instance
// itself refuses the creation, while a failed table inside the constructor still leaves a usable
// id and a post.
TEST_F(ObjectLayer, AllocationFailuresDuringCreation) {
    EXPECT_EQ(h.create("probe~", "", 1), -1);  // the instance itself
    EXPECT_EQ(take().errors, std::vector<std::string>{"probe~: creation failed"});
    const int layer_fail = h.create("probe~", "", 2);
    ASSERT_GE(layer_fail, 0);
    EXPECT_TRUE(contains(take().posts, "probe~: layer table failed"));
    // The third allocation comes from the runtime heap, which the failure hook does not reach in
    // every build.
    if (heap_failure_covers_runtime_heap()) {
        const int heap_fail = h.create("probe~", "", 3);
        ASSERT_GE(heap_fail, 0);
        EXPECT_TRUE(contains(take().posts, "probe~: heap table failed"));
    }
    // Creation never gets as far as 100 allocations, so nothing fails.
    const int fine = h.create("probe~", "", 100);
    ASSERT_GE(fine, 0);
    const auto lines = take();
    EXPECT_FALSE(contains(lines.posts, "probe~: layer table failed"));
    EXPECT_FALSE(contains(lines.posts, "probe~: heap table failed"));
}

TEST_F(ObjectLayer, CreatingAndFreeingKeepsNothing) {
    t_symbol* name = gensym("probe~");
    ASSERT_TRUE(h.load("probe~"));
    t_class* cls = class_findbyname(name);
    // Goes straight to the object functions, so the host's own bookkeeping does not enter the
    // measurement. The assertion leaves only the lambda, which is why the lambda returns nothing.
    auto cycle = [&] {
        t_object* x = object_new(cls, name, 0, nullptr);
        ASSERT_NE(x, nullptr);
        object_free(x);
    };
    // Warms up first, so that memory set aside once on first use is already part of the earlier
    // reading.
    for (int i = 0; i < 3; ++i) cycle();
    const auto before = mallinfo2();
    for (int i = 0; i < 100; ++i) cycle();
    const auto after = mallinfo2();
    // Sums the heap blocks in use and the separately mapped ones. The slack of 1024 bytes is
    // spread over 100 cycles, so a steady loss of 11 bytes per cycle already fails.
    EXPECT_LE(after.uordblks + after.hblkhd, before.uordblks + before.hblkhd + 1024);
    take();
}

// Both modules define a function of the same name. If the loader bound them to one copy, both
// posts would show the same flavour.
TEST_F(ObjectLayer, TwoPlugInsKeepTheirOwnCode) {
    const int p = h.create("probe~");
    const int s = h.create("strict~", "1");
    ASSERT_GE(p, 0);
    ASSERT_GE(s, 0);
    const auto lines = take();
    EXPECT_TRUE(contains(lines.posts, "probe~: flavour probe, 0 arguments, created as probe~"));
    EXPECT_TRUE(contains(lines.posts, "strict~: flavour strict, 1 inputs"));
}

TEST(PlugInModules, ExportOnlyMainAndTheSetupEntry) {
    namespace fs = std::filesystem;
    int checked = 0;
    std::vector<fs::directory_entry> modules;
    for (const char* dir : {KORVEL_TEST_PLUGIN_DIR, KORVEL_BUILD_PLUGIN_DIR}) {
        std::error_code ec;
        // With the error code overload a folder that cannot be opened yields no entries instead of
        // throwing. The count at the end then keeps an empty search from passing.
        for (const auto& entry : fs::directory_iterator(dir, ec)) modules.push_back(entry);
    }
    for (const auto& entry : modules) {
        if (entry.path().extension() != ".so") continue;
        SCOPED_TRACE(entry.path().string());
        const std::string command = "nm -D --defined-only '" + entry.path().string() + "'";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::set<std::string> names;
        char line[1024];
        while (std::fgets(line, sizeof line, pipe)) {
            std::string text(line);
            text.erase(text.find_last_not_of("\r\n") + 1);
            // nm prints address, type and name, so the text after the last space is the symbol.
            // The line end has to go first, or no name would match.
            names.insert(text.substr(text.rfind(' ') + 1));
        }
        // A non-zero status means nm itself failed, and its list could not be relied on.
        ASSERT_EQ(pclose(pipe), 0);
        std::string id = entry.path().stem().string();
        const bool signal = !id.empty() && id.back() == '~';
        if (signal) id.pop_back();
        // The stem strict~ loses its tilde and gives strict_tilde_setup, while a name without a
        // tilde simply gains _setup.
        std::set<std::string> allowed{"main", id + (signal ? "_tilde_setup" : "_setup")};
        EXPECT_TRUE(names.count("main"));
        for (const auto& name : names) EXPECT_TRUE(allowed.count(name)) << "exports " << name;
        ++checked;
    }
    EXPECT_GE(checked, 2);
}
