/*
 * Reports errors through a replaceable handler and builds the stack text for the default report.
 * TracebackHandler runs the installed reporter or falls back to LogErrorWithStack, which logs the
 * message with the frames CurrentStack collects. The reporter is one static object, shared with
 * SetErrorReporter.
 */
#include "host/Traceback.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <spdlog/spdlog.h>
#include <array>
#include <cstdlib>
#include <memory>

namespace host {

namespace {

ErrorReporter& reporter() {
    // Built on first use, so it exists even when an error is reported during static
    // initialization.
    static ErrorReporter installed;
    return installed;
}

// backtrace_symbols gives "binary(mangled+0x1c) [0x...]": demangle the part in parentheses.
std::string demangleFrame(const char* frame) {
    std::string line(frame);
    const auto open = line.find('(');
    const auto plus = line.find('+', open == std::string::npos ? 0 : open);
    // A frame such as "app(+0x1c)" has no name between the parenthesis and the plus, so it stays
    // as it is.
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return line;
    const std::string mangled = line.substr(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
    // Plain C names do not demangle and keep their original line.
    if (status != 0 || !name) return line;
    return line.substr(0, open + 1) + name.get() + line.substr(plus);
}

}  // namespace

std::string CurrentStack(int skip) {
    std::array<void*, 64> frames{};
    const int count = backtrace(frames.data(), static_cast<int>(frames.size()));
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames.data(), count), std::free);
    std::string out;
    // Frame 0 is this function.
    for (int i = 1 + (skip > 0 ? skip : 0); i < count; ++i) {
        out += "  ";
        // backtrace_symbols returns null when it cannot allocate; the raw addresses are still
        // printed then.
        out += symbols ? demangleFrame(symbols.get()[i]) : fmt::format("{}", frames[static_cast<size_t>(i)]);
        out += '\n';
    }
    return out;
}

void LogErrorWithStack(std::string_view message) {
    // Skipping one frame leaves this function out of its own report.
    spdlog::error("{}\nstack traceback:\n{}", message, CurrentStack(1));
}

void TracebackHandler(std::string_view message) {
    // A copy: the reporter may install another one while it runs.
    const ErrorReporter installed = reporter();
    if (installed) {
        installed(message);
    } else {
        LogErrorWithStack(message);
    }
}

ErrorReporter SetErrorReporter(ErrorReporter next) {
    ErrorReporter previous = std::move(reporter());
    reporter() = std::move(next);
    return previous;
}

}  // namespace host
