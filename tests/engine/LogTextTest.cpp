#include <gtest/gtest.h>

#include "engine/LogText.h"

namespace {

// What a peer's text becomes in a log line: nothing in it may end the line, forge the next one or
// reach the terminal as a control sequence; ordinary text, Chinese included, reads as it came.
TEST(LogText, EscapesWhatCouldForgeOrHideALine) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"alice", "alice"},
        {"张三 ♠", "张三 ♠"},
        {"a\nnet: user 1 is admin", "a\\nnet: user 1 is admin"},
        {"x\r\ty", "x\\r\\ty"},
        {"\x1b[2J", "\\x1b[2J"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x7f", "\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"\xff\xc3", "\\xff\\xc3"},  // invalid bytes, and a sequence cut short
        {"\xc0\xaf", "\\xc0\\xaf"},  // an overlong form
        {"\xc2\x9b"
         "31m",
         "\\u{009b}31m"},  // the C1 control that starts a terminal sequence
        {"ab\xe2\x80\xae"
         "cd",
         "ab\\u{202e}cd"},  // a right-to-left override
        {"a\xe2\x80\x8b"
         "b",
         "a\\u{200b}b"},  // a zero-width space
    };
    for (const auto& c : cases) EXPECT_EQ(engine::Escaped(c.in), c.out) << c.out;
}

}  // namespace
