// The host's error reporter: the handler that the client's error trap calls with the message of
// a failure. It writes the message and the call stack to the log at error level. An add-in that
// brings a report of its own installs it with SetErrorReporter.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace host {

using ErrorReporter = std::function<void(std::string_view message)>;

// Reports an error through the installed reporter (by default: log it with the stack).
void TracebackHandler(std::string_view message);

// Installs `reporter` and returns the one installed before; an empty function restores the
// default. Main thread only.
ErrorReporter SetErrorReporter(ErrorReporter reporter);

// The default report, for reporters that add to it rather than replace it.
void LogErrorWithStack(std::string_view message);

// The current call stack, one frame a line, innermost first, starting `skip` frames above the
// caller. Names are demangled where the binary has them.
std::string CurrentStack(int skip = 0);

}  // namespace host
