// Tests of rowsplit through the headless host: registration, slicing order and contents, stored state.
#include <string>
#include <vector>

#include "host/classic.h"
#include "lists_frame.h"

using namespace korvel::test;

namespace {

std::string count_from(int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i) {
        if (!text.empty()) text += ' ';
        text += std::to_string(i);
    }
    return text;
}

// A rowsplit with every outlet corded into one collector (a single-slice rowsplit that passes
// what it gets on unchanged), so the collector's outlet shows the order of all slices.
struct split_rig {
    korvel::host h;
    int id = -1;
    int collector = -1;
    int outlets = 0;
    explicit split_rig(const std::string& args) {
        id = h.create("rowsplit", args);
        collector = h.create("rowsplit", "1 1023 0");
        EXPECT_GE(id, 0) << args;
        EXPECT_GE(collector, 0);
        outlets = object_outlet_count(h.object(id));
        for (int j = 0; j < outlets; ++j) EXPECT_TRUE(h.connect(id, j, collector, 0));
        console_take();
    }
    // Sends a message (as a patch writes it) and returns every slice, in the order sent, as
    // "outlet: selector atoms".
    std::vector<std::string> send(const std::string& message) {
        h.clear_outputs();
        h.send_message(id, 0, message);
        return slices();
    }
    std::vector<std::string> slices() {
        std::vector<std::string> per_outlet_order;
        std::vector<std::string> texts = events_text(h.control_output(collector, 0));
        // Match each collected slice to the outlet that sent it, in order.
        std::vector<std::vector<std::string>> by_outlet(static_cast<std::size_t>(outlets));
        std::vector<std::size_t> next(static_cast<std::size_t>(outlets), 0);
        for (int j = 0; j < outlets; ++j) by_outlet[static_cast<std::size_t>(j)] = events_text(h.control_output(id, j));
        std::size_t total = 0;
        for (const auto& o : by_outlet) total += o.size();
        EXPECT_EQ(total, texts.size());
        for (const std::string& t : texts) {
            int from = -1;
            for (int j = 0; j < outlets && from < 0; ++j) {
                const auto& o = by_outlet[static_cast<std::size_t>(j)];
                if (next[static_cast<std::size_t>(j)] < o.size() && o[next[static_cast<std::size_t>(j)]] == t) from = j;
            }
            if (from >= 0) ++next[static_cast<std::size_t>(from)];
            per_outlet_order.push_back(std::to_string(from) + ": " + t);
        }
        return per_outlet_order;
    }
};

}  // namespace

TEST(Rowsplit, RegistersItsArgumentsOutletsSelectorsAndFinderCategory) {
    // Described with the probe creation "1 1": one slice, one outlet.
    const std::vector<std::string> expected = {
        "class rowsplit control",
        "arguments int int [int]",
        "inlet 0 anything input list <float, int>, msg",
        "outlet 0 list output list <float>",
        "method 0 assist (called by the host)",
        "method 0 bang ",
        "method 0 int int",
        "method 0 float float",
        "method 0 list list",
        "method 0 anything list",
        "method 0 reset ",
        "method 0 clear ",
        "method 0 size int",
        "method 0 pos int",
        "method 0 mode int",
    };
    EXPECT_EQ(registration_lines("rowsplit"), expected);
    EXPECT_EQ(finder_classes("rowkit"), std::vector<std::string>{"rowsplit"});

    korvel::host h;
    // Split mode: only the leftmost outlet has a text.
    const int id = h.create("rowsplit", "5 10");
    ASSERT_GE(id, 0);
    t_object* x = h.object(id);
    ASSERT_EQ(object_outlet_count(x), 5);
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(object_outlet_kind(x, j), xlet_kind::list);
        EXPECT_EQ(object_outlet_assist(x, j), j == 0 ? "output list <float>" : "") << j;
    }
}

