// Cards as people write them: "5s", "10h", "Ad", "Kc", "Q♠", or a byte "0x45". Used by the
// command line, by logs and by tests; the rules themselves never see text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rules/CardVector.h"

namespace tuk::CardText {

// One card: a rank (A, 2 to 10, T, J, Q, K; any case) followed by a suit (s h c d or a suit
// symbol), or a byte in hexadecimal ("0x45"). Nothing else is a card.
std::optional<CardByte> ParseCard(std::string_view token);

// Cards separated by spaces or commas. On failure returns false, leaves `cards` as far as it
// got and says why in `error`; more cards than a card vector holds is a failure.
bool ParseCards(std::string_view text, CardVector& cards, std::string& error);

// "A♦", "10♥" (or "Ad", "10h" when ascii); a byte that is not a card of the pack is written
// in hexadecimal, "0x5e".
std::string FormatCard(CardByte card, bool ascii = false);
std::string FormatCards(const CardVector& cards, bool ascii = false);

// The name of a combination type code, in words: "single", "pair sequence", ...
std::string_view TypeName(int cardType);

}  // namespace tuk::CardText
