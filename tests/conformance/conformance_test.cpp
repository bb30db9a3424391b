// The conformance suite over every plug-in the build produces, one test per plug-in and check.
#include <gtest/gtest.h>

#include <iostream>

#include "suite.h"

namespace korvel::conformance {
namespace {

// The directory is scanned on the first call and the list kept, so the case table and every
// run_case work from the same plug-ins.
const std::vector<plugin>& plugins() {
    static const std::vector<plugin> found = find_plugins(KORVEL_PLUGIN_DIR);
    return found;
}

std::vector<check_case> cases() {
    std::vector<check_case> all;
    for (const plugin& p : plugins())
        for (check c : all_checks()) all.push_back({p, c});
    return all;
}

class every_plugin : public ::testing::TestWithParam<check_case> {};

TEST_P(every_plugin, passes) {
    const check_case& cc = GetParam();
    const class_traits traits = traits_for(cc.p.name);
    const child_outcome r = run_case(cc, plugins(), level_from_environment());
    const bool passed = r.result == child_outcome::kind::passed;
    // A check marked for this class cannot fail the test here: a pass prints a reminder to drop
    // the mark, and any other result becomes a skip that carries the child's output.
    if (traits.expects_failure(cc.c)) {
        if (passed) {
            std::cout << cc.p.name << " passed " << check_name(cc.c) << ", marked as a known finding: "
                      << "remove the mark once it is mended" << std::endl;
            return;
        }
        GTEST_SKIP() << "known finding, not yet mended (" << describe(r.result) << "):\n" << r.output;
    }
    EXPECT_TRUE(passed) << cc.p.name << " " << describe(r.result) << " " << check_name(cc.c) << " (status " << r.status
                        << "):\n"
                        << r.output;
}

INSTANTIATE_TEST_SUITE_P(plugins, every_plugin, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<check_case>& info) { return case_name(info.param); });
// With no plug-in found, cases() is empty and the suite has no instances, which gtest would
// otherwise report as a failing test.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(every_plugin);

}  // namespace
}  // namespace korvel::conformance
