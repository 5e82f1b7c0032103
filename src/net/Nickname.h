// A nickname as the server takes it: cleaned (Frames' CleanNick), then in one normal form (NFC,
// by utf8proc), so that a name typed with composed or decomposed letters is one user. The form
// is what the server stores and compares. Names that would let one person pass for another are
// refused: control or format characters (zero-width, direction marks and overrides), nothing
// but spaces of any kind, or the name a bot plays under.
#pragma once

#include <string>
#include <string_view>

namespace net {

struct NickCheck {
    std::string nick;     // the normal form; empty when refused
    std::string refusal;  // the text told to the client; empty when taken
    std::string why;      // the reason, for the log
};

NickCheck CheckNick(std::string_view nick);

// The names bots play under ("Bot" and a number, in any case).
bool IsBotNick(std::string_view nick);

}  // namespace net
