// Shared frame of the list-object tests: the plug-ins loaded once, before the first test.
#include "lists_frame.h"

#include <cstdio>

namespace korvel::test {

namespace {

// A static inside the function is built on first use, so it does not depend on the initialisation
// order of other source files. It stays empty until SetUp has stored the load messages.
std::vector<console_entry>& captured() {
    static std::vector<console_entry> entries;
    return entries;
}

// Loads both plug-ins in a host of its own, once per process, and keeps what they posted.
class load_once : public ::testing::Environment {
public:
    void SetUp() override {
        // Drops whatever was posted earlier, so that the second take holds only what loading
        // produced. A failed load returns from SetUp before that take and leaves the captured list
        // empty.
        console_take();
        korvel::host h;
        std::string why;
        ASSERT_TRUE(h.load("rowcalc", &why)) << why;
        ASSERT_TRUE(h.load("rowsplit", &why)) << why;
        captured() = console_take();
    }
};

// The initialiser registers the environment before main starts running tests. GoogleTest takes
// ownership of the object and deletes it, so it must not be freed here; the pointer itself is
// never read.
[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new load_once);

}  // namespace

const std::vector<console_entry>& load_console() { return captured(); }

std::string atoms_text(const std::vector<t_atom>& atoms) {
    std::string text;
    for (const t_atom& a : atoms) {
        if (!text.empty()) text += ' ';
        text += korvel::format_atom(a);
    }
    return text;
}

// The space is added only when there are atoms, so an empty list reads "list" and not "list ".
std::string event_text(const korvel::control_event& e) {
    const std::string atoms = atoms_text(e.atoms);
    return atoms.empty() ? e.selector : e.selector + " " + atoms;
}

std::vector<std::string> events_text(const std::vector<korvel::control_event>& events) {
    std::vector<std::string> texts;
    for (const auto& e : events) texts.push_back(event_text(e));
    return texts;
}

// Reading also empties the console: a second call returns only what was posted after the first.
std::vector<console_line> console_lines() {
    std::vector<console_line> lines;
    for (const console_entry& e : console_take()) lines.push_back({e.channel, e.text});
    return lines;
}

}  // namespace korvel::test
