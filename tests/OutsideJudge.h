#pragma once
// Outside programs that judge our files (unzip, ffprobe, identify, xmllint, Python modules).
// The CI machine installs them all, so there a missing one fails the test; elsewhere the
// test may skip with the reason.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace mwtest {

inline bool JudgesRequired()
{
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

// For a check inside a longer test: a failure on CI, a note elsewhere; the test goes on.
inline void NoteMissingJudge(const std::string& what)
{
    if (JudgesRequired())
        ADD_FAILURE() << "outside judge missing with CI=true: " << what;
    else
        std::cout << "outside judge missing, check left out: " << what << "\n";
}

// A Python script that exits with code 3 when one of the modules (a comma-separated list) is
// missing, then runs body.
inline std::string PythonWith(const std::string& modules, const std::string& body)
{
    return "import sys\ntry:\n    import " + modules + "\nexcept ImportError:\n    sys.exit(3)\n" + body;
}

} // namespace mwtest

// Ends the test: FAIL on CI, GTEST_SKIP elsewhere.
#define MW_SKIP_WITHOUT_JUDGE(what)                                                   \
    do {                                                                               \
        if (::mwtest::JudgesRequired())                                                \
            GTEST_FAIL() << "outside judge missing with CI=true: " << what;            \
        else                                                                           \
            GTEST_SKIP() << what;                                                      \
    } while (0)
