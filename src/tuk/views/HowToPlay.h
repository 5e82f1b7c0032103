// What the how-to-play page says, taken from the card rules and the game's constants so that it
// can never say something else than the game does: the order of the values and of the suits,
// each kind of play with an example and what beats it, the black five, the scores by place and
// the keys. The page (TukRulesLayer) draws it; the entries stand apart so they can be checked.
#pragma once

#include <string>
#include <vector>

#include "rules/CardVector.h"

namespace tuk::HowToPlay {

struct Entry {
    enum class Kind { Head, Line, Cards };
    Kind kind = Kind::Line;
    std::string text;  // the title, the line, or the label before the cards
    CardVector cards;  // for Cards
};

// The name the page gives a kind of play (a CARD_TYPE_ code); empty for none.
std::string TypeName(int cardType);

// The page, top to bottom.
std::vector<Entry> Entries();

}  // namespace tuk::HowToPlay
