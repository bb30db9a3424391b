// Each check fails on the probe plug-in built with the fault it exists to catch, and the clean
// probe passes every check: the suite cannot pass by accident.
#include <gtest/gtest.h>

#include "suite.h"

namespace korvel::conformance {
namespace {

// Builds the entry from the name alone, without looking at the disk: "vet~" becomes
// KORVEL_PROBE_DIR/vet~.so.
plugin probe(const std::string& name) {
    return {name, std::string(KORVEL_PROBE_DIR) + "/" + name + ".so", KORVEL_PROBE_DIR};
}

const std::vector<plugin>& probes() {
    static const std::vector<plugin> found = find_plugins(KORVEL_PROBE_DIR);
    return found;
}

// The fault text completes the sentence "passed <probe>, which ..." in the failure message, so it
// starts with a verb and has no full stop.
struct faulty {
    const char* probe;
    check c;
    const char* fault;
};

// One check may have several rows, as messages does, because each row stands for a separate way to
// fail it. A new row needs a probe and check pair not yet listed, since the test name is made from
// the two.
const faulty faults[] = {
    {"vet_exports~", check::load, "exports a helper beside its entry points"},
    {"vet_banner_twice~", check::create_free, "posts the banner twice per creation"},
    {"vet_leak~", check::create_free, "keeps its table after it is freed"},
    {"vet_creation_crash~", check::creation_args, "aborts on a negative count"},
    {"vet_crash_on_message~", check::messages, "dereferences null on an index past the end"},
    {"vet_unwritten~", check::messages, "leaves the last sample of an outlet unwritten"},
    {"vet_overrun~", check::messages, "writes one sample past its output vector"},
    {"vet_sticky_nan~", check::non_finite, "keeps a NaN in its filter for ever"},
    {"vet_rate~", check::rates_blocks, "computes a NaN coefficient above 200 kHz"},
    {"vet_block_dependent~", check::buffers_blocks, "steps a glide once per block"},
    {"vet_in_place~", check::buffers_blocks, "writes an output before it reads the inputs"},
    {"vet_allocates~", check::perform_allocations, "allocates scratch in perform"},
    {"vet_deadlock~", check::threads, "waits in a handler for the signal routine to run a block"},
};

// gtest finds this by argument-dependent lookup; without it a failing parameter would be printed
// as raw bytes.
void PrintTo(const faulty& f, std::ostream* out) { *out << f.probe << " " << check_name(f.c); }

class faulty_probe : public ::testing::TestWithParam<faulty> {};

TEST_P(faulty_probe, fails_its_check) {
    const faulty& f = GetParam();
    const child_outcome r = run_case({probe(f.probe), f.c}, probes(), level::quick);
    // Failed, crashed and hung all count as caught, since a fault may abort the child or block it
    // rather than make the check return false.
    EXPECT_NE(r.result, child_outcome::kind::passed)
        << check_name(f.c) << " passed " << f.probe << ", which " << f.fault << ":\n"
        << r.output;
    // Printed on success too, so the log shows what stopped the probe and a reader can tell
    // whether it was the intended fault. The output is cut to its first 2000 characters.
    std::cout << f.probe << ": " << check_name(f.c) << " " << describe(r.result) << "\n" << r.output.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(faults, faulty_probe, ::testing::ValuesIn(faults),
                         [](const ::testing::TestParamInfo<faulty>& info) {
                             return case_name({probe(info.param.probe), info.param.c});
                         });

class clean_probe : public ::testing::TestWithParam<check> {};

// The counterpart of fails_its_check: it uses the same quick level and probe list, so a check that
// rejects everything is exposed here.
TEST_P(clean_probe, passes) {
    const check c = GetParam();
    const child_outcome r = run_case({probe("vet~"), c}, probes(), level::quick);
    EXPECT_EQ(r.result, child_outcome::kind::passed) << check_name(c) << " " << describe(r.result) << ":\n" << r.output;
}

INSTANTIATE_TEST_SUITE_P(checks, clean_probe, ::testing::ValuesIn(all_checks()),
                         [](const ::testing::TestParamInfo<check>& info) {
                             // The check name serves as the test name unchanged, so it must be
                             // unique and hold only letters, digits and underscores.
                             return std::string(check_name(info.param));
                         });

}  // namespace
}  // namespace korvel::conformance
