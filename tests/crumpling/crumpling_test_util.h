// Helpers of the crumpling object tests: the independent replay, scenario messages, and the
// instance of a control object whose outlets are read as floats.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console_texts.h"
#include "crumpling_replay.h"
#include "headless/headless.h"
#include "host/atom.h"
#include "host/console.h"
#include "host/object.h"
#include "host/symbol.h"
#include "instance_fixture.h"
#include "registration.h"
#include "signals.h"

namespace korvel::test {

// One message of a scenario, as a patch writes it: a leading symbol is the selector, a lone
// number an untagged float, several numbers an untagged list.
struct message {
    int inlet;
    std::string text;
};

inline std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// Sends a scenario message with its numbers as the host's atoms: a whole number an integer,
// any other number (also nan and inf) a float, anything else a symbol.
inline void send(korvel::host& h, int id, const message& m) {
    std::vector<t_atom> atoms;
    for (const std::string& w : words(m.text)) {
        t_atom a;
        char* end = nullptr;
        const long n = std::strtol(w.c_str(), &end, 10);
        if (end != w.c_str() && *end == '\0') {
            atom_setlong(&a, n);
        } else {
            const double v = std::strtod(w.c_str(), &end);
            if (end != w.c_str() && *end == '\0')
                atom_setfloat(&a, v);
            else
                atom_setsym(&a, gensym(w.c_str()));
        }
        atoms.push_back(a);
    }
    if (!atoms.empty() && atoms[0].a_type == A_SYM) {
        const std::string selector = atoms[0].a_w.w_sym->s_name;
        atoms.erase(atoms.begin());
        h.send(id, m.inlet, selector, atoms);
    } else {
        h.send(id, m.inlet, atoms.size() == 1 ? "float" : "list", atoms);
    }
}

// A host with one control instance; its audio settings are left as they are.
struct control_host : instance {
    control_host(const std::string& name, const std::string& args) : instance(name, args, std::nullopt) {}
    // Every value each outlet sent since the last take, the outlets in order.
    std::vector<std::vector<float>> take(int outlets) {
        std::vector<std::vector<float>> values(static_cast<std::size_t>(outlets));
        for (int j = 0; j < outlets; ++j)
            for (const korvel::control_event& e : h.control_output(id, j)) {
                EXPECT_EQ(e.selector, "float");
                EXPECT_EQ(e.atoms.size(), 1u);
                if (!e.atoms.empty()) values[static_cast<std::size_t>(j)].push_back(e.atoms[0].a_w.w_float);
            }
        h.clear_outputs();
        return values;
    }
};

// A word as a creation argument or message value: a number as the host reads it, anything
// else 0.
inline float number_of(const std::string& word) {
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    return end != word.c_str() && *end == '\0' ? static_cast<float>(v) : 0.0f;
}

inline bool is_number(const std::string& word) {
    char* end = nullptr;
    std::strtod(word.c_str(), &end);
    return end != word.c_str() && *end == '\0';
}

// Every float that leaves one instance's outlets, in the order sent across all of them. It takes
// the host's place as the outlet observer, so the host records nothing while it lives.
struct sent_in_order {
    struct item {
        int outlet;
        float value;
    };
    t_object* from;
    std::vector<item> items;
    std::function<void(int outlet)> after_each;  // may send to the instance again

    explicit sent_in_order(t_object* object) : from(object) { outlet_set_observer(&observe, this); }
    ~sent_in_order() { outlet_set_observer(nullptr, nullptr); }
    sent_in_order(const sent_in_order&) = delete;
    sent_in_order& operator=(const sent_in_order&) = delete;

    std::vector<int> outlets() const {
        std::vector<int> o;
        for (const item& i : items) o.push_back(i.outlet);
        return o;
    }

    static void observe(void* context, t_object* from, int outlet, t_symbol* selector, int argc, const t_atom* argv) {
        auto* self = static_cast<sent_in_order*>(context);
        if (from != self->from) return;
        EXPECT_STREQ(selector->s_name, "float");
        EXPECT_EQ(argc, 1);
        self->items.push_back({outlet, argc == 1 ? argv[0].a_w.w_float : 0.0f});
        if (self->after_each) self->after_each(outlet);
    }
};

// The class's registration against its tables: a control class under one name, taking a
// variable list.
inline void expect_control_registration(const std::string& name, std::vector<xlet_row> inlets,
                                        std::vector<xlet_row> outlets, std::vector<method_row> methods) {
    expect_registration(name,
                        {{name}, false, "variable list", std::move(inlets), std::move(outlets), std::move(methods)});
}

}  // namespace korvel::test
