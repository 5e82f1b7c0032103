// Bounded lines: too long lines are answered and skipped in constant memory, and a whole input
// past its bound stops the reading.
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>

#include "engine/JsonDepth.h"
#include "engine/LineReader.h"

namespace {

using engine::LineReader;
using Status = LineReader::Status;

// `count` bytes of `fill` and then `tail`, made as they are read: an input far larger than the
// memory a test may use, like a device that never ends a line.
class EndlessBytes : public std::streambuf {
public:
    EndlessBytes(uint64_t count, char fill, std::string tail)
        : _left(count), _fill(fill), _tail(std::move(tail)) {}

protected:
    int_type underflow() override {
        if (_left > 0) {
            const size_t n = size_t(std::min<uint64_t>(_left, sizeof _buffer));
            std::fill_n(_buffer, n, _fill);
            _left -= n;
            setg(_buffer, _buffer, _buffer + n);
            return traits_type::to_int_type(_buffer[0]);
        }
        if (!_tailGiven && !_tail.empty()) {
            _tailGiven = true;
            setg(_tail.data(), _tail.data(), _tail.data() + _tail.size());
            return traits_type::to_int_type(_tail[0]);
        }
        return traits_type::eof();
    }

private:
    uint64_t _left;
    char _fill;
    std::string _tail;
    bool _tailGiven = false;
    char _buffer[65536];
};

struct Read {
    Status status;
    std::string line;
};

std::vector<Read> readAll(std::istream& in, size_t maxLine, uint64_t maxTotal = UINT64_MAX) {
    LineReader reader(in, maxLine, maxTotal);
    std::vector<Read> out;
    std::string line;
    for (Status s; (s = reader.next(line)) != Status::End;) {
        out.push_back({s, line});
        if (s == Status::TooMuch) break;
    }
    return out;
}

TEST(LineReader, LinesUpToTheBoundAreReadAndLongerOnesAnsweredAndSkipped) {
    struct Case {
        std::string input;
        size_t maxLine;
        uint64_t maxTotal;
        std::vector<std::pair<Status, std::string>> reads;
        const char* why;
    };
    const Case cases[] = {
        {"ab\ncd\n", 4, UINT64_MAX, {{Status::Line, "ab"}, {Status::Line, "cd"}}, "plain lines"},
        {"ab\r\ncd", 4, UINT64_MAX, {{Status::Line, "ab"}, {Status::Line, "cd"}}, "CR LF, no final line end"},
        {"\n\n", 4, UINT64_MAX, {{Status::Line, ""}, {Status::Line, ""}}, "empty lines"},
        {"abcd\nabcde\nok\n",
         4,
         UINT64_MAX,
         {{Status::Line, "abcd"}, {Status::TooLong, ""}, {Status::Line, "ok"}},
         "one byte over the bound"},
        {"abcdefghij", 4, UINT64_MAX, {{Status::TooLong, ""}}, "a last line too long, without its end"},
        {"abcde\nfghij\n",
         4,
         UINT64_MAX,
         {{Status::TooLong, ""}, {Status::TooLong, ""}},
         "one answer a line"},
        {"ab\ncd\n", 4, 6, {{Status::Line, "ab"}, {Status::Line, "cd"}}, "exactly the whole bound"},
        {"ab\ncd\ne",
         4,
         6,
         {{Status::Line, "ab"}, {Status::Line, "cd"}, {Status::TooMuch, ""}},
         "one byte past the whole bound"},
        {"abcdefgh\nx",
         4,
         8,
         {{Status::TooLong, ""}, {Status::TooMuch, ""}},
         "past the bound while skipping"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::istringstream in(c.input);
        const auto reads = readAll(in, c.maxLine, c.maxTotal);
        ASSERT_EQ(reads.size(), c.reads.size());
        for (size_t i = 0; i < reads.size(); ++i) {
            EXPECT_EQ(reads[i].status, c.reads[i].first) << i;
            EXPECT_EQ(reads[i].line, c.reads[i].second) << i;
        }
    }
}

// 64 MiB on one line through a bound of 1 MiB: answered at once as too long, then skipped
// without ever holding more than the bound; the line after it is read as usual.
TEST(LineReader, AnEndlessLineIsSkippedInConstantMemory) {
    const uint64_t huge = uint64_t(64) << 20;
    EndlessBytes bytes(huge, '\0', "\nafter\n");
    std::istream in(&bytes);
    LineReader reader(in, size_t(1) << 20);
    std::string line;
    EXPECT_EQ(reader.next(line), Status::TooLong);
    EXPECT_LE(line.capacity(), (size_t(1) << 20) * 2);
    EXPECT_LE(reader.bytesRead(), (uint64_t(1) << 20) + 1);
    EXPECT_EQ(reader.next(line), Status::Line);
    EXPECT_EQ(line, "after");
    EXPECT_LE(line.capacity(), (size_t(1) << 20) * 2);
    EXPECT_EQ(reader.bytesRead(), huge + 7);
    EXPECT_EQ(reader.next(line), Status::End);
}

TEST(LineReader, AnInputWithoutEndStopsAtTheWholeBound) {
    EndlessBytes bytes(UINT64_MAX, 'x', "");
    std::istream in(&bytes);
    LineReader reader(in, 1000, uint64_t(8) << 20);
    std::string line;
    EXPECT_EQ(reader.next(line), Status::TooLong);
    EXPECT_EQ(reader.next(line), Status::TooMuch);
    EXPECT_EQ(reader.bytesRead(), uint64_t(8) << 20);
}

TEST(JsonDepth, BracketsCountOutsideStringsOnly) {
    struct Case {
        std::string text;
        int depth;
    } cases[] = {
        {"1", 0},
        {"[]", 1},
        {"[{}, [[]]]", 3},
        {R"(["[[[", "{"])", 1},
        {R"(["\"[[", 2])", 1},
        {R"(["\\", [2]])", 2},  // an escaped backslash: the quote after it ends the string
        {R"({"a\\\"[": [[]]})", 3},
        {"]]]][", 1},  // not JSON: the parse refuses it, the count never goes below zero
        {std::string(200000, '['), engine::kMaxJsonDepth + 1},  // counted no further than needed
    };
    for (const Case& c : cases) EXPECT_EQ(engine::jsonDepth(c.text), c.depth) << c.text.substr(0, 40);
    bool tooDeep = false;
    EXPECT_EQ(
        engine::parseJsonWithinDepth<nlohmann::json>(std::string(64, '[') + std::string(64, ']'), tooDeep)
            .dump()
            .size(),
        128u);
    EXPECT_FALSE(tooDeep);
    EXPECT_TRUE(
        engine::parseJsonWithinDepth<nlohmann::json>(std::string(65, '[') + std::string(65, ']'), tooDeep)
            .is_null());
    EXPECT_TRUE(tooDeep);
}

}  // namespace
