// Lines of text from outside (request lines, transcripts), each bounded in length and the whole
// input bounded too, read in constant memory. A line longer than the bound is answered as too
// long the moment it passes the bound; what is left of it is then skipped, a buffer at a time,
// before the next line is read, so an input with no line end at all (/dev/zero) never grows the
// process. A reader of a whole file stops with TooMuch once the input passes its bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

namespace engine {

// Far above any real line: the longest transcript line (a full-state setup) is about 131 KB,
// a rules request a few hundred bytes.
inline constexpr size_t kMaxLineBytes = size_t(4) << 20;  // 4 MiB
// Far above any real file: a transcript of 100,000 rounds is about 150 MB.
inline constexpr uint64_t kMaxFileBytes = uint64_t(256) << 20;  // 256 MiB

// A bound as a person reads it: "4 MiB", "1 KiB", "300 bytes".
inline std::string describeBytes(uint64_t n) {
    if (n >= (uint64_t(1) << 20) && n % (uint64_t(1) << 20) == 0) return std::to_string(n >> 20) + " MiB";
    if (n >= 1024 && n % 1024 == 0) return std::to_string(n >> 10) + " KiB";
    return std::to_string(n) + " bytes";
}

class LineReader {
public:
    enum class Status {
        Line,     // `line` holds the next line, without its '\n' (nor a '\r' before it)
        TooLong,  // the next line is longer than maxLine; the rest of it is skipped
        TooMuch,  // the input passed maxTotal bytes: stop reading
        End,      // end of input (or a read error: see the stream's bad())
    };

    explicit LineReader(std::istream& in, size_t maxLine = kMaxLineBytes, uint64_t maxTotal = UINT64_MAX)
        : _in(in), _maxLine(maxLine), _maxTotal(maxTotal) {}

    Status next(std::string& line);

    // Bytes taken from the input so far, skipped ones included.
    uint64_t bytesRead() const { return _bytes; }

private:
    // Takes the next byte or returns false at the end of the input or past maxTotal.
    bool take(char& c);

    std::istream& _in;
    size_t _maxLine;
    uint64_t _maxTotal;
    uint64_t _bytes = 0;
    bool _skipping = false;  // inside a line already answered as too long
    bool _tooMuch = false;
};

}  // namespace engine
