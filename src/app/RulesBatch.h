// `tuk rules --batch`: the card rules for programs. One JSON request per line in, one JSON answer
// per line out, in order; a malformed line is answered with {"error": ...} and the batch goes on.
#pragma once

#include <iosfwd>
#include <string>

namespace app {

// Answers one request line (without its line end) with one line of JSON (without its line end).
std::string AnswerRulesRequest(const std::string& line);

// Answers every line of `in` on `out` until the end of input; returns the exit code, 0.
int RunRulesBatch(std::istream& in, std::ostream& out);

}  // namespace app
