// Running the tuk executable from a test: the tests run in the build directory, where it is.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace apptest {

// A path in the temporary folder of this test alone: ctest runs the tests side by side, and
// another build's suite may run beside this one.
inline std::string TempPath(const std::string& stem) {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    return testing::TempDir() + stem + "_" + std::to_string(::getpid()) + "_" + test->test_suite_name() +
           "_" + test->name();
}

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

// Runs a shell command; standard output is read through a pipe, standard error is caught in a
// file of the test's own (ctest runs the tests side by side).
inline Outcome RunShell(const std::string& command) {
    const std::string errFile = TempPath("tuk_err") + ".txt";
    Outcome run;
    FILE* pipe = popen((command + " 2>" + errFile).c_str(), "r");
    if (!pipe) return run;
    for (int c; (c = std::fgetc(pipe)) != EOF;) run.out += static_cast<char>(c);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errFile);
    run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return run;
}

}  // namespace apptest
