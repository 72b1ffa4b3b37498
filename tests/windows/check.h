#pragma once
// A small check runner for the Windows test host: no GoogleTest for the
// cross build. Each case prints one PASS or FAIL line; the program's exit
// status counts the failures.
#include <string>
#include <vector>

namespace qvtest {

using CaseBody = void (*)();

struct CaseRegistration {
    CaseRegistration(const char* name, CaseBody body);
};

// A part a case runs in a process of its own (this program started with
// the part's flag and its arguments), so that a hang or a crash there is a
// failed check instead of a stuck run. The body's result is the exit code.
using ChildBody = int (*)(int argc, char** argv);
struct ChildRegistration {
    ChildRegistration(const char* flag, ChildBody body);
};

// Records a failed check of the running case; the case goes on.
void fail(const char* file, int line, const std::string& what);

std::string describe(long long value);
std::string describe(const std::string& value);

} // namespace qvtest

#define QV_CASE(name)                                                              \
    static void name();                                                            \
    static const ::qvtest::CaseRegistration name##_registration(#name, &name);     \
    static void name()

#define QV_CHECK(condition)                                                        \
    do {                                                                           \
        if (!(condition)) ::qvtest::fail(__FILE__, __LINE__, #condition);          \
    } while (0)

#define QV_CHECK_EQ(actual, expected)                                              \
    do {                                                                           \
        const auto& qv_a = (actual);                                               \
        const auto& qv_e = (expected);                                             \
        if (!(qv_a == qv_e))                                                       \
            ::qvtest::fail(__FILE__, __LINE__,                                     \
                           std::string(#actual " == " #expected ": got ") +        \
                               ::qvtest::describe(qv_a) + ", want " +              \
                               ::qvtest::describe(qv_e));                          \
    } while (0)
