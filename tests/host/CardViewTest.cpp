// The card row widget, in scenes ticked by hand: layout, touch selection, the change listener,
// sprites taken away from the row and the move animation.
#include <gtest/gtest.h>

#include "CardViewTestSupport.h"
#include "host/CardView.h"

using cardtest::CARD_H;
using cardtest::CARD_W;
using engine::EventTouch;
using engine::Vec2;
using host::CardView;

namespace {

// Each row's listener adds to changes, so a test can check how often it was told as well as what
// is raised. The listener is attached before setCards, and filling an empty row does not count:
// the first tap test expects exactly 1 after one tap.
class CardViewRow : public cardtest::CardViewTest {
protected:
    // A row of `cards` at (682, 300) in the scene, 50 points apart, touch on.
    CardView* makeRow(std::vector<uint8_t> cards, float space = 50.f) {
        auto view = CardView::create();
        EXPECT_TRUE(view->initWithFile(cardtest::IMAGE));
        view->setMinHoriSpace(space);
        view->setTouchEnabled(true);
        view->setPosition(682, 300);
        view->addEventListener([this] { ++changes; });
        view->setCards(cards);
        // Taken while view still holds the row. The next line hands the row to the scene, so
        // callers get a pointer they must not delete.
        CardView* raw = view.get();
        scene_->addChild(std::move(view));
        return raw;
    }
    // The world point over the visible strip of card i (its left 50 points), middle height.
    static Vec2 over(const CardView& v, int i) {
        // A sprite's position is its centre, so half a card less is its left edge, and 10 more is
        // inside the strip. For card 1 at a spacing of 50 that is x = 60 in the row. The position
        // is read afresh on each call, so the point follows a raised card.
        const Vec2 p = v.getCardSprite(i)->getPosition();
        return v.convertToWorldSpace({p.x - CARD_W / 2 + 10, p.y});
    }
    int changes = 0;
};

TEST_F(CardViewRow, LaysCardsOutInOneRowAtTheMinimumSpacing) {
    CardView* v = makeRow({0x11, 0x2a, 0x3c, 0x4d, 0x45});
    ASSERT_EQ(v->getCardCount(), 5);
    // Five cards have four gaps, and the last card shows its full width.
    EXPECT_EQ(v->getContentSize().width, 4 * 50 + CARD_W);
    EXPECT_EQ(v->getContentSize().height, CARD_H);
    const uint8_t expected[] = {0x11, 0x2a, 0x3c, 0x4d, 0x45};
    const char* names[] = {"test/cards/card_11.png", "test/cards/card_2a.png", "test/cards/card_3c.png",
                           "test/cards/card_4d.png", "test/cards/card_45.png"};
    for (int i = 0; i < 5; ++i) {
        auto* s = v->getCardSprite(i);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getCard(), expected[i]);
        EXPECT_EQ(v->getCard(i), expected[i]);
        // The z-order equals the index, so each card covers the right part of the one before it
        // and only a strip stays visible.
        EXPECT_EQ(s->getLocalZOrder(), i);
        EXPECT_EQ(s->getPosition(), Vec2(CARD_W / 2 + 50.f * float(i), CARD_H / 2));
        // The image name carries the card byte as two lower-case hex digits: 0x2a gives
        // card_2a.png.
        EXPECT_EQ(s->getImageName(), names[i]);
    }
}

TEST_F(CardViewRow, AnchorRefersToTheRow) {
    struct Case {
        Vec2 anchor;
        float firstLeft;  // world x of the first card's left edge
    } cases[] = {
        {{1.f, 0.5f}, 500 - (2 * 30 + CARD_W)},  // the row ends at x = 500
        {{0.f, 0.5f}, 500},                      // starts there
        {{0.5f, 0.5f}, 500 - (2 * 30 + CARD_W) / 2},
    };
    for (const Case& c : cases) {
        CardView* v = makeRow({0x11, 0x12, 0x13}, 30.f);
        v->setAnchorPoint(c.anchor);
        v->setPosition(500, 400);
        // Local x = 0 is the row's left edge. The row is 2 * 30 + CARD_W wide, so anchor 1 puts
        // that edge a full width left of 500, and anchor 0.5 half a width.
        const Vec2 left = v->convertToWorldSpace({0, 0});
        EXPECT_FLOAT_EQ(left.x, c.firstLeft) << c.anchor.x;
        const Vec2 last = v->convertToWorldSpace(v->getCardSprite(2)->getPosition());
        EXPECT_FLOAT_EQ(last.x + CARD_W / 2, c.firstLeft + 2 * 30 + CARD_W);
        // Takes the row out before the next case adds its own; v is not used after this.
        v->removeFromParent();
    }
}

