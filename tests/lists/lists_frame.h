// Shared frame of the list-object tests: loading once, a host with an instance, outlet and console readers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/atom.h"
#include "host/console.h"
#include "headless/headless.h"

namespace lists_test {

// What the console held when the list plug-ins were loaded, before any test ran.
const std::vector<console_entry>& load_console();

// A host with one instance; the console is emptied after creation.
struct list_host {
    korvel::host h;
    int id = -1;
    explicit list_host(const std::string& name, const std::string& args = "") {
        id = h.create(name, args);
        EXPECT_GE(id, 0) << name << " " << args;
        console_take();
    }
    // Every message the outlet sent since creation or the last clear.
    std::vector<korvel::control_event> sent(int outlet) const { return h.control_output(id, outlet); }
    void clear() { h.clear_outputs(); }
};

// A class's registration as lines: "class NAME control", "arguments ...", "inlet 0 anything
// TEXT", "outlet 0 list TEXT", "method 0 mode int"; empty (after a failure) when it cannot be
// described.
std::vector<std::string> registration_lines(const std::string& class_name);

std::string atoms_text(const std::vector<t_atom>& atoms);
// "list 1 2 3", "float 2", "list" for the empty list: the selector and the atoms.
std::string event_text(const korvel::control_event& e);
std::vector<std::string> events_text(const std::vector<korvel::control_event>& events);

struct console_line {
    console_channel channel;
    std::string text;
    bool operator==(const console_line&) const = default;
};
std::vector<console_line> console_lines();

}  // namespace lists_test
