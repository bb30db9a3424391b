// The host's control objects msg, pack, trigger, + - * / and print: what each sends for what it receives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console_texts.h"
#include "headless/headless.h"
#include "headless/objects/host_classes.h"
#include "headless/render.h"

namespace korvel::test {
namespace {

// One line per message, as print writes it: the selector and atoms of every event.
std::string event_text(const control_event& e) {
    // The selectors float and list are left out, as they are when a message is typed: a float
    // event of 5 gives "5", while strike with -0.5 gives "strike -0.5".
    std::string text = e.selector == "float" || e.selector == "list" ? "" : e.selector;
    for (const t_atom& a : e.atoms) {
        // A space goes in only after earlier text, so a list does not begin with a blank.
        if (!text.empty()) text += ' ';
        text += format_atom(a);
    }
    return text;
}

// Returns all that the outlet has sent so far, so a test with several messages compares the whole
// sequence and notices an extra event too.
std::vector<std::string> sent(const host& h, int id, int outlet) {
    std::vector<std::string> texts;
    for (const control_event& e : h.control_output(id, outlet)) texts.push_back(event_text(e));
    return texts;
}

// Captures what print objects write, in order.
class PrintedHostObjects : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink is set for the whole program and holds a pointer to this fixture, so TearDown
        // must remove it before the fixture is destroyed.
        set_print_sink([this](const std::string& line) { lines.push_back(line); });
        korvel::test::console_texts();
    }
    void TearDown() override { set_print_sink(nullptr); }
    // Grows across hosts within one test; tests that loop over rows clear it before each message.
    std::vector<std::string> lines;
};

TEST(HostObjects, ArithmeticComputesOnInletZeroAndStoresOnInletOne) {
    struct row {
        const char* cls;
        const char* operand;  // creation argument
        const char* right;    // sent to inlet 1 first, or empty
        const char* left;     // sent to inlet 0
        std::vector<std::string> expected;
    };
    // In the last row the list "10 4" puts 10 on the left and replaces the creation operand 1 with
    // 4, which gives 6.
    const row rows[] = {
        {"+", "2", "", "3", {"5"}},      {"-", "2", "", "3", {"1"}},    {"*", "2", "", "3", {"6"}},
        {"/", "2", "", "3", {"1.5"}},    {"+", "", "", "3", {"3"}},      // no operand: 0
        {"*", "2", "0.5", "3", {"1.5"}},                                 // inlet 1 replaced the creation operand
        {"/", "2", "0", "3", {"0"}},                                     // by 0: 0
        {"/", "", "", "3", {"0"}},       {"-", "1", "", "10 4", {"6"}},  // a list sets both operands
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.cls) + " " + r.operand + " | " + r.right + " | " + r.left);
        host h;
        const int id = h.create(r.cls, r.operand);
        ASSERT_GE(id, 0);
        // An empty right means no message at all, so the creation operand stays in force.
        if (*r.right) h.send_message(id, 1, r.right);
        EXPECT_TRUE(h.control_output(id, 0).empty()) << "inlet 1 only stores";
        h.send_message(id, 0, r.left);
        EXPECT_EQ(sent(h, id, 0), r.expected);
    }
}

// The left operand starts at 0, so the first bang gives 0 * 4 = 0. Then 2.5 * 4 = 10, and -1 on
// inlet 1 is stored without output. The last bang gives 2.5 * -1 = -2.5, so the left operand is
// kept between messages.
TEST(HostObjects, ArithmeticBangSendsTheStoredOperandsAgain) {
    host h;
    const int id = h.create("*", "4");
    h.send_message(id, 0, "bang");
    h.send_message(id, 0, "2.5");
    h.send_message(id, 1, "-1");
    h.send_message(id, 0, "bang");
    EXPECT_EQ(sent(h, id, 0), (std::vector<std::string>{"0", "10", "-2.5"}));
}

