// `tuk rules`: the card rules on the command line. For people, one question per call with cards
// written as 5s, 10h, Ad, K♣ or 0x45 and answers in words; for programs, --batch (RulesBatch.h).
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "app/Commands.h"
#include "app/RulesBatch.h"
#include "engine/Utf8.h"
#include "rules/CardText.h"
#include "rules/GameLogic.h"

namespace {

using tuk::CardByte;
using tuk::CardVector;
using tuk::GameLogic;
namespace CardText = tuk::CardText;
namespace GameShare = tuk::GameShare;

// One set of option fields serves every subcommand: the parser fills them and the handlers below
// read them through opts(). Type, Sort, Split and Cards share the cards list, and Hint and Weight
// share hand. That works because at most one subcommand is accepted per call, so two handlers
// never compete for a field.
struct Options {
    bool batch = false;
    bool ascii = false;
    std::vector<std::string> cards;
    std::string left, right, hand, prev, play;
    bool link = false, asc = false;
    // A negative number means that no type was given, and Weight then takes the play's own type.
    // Zero counts as given.
    int type = -1;
};

// The parser keeps references to these fields after the registering lambda has returned, so they
// need static lifetime. A static inside the function is built on first use, so it is ready even
// when kRules is set up during static initialization.
Options& opts() {
    static Options o;
    return o;
}

// Cards given as separate arguments and cards quoted as one argument end up as the same kind of
// text: {"5s", "10h"} becomes "5s 10h ", with a space left at the end.
std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& p : parts) text += p + ' ';
    return text;
}

// Reads cards or reports why not; an empty text is an empty list.
bool Read(const std::string& text, const char* what, CardVector& cards) {
    // On failure the message and exit code 2 are already set, so a caller only has to return.
    // Callers that read two lists join the calls with ||, so after a bad first list the second is
    // not parsed and one error is printed.
    std::string error;
    if (CardText::ParseCards(text, cards, error)) return true;
    std::cerr << "tuk rules: " << what << ": " << error << '\n';
    app::exitCode() = 2;
    return false;
}

std::string Show(const CardVector& cards) {
    return cards.empty() ? std::string("(no cards)") : CardText::FormatCards(cards, opts().ascii);
}

std::string Described(const CardVector& cards) {
    return Show(cards) + " (" + std::string(CardText::TypeName(GameLogic::GetCardsType(cards))) + ")";
}

// Gives what is left of a hand once its triplets and quads are set aside; Hint weighs candidates
// against this remainder. If the split finds three fives as a triplet in 5 5 5 9 9 K, the result
// is 9 9 K. The removals work on a copy, so the caller's hand keeps its cards.
CardVector Reduced(const CardVector& hand) {
    tuk::SplitResult split;
    GameLogic::SplitCards(hand, split);
    CardVector reduced = hand;
    for (const auto& t : split.Triplets) GameLogic::RemoveCards(reduced, t);
    for (const auto& q : split.Quads) GameLogic::RemoveCards(reduced, q);
    return reduced;
}

void Type() {
    CardVector cards;
    if (!Read(Join(opts().cards), "cards", cards)) return;
    std::cout << Show(cards) << ": " << CardText::TypeName(GameLogic::GetCardsType(cards)) << " (type "
              << int(GameLogic::GetCardsType(cards)) << ")\n";
}

void Compare() {
    CardVector left, right;
    if (!Read(opts().left, "--left", left) || !Read(opts().right, "--right", right)) return;
    // The order of arguments matters: the play to beat goes first, and true means that the second
    // one beats it.
    const bool beats = GameLogic::CompareCards(left, right);
    std::cout << Described(right) << (beats ? " beats " : " does not beat ") << Described(left) << '\n';
}

void Sort() {
    CardVector cards;
    if (!Read(Join(opts().cards), "cards", cards)) return;
    GameLogic::SortCards(cards, opts().link ? GameLogic::SORT_TYPE_LINK : GameLogic::SORT_TYPE_LOGIC,
                         opts().asc);
    std::cout << Show(cards) << '\n';
}

