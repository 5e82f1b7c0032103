// The table's card rows: the user's hand and the five rows of played cards.
//
// CardViewEx is the hall's CardView (one row of cards, touch selection, the change listener)
// with what the table adds: two initialisers, the big flag that marks the play now winning the
// circle, the animation that lifts a play out of the hand, the one that lets the user's own play
// rise into its row, and the lookup of cards by index.
//
//     auto hand = CardViewEx::create()->CreateHandCards("images/card/card-29602.png");
//     auto row = CardViewEx::create()->CreateOutCards("images/card/card-29601.png");
//     row->setCards(play);
//     row->ShowBigFlag(true);
//
// Indexes are 0-based positions in the row, left to right; each card sprite's local z-order is
// its index, and the removal animation renumbers them so that the two keep agreeing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/SpriteFrame.h"
#include "host/CardView.h"
#include "rules/CardVector.h"
#include "tuk/common/Module.h"

namespace tuk {

class CardViewEx : public host::CardView {
public:
    static constexpr int BIG_TAG = 100002;      // the big-flag sprite, a child of a card sprite
    static constexpr int LAST_TAG = 100003;     // the card sprite that ends a removal animation
    static constexpr float DELAY_TIME = 0.12f;  // every card movement and fade of this class
    // How far a card travels when it leaves the hand or rises into a row.
    static constexpr float MOVE_DISTANCE = 30.f;

    static std::shared_ptr<CardViewEx> create() { return std::make_shared<CardViewEx>(); }
    const char* typeName() const override { return "CardViewEx"; }

    // The hand: the card images, nothing more.
    std::shared_ptr<CardViewEx> CreateHandCards(const std::string& imgFileName);
    // A row of played cards: also keeps the big-flag frame "<stem>/big_flag.png", looked up
    // before the card images are taken (empty when the frame cache lacks it then; the table's
    // rows find it because the preloader loads the sheets first).
    std::shared_ptr<CardViewEx> CreateOutCards(const std::string& imgFileName);

    // A hidden big flag on every card. Nothing without a flag frame.
    void SetBigFlag();
    // Shows or hides the big flag of the last card, making it (hidden or not) if it has none.
    void ShowBigFlag(bool isShow);

    // Lifts the given cards out of the view and removes them. removeIndexs are the indexes the
    // table recorded when the user pressed play; they are used when they hold exactly these
    // cards, else the cards are looked up by value. Touch is off until the last one has gone,
    // then on again with every card lowered.
    void RemoveCardsAni(const CardVector& removeCards, const std::vector<int>& removeIndexs = {});
    // Every card rises 30 points into its place and fades in, DELAY_TIME after a short wait.
    void ShowCardsAni();
    // The indexes, in row order, of the cards of the view that match the given ones, each given
    // card matching at most one card of the view; cards not in the view are skipped.
    std::vector<int> GetCardsIndex(const CardVector& cards) const;

    const std::shared_ptr<engine::SpriteFrame>& GetBigFrame() const { return _BigFrame; }

    // The big-flag frame name for a card image name: the name up to its first ".", then
    // "/big_flag.png".
    static std::string BigFlagFrameName(const std::string& imgFileName);

private:
    std::shared_ptr<CardViewEx> self();
    // A hidden big flag on the sprite; null when there is no flag frame.
    engine::Node* PlaceBigFlag(host::CardSprite& cardSprite);
    void OnCardRemoved(host::CardSprite* cardSprite);

    std::shared_ptr<engine::SpriteFrame> _BigFrame;
};

// The module of the card views: the class has no module-level state, only its constants.
struct CardViewExModule : Module {
    static constexpr const char* KEY = "tuk/views/CardViewEx";
    std::shared_ptr<CardViewEx> New() const { return CardViewEx::create(); }
};

}  // namespace tuk
