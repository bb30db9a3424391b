// Shared frame of the list-object tests: loading once, the list instance, outlet and console readers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/headless.h"
#include "host/atom.h"
#include "host/console.h"
#include "instance_fixture.h"
#include "registration.h"

namespace korvel::test {

// What the console held when the list plug-ins were loaded, before any test ran.
const std::vector<console_entry>& load_console();

// A host with one list instance; its audio settings are left as they are.
struct list_host : instance {
    explicit list_host(const std::string& name, const std::string& args = "") : instance(name, args, std::nullopt) {}
};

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

}  // namespace korvel::test
