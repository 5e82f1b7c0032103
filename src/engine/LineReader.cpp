#include "engine/LineReader.h"

#include <exception>

namespace engine {

bool LineReader::take(char& c) {
    if (_tooMuch) return false;
    if (_bytes >= _maxTotal) {
        // One byte more than allowed tells a file of exactly maxTotal from a longer one.
        try {
            if (_in.rdbuf()->sgetc() == std::char_traits<char>::eof()) return false;
        } catch (const std::exception&) {
            _in.setstate(std::ios::badbit);
            return false;
        }
        _tooMuch = true;
        return false;
    }
    std::char_traits<char>::int_type got;
    try {
        got = _in.rdbuf()->sbumpc();
    } catch (const std::exception&) {
        // A file buffer throws when the system refuses a read; the stream tells it as bad().
        _in.setstate(std::ios::badbit);
        return false;
    }
    if (got == std::char_traits<char>::eof()) return false;
    ++_bytes;
    c = std::char_traits<char>::to_char_type(got);
    return true;
}

LineReader::Status LineReader::next(std::string& line) {
    line.clear();
    if (!_in.good()) return Status::End;
    char c = 0;
    if (_skipping) {
        while (take(c) && c != '\n') {
        }
        _skipping = false;
        if (_tooMuch) return Status::TooMuch;
    }
    bool any = false;
    while (take(c)) {
        any = true;
        if (c == '\n') break;
        if (line.size() == _maxLine) {
            // The bound is passed: the line is answered now, and the rest of it skipped later.
            line.clear();
            _skipping = true;
            return Status::TooLong;
        }
        line.push_back(c);
    }
    if (_tooMuch) return Status::TooMuch;
    if (!any) {
        _in.setstate(std::ios::eofbit);
        return Status::End;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return Status::Line;
}

}  // namespace engine
