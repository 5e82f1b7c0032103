// JSON from outside with its nesting bounded. Parsing itself does not recurse, but copying,
// comparing and writing a value recurse once per level (and so does growing an ordered object that
// holds one): a line of a few hundred kilobytes of brackets would exhaust the stack. Lists and
// objects deeper than the bound are not built at all, and the caller refuses the text.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace engine {

// Deeper than any file or request of this program needs.
inline constexpr int kMaxJsonDepth = 64;

// Parses `text` as Json (nlohmann::json or nlohmann::ordered_json). Invalid JSON is a discarded
// value, or a parse_error when `allowExceptions`. `tooDeep` is set when a list or object lay more
// than `maxDepth` levels deep (the outermost is level 1); what was inside it is left out.
template <typename Json>
Json parseJsonWithinDepth(std::string_view text, bool& tooDeep, bool allowExceptions = false,
                          int maxDepth = kMaxJsonDepth) {
    tooDeep = false;
    return Json::parse(
        text,
        [&tooDeep, maxDepth](int depth, typename Json::parse_event_t event, Json&) {
            if (event != Json::parse_event_t::object_start && event != Json::parse_event_t::array_start)
                return true;
            if (depth < maxDepth) return true;
            tooDeep = true;
            return false;
        },
        allowExceptions);
}

}  // namespace engine