TEST(HostObjects, MessageBoxReplacesDollarArguments) {
    struct row {
        const char* content;
        const char* input;
        const char* expected;  // as print would write it
    };
    // Arguments count from 1 and may be reordered or skipped: "base2 $2 1 40" with 0.1 1.5 0.3
    // uses only 1.5. Atoms that no argument names are dropped, and content without a dollar goes
    // out as it stands on a bang.
    const row rows[] = {
        {"strike $1", "-0.5", "strike -0.5"},
        {"mode_ts2 $1 $2", "0.04 0.02", "mode_ts2 0.04 0.02"},
        {"mode_ts2 $3 $1", "1 2 3", "mode_ts2 3 1"},
        {"base2 $2 1 40", "0.1 1.5 0.3", "base2 1.5 1 40"},
        {"$1", "7", "7"},
        {"1 2 $1", "3", "1 2 3"},
        {"nteract_strikr 300000 1.5 0.05 $1", "0.004", "nteract_strikr 300000 1.5 0.05 0.004"},
        {"reset", "bang", "reset"},
        {"2 4", "bang", "2 4"},
        {"$2 $1", "1 2", "2 1"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.content) + " <- " + r.input);
        host h;
        const int id = h.create("msg", r.content);
        ASSERT_GE(id, 0);
        h.send_message(id, 0, r.input);
        EXPECT_EQ(sent(h, id, 0), std::vector<std::string>{r.expected});
    }
}

// event_text joins selector and atoms into one string, so the table above cannot tell them apart;
// here they are checked separately.
TEST(HostObjects, MessageBoxSelectorLeadsWhatItSends) {
    host h;
    const int id = h.create("msg", "strike $1");
    h.send_message(id, 0, "2");
    const auto events = h.control_output(id, 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].selector, "strike");
    ASSERT_EQ(events[0].atoms.size(), 1u);
    // The input "2" was read as an integer and must not become a float on its way through.
    EXPECT_EQ(events[0].atoms[0].a_type, A_LONG) << "an atom passes on as it came";
}

TEST(HostObjects, MessageBoxDollarWithoutAnAtomIsAnError) {
    struct row {
        const char* content;
        const char* input;
        const char* error;
    };
    // In the second row $1 could be filled and $2 could not; the whole message is then dropped,
    // not sent in part.
    const row rows[] = {
        {"strike $1", "bang", "msg: $1 has no atom: the incoming message has 0"},
        {"mode_ts2 $1 $2", "0.3", "msg: $2 has no atom: the incoming message has 1"},
        {"$9", "1 2 3", "msg: $9 has no atom: the incoming message has 3"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.content);
        host h;
        const int id = h.create("msg", r.content);
        korvel::test::console_texts();
        h.send_message(id, 0, r.input);
        EXPECT_TRUE(h.control_output(id, 0).empty());
        EXPECT_EQ(korvel::test::error_texts(), std::vector<std::string>{r.error});
    }
}

// Inlets 2 and 1 only store, and inlet 0 sends. A bang repeats the stored values, and the list "4
// 5" fills the first two slots and leaves the 3 in the third.
TEST(HostObjects, PackSendsOnInletZeroOnly) {
    host h;
    const int id = h.create("pack", "f f f");
    ASSERT_GE(id, 0);
    ASSERT_EQ(object_inlet_count(h.object(id)), 3);
    h.send_message(id, 2, "3");
    h.send_message(id, 1, "2");
    EXPECT_TRUE(h.control_output(id, 0).empty());
    h.send_message(id, 0, "1");
    h.send_message(id, 0, "bang");
    h.send_message(id, 0, "4 5");
    EXPECT_EQ(sent(h, id, 0), (std::vector<std::string>{"1 2 3", "1 2 3", "4 5 3"}));
}

TEST(HostObjects, PackTakesInitialValuesAndTwoSlotsByDefault) {
    host h;
    const int given = h.create("pack", "0 0.5 f");
    const int plain = h.create("pack");
    h.send_message(given, 0, "bang");
    h.send_message(plain, 0, "bang");
    // An f stands for a slot that starts at 0, while a number is the slot's first value.
    EXPECT_EQ(sent(h, given, 0), std::vector<std::string>{"0 0.5 0"});
    EXPECT_EQ(sent(h, plain, 0), std::vector<std::string>{"0 0"});
}

