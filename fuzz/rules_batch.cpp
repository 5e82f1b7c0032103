// Arbitrary text as `tuk rules --batch` request lines: every line is answered with one line of
// JSON, an object; a request that is an object with an id has it echoed first, and what the rules
// hand back is made of the cards they were given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "app/RulesBatch.h"
#include "engine/LineReader.h"

namespace {

using Json = nlohmann::ordered_json;

void Check(bool ok, const char* what, const std::string& line, const std::string& answer) {
    if (!ok) {
        std::fprintf(stderr, "%s\nrequest: %s\nanswer: %s\n", what, line.c_str(), answer.c_str());
        std::abort();
    }
}

// Every card of `part` taken out of `from`, each at most as often as it is there.
bool MadeOf(const Json& part, const Json& from) {
    if (!part.is_array() || !from.is_array()) return false;
    std::size_t count[256] = {};
    for (const Json& c : from) ++count[c.get<std::uint8_t>()];
    for (const Json& c : part) {
        if (!c.is_number_unsigned() || c.get<std::uint64_t>() > 255) return false;
        if (count[c.get<std::uint8_t>()]-- == 0) return false;
    }
    return true;
}

void CheckAnswer(const std::string& line, const std::string& answer) {
    Check(answer.find('\n') == std::string::npos, "the answer is more than one line", line, answer);
    const Json a = Json::parse(answer, nullptr, false);
    Check(!a.is_discarded() && a.is_object() && !a.empty(), "the answer is not a JSON object", line, answer);
    const bool refused = a.contains("error");
    Check(!refused || a.at("error").is_string(), "the error is not a text", line, answer);
    // Read back here only while it is short: a long line may be nested deeper than copying it
    // here could bear.
    if (line.size() > 4096) return;
    const Json req = Json::parse(line, nullptr, false);
    if (req.is_discarded() || !req.is_object()) {
        Check(refused, "a line that is no request is not refused", line, answer);
        return;
    }
    if (refused) return;
    if (auto id = req.find("id"); id != req.end())
        Check(a.begin().key() == "id" && a.front() == *id, "the id is not echoed first", line, answer);
    const std::string op = req.at("op").get<std::string>();
    if (op == "sort") {
        Check(MadeOf(a.at("cards"), req.at("cards")) && a.at("cards").size() == req.at("cards").size(),
              "the sort is not a permutation", line, answer);
    } else if (op == "remove") {
        Check(MadeOf(a.at("cards"), req.at("cards")), "removing added cards", line, answer);
    } else if (op == "search") {
        Check(MadeOf(a.at("cards"), req.at("hand")), "the search offers cards not in the hand", line, answer);
    } else if (op == "candidates") {
        for (const Json& c : a.at("candidates"))
            Check(MadeOf(c, req.at("hand")), "a candidate holds cards not in the hand", line, answer);
    } else if (op == "split") {
        Check(MadeOf(a.at("singles"), req.at("cards")), "a single not given", line, answer);
        std::size_t n = a.at("singles").size();
        for (const char* k : {"pairs", "triplets", "quads"})
            for (const Json& g : a.at(k)) {
                Check(MadeOf(g, req.at("cards")), "a group holds cards not given", line, answer);
                n += g.size();
            }
        Check(n == req.at("cards").size(), "the split loses or adds cards", line, answer);
    }
}

// The batch read with a line bound of kLineBound (4 MiB for the program; its tests hold lines at
// that bound): the same reader, with lines near the bound a fuzzer can afford.
constexpr std::size_t kLineBound = 4096;

// An input that starts with "#long" and a byte d stands for a request line of at least
// kLineBound - 128 + d bytes (the rest of its first line, padded with spaces), then its other
// lines: lines on both sides of the bound. They go through the batch's reader, which must answer
// every line once, the long one refused when past the bound.
void LongLine(std::string_view text) {
    const std::size_t d = static_cast<unsigned char>(text[5]);
    text.remove_prefix(6);
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string input(text.substr(0, end));
    const std::size_t length = kLineBound - 128 + d;
    if (input.size() < length) input.append(length - input.size(), ' ');
    const std::size_t first = input.size();  // the rest of the first line may be longer already
    input += text.substr(end);
    std::istringstream in(input);
    std::ostringstream out;
    const bool ended = app::RunRulesBatch(in, out, kLineBound) == app::BatchEnd::Done;
    std::size_t lines = 0;
    for (char c : input) lines += c == '\n';
    if (!input.empty() && input.back() != '\n') ++lines;
    const std::string answers = out.str();
    std::size_t answered = 0;
    for (char c : answers) answered += c == '\n';
    const bool refused = answers.rfind(R"({"error":"request longer than 4 KiB"})", 0) == 0;
    Check(ended && answered == lines && refused == (first > kLineBound),
          "the long line is not answered once, and refused only past the bound", input.substr(0, 64),
          answers.substr(0, 200));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.size() >= 6 && text.substr(0, 5) == "#long") {
        LongLine(text);
        return 0;
    }
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string line(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        CheckAnswer(line, app::AnswerRulesRequest(line));
    }
    return 0;
}
