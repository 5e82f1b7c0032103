// The engine's one line breaker: cuts text into lines no wider than a width, for labels drawn
// wrapped and for the message box. Lines break at '\n' (a '\r' before it is dropped), between
// words, between any two characters of scripts written without spaces (Chinese, Japanese,
// Korean, full-width forms) and, for a word wider than a line, inside the word, at least one
// character a line. A closing mark (，。！ ) , . and the like) stays with what it follows and never
// starts a line. A run of spaces (a tab and U+3000 count as spaces) is one space, and no line
// starts or ends with one; other control characters draw nothing and are left out. Malformed
// UTF-8 bytes become U+FFFD (utf8::decode). A text ending in '\n' has no empty line after it.
//
// Widths are sums of the advances of code points, each asked of the caller once per call: the
// work is in proportion to the text's length, however long its lines are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The width one code point takes when drawn, in the unit of the width to fit.
using AdvanceOf = std::function<float(char32_t)>;

// The lines of `text` no wider than `width`. With more than maxLines lines, only maxLines are
// kept and the last one ends in `ellipsis`, shortened until it fits with it. maxLines 0: none.
std::vector<std::string> breakLines(std::string_view text, float width, const AdvanceOf& advance,
                                    size_t maxLines = SIZE_MAX, std::string_view ellipsis = "…");

}  // namespace engine
