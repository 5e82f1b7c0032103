// Arbitrary text as transcript lines: the replay must answer every line with one JSON line (or
// nothing) and never fail, whatever the setup, the kinds, the numbers and the hex say. At most
// kMaxLines lines of an input are fed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/LineReader.h"

#include "host/Traceback.h"
#include "tuk/replay/Replay.h"

namespace {

// Lines of one input: a setup and a few lines after it (the seeds are rounds cut into such
// stretches), so that an input takes a fraction of a millisecond: each answer carries the
// client's whole state.
constexpr int kMaxLines = 4;

// An answer is one line of one JSON object whose first field is its line. (It is written by the
// JSON library, so it is JSON; what is checked is that it answers this line, and once.)
bool IsAnswerTo(const std::string& answer, int lineNo) {
    const std::string head = "{\"line\":" + std::to_string(lineNo) + ",";
    return answer.compare(0, head.size(), head) == 0 && answer.back() == '}' &&
           answer.find('\n') == std::string::npos;
}

// The replay read with a line bound of kLineBound (4 MiB for the program; its tests hold lines at
// that bound): the same reader, with lines near the bound a fuzzer can afford.
constexpr size_t kLineBound = 4096;

// "#long" and a byte d: the rest of the input's first line padded with spaces to at least
// kLineBound - 128 + d bytes, then its other lines, replayed by tuk::replay::Run through its reader: a line
// on either side of the bound.
void LongLine(std::string_view text) {
    const size_t d = static_cast<unsigned char>(text[5]);
    text.remove_prefix(6);
    const size_t end = std::min(text.find('\n'), text.size());
    std::string input(text.substr(0, end));
    // The line may be longer than that already: its own length decides.
    if (input.size() < kLineBound - 128 + d) input.append(kLineBound - 128 + d - input.size(), ' ');
    const size_t length = input.size();
    input += text.substr(end, std::string_view::npos);
    std::istringstream in(input);
    std::ostringstream out;
    const auto ended = tuk::replay::Run(in, out, engine::kMaxFileBytes, kLineBound);
    const std::string answers = out.str();
    const bool refused = answers.rfind(R"({"line":1,"error":"bad setup: line longer than 4 KiB"})", 0) == 0;
    if (ended != tuk::replay::RunEnd::Done || refused != (length > kLineBound)) {
        std::fprintf(stderr, "the long line of %zu bytes: %.200s\n", length, answers.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (host::SetErrorReporter([](std::string_view) {}), true);
    (void)quiet;
    if (size >= 6 && std::string_view(reinterpret_cast<const char*>(data), 5) == "#long") {
        LongLine(std::string_view(reinterpret_cast<const char*>(data), size));
        return 0;
    }
    tuk::replay::Replay replay;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    int lineNo = 0;
    while (!text.empty() && lineNo < kMaxLines) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNo;
        // A line past the replay's bound is refused unread, as tuk replay does (the bound is far
        // above any input the fuzzer makes; the test of it is in tests/tuk/ReplayTest.cpp).
        std::string answer = line.size() > engine::kMaxLineBytes
                                 ? replay.Refuse("line longer than 4 MiB", lineNo)
                                 : replay.Feed(line, lineNo);
        if (answer.empty()) continue;
        if (!IsAnswerTo(answer, lineNo)) {
            std::fprintf(stderr, "bad answer to line %d: %s\n", lineNo, answer.c_str());
            std::abort();
        }
    }
    return 0;
}
