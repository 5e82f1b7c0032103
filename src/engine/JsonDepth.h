// JSON from outside with its nesting bounded. Parsing itself does not recurse, but copying,
// comparing and writing a value recurse once per level (and so does growing an ordered object that
// holds one): a line of a few hundred kilobytes of brackets would exhaust the stack. The depth is
// checked first by one pass over the bytes (brackets outside strings, escapes respected); a text
// deeper than the bound is not parsed at all, and the caller refuses it. Otherwise it is parsed
// plainly, so the whole read takes time in proportion to the text's length. (A parse callback
// would do the check too, but the parser then rescans the parent list at the end of each object:
// quadratic in the number of objects.)
//
// Read into nlohmann::json, whose objects are sorted maps: an ordered_json object looks up every
// key it adds by a linear scan, quadratic in the number of keys.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace engine {

// Deeper than any file or request of this program needs.
inline constexpr int kMaxJsonDepth = 64;

// The deepest level of lists and objects in `text` (the outermost is level 1), counted up to
// `stopAt`: a text of thousands of levels is known too deep at the first one past the bound.
// Brackets inside strings do not count. For text that is not JSON the figure means nothing, and
// the parse that follows refuses it.
inline int jsonDepth(std::string_view text, int stopAt = kMaxJsonDepth + 1) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;  // the escaped character, whatever it is, neither ends the string nor counts
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest && (deepest = depth) >= stopAt) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// Parses `text` as Json (nlohmann::json or nlohmann::ordered_json). Invalid JSON is a discarded
// value, or a parse_error when `allowExceptions`. When a list or object lies more than `maxDepth`
// levels deep, `tooDeep` is set and the text is not parsed: the answer is null.
template <typename Json>
Json parseJsonWithinDepth(std::string_view text, bool& tooDeep, bool allowExceptions = false,
                          int maxDepth = kMaxJsonDepth) {
    tooDeep = jsonDepth(text, maxDepth + 1) > maxDepth;
    if (tooDeep) return Json();
    return Json::parse(text, nullptr, allowExceptions);
}

}  // namespace engine
