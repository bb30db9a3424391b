// Tests of rowcalc through the headless host: registration, the operators against closed forms, state, saving.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/classic.h"
#include "lists_frame.h"

using namespace korvel::test;

namespace {

// The results as the outlet carries them: single-precision floats, one list per message.
std::vector<float> floats_of(const korvel::control_event& e) {
    std::vector<float> v;
    for (const t_atom& a : e.atoms) {
        // A non-fatal check, because the fatal ASSERT macros cannot be used in a function that
        // returns a value; the loop goes on after a failure.
        EXPECT_EQ(a.a_type, A_FLOAT);
        v.push_back(a.a_w.w_float);
    }
    return v;
}

// Independent of the object's code: a shift right is a floor division by a power of two, a
// shift left a product wrapped into the 32-bit two's-complement range.
double integer_oracle(double v) {
    // The limits are tested before truncating, so the cast to long in shift_oracle stays in range:
    // 1e12 becomes 2147483647, while -7.9 becomes -7, towards zero.
    if (std::isnan(v)) return 0.0;
    if (v >= 2147483647.0) return 2147483647.0;
    if (v <= -2147483648.0) return -2147483648.0;
    return std::trunc(v);
}

int shift_oracle(double operand) {
    const long n = static_cast<long>(integer_oracle(operand));
    // The % operator keeps the sign of n, so 32 is added before the second one: -33 gives -1, then
    // 31. An operand of 33 gives 1, and 1e10, first limited to 2147483647, gives 31.
    return static_cast<int>(((n % 32) + 32) % 32);
}

double oracle(const std::string& op, double operand, double v) {
    if (op == "sub") return v - operand;
    if (op == "mult") return operand * v;
    if (op == "div") return v / operand;
    // The floor matters for negative values: -7 shifted right by 2 is -1.75 and so -2, where
    // truncation would give -1.
    if (op == ">>") return std::floor(integer_oracle(v) / std::ldexp(1.0, shift_oracle(operand)));
    if (op == "<<") {
        // An integer of this size times a power of two is exact in a double, so the remainder is
        // exact too. For 3 shifted left by 31, 6442450944 leaves 2147483648, which the last step
        // turns into -2147483648.
        const double wrapped = std::fmod(integer_oracle(v) * std::ldexp(1.0, shift_oracle(operand)), 4294967296.0);
        double r = wrapped < 0 ? wrapped + 4294967296.0 : wrapped;
        if (r >= 2147483648.0) r -= 4294967296.0;
        return r;
    }
    // Addition has no branch of its own: "add" ends here, as would an operator name that is not
    // known.
    return operand + v;
}

std::vector<float> send_list(list_host& c, const std::string& atoms) {
    // Drops earlier output, so that the count below concerns this list alone. An empty result can
    // mean an empty list or no message at all; in the second case the size check has already
    // failed.
    c.clear();
    c.h.send_list(c.id, 0, atoms);
    const auto events = c.sent(0);
    EXPECT_EQ(events.size(), 1u) << atoms;
    if (events.empty()) return {};
    EXPECT_EQ(events[0].selector, "list");
    return floats_of(events[0]);
}

}  // namespace

TEST(Rowcalc, RegistersItsArgumentsInletsOutletsAndSelectors) {
    // The comparison includes the order of the lines. A method without arguments still has the
    // space after its name, as in "method 0 bang ".
    const std::vector<std::string> expected = {
        "class rowcalc control",
        "arguments symbol [float]",
        "inlet 0 anything input list",
        "inlet 1 float operand (float/int)",
        "outlet 0 list output list",
        "method 0 assist (called by the host)",
        "method 0 bang ",
        "method 0 float float",
        "method 0 int int",
        "method 0 list list",
        "method 0 offset float",
        "method 1 float float",
        "method 0 mode int",
        "method 0 info (called by the host)",
        "method 0 psave (called by the host)",
    };
    EXPECT_EQ(registration_lines("rowcalc"), expected);
}