TEST_F(PrintedHostObjects, TriggerSendsFromRightToLeftInEachKind) {
    struct row {
        const char* input;
        std::vector<std::string> expected;
    };
    // A bang carries no atoms, so l sends an empty list and f sends 0. For "strike -1" the word
    // counts as the first atom of the list, and f sends 0 because that atom is not a number.
    const row rows[] = {
        {"2.5", {"a: 2.5", "l: 2.5", "f: 2.5", "b: bang"}},
        {"1 2", {"a: 1 2", "l: 1 2", "f: 1", "b: bang"}},
        {"bang", {"a: bang", "l: ", "f: 0", "b: bang"}},
        {"strike -1", {"a: strike -1", "l: strike -1", "f: 0", "b: bang"}},
    };
    // The alias must behave exactly as the full name does.
    for (const char* name : {"trigger", "t"}) {
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(name) + " <- " + r.input);
            host h;
            const int t = h.create(name, "b f l a");
            ASSERT_GE(t, 0);
            const char* labels[] = {"b", "f", "l", "a"};
            // Outlet j goes to a print labelled with its own letter, so the order of the lines is
            // the order of sending. The prints are made from left to right, the reverse of the
            // expected lines, so creation order cannot explain the result.
            for (int j = 0; j < 4; ++j) ASSERT_TRUE(h.connect(t, j, h.create("print", labels[j]), 0));
            lines.clear();
            h.send_message(t, 0, r.input);
            EXPECT_EQ(lines, r.expected);
        }
    }
}

TEST(HostObjects, CreationRefusalsNameTheObject) {
    struct row {
        const char* cls;
        const char* args;
        const char* error;
    };
    // The error begins with the name used for creation: the alias t is reported as t, not as
    // trigger.
    const row rows[] = {
        {"trigger", "b x", "trigger: x is not an outlet kind: b, f, l or a"},
        {"t", "2", "t: 2 is not an outlet kind: b, f, l or a"},
        {"pack", "f g", "pack: g is neither f nor a number"},
        {"delay", "soon", "delay: takes one number, its time in milliseconds"},
        {"+", "1 2", "+: takes one number, its right operand"},
        {"print", "a b", "print: takes one label"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.cls) + " " + r.args);
        host h;
        korvel::test::console_texts();
        EXPECT_LT(h.create(r.cls, r.args), 0);
        EXPECT_EQ(korvel::test::error_texts(), std::vector<std::string>{r.error});
    }
}

