// Text that came from outside (a peer, a file, a command line) as a log line may show it: every
// control character, invalid byte and invisible direction mark written out, so such text can
// neither end the line nor forge the next one, nor steer the terminal that shows the log.
//
//   spdlog::warn("net: chat from {} dropped", engine::Escaped(nick));
#pragma once

#include <string>
#include <string_view>

namespace engine {

// Printable UTF-8 stays as it is; a backslash doubles; \n, \r and \t are written so; any other
// control character or invalid byte is \xHH; C1 controls, the direction marks and overrides
// (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and other format characters that hide
// text are \u{HHHH}.
std::string Escaped(std::string_view text);

}  // namespace engine