TEST(ListObjects, EachPostsOneBannerLineWhenItsClassIsSetUp) {
    const std::vector<std::pair<std::string, std::string>> banners = {
        {"rowcalc", "rowcalc: list arithmetic - Korvel Workshop 0.6.0"},
        {"rowsplit", "rowsplit: list slicing - Korvel Workshop 0.6.0"},
    };
    for (const auto& [name, text] : banners) {
        int posted = 0;
        for (const console_entry& e : load_console()) {
            // Searching backwards from position 0 can match only at the start of the text, so this
            // keeps the lines that begin with the class name and a colon.
            if (e.text.rfind(name + ":", 0) != 0) continue;
            ++posted;
            EXPECT_EQ(e.channel, console_channel::post);
            EXPECT_EQ(e.text, text);
        }
        EXPECT_EQ(posted, 1) << name;
        korvel::host h;
        // Empties the console, so that whatever is found after the creation was posted by it.
        console_take();
        EXPECT_GE(h.create(name, name == "rowcalc" ? "add 1.0" : "3 2"), 0);
        EXPECT_TRUE(console_lines().empty()) << name << ": nothing is posted per creation";
    }
}

// Every operator on a grid of values and operands, against the closed forms above.
TEST(Rowcalc, OperatorsMatchTheirClosedForms) {
    // The grid holds fractions of both signs, the two ends of the 32-bit range and values far
    // beyond it. The operands add shift counts that are negative, fractional, above 31 and too
    // large for an int.
    const std::vector<double> values = {0.0,    1.0,     -1.0,          7.9,          -7.9, 3.0,  -7.0,
                                        1000.5, 65535.0, -2147483648.0, 2147483647.0, 1e12, -1e12};
    const std::vector<double> operands = {0.0, 1.0, 2.0, -1.0, 4.0, 31.0, 33.0, -33.0, 2.5, 1e10};
    std::string list;
    for (double v : values) {
        if (!list.empty()) list += ' ';
        list += std::to_string(v);
    }
    for (const char* op : {"add", "sub", "mult", "div", ">>", "<<"}) {
        for (double operand : operands) {
            list_host c("rowcalc", std::string(op) + " " + std::to_string(operand));
            const std::vector<float> got = send_list(c, list);
            ASSERT_EQ(got.size(), values.size());
            for (std::size_t i = 0; i < values.size(); ++i) {
                // The value is narrowed first because the object receives single-precision atoms:
                // 2147483647 arrives as 2147483648. The operands need no such step, as each of
                // them is exact in a float.
                const float want = static_cast<float>(oracle(op, operand, static_cast<float>(values[i])));
                // NaN never equals itself, so it needs its own check; on this grid it arises only
                // from 0 div 0.
                if (std::isnan(want))
                    EXPECT_TRUE(std::isnan(got[i])) << op << " " << operand << " on " << values[i];
                else
                    EXPECT_EQ(got[i], want) << op << " " << operand << " on " << values[i];
            }
        }
    }
}

TEST(Rowcalc, DocumentedExamples) {
    struct example {
        const char* creation;
        const char* input;
        std::vector<float> output;
    };
    // "<< 33" shifts by 33 mod 32 = 1, so 3 becomes 6; ">> 1" first cuts 7.9 to 7 and then gives
    // 3. The unknown operator "bogus" adds, and "mult" without an operand multiplies by 0.
    const std::vector<example> examples = {
        {"add 10", "1 2 3", {11, 12, 13}},
        {"sub 1", "5", {4}},
        {"div 4", "1", {0.25f}},
        {">> 2", "-7", {-2}},
        {"<< 33", "3", {6}},
        {">> 1", "7.9", {3}},
        {"div 0", "1 -1", {INFINITY, -INFINITY}},
        {"bogus 3", "1", {4}},
        {"mult", "5 6", {0, 0}},
    };
    for (const example& e : examples) {
        list_host c("rowcalc", e.creation);
        c.h.send_message(c.id, 0, e.input);
        const auto events = c.sent(0);
        ASSERT_EQ(events.size(), 1u) << e.creation;
        EXPECT_EQ(events[0].selector, "list") << e.creation;
        EXPECT_EQ(floats_of(events[0]), e.output) << e.creation << " with " << e.input;
    }
}