void Split() {
    CardVector cards;
    if (!Read(Join(opts().cards), "cards", cards)) return;
    tuk::SplitResult s;
    GameLogic::SplitCards(cards, s);
    // Takes a list of card groups and puts " | " between them. Singles are one flat card list, not
    // a list of groups, so they are printed separately below. The width of 10 applies only to the
    // next item written, which is why each row sets it again.
    auto groups = [](const char* name, const auto& list) {
        std::cout << std::left << std::setw(10) << name;
        if (list.empty()) std::cout << "-";
        for (std::size_t i = 0; i < list.size(); ++i) std::cout << (i ? " | " : "") << Show(list[i]);
        std::cout << '\n';
    };
    std::cout << std::left << std::setw(10) << "singles" << (s.Singles.empty() ? "-" : Show(s.Singles))
              << '\n';
    groups("pairs", s.Pairs);
    groups("triplets", s.Triplets);
    groups("quads", s.Quads);
}

void Hint() {
    CardVector hand, prev;
    if (!Read(opts().hand, "--hand", hand) || !Read(opts().prev, "--prev", prev)) return;
    std::cout << "hand:     " << Show(hand) << '\n';
    std::cout << "to beat:  " << (prev.empty() ? std::string("nothing, you lead") : Described(prev)) << '\n';
    // This has to come before the search: a non-empty play without a type would otherwise be
    // searched for an answer. An empty prev is let through, because it means the player leads.
    if (!prev.empty() && GameLogic::GetCardsType(prev) == GameShare::CARD_TYPE_NULL) {
        std::cout << "that is no combination: nothing can answer it\n";
        return;
    }
    GameLogic logic;
    CardVector play;
    if (!logic.SearchOutCards(prev, hand, play, true)) {
        std::cout << "suggested: pass (nothing beats it)\n";
        return;
    }
    std::cout << "suggested: " << Described(play) << '\n';
    tuk::CandidateList list;
    GameLogic::SearchCandidates(prev, hand, list);
    // Computed once, since the same remainder serves for the weight of every candidate in the
    // loop.
    const CardVector reduced = Reduced(hand);
    std::cout << "candidates, in the order the hint offers them"
              << (prev.empty()
                      ? " (a lead goes by kind: pair sequences, sequences, pairs, singles, triplets, quads)"
                      : " (same kind by weight, then bombs)")
              << ":\n";
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto type = GameLogic::GetCardsType(list[i]);
        // The row is built in a string first so that its width can be measured before the type
        // name is added.
        std::ostringstream line;
        line << std::setw(4) << std::right << i + 1 << ". " << Show(list[i]);
        std::string text = line.str();
        // Card symbols take three bytes and one column.
        const std::size_t columns = engine::utf8::length(text);
        // Pads the row to 36 columns so the type names line up: a row of 20 columns gets 16
        // spaces. The test also guards the subtraction, which is unsigned and would wrap to a huge
        // count for a row longer than 36; such a row gets one space.
        text += std::string(columns < 36 ? 36 - columns : 1, ' ');
        text += CardText::TypeName(type);
        // Leads and bombs are offered by kind, never by weight.
        if (!prev.empty() && type != GameShare::CARD_TYPE_SMALL_BOMB && type != GameShare::CARD_TYPE_BIG_BOMB)
            text += ", weight " + std::to_string(GameLogic::GetCardsWeightValue(list[i], reduced, type));
        std::cout << text << '\n';
    }
}

void Weight() {
    CardVector play, hand;
    if (!Read(opts().play, "--play", play) || !Read(opts().hand, "--hand", hand)) return;
    const int type = opts().type >= 0 ? opts().type : GameLogic::GetCardsType(play);
    // The hand is used as typed, triplets and quads included, while Hint passes the reduced hand.
    // The two commands may therefore show different weights for the same play.
    const int weight = GameLogic::GetCardsWeightValue(play, hand, type);
    std::cout << Show(play) << " played from " << Show(hand) << " as " << CardText::TypeName(type)
              << ": weight " << weight << '\n';
}

