// The client's log lines. Formats are printf-style, as the client's messages are written;
// informational lines appear only at debug level 2, error lines always.
#pragma once

#include <fmt/printf.h>
#include <spdlog/spdlog.h>

#include <string>

#include "tuk/common/Value.h"

namespace tuk {

// Starts at config::DEBUG; tests and the command line may raise it.
int DebugLevel();
void SetDebugLevel(int level);

namespace detail {
// Values are rendered as text for %s; other arguments pass through.
inline std::string logArg(const Value& v) {
    return tostring(v);
}
template <class T>
const T& logArg(const T& v) {
    return v;
}
}  // namespace detail

template <class... A>
void LogInfo(const char* format, const A&... args) {
    if (DebugLevel() >= 2) spdlog::info(fmt::sprintf(format, detail::logArg(args)...));
}

template <class... A>
void LogError(const char* format, const A&... args) {
    spdlog::error(fmt::sprintf(format, detail::logArg(args)...));
}

}  // namespace tuk
