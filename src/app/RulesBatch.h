// `tuk rules --batch`: the card rules for programs. One JSON request per line in, one JSON answer
// per line out, in order; a malformed or too long line is answered with {"error": ...} and the
// batch goes on.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "engine/LineReader.h"

namespace app {

// Answers one request line (without its line end) with one line of JSON (without its line end).
std::string AnswerRulesRequest(const std::string& line);

// How a batch ended.
enum class BatchEnd {
    Done,          // at the end of the input, every line answered
    InputFailed,   // the input could not be read to its end (in.bad())
    OutputFailed,  // an answer could not be written; the batch stopped there
};

// Answers every line of `in` on `out`, flushed line by line, until the end of input. A line
// longer than engine::kMaxLineBytes is answered {"error":"request longer than 4 MiB"} and the
// rest of it skipped, in constant memory.
// (maxLine: a smaller bound, for the fuzz target.)
BatchEnd RunRulesBatch(std::istream& in, std::ostream& out, size_t maxLine = engine::kMaxLineBytes);

}  // namespace app