void Cards() {
    CardVector cards;
    if (!Read(Join(opts().cards), "cards", cards)) return;
    for (CardByte c : cards) {
        // Letters are used here whatever --ascii says, because setw counts bytes and a three-byte
        // suit symbol would upset the column. Hex and the zero fill stay in force on the stream
        // until changed, so they are reset right after use; otherwise the decimal values and the
        // next row's padding would come out wrong.
        std::cout << std::left << std::setw(5) << CardText::FormatCard(c, true) << " byte 0x" << std::hex
                  << std::setw(2) << std::setfill('0') << std::right << int(c) << std::dec
                  << std::setfill(' ') << "  suit 0x" << std::hex << int(tuk::Card::color(c)) << std::dec
                  << "  value " << int(tuk::Card::value(c)) << "  strength "
                  << GameLogic::GetCardLogicValue(c) << "  sort "
                  << GameLogic::GetCardSortValue(c, GameLogic::SORT_TYPE_LOGIC) << " / "
                  << GameLogic::GetCardSortValue(c, GameLogic::SORT_TYPE_LINK) << '\n';
    }
}

const app::Command kRules("rules", [](CLI::App& cli) {
    auto* sub = cli.add_subcommand(
        "rules", "The card rules: type, compare, sort, split, hint, weight, card; --batch for JSON lines");
    sub->add_flag("--batch", opts().batch,
                  "Answer JSON requests, one per line of standard input (see docs/rules.md)");
    sub->add_flag("--ascii", opts().ascii, "Write suits as letters (s h c d) instead of symbols");
    // Zero subcommands must be allowed, since both --batch and the plain help text are used
    // without one.
    sub->require_subcommand(0, 1);
    sub->footer(
        "Cards are written 5s, 10h, Ad, Kc, Q♠ or as bytes 0x45; lists are separated by spaces or commas.");

    auto* type = sub->add_subcommand("type", "Name the combination the cards make");
    type->add_option("cards", opts().cards, "The cards")->required();
    type->callback(Type);

    auto* compare = sub->add_subcommand("compare", "Say whether a play beats another");
    // The second names echo the words of hint and weight, but they fill left and right, not the
    // prev and play fields.
    compare->add_option("--left,--prev", opts().left, "The play to beat")->required();
    compare->add_option("--right,--play", opts().right, "The play that answers it")->required();
    compare->callback(Compare);

    auto* sort = sub->add_subcommand("sort", "Sort cards, strongest first");
    sort->add_option("cards", opts().cards, "The cards")->required();
    sort->add_flag("--link", opts().link, "By face value (A low, K high) instead of strength");
    sort->add_flag("--asc", opts().asc, "Weakest first");
    sort->callback(Sort);

    auto* split = sub->add_subcommand("split", "Group a hand into singles, pairs, triplets and quads");
    split->add_option("cards", opts().cards, "The hand")->required();
    split->callback(Split);

    auto* hint = sub->add_subcommand("hint", "Suggest a play, and list every play the hint would offer");
    hint->add_option("--hand", opts().hand, "The hand")->required();
    // Not required: when left out, the text stays empty, Read turns it into an empty list, and
    // Hint treats that as a lead.
    hint->add_option("--prev", opts().prev, "The play to beat (leave out to lead)");
    hint->callback(Hint);

    auto* weight = sub->add_subcommand("weight", "What a play costs the hand it comes from");
    weight->add_option("--play", opts().play, "The play")->required();
    weight->add_option("--hand", opts().hand, "The hand it is taken from")->required();
    weight->add_option("--type", opts().type,
                       "Weigh as this type code (1 single, 2 pair, 3 sequence, 4 pair sequence); "
                       "default: the play's own type");
    weight->callback(Weight);

    auto* card = sub->add_subcommand("card", "Show the byte, strength and sort values of cards");
    card->add_option("cards", opts().cards, "The cards")->required();
    card->callback(Cards);

    // Runs after the callback of a chosen subcommand, so the help is printed only when no
    // subcommand was given and --batch is off. Failed input or output sets exit code 1, which
    // keeps it apart from the 2 that Read sets for cards it cannot parse.
    sub->final_callback([sub] {
        if (opts().batch) {
            const app::BatchEnd end = app::RunRulesBatch(std::cin, std::cout);
            // Standard input goes through C's stdio here: a refused read shows in ferror, not in bad().
            if (end == app::BatchEnd::OutputFailed) {
                std::cerr << "tuk rules: cannot write the answers to standard output\n";
                app::exitCode() = 1;
            } else if (end == app::BatchEnd::InputFailed || std::ferror(stdin)) {
                std::cerr << "tuk rules: cannot read standard input\n";
                app::exitCode() = 1;
            }
        } else if (sub->get_subcommands().empty()) {
            std::cout << sub->help();
        }
    });
});

}  // namespace
