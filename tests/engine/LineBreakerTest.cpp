// The engine's line breaker on advances of its own: which lines, and that each code point's
// width is asked once whatever the length of the text. (The rules' table of cases is the message
// box's, tests/host/MessageBoxViewTest.cpp, which wraps through this breaker.)
#include <gtest/gtest.h>

#include <map>

#include "engine/LineBreaker.h"

namespace {

// Narrow and wide letters, so that lines are cut by width, not by count.
float advanceOf(char32_t cp) {
    switch (cp) {
        case U'i':
            return 2;
        case U'm':
            return 8;
        case U' ':
            return 3;
        default:
            return cp < 0x80 ? 5 : 10;
    }
}

TEST(LineBreaker, LinesFitByTheSumOfTheirAdvances) {
    struct Case {
        std::string text;
        float width;
        size_t maxLines;
        std::vector<std::string> lines;
    } cases[] = {
        {"iiiii mm", 29, 9, {"iiiii mm"}},  // 10 + 3 + 16 = 29
        {"iiiii mm", 28, 9, {"iiiii", "mm"}},
        {"mm mm", 35, 9, {"mm mm"}},                // 16 + 3 + 16 = 35: exactly fits
        {"mm mm", 34, 9, {"mm", "mm"}},             // one point short
        {"iiiiiiiiii", 10, 9, {"iiiii", "iiiii"}},  // a word cut by width
        {"mmmm", 4, 9, {"m", "m", "m", "m"}},       // at least one character a line
        {"ab\n\ncd\n", 100, 9, {"ab", "", "cd"}},
        {"mmmm mmmm mmmm", 40, 2, {"mmmm", "mmm…"}},  // 24 + 10 fits, 32 + 10 does not
        {"", 10, 9, {""}},
        {"abc", 10, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(engine::breakLines(c.text, c.width, advanceOf, c.maxLines), c.lines);
    }
}

// 300,000 characters in one line of a very wide box: each distinct code point is measured once,
// so the work is the text's length, not its length times a line's.
TEST(LineBreaker, EachCodePointIsMeasuredOnce) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "ab\xE4\xB8\xAD";  // a b 中
    text += " \xFF";                                            // a space, and a malformed byte
    std::map<char32_t, int> asked;
    const auto lines = engine::breakLines(text, 1e9f, [&](char32_t cp) {
        ++asked[cp];
        return 1.f;
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), text.size() + 2);  // the malformed byte is U+FFFD, 3 bytes
    EXPECT_EQ(asked, (std::map<char32_t, int>{{U' ', 1}, {U'a', 1}, {U'b', 1}, {U'中', 1}, {0xFFFD, 1}}));
}

}  // namespace
