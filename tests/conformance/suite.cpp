// Running one conformance check in a child process; sanitizer options for every child.
#include "suite.h"

// The children must report failed allocations as nullptr (a plug-in asked for an absurd size
// must get the chance to refuse the instance), and a sanitizer report must end the child.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "allocator_may_return_null=1:detect_leaks=1";
}
extern "C" __attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

namespace korvel::conformance {

child_outcome run_case(const check_case& cc, const std::vector<plugin>& others, level lv) {
    return run_in_child([&] { return run_check(cc.c, cc.p, others, lv); }, check_timeout(cc.c, lv));
}

void PrintTo(const check_case& cc, std::ostream* out) { *out << cc.p.name << " " << check_name(cc.c); }

std::string case_name(const check_case& cc) {
    std::string n;
    for (char ch : cc.p.name) {
        if (ch == '~')
            n += "_tilde";
        else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
            n += ch;
        else
            n += '_';
    }
    return n + "_" + check_name(cc.c);
}

}  // namespace korvel::conformance
