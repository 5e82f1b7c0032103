// The add-in's log lines: informational lines only at debug level 2, error lines always. The
// level starts at 0 and is set when hall/config is loaded.
#pragma once

#include <spdlog/spdlog.h>

#include <fmt/format.h>

namespace hall {

int DebugLevel();
void SetDebugLevel(int level);

template <class... A>
void LogInfo(fmt::format_string<A...> format, A&&... args) {
    if (DebugLevel() >= 2) spdlog::info(format, std::forward<A>(args)...);
}

template <class... A>
void LogError(fmt::format_string<A...> format, A&&... args) {
    spdlog::error(format, std::forward<A>(args)...);
}

}  // namespace hall