TEST(Rowcalc, ASymbolInAListIsReportedOnceAndKeepsThatPositionsValue) {
    list_host c("rowcalc", "mult 2.0");
    // No list came before, so the symbol's position holds 0, and 0 doubled is 0.
    EXPECT_EQ(send_list(c, "x 1 2"), (std::vector<float>{0, 2, 4}));
    EXPECT_EQ(console_lines(), (std::vector<console_line>{{console_channel::error, "wrong argument type for list"}}));
    // The results of the last list stay: the symbol's position keeps 2 (now doubled again).
    EXPECT_EQ(send_list(c, "5 x y"), (std::vector<float>{10, 4, 8}));
    // There is one message for each symbol, so x and y make two.
    EXPECT_EQ(console_lines(), (std::vector<console_line>{{console_channel::error, "wrong argument type for list"},
                                                          {console_channel::error, "wrong argument type for list"}}));
    // An atom of another kind keeps its position's value too, without a message.
    t_atom other{};
    // Position 0 held 10 from the list before, so it is doubled to 20; the new list has two atoms,
    // so the third result is dropped.
    other.a_type = A_OBJ;
    t_atom one;
    atom_setlong(&one, 1);
    c.clear();
    c.h.send(c.id, 0, "list", std::vector<t_atom>{other, one});
    EXPECT_EQ(events_text(c.sent(0)), std::vector<std::string>{"list 20 2"});
    EXPECT_TRUE(console_lines().empty());
}

TEST(Rowcalc, ANumberReplacesTheFirstElementAndBangSendsTheLastListAgain) {
    list_host c("rowcalc", "add 1");
    c.h.send(c.id, 0, "bang");
    EXPECT_EQ(events_text(c.sent(0)), std::vector<std::string>{"list"}) << "bang before any list: the empty list";
    send_list(c, "1 2 3 4 5");
    c.clear();
    // The number goes out alone as "list 11", but the held list keeps its five elements: 2 3 4 5 6
    // becomes 11 3 4 5 6, as the bang shows.
    c.h.send_message(c.id, 0, "10");  // an integer
    c.h.send(c.id, 0, "bang");
    c.h.send_float(c.id, 0, 0.5);
    c.h.send(c.id, 0, "bang");
    EXPECT_EQ(events_text(c.sent(0)),
              (std::vector<std::string>{"list 11", "list 11 3 4 5 6", "list 1.5", "list 1.5 3 4 5 6"}));
}

// A new operand or operator takes effect with the next number or list: "bang" sends the
// results it holds, not the last input worked again.
TEST(Rowcalc, BangSendsTheHeldResultsWithoutWorkingThemAgain) {
    list_host c("rowcalc", "add 1");
    EXPECT_EQ(send_list(c, "1 2 3"), (std::vector<float>{2, 3, 4}));
    c.h.send_float(c.id, 1, 10.0);
    c.h.send(c.id, 0, "mode", "2");
    // Multiplying by 10 is now set. If bang worked the input again it would send 10 20 30, and
    // from the held results 20 30 40; the expected 2 3 4 rules out both.
    c.clear();
    c.h.send(c.id, 0, "bang");
    c.h.send(c.id, 0, "bang");
    EXPECT_EQ(events_text(c.sent(0)), (std::vector<std::string>{"list 2 3 4", "list 2 3 4"}));
    EXPECT_EQ(send_list(c, "1 2 3"), (std::vector<float>{10, 20, 30}));
    // An empty list leaves nothing to send again.
    EXPECT_TRUE(send_list(c, "").empty());
    c.clear();
    c.h.send(c.id, 0, "bang");
    EXPECT_EQ(events_text(c.sent(0)), std::vector<std::string>{"list"});
}

TEST(Rowcalc, OperandFromInletOneAndOffsetAndModeSelectTheOperation) {
    list_host c("rowcalc", "add 1");
    c.h.send_float(c.id, 1, 3.0);
    EXPECT_EQ(send_list(c, "1"), std::vector<float>{4});
    c.h.send_message(c.id, 1, "5");  // an integer into the float inlet
    EXPECT_EQ(send_list(c, "1"), std::vector<float>{6});
    c.h.send(c.id, 0, "offset", "2.0");
    EXPECT_EQ(send_list(c, "1"), std::vector<float>{3});
    // The operand is still 2 and the input 1: mode 3 divides (0.5), 1 subtracts (-1), 2
    // multiplies, 4 shifts right (0) and 5 shifts left (4). The 7 directly after 5 shows that an
    // unknown mode changes to addition instead of leaving the last one in force.
    const std::vector<std::pair<std::string, float>> modes = {{"3", 0.5f}, {"1", -1.0f}, {"2", 2.0f},  {"4", 0.0f},
                                                              {"5", 4.0f}, {"7", 3.0f},  {"-1", 3.0f}, {"0", 3.0f}};
    for (const auto& [mode, result] : modes) {
        c.h.send(c.id, 0, "mode", mode);
        EXPECT_EQ(send_list(c, "1"), std::vector<float>{result}) << "mode " << mode;
    }
    EXPECT_TRUE(console_lines().empty());
}

