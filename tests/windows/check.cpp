/*
 * Collects test cases and child-process bodies as static objects register them, then runs them
 * from main. A first argument equal to a child's flag hands the process to that child; otherwise
 * it filters the cases by substring. Failed checks raise one shared counter, and main compares it
 * before and after each body to decide PASS or FAIL.
 */
#include "check.h"

#include <cstdio>
#include <cstring>

namespace qvtest {

namespace {

struct Case {
    const char* name;
    CaseBody body;
};

// A function-local static is built on first call, so registrations running during static
// initialisation in other files find a constructed vector, whatever their order.
std::vector<Case>& cases() {
    static std::vector<Case> all;
    return all;
}

int failedChecks = 0;

} // namespace

struct Child {
    const char* flag;
    ChildBody body;
};

std::vector<Child>& children() {
    static std::vector<Child> all;
    return all;
}

CaseRegistration::CaseRegistration(const char* name, CaseBody body) { cases().push_back({name, body}); }
ChildRegistration::ChildRegistration(const char* flag, ChildBody body) { children().push_back({flag, body}); }

void fail(const char* file, int line, const std::string& what) {
    ++failedChecks;
    std::printf("  %s:%d: %s\n", file, line, what.c_str());
    std::fflush(stdout);
}

std::string describe(long long value) { return std::to_string(value); }
std::string describe(const std::string& value) { return "\"" + value + "\""; }

} // namespace qvtest

// Runs every case, or those whose names contain the first argument; or, for
// a child's flag, that child.
int main(int argc, char** argv) {
    for (const auto& child : qvtest::children()) {
        if (argc > 1 && std::strcmp(argv[1], child.flag) == 0) return child.body(argc, argv);
    }
    const char* filter = argc > 1 ? argv[1] : "";
    int failedCases = 0;
    int run = 0;
    for (const auto& c : qvtest::cases()) {
        if (!std::strstr(c.name, filter)) continue;
        ++run;
        std::printf("RUN  %s\n", c.name);
        std::fflush(stdout);
        const int before = qvtest::failedChecks;
        c.body();
        const bool passed = qvtest::failedChecks == before;
        if (!passed) ++failedCases;
        std::printf("%s %s\n", passed ? "PASS" : "FAIL", c.name);
        std::fflush(stdout);
    }
    std::printf("%d of %d cases passed\n", run - failedCases, run);
    // Status 2 keeps an empty run apart from failed cases, which give 1.
    if (run == 0) return 2;   // a filter that matches nothing is a mistake
    return failedCases == 0 ? 0 : 1;
}
