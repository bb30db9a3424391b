// The class descriptions against independent facts: the example patches' complete creation lists
// and the atoms the classes read, and a description for every class that takes arguments.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>

#include "cli_test_util.h"
#include "headless/headless.h"

namespace korvel::test {

namespace {

// Evaluates a position as the descriptions write it: "9 + P + 2N + P(N + 1)".
long evaluate(const std::string& text, const std::map<std::string, long>& counts) {
    long sum = 0;
    std::size_t i = 0;
    auto symbol = [&]() {
        std::string name;
        while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i])) &&
               !(name.empty() && std::isdigit(static_cast<unsigned char>(text[i]))))
            name += text[i++];
        return counts.at(name);
    };
    while (i < text.size()) {
        long coefficient = 1;
        bool has_number = false;
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            coefficient = 0;
            has_number = true;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
                coefficient = coefficient * 10 + (text[i++] - '0');
        }
        long term = coefficient;
        if (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
            term = coefficient * symbol();
            if (i < text.size() && text[i] == '(') {
                ++i;
                const long inner = symbol();
                const std::size_t plus = text.find(" + ", i);
                const long add = std::stol(text.substr(plus + 3));
                i = text.find(')', plus) + 1;
                term *= inner + add;
            }
        } else if (!has_number) {
            ADD_FAILURE() << "cannot read " << text;
            return -1;
        }
        sum += term;
        if (text.compare(i, 3, " + ") == 0)
            i += 3;
        else
            break;
    }
    return sum;
}

struct example_object {
    std::string class_name;
    std::vector<t_atom> atoms;
};

std::vector<example_object> example_objects() {
    std::vector<example_object> found;
    for (const auto& entry : fs::directory_iterator(KORVEL_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".patch") continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string key, name, cls;
            if (!(words >> key >> name >> cls) || key != "object") continue;
            std::string rest;
            std::getline(words, rest);
            found.push_back({cls, parse_atoms(rest.substr(0, rest.find('#')))});
        }
    }
    return found;
}

long count_at(const std::vector<t_atom>& atoms, long position) {
    const t_atom& a = atoms.at(static_cast<std::size_t>(position));
    return a.a_type == A_LONG ? static_cast<long>(a.a_w.w_long) : static_cast<long>(a.a_w.w_float);
}

}  // namespace

TEST(Evaluate, ReadsThePositionsTheDescriptionsWrite) {
    const std::map<std::string, long> counts{{"N", 3}, {"P", 2}, {"N1", 4}, {"P1", 1}};
    EXPECT_EQ(evaluate("7", counts), 7);
    EXPECT_EQ(evaluate("9 + P + 2N + P(N + 1)", counts), 9 + 2 + 6 + 8);
    EXPECT_EQ(evaluate("5 + P1 + 3N1", counts), 5 + 1 + 12);
}

// The example patches hold complete creation lists, written from the class texts: following
// each solid class's described positions, the counts read from their own positions give
// exactly the example's length.
TEST(ArgumentLayout, SolidPositionsAddUpToTheExamplesCompleteLists) {
    host h;
    int checked = 0;
    for (const auto& o : example_objects()) {
        class_description d;
        ASSERT_TRUE(h.describe(o.class_name, d)) << o.class_name;
        if (d.layout.empty() || d.layout_notes.empty() || d.layout_notes[0].rfind("A complete list has ", 0) != 0)
            continue;
        SCOPED_TRACE(o.class_name);
        ++checked;
        std::map<std::string, long> counts;
        for (const auto& a : d.layout) {
            if (a.name != "n_modes" && a.name != "n_picks") continue;
            // "N: the number of modes ...", "P1: the number of pickups ...".
            const std::string symbol = a.meaning.substr(0, a.meaning.find(':'));
            counts[symbol] = count_at(o.atoms, evaluate(a.position, counts));
        }
        const std::string& note = d.layout_notes[0];
        const std::string formula = note.substr(20, note.size() - 20 - std::string(" atoms.").size());
        EXPECT_EQ(evaluate(formula, counts), static_cast<long>(o.atoms.size())) << formula;
        // Each run of positions ends where the next begins.
        long next = 0;
        for (const auto& a : d.layout) {
            const std::size_t dots = a.position.find(" .. ");
            const long first = evaluate(a.position.substr(0, dots), counts);
            const long last = dots == std::string::npos ? first : evaluate(a.position.substr(dots + 4), counts);
            EXPECT_EQ(first, next) << a.position << " " << a.name;
            next = last + 1;
        }
        EXPECT_EQ(next, static_cast<long>(o.atoms.size()));
    }
    EXPECT_GT(checked, 0);
}

// Every class the build registers that takes creation atoms says what they are; a class that
// declares none describes none.
TEST(ArgumentLayout, EveryClassThatTakesAtomsDescribesThem) {
    host h;
    h.load_all();
    EXPECT_TRUE(h.take_warnings().empty());
    for (t_class* c : class_list()) {
        const std::string name = class_names(c)[0];
        // The test fixtures that other tests of this program load are no part of the build's classes.
        if (fs::exists(fs::path(KORVEL_TEST_PLUGIN_DIR) / (name + ".so"))) continue;
        SCOPED_TRACE(name);
        const std::string declared = class_arguments(c);
        const auto layout = class_argument_layout(c);
        if (declared == "none") {
            EXPECT_TRUE(layout.empty());
            continue;
        }
        EXPECT_FALSE(layout.empty() && class_argument_notes(c).empty()) << declared;
        for (const auto& a : layout) {
            EXPECT_FALSE(a.position.empty());
            EXPECT_FALSE(a.name.empty());
            EXPECT_FALSE(a.kind.empty());
            EXPECT_FALSE(a.meaning.empty());
        }
    }
}

}  // namespace korvel::test
