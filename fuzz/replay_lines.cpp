// Arbitrary text as transcript lines: the replay must answer every line with one JSON line (or
// nothing) and never fail, whatever the setup, the kinds, the numbers and the hex say.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "host/Traceback.h"
#include "tuk/replay/Replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (host::SetErrorReporter([](std::string_view) {}), true);
    (void)quiet;
    tuk::replay::Replay replay;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    int lineNo = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::string answer = replay.Feed(line, ++lineNo);
        if (answer.empty()) continue;
        auto j = nlohmann::json::parse(answer, nullptr, false);
        if (j.is_discarded() || !j.is_object() || j["line"] != lineNo) {
            std::fprintf(stderr, "bad answer to line %d: %s\n", lineNo, answer.c_str());
            std::abort();
        }
    }
    return 0;
}