TEST(HostObjects, AMessageNoBindingTakesIsReported) {
    struct row {
        const char* cls;
        int inlet;
        const char* message;
        const char* error;
    };
    // The report gives the selector, not the whole text: "set 1" is named set, and "1 2" is named
    // list because inlet 1 of pack takes single numbers.
    const row rows[] = {
        {"delay", 0, "frob", "delay: no method for \"frob\" on inlet 0"},
        {"delay", 1, "bang", "delay: no method for \"bang\" on inlet 1"},
        {"msg", 0, "set 1", "msg: no method for \"set\" on inlet 0"},
        {"pack", 1, "1 2", "pack: no method for \"list\" on inlet 1"},
        {"/", 0, "x", "/: no method for \"x\" on inlet 0"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        host h;
        // Created without arguments, so the message is the only thing that can cause an error.
        const int id = h.create(r.cls);
        korvel::test::console_texts();
        h.send_message(id, r.inlet, r.message);
        EXPECT_EQ(korvel::test::error_texts(), std::vector<std::string>{r.error});
    }
}

TEST_F(PrintedHostObjects, PrintWritesTheMessageAsTheHostReadsIt) {
    struct row {
        const char* label;
        const char* message;
        const char* line;
    };
    // Without a label the line starts with "print"; a label takes its place.
    const row rows[] = {
        {"", "0.5", "print: 0.5"},    {"", "1 2 3", "print: 1 2 3"},
        {"", "bang", "print: bang"},  {"delay_ms", "strike -1", "delay_ms: strike -1"},
        {"sweep", "12", "sweep: 12"},
    };
    for (const row& r : rows) {
        host h;
        const int id = h.create("print", r.label);
        lines.clear();
        h.send_message(id, 0, r.message);
        EXPECT_EQ(lines, std::vector<std::string>{r.line});
    }
}

// Renders a patch text; standard output and the error stream of the render.
int render_text(const std::string& text, std::string& out, std::string& err) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / ("korvel_print_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // render reads it.
    std::ofstream(dir / "p.patch") << text;
    render_options options;
    options.output_dir = dir.string();
    std::ostringstream o, e;
    const int status = render((dir / "p.patch").string(), options, o, e);
    // Removed before the checks run, so a failed expectation in the caller leaves nothing behind.
    fs::remove_all(dir);
    out = o.str();
    err = e.str();
    return status;
}

// Keeps the lines that start with the prefix and leaves the prefix on them, so callers must skip
// it before they read a number.
std::vector<std::string> lines_with(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

TEST(HostObjects, RenderPrintsToItsOutputInTheOrderMessagesAreSent) {
    std::string out, err;
    // At rate 1000 the delay of 20 ms started at 0 is due at sample 20, while the 1 sent at 0.005
    // s falls on sample 5. It becomes 1 + 0.5 = 1.5 and prints first, although its line in the
    // patch comes after the bang.
    ASSERT_EQ(render_text("rate 1000\nblock 10\nduration 0.1\n"
                          "object d delay 20\nobject n + 0.5\nobject m msg strike $1\nobject p print seen\n"
                          "connect d 0 p 0\nconnect n 0 m 0\nconnect m 0 p 0\n"
                          "at 0 d 0 bang\nat 0.005 n 0 1\n",
                          out, err),
              0)
        << err;
    EXPECT_EQ(lines_with(out, "seen: "), (std::vector<std::string>{"seen: strike 1.5", "seen: bang"}));
}

// What crush_stream sends for a first force of 2.0: a count of at least 1, then a velocity
// between about -3 and -0.75 (the inverse square root of a value spread from 100 to 1600).
TEST(HostObjects, PrintShowsWhatCrushStreamSends) {
    std::string out, err;
    // No fresh thread is set up here, so the state of the generator is not fixed, and the checks
    // below use ranges instead of exact values.
    ASSERT_EQ(render_text("object s crush_stream\nobject c print count\nobject v print velocity\n"
                          "connect s 0 c 0\nconnect s 1 v 0\nat 0 s 0 resistance 0.5\nat 0 s 0 force 2.0\n",
                          out, err),
              0)
        << err;
    const auto counts = lines_with(out, "count: ");
    const auto velocities = lines_with(out, "velocity: ");
    // One force must give exactly one event, with one number from each outlet.
    ASSERT_EQ(counts.size(), 1u) << out;
    ASSERT_EQ(velocities.size(), 1u) << out;
    // "count: " has 7 characters and "velocity: " has 10; the number starts right after them.
    EXPECT_GE(std::stod(counts[0].substr(7)), 1.0);
    const double v = std::stod(velocities[0].substr(10));
    EXPECT_GE(v, -3.1);
    EXPECT_LE(v, -0.74);
}

TEST(HostObjects, InfoDescribesThemLikeAnyClass) {
    std::ostringstream out, err;
    // Asked for by its alias, the class is described under its full name with the alias listed. No
    // creation arguments are given, and the text then shows two float outlets.
    ASSERT_EQ(info("t", {}, out, err), 0) << err.str();
    // The whole text is compared, so a change to a description or to the order of the lines must
    // be made here as well.
    EXPECT_EQ(out.str(),
              "class trigger (control object)\n"
              "alias t\n"
              "arguments variable list\n"
              "argument 0 .. outlets (symbols): one outlet per atom: b bang, f float, l list, a anything\n"
              "inlet 0 anything \"anything: sent out of every outlet, right to left\"\n"
              "outlet 0 float \"float: the first number\"\n"
              "outlet 1 float \"float: the first number\"\n"
              "method inlet 0 anything list\n"
              "message anything: sends the input out of every outlet from right to left, each as its kind\n");
}

}  // namespace
}  // namespace korvel::test