TEST(Rowsplit, OutletCountsAndDefaultsFromTheCreationArguments) {
    struct creation {
        const char* args;
        int outlets;
        const char* message;
        std::vector<std::string> slices;
    };
    const std::string atoms_300 = count_from(0, 300);
    const std::vector<creation> cases = {
        // Too few or too many outlets: one slice from pos; an unusable size is 128.
        {"2 0", 1, nullptr, {}},
        {"64 5", 1, "0 1 2 3 4 5 6", {"0: list 0 1 2 3 4"}},
        {"63 1", 63, "7", {"0: float 7"}},
        {"3 1024 0",
         3,
         atoms_300.c_str(),
         {"2: list " + count_from(256, 300), "1: list " + count_from(128, 256), "0: list " + count_from(0, 128)}},
        {"3 1023 0", 3, atoms_300.c_str(), {"0: list " + atoms_300}},
        {"1 2 -4", 1, "0 1 2", {"0: list 0 1"}},
        {"1 2 32768", 1, "0 1 2", {"0: list 0 1"}},
        {"1 2 1", 1, "0 1 2", {"0: list 1 2"}},
        // A float count is truncated by the host.
        {"3.9 2.5", 3, "0 1 2 3 4", {"2: list 4", "1: list 2 3", "0: list 0 1"}},
    };
    for (const creation& c : cases) {
        split_rig r(c.args);
        EXPECT_EQ(r.outlets, c.outlets) << c.args;
        if (c.message) {
            EXPECT_EQ(r.send(c.message), c.slices) << c.args;
        }
    }
    // Size 128: 200 atoms in single-slice mode give the first 128.
    split_rig r("2 0");
    const std::vector<std::string> got = r.send(count_from(0, 200));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "0: list " + count_from(0, 128));
}

TEST(Rowsplit, SplitModeSendsRightToLeftWithTheRemainderRightmost) {
    struct split_case {
        const char* args;
        int atoms;
        std::vector<std::string> slices;
    };
    const std::vector<split_case> cases = {
        {"5 10",
         25,
         {"2: list " + count_from(20, 25), "1: list " + count_from(10, 20), "0: list " + count_from(0, 10)}},
        {"5 10", 20, {"2: list", "1: list " + count_from(10, 20), "0: list " + count_from(0, 10)}},
        {"3 10",
         100,
         {"2: list " + count_from(20, 100), "1: list " + count_from(10, 20), "0: list " + count_from(0, 10)}},
        {"4 3", 2, {"0: list 0 1"}},
        {"4 3", 3, {"1: list", "0: list 0 1 2"}},
        {"3 1", 1, {"1: list", "0: list 0"}},
    };
    for (const split_case& c : cases) {
        split_rig r(c.args);
        EXPECT_EQ(r.send("list " + count_from(0, c.atoms)), c.slices) << c.args << " with " << c.atoms << " atoms";
    }
    // An empty list sends nothing at all.
    split_rig r("5 10");
    EXPECT_TRUE(r.send("list").empty());
}

TEST(Rowsplit, SingleSliceModeTakesOneSliceFromPos) {
    split_rig r("1 4 2");
    EXPECT_EQ(r.send("0 1 2 3 4 5 6 7"), std::vector<std::string>{"0: list 2 3 4 5"});
    EXPECT_EQ(r.send("0 1 2"), std::vector<std::string>{"0: list 2"});
    EXPECT_EQ(r.send("0 1"), std::vector<std::string>{"0: list"});
    EXPECT_TRUE(r.send("list 0").empty());
    r.h.send(r.id, 0, "pos", "0");
    EXPECT_EQ(r.send("0 1 2"), std::vector<std::string>{"0: list 0 1 2"});
    // pos and size near the top of their range: the slice ends at the stored list's end.
    r.h.send(r.id, 0, "size", "32767");
    r.h.send(r.id, 0, "pos", "1000");
    const std::vector<std::string> got = r.send(count_from(0, 1500));
    EXPECT_EQ(got, std::vector<std::string>{"0: list " + count_from(1000, 1024)});
    r.h.send(r.id, 0, "pos", "32767");
    EXPECT_TRUE(r.send("bang").empty());
}

TEST(Rowsplit, OutOfRangeSizeAndPosAreIgnored) {
    split_rig r("1 3 1");
    for (const char* bad : {"0", "-3", "40000"}) r.h.send(r.id, 0, "size", bad);
    for (const char* bad : {"-1", "32768"}) r.h.send(r.id, 0, "pos", bad);
    EXPECT_EQ(r.send("0 1 2 3 4 5"), std::vector<std::string>{"0: list 1 2 3"});
    r.h.send(r.id, 0, "size", "1");
    EXPECT_EQ(r.send("bang"), std::vector<std::string>{"0: list 1"});
}