TEST(Rowcalc, TakesAtMost1024Elements) {
    list_host c("rowcalc", "mult 3");
    std::string list;
    for (int i = 0; i < 2000; ++i) list += std::to_string(i) + " ";
    const std::vector<float> got = send_list(c, list);
    ASSERT_EQ(got.size(), 1024u);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(got[static_cast<std::size_t>(i)], 3.0f * i);
    // The bang shows that the held list has the same limit as the one sent.
    c.clear();
    c.h.send(c.id, 0, "bang");
    EXPECT_EQ(c.sent(0).at(0).atoms.size(), 1024u);
}

TEST(Rowcalc, SavesALineThatNamesItsOwnClass) {
    list_host c("rowcalc", "<< 2.5");
    // Both settings differ from the creation arguments, so the saved line has to come from the
    // present state.
    c.h.send(c.id, 0, "mode", "3");
    c.h.send_float(c.id, 1, 0.75);
    const auto lines = c.h.save(c.id);
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<t_atom>& line = lines[0];
    ASSERT_EQ(line.size(), 5u);
    EXPECT_EQ(atoms_text(line), "#P user rowcalc 3 0.75");
    // The atom types are checked apart from the text: the mode is an integer and the operand a
    // float.
    EXPECT_EQ(line[3].a_type, A_LONG);
    EXPECT_EQ(line[4].a_type, A_FLOAT);
}

TEST(Rowcalc, InfoOpensTheHostsInspector) {
    list_host c("rowcalc", "add");
    EXPECT_FALSE(c.h.inspector_shown(c.id));
    EXPECT_TRUE(c.h.request_info(c.id));
    EXPECT_TRUE(c.h.inspector_shown(c.id));
    // A second instance stays unopened, which shows that the request acts on one instance only.
    list_host other("rowcalc", "add");
    EXPECT_FALSE(other.h.inspector_shown(other.id));
}

TEST(Rowcalc, CreationArgumentsTheHostRefuses) {
    korvel::host h;
    // In turn: the operator symbol is missing, a number stands in its place, the operand is not a
    // number, and there is one argument too many.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"", "rowcalc: bad arguments for creation"},
        {"2 3", "rowcalc: bad arguments for creation"},
        {"add x", "rowcalc: bad arguments for creation"},
        {"add 1 2", "rowcalc: bad arguments for creation"},
    };
    for (const auto& [args, text] : refused) {
        console_take();
        EXPECT_LT(h.create("rowcalc", args), 0) << args;
        EXPECT_EQ(console_lines(), (std::vector<console_line>{{console_channel::error, text}})) << args;
    }
    // No memory for the instance: refused with the host's message, nothing sent or kept.
    console_take();
    EXPECT_LT(h.create("rowcalc", "add 1", 1), 0);
    EXPECT_EQ(console_lines(),
              (std::vector<console_line>{{console_channel::error, "rowcalc: no memory for a new instance"},
                                         {console_channel::error, "rowcalc: creation failed"}}));
    // The same host refused all five creations, so the count covers the bad arguments as well as
    // the failed allocation.
    EXPECT_EQ(h.instances(), 0);
}

TEST(Rowcalc, MessagesWithoutAMethodAreReported) {
    // The four cases differ: a name that is not registered, a known method with an argument of the
    // wrong type, a method that belongs to the other inlet, and one that is registered for the
    // host to call and so cannot be reached by a message.
    list_host c("rowcalc", "add 1");
    c.h.send(c.id, 0, "foo");
    c.h.send(c.id, 0, "mode", "x");
    c.h.send(c.id, 1, "list", "1 2");
    c.h.send(c.id, 0, "psave");
    EXPECT_EQ(console_lines(), (std::vector<console_line>{
                                   {console_channel::error, "rowcalc: no method for \"foo\" on inlet 0"},
                                   {console_channel::error, "rowcalc: bad arguments for message \"mode\""},
                                   {console_channel::error, "rowcalc: no method for \"list\" on inlet 1"},
                                   {console_channel::error, "rowcalc: no method for \"psave\" on inlet 0"},
                               }));
    EXPECT_TRUE(c.sent(0).empty());
}
