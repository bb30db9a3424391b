// Checks of what a class's registration recorded: names, inlets and outlets with their kinds and
// assist texts (as a bare instance declares them) and the bound methods.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "headless/headless.h"
#include "host/object.h"

namespace korvel::test {

struct xlet_row {
    xlet_kind kind;
    std::string assist;
};

struct method_row {
    int inlet;
    std::string selector;
    std::optional<std::string> arguments = std::nullopt;  // argument kinds, as "float float"; unchecked when absent
};

// A field left absent is not checked: each table states what its tests pin down.
struct registration {
    std::vector<std::string> names;  // primary name first
    bool signal = true;
    std::optional<std::string> arguments;
    std::vector<xlet_row> inlets;
    std::vector<xlet_row> outlets;
    std::optional<std::vector<method_row>> methods;  // in the order bound
};

inline void expect_registration(const std::string& name, const registration& want) {
    SCOPED_TRACE(name);
    korvel::host h;
    korvel::class_description d;
    std::string why;
    ASSERT_TRUE(h.describe(name, d, &why)) << why;
    EXPECT_EQ(d.names, want.names);
    EXPECT_EQ(d.signal, want.signal);
    if (want.arguments) {
        EXPECT_EQ(d.arguments, *want.arguments);
    }
    ASSERT_EQ(d.inlets.size(), want.inlets.size());
    for (std::size_t i = 0; i < want.inlets.size(); ++i) {
        EXPECT_EQ(d.inlets[i].kind, want.inlets[i].kind) << "inlet " << i;
        EXPECT_EQ(d.inlets[i].assist, want.inlets[i].assist) << "inlet " << i;
    }
    ASSERT_EQ(d.outlets.size(), want.outlets.size());
    for (std::size_t i = 0; i < want.outlets.size(); ++i) {
        EXPECT_EQ(d.outlets[i].kind, want.outlets[i].kind) << "outlet " << i;
        EXPECT_EQ(d.outlets[i].assist, want.outlets[i].assist) << "outlet " << i;
    }
    if (!want.methods) return;
    ASSERT_EQ(d.methods.size(), want.methods->size());
    for (std::size_t i = 0; i < d.methods.size(); ++i) {
        const method_row& m = (*want.methods)[i];
        EXPECT_EQ(d.methods[i].inlet, m.inlet) << "method " << i;
        EXPECT_EQ(d.methods[i].selector, m.selector) << "method " << i;
        if (m.arguments) {
            EXPECT_EQ(d.methods[i].arguments, *m.arguments) << "method " << i;
        }
    }
}

// The same record as lines: "class NAME control", "arguments ...", "inlet 0 anything TEXT",
// "outlet 0 list TEXT", "method 0 mode int"; empty (after a failure) when it cannot be described.
inline std::vector<std::string> registration_lines(const std::string& class_name) {
    korvel::host h;
    korvel::class_description d;
    std::string why;
    if (!h.describe(class_name, d, &why)) {
        ADD_FAILURE() << why;
        return {};
    }
    std::vector<std::string> lines;
    for (const std::string& n : d.names) lines.push_back("class " + n + (d.signal ? " signal" : " control"));
    lines.push_back("arguments " + d.arguments);
    for (std::size_t i = 0; i < d.inlets.size(); ++i)
        lines.push_back("inlet " + std::to_string(i) + " " + std::string(korvel::kind_name(d.inlets[i].kind)) + " " +
                        d.inlets[i].assist);
    for (std::size_t j = 0; j < d.outlets.size(); ++j)
        lines.push_back("outlet " + std::to_string(j) + " " + std::string(korvel::kind_name(d.outlets[j].kind)) + " " +
                        d.outlets[j].assist);
    for (const auto& m : d.methods)
        lines.push_back("method " + std::to_string(m.inlet) + " " + m.selector + " " + m.arguments);
    return lines;
}

}  // namespace korvel::test