TEST(Rowsplit, MessagesAndNumbersAreStoredAndSlicedLikeLists) {
    split_rig r("3 2");
    EXPECT_EQ(r.send("foo 1 2"), (std::vector<std::string>{"1: list 2", "0: list foo 1"}));
    EXPECT_EQ(r.send("bang"), (std::vector<std::string>{"1: list 2", "0: list foo 1"}));
    // A number goes straight out of the leftmost outlet; bang slices the stored one-atom list.
    EXPECT_EQ(r.send("2.5"), std::vector<std::string>{"0: float 2.5"});
    EXPECT_EQ(r.h.control_output(r.id, 0).at(0).atoms.at(0).a_type, A_FLOAT);
    EXPECT_EQ(r.send("bang"), std::vector<std::string>{"0: list 2.5"});
    EXPECT_EQ(r.send("7"), std::vector<std::string>{"0: float 7"});
    EXPECT_EQ(r.h.control_output(r.id, 0).at(0).atoms.at(0).a_type, A_LONG);
    EXPECT_EQ(r.send("bang"), std::vector<std::string>{"0: list 7"});
    // The selector and at most 1023 atoms.
    const std::vector<std::string> got = r.send("many " + count_from(0, 1100));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "2: list " + count_from(3, 1023));
    EXPECT_EQ(got[1], "1: list 1 2");
    EXPECT_EQ(got[2], "0: list many 0");
}

TEST(Rowsplit, ResetAndClearEmptyTheStoredList) {
    for (const char* selector : {"reset", "clear"}) {
        split_rig r("3 2");
        r.send("0 1 2");
        r.h.send(r.id, 0, selector);
        EXPECT_TRUE(r.send("bang").empty()) << selector;
    }
}

TEST(Rowsplit, ModeSwitchesBetweenSplittingAndOneSlice) {
    split_rig r("3 2 1");
    EXPECT_EQ(r.send("0 1 2 3 4"), (std::vector<std::string>{"2: list 4", "1: list 2 3", "0: list 0 1"}));
    r.h.send(r.id, 0, "mode", "5");
    EXPECT_EQ(r.send("bang"), std::vector<std::string>{"0: list 1 2"});
    r.h.send(r.id, 0, "mode", "0");
    EXPECT_EQ(r.send("bang"), (std::vector<std::string>{"2: list 4", "1: list 2 3", "0: list 0 1"}));
    // One outlet in split mode: the whole list is the remainder.
    split_rig single("1 2");
    single.h.send(single.id, 0, "mode", "0");
    EXPECT_EQ(single.send("0 1 2 3 4"), std::vector<std::string>{"0: list 0 1 2 3 4"});
}

// Through control cords into a signal object: the slices set droplet~ exactly as the same
// values sent to its inlets straight would.
TEST(Rowsplit, SlicesReachASignalObjectThroughControlCords) {
    auto render = [](bool through_lists) {
        std::vector<float> out;
        korvel::run_on_fresh_thread([&] {
            korvel::host h;
            EXPECT_TRUE(h.set_audio(44100.0f, 64));
            const int drop = h.create("droplet~");
            ASSERT_GE(drop, 0);
            if (through_lists) {
                const int calc = h.create("rowcalc", "mult 2.0");
                const int cut = h.create("rowsplit", "3 1");
                ASSERT_TRUE(h.connect(calc, 0, cut, 0));
                ASSERT_TRUE(h.connect(cut, 0, drop, 1));
                ASSERT_TRUE(h.connect(cut, 1, drop, 2));
                h.send_message(calc, 0, "3.0 0.4");
            } else {
                h.send_float(drop, 1, 6.0);
                h.send_float(drop, 2, 0.8);
            }
            h.send(drop, 0, "bang");
            EXPECT_TRUE(h.run(200));
            out = h.signal_output(drop, 0);
            console_take();
        });
        return out;
    };
    const std::vector<float> straight = render(false);
    const std::vector<float> corded = render(true);
    ASSERT_EQ(straight.size(), 200u * 64u);
    EXPECT_NE(straight, std::vector<float>(straight.size(), 0.0f));
    EXPECT_EQ(corded, straight);
}
