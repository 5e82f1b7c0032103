// Hands written as people write them, for the rules tests.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "rules/CardText.h"
#include "rules/GameLogic.h"

namespace tuk {

// "Qs Kh Ad 7c" -> the card vector; a typo fails the test that wrote it.
inline CardVector Cards(std::string_view text) {
    CardVector cards;
    std::string error;
    EXPECT_TRUE(CardText::ParseCards(text, cards, error)) << error;
    return cards;
}

inline std::vector<std::string> Texts(const CandidateList& list) {
    std::vector<std::string> out;
    for (const CardVector& c : list) out.push_back(CardText::FormatCards(c, true));
    return out;
}

inline void PrintTo(const CardVector& cards, std::ostream* os) {
    *os << '[' << CardText::FormatCards(cards, true) << ']';
}

}  // namespace tuk