TEST_F(CardViewRow, AWholePackIsSqueezedIntoTheVisibleWidth) {
    std::vector<uint8_t> pack;
    // The suit is the high four bits and the value the low four: suit 1, value 13 gives 16 + 13 =
    // 0x1d. The loops make 52 cards.
    for (int suit = 1; suit <= 4; ++suit)
        for (int value = 1; value <= 13; ++value) pack.push_back(uint8_t(suit * 16 + value));
    CardView* v = makeRow(pack);
    // At the minimum spacing the 51 gaps alone would take 2550 points, far over 1364, so the
    // spacing has to shrink.
    EXPECT_LE(v->getContentSize().width, 1364 - 2 * CardView::SCREEN_MARGIN);
    EXPECT_LT(v->getCardSpace(), 50.f);
    // Ten cards have room: the minimum holds.
    v->setCards(std::vector<uint8_t>(pack.begin(), pack.begin() + 10));
    // The spacing must be worked out again for each set of cards, not kept from the squeezed pack.
    EXPECT_EQ(v->getCardSpace(), 50.f);
}

TEST_F(CardViewRow, ATapRaisesAndLowersACard) {
    CardView* v = makeRow({0x11, 0x22, 0x33});
    director().tap(over(*v, 1));
    // This getter answers with positions in the row; getShootedCardsByOrder answers with card
    // values.
    EXPECT_EQ(v->getShootedCardsIndex(), std::vector<int>{1});
    EXPECT_EQ(v->getCardSprite(1)->getPositionY(), CARD_H / 2 + CardView::SHOOT_HEIGHT);
    EXPECT_EQ(changes, 1);
    // The raised card is hit where it now stands.
    director().tap(over(*v, 1));
    EXPECT_EQ(v->getShootedCardCount(), 0);
    EXPECT_EQ(v->getCardSprite(1)->getPositionY(), CARD_H / 2);
    EXPECT_EQ(changes, 2);
    // The last card is hit over its whole face, not only its strip.
    director().tap(v->convertToWorldSpace(v->getCardSprite(2)->getPosition() + Vec2{40, 0}));
    EXPECT_EQ(v->getShootedCardsByOrder(), std::vector<uint8_t>{0x33});
}

TEST_F(CardViewRow, ASlideFlipsEveryCardItPassesOnce) {
    CardView* v = makeRow({0x11, 0x12, 0x13, 0x14, 0x15, 0x16});
    // Card 2 starts raised, so the slide has to lower it: a touch flips cards, it does not just
    // raise them.
    v->setCardShoot(0x13, true);
    // Raising 0x13 has already told the listener, so the count starts again before the slide.
    changes = 0;
    // One height for the whole slide. Taking y from over() would follow cards that this touch has
    // just raised or lowered.
    const float y = v->convertToWorldSpace({0, CARD_H / 2}).y;
    director().touch(EventTouch::Phase::Began, 0, {over(*v, 1).x, y});
    // A jump from card 1 straight to card 4 passes 2 and 3 as well.
    director().touch(EventTouch::Phase::Moved, 0, {over(*v, 4).x, y});
    // Back over card 3: already flipped by this touch, stays.
    director().touch(EventTouch::Phase::Moved, 0, {over(*v, 3).x, y});
    director().touch(EventTouch::Phase::Ended, 0, {over(*v, 3).x, y});
    // The slide passes 0x12 to 0x15: 0x13 goes down, the other three go up.
    EXPECT_EQ(v->getShootedCardsByOrder(), (std::vector<uint8_t>{0x12, 0x14, 0x15}));
    // One call for each flipped card: card 1 at the start of the touch, then 2, 3 and 4 in the one
    // jump.
    EXPECT_EQ(changes, 4);
}

TEST_F(CardViewRow, TouchOffOrOutsideTheCardsChangesNothing) {
    CardView* v = makeRow({0x11, 0x12, 0x13});
    // The first tap is 20 points left of the row, the second level with the cards but 40 points
    // above their top.
    director().tap(v->convertToWorldSpace({-20, CARD_H / 2}));
    director().tap(v->convertToWorldSpace({60, CARD_H + 40}));
    v->setTouchEnabled(false);
    director().tap(over(*v, 0));
    EXPECT_EQ(v->getShootedCardCount(), 0);
    EXPECT_EQ(changes, 0);
    v->setTouchEnabled(true);
    director().tap(over(*v, 0));
    // The same tap now works, so the silence before came from the switch and not from a bad point.
    EXPECT_EQ(v->getShootedCardCount(), 1);
}

