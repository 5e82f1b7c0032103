/*
 * Translates between card bytes and text in both directions. ParseCards cuts the text into tokens
 * and ParseCard reads each one, either as a hexadecimal byte or as a rank and a suit, for which
 * RankOf and SuitOf return 0 when nothing matches. FormatCard goes back through tables indexed by
 * the same rank and suit numbers.
 */
#include "rules/CardText.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "rules/Card.h"
#include "rules/GameShare.h"

namespace tuk::CardText {

namespace {

// Indexed by value code, 1 to 13; the empty entry at 0 keeps the codes usable without an offset.
constexpr std::array<std::string_view, 14> kRanks = {"",  "A", "2", "3",  "4", "5", "6",
                                                     "7", "8", "9", "10", "J", "Q", "K"};
constexpr std::array<std::string_view, 5> kSymbols = {"", "♦", "♣", "♥", "♠"};
constexpr std::array<char, 5> kLetters = {'?', 'd', 'c', 'h', 's'};

int RankOf(std::string_view r) {
    if (r.size() == 1) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(r[0])));
        switch (c) {
            case 'A':
                return 1;
            case 'T':
                return 10;
            case 'J':
                return 11;
            case 'Q':
                return 12;
            case 'K':
                return 13;
            default:
                // A lone "1" gives 0, since ten is written "10" or "T".
                return c >= '2' && c <= '9' ? c - '0' : 0;
        }
    }
    return r == "10" ? 10 : 0;
}

int SuitOf(std::string_view s) {
    if (s.size() == 1) {
        switch (std::tolower(static_cast<unsigned char>(s[0]))) {
            case 'd':
                return 1;
            case 'c':
                return 2;
            case 'h':
                return 3;
            case 's':
                return 4;
            default:
                return 0;
        }
    }
    // Outlined symbols follow the filled ones in the same suit order, so subtracting 4 folds them
    // together: ♡ at index 7 gives 3, hearts.
    static constexpr std::array<std::string_view, 9> symbols = {"", "♦", "♣", "♥", "♠", "♢", "♧", "♡", "♤"};
    for (std::size_t i = 1; i < symbols.size(); ++i)
        if (s == symbols[i]) return static_cast<int>(i > 4 ? i - 4 : i);
    return 0;
}

std::optional<CardByte> ParseHex(std::string_view t) {
    // The length includes the "0x", leaving one or two digits, so the value always fits a byte:
    // "0x45" gives 4 * 16 + 5 = 69.
    if (t.size() < 3 || t.size() > 4) return std::nullopt;
    int v = 0;
    for (char c : t.substr(2)) {
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                  : -1;
        if (d < 0) return std::nullopt;
        v = v * 16 + d;
    }
    return static_cast<CardByte>(v);
}

}  // namespace

std::optional<CardByte> ParseCard(std::string_view token) {
    if (token.size() >= 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) return ParseHex(token);
    // The rank is one character, or "10"; the suit is the rest.
    for (std::size_t rankLength : {std::size_t{2}, std::size_t{1}}) {
        // Two characters are tried first so that "10h" splits into "10" and "h". "5s" is too short
        // for that and is split after one character; "10" alone has no suit and fails both ways.
        if (token.size() <= rankLength) continue;
        const int rank = RankOf(token.substr(0, rankLength));
        const int suit = SuitOf(token.substr(rankLength));
        if (rank != 0 && suit != 0)
            return Card::make(static_cast<CardByte>(suit << 4), static_cast<CardByte>(rank));
    }
    return std::nullopt;
}

// Cards are appended to what the vector already holds, and those count towards its capacity. Empty
// text, or separators alone, succeeds and adds nothing; `error` is written only on failure.
bool ParseCards(std::string_view text, CardVector& cards, std::string& error) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == ',' || text[i] == '\t') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != ',' && text[j] != '\t') ++j;
        const std::string_view token = text.substr(i, j - i);
        const auto card = ParseCard(token);
        if (!card) {
            error = "not a card: \"" + std::string(token) + "\" (write 5s, 10h, Ad, K♣ or 0x45)";
            return false;
        }
        // Tested before the append because push_back asserts on a full vector and, with asserts
        // off, drops the card silently.
        if (cards.full()) {
            error = "more cards than a pack";
            return false;
        }
        cards.push_back(*card);
        i = j;
    }
    return true;
}

std::string FormatCard(CardByte card, bool ascii) {
    const int suit = Card::suitNumber(card);
    const int value = Card::value(card);
    // This check also guards the table lookups below: 0x5e has suit 5, past the end of both suit
    // tables, so it is written as "0x5e", which ParseCard reads back to the same byte.
    if (suit < 1 || suit > 4 || value < 1 || value > 13) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "0x%02x", card);
        return buf;
    }
    std::string text(kRanks[value]);
    if (ascii)
        text += kLetters[suit];
    else
        text += kSymbols[suit];
    return text;
}

std::string FormatCards(const CardVector& cards, bool ascii) {
    std::string text;
    for (CardByte c : cards) {
        // No card formats to an empty string, so the text is empty only before the first card and
        // the spaces fall strictly between cards.
        if (!text.empty()) text += ' ';
        text += FormatCard(c, ascii);
    }
    return text;
}

// Each result views a string literal, so callers may keep it without copying.
std::string_view TypeName(int cardType) {
    switch (cardType) {
        case GameShare::CARD_TYPE_NULL:
            return "no combination";
        case GameShare::CARD_TYPE_SINGLE:
            return "single";
        case GameShare::CARD_TYPE_DOUBLE:
            return "pair";
        case GameShare::CARD_TYPE_SINGLE_STRAIGHT:
            return "sequence";
        case GameShare::CARD_TYPE_DOUBLE_STRAIGHT:
            return "pair sequence";
        case GameShare::CARD_TYPE_SMALL_BOMB:
            return "small bomb";
        case GameShare::CARD_TYPE_BIG_BOMB:
            return "big bomb";
        default:
            return "unknown type";
    }
}

}  // namespace tuk::CardText