TEST_F(CardViewRow, ProgramRaisesTellTheListenerOnlyOfChanges) {
    CardView* v = makeRow({0x21, 0x32, 0x43});
    // The steps run in order on one row, and changes is a running total, so a step moved or added
    // shifts the numbers of all that follow.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<uint8_t> raised;
        int changes;
    } steps[] = {
        {"raise 0x43", [&] { v->setCardShoot(0x43, true); }, {0x43}, 1},
        {"raise 0x43 again", [&] { EXPECT_FALSE(v->setCardShoot(0x43, true)); }, {0x43}, 1},
        {"raise 0x21", [&] { v->setCardShoot(0x21, true); }, {0x21, 0x43}, 2},
        {"card not in the row", [&] { EXPECT_FALSE(v->setCardShoot(0x11, true)); }, {0x21, 0x43}, 2},
        {"lower all", [&] { v->setAllCardsShoot(false); }, {}, 3},
        {"lower all again", [&] { v->setAllCardsShoot(false); }, {}, 3},
        {"raise all", [&] { v->setAllCardsShoot(true); }, {0x21, 0x32, 0x43}, 4},
        {"new cards drop the raised set", [&] { v->setCards(std::vector<uint8_t>{0x11}); }, {}, 5},
    };
    for (auto& s : steps) {
        s.act();
        // The raised cards come in row order, not in the order they were raised: 0x21 is listed
        // before 0x43 although it went up later.
        EXPECT_EQ(v->getShootedCardsByOrder(), s.raised) << s.what;
        // A call that moves several cards counts once: lowering two takes the total from 2 to 3,
        // and raising all three from 3 to 4.
        EXPECT_EQ(changes, s.changes) << s.what;
    }
}

TEST_F(CardViewRow, OutOfRangeIndexesAreAnsweredSafely) {
    CardView* v = makeRow({0x11});
    EXPECT_EQ(v->getCardSprite(1), nullptr);
    EXPECT_EQ(v->getCardSprite(-1), nullptr);
    EXPECT_EQ(v->getCard(5), 0);
    v->setCardShootByIndex(3, true);
    EXPECT_EQ(v->getShootedCardCount(), 0);
}

TEST_F(CardViewRow, ASpriteTakenAwayTakesItsCardAlong) {
    CardView* v = makeRow({0x11, 0x12, 0x13, 0x14});
    v->setCardShoot(0x12, true);
    v->setCardShoot(0x14, true);
    changes = 0;
    // The sprite is removed through the node itself, without a call to the row, which must still
    // drop the card from its own lists.
    v->getCardSprite(1)->removeFromParent();
    EXPECT_EQ(v->getCardCount(), 3);
    EXPECT_EQ(v->getCards(), (std::vector<uint8_t>{0x11, 0x13, 0x14}));
    // 0x14 was at index 3; with card 1 gone it is at 2 and must stay raised.
    EXPECT_EQ(v->getShootedCardsIndex(), std::vector<int>{2});
    EXPECT_EQ(changes, 1);
    // The size follows at once, while the sprites keep their old places until the next draw pass.
    EXPECT_EQ(v->getContentSize().width, 2 * 50 + CARD_W);
    // Without the move animation the next draw pass closes the gap at once.
    v->draw();
    EXPECT_EQ(v->getCardSprite(1)->getPosition(), Vec2(CARD_W / 2 + 50, CARD_H / 2));
    v->clearCards();
    EXPECT_EQ(v->getCardCount(), 0);
    // The sprites must leave the node too, not only the card list.
    EXPECT_EQ(v->getChildrenCount(), 0u);
}

TEST_F(CardViewRow, TheMoveAnimationGlidesCardsToTheirNewPlaces) {
    CardView* v = makeRow({0x11, 0x12, 0x13});
    v->setMoveAnimationEnable(true);
    v->getCardSprite(0)->removeFromParent();
    // Index 0 is now 0x12, which still stands where it was as the second card, 50 points to the
    // right.
    const Vec2 from = v->getCardSprite(0)->getPosition();
    EXPECT_EQ(from.x, CARD_W / 2 + 50);
    director().tick(0.01f);  // the frame's draw pass starts the glide, which moves from the next
    EXPECT_EQ(v->getCardSprite(0)->getPosition(), from);
    director().tick(0.05f);
    const float mid = v->getCardSprite(0)->getPositionX();
    // Strictly between both ends: the card has left its old place and not yet reached the new one,
    // so it glides and does not jump.
    EXPECT_LT(mid, from.x);
    EXPECT_GT(mid, CARD_W / 2);
    tickFor(0.1f);
    EXPECT_EQ(v->getCardSprite(0)->getPosition(), Vec2(CARD_W / 2, CARD_H / 2));
    EXPECT_EQ(v->getCardSprite(1)->getPosition(), Vec2(CARD_W / 2 + 50, CARD_H / 2));
}

TEST_F(CardViewRow, CardsWithoutFramesStillMakeARow) {
    auto v = CardView::create();
    // The failed load must not stop setCards from making a sprite for each card.
    EXPECT_FALSE(v->initWithFile("nowhere/none.png"));
    v->setCards(std::vector<uint8_t>{0x11, 0x12});
    EXPECT_EQ(v->getCardCount(), 2);
    EXPECT_NE(v->getCardSprite(1), nullptr);
}

}  // namespace
