// The table's card rows in scenes ticked by hand: the big flag, the lookup by card, the removal
// of a play from the hand and the rise of the user's own play into its row.
#include <gtest/gtest.h>

#include "engine/FileUtils.h"
#include "host/CardViewTestSupport.h"
#include "tuk/common/Module.h"
#include "tuk/views/CardViewEx.h"

using cardtest::CARD_H;
using cardtest::CARD_W;
using engine::Vec2;
using tuk::CardVector;
using tuk::CardViewEx;

namespace {

class CardViewExTest : public cardtest::CardViewTest {
protected:
    CardViewEx* hand(const CardVector& cards) {
        auto v = CardViewEx::create()->CreateHandCards(cardtest::IMAGE);
        v->setMinHoriSpace(50);
        v->setTouchEnabled(true);
        v->setPosition(682, 150);
        v->setCards(cards);
        CardViewEx* raw = v.get();
        scene_->addChild(v);
        return raw;
    }
    CardViewEx* row(const CardVector& cards) {
        auto v = CardViewEx::create()->CreateOutCards(cardtest::IMAGE);
        v->setMinHoriSpace(30);
        v->setPosition(682, 310);
        v->setCards(cards);
        CardViewEx* raw = v.get();
        scene_->addChild(v);
        return raw;
    }
    static std::vector<uint8_t> cardsOf(const CardViewEx& v) { return v.getCards(); }
    static engine::Node* flagOf(const CardViewEx& v, int i) {
        return v.getCardSprite(i)->getChildByTag(CardViewEx::BIG_TAG);
    }
};

TEST_F(CardViewExTest, Constants) {
    EXPECT_EQ(CardViewEx::BIG_TAG, 100002);
    EXPECT_EQ(CardViewEx::LAST_TAG, 100003);
    EXPECT_FLOAT_EQ(CardViewEx::DELAY_TIME, 0.12f);
}

TEST_F(CardViewExTest, TheFlagFrameNameComesFromTheImageName) {
    EXPECT_EQ(CardViewEx::BigFlagFrameName("images/card/card-29601.png"),
              "images/card/card-29601/big_flag.png");
    // Up to the first ".", not the last.
    EXPECT_EQ(CardViewEx::BigFlagFrameName("a.b/c.png"), "a/big_flag.png");
    EXPECT_EQ(CardViewEx::BigFlagFrameName("plain"), "plain/big_flag.png");
}

TEST_F(CardViewExTest, InitialisersReturnTheViewAndOnlyPlayedRowsKeepAFlagFrame) {
    auto v = CardViewEx::create();
    EXPECT_EQ(v->CreateOutCards(cardtest::IMAGE).get(), v.get());
    ASSERT_TRUE(v->GetBigFrame());
    EXPECT_EQ(v->GetBigFrame()->name, cardtest::FLAG_FRAME);
    EXPECT_EQ(v->getCardSize(), engine::Size(CARD_W, CARD_H));

    auto h = CardViewEx::create();
    EXPECT_EQ(h->CreateHandCards(cardtest::IMAGE).get(), h.get());
    EXPECT_FALSE(h->GetBigFrame());

    engine::SpriteFrameCache::instance().removeSpriteFrameByName(cardtest::FLAG_FRAME);
    auto bare = CardViewEx::create()->CreateOutCards(cardtest::IMAGE);
    EXPECT_FALSE(bare->GetBigFrame());
    bare->setCards(CardVector{0x11, 0x12});
    bare->SetBigFlag();
    bare->ShowBigFlag(true);
    EXPECT_EQ(bare->getCardSprite(0)->getChildrenCount(), 0u);
    EXPECT_EQ(bare->getCardSprite(1)->getChildrenCount(), 0u);
}

// The flag frame is looked up before the card images are taken. A sheet that only initWithFile
// loads (nothing preloaded it) gives the row no flag, although the flag is then in the cache:
// the table's rows rely on the preloader, and a row made too early must not pick it up by chance.
TEST_F(CardViewExTest, TheFlagFrameIsTakenFromTheCacheAsItIsBeforeTheCardImages) {
    engine::SpriteFrameCache::instance().removeAll();
    engine::FileUtils::instance().setSearchPaths({TUK_RES_DIR});
    const std::string image = "images/card/card-29601.png";
    const std::string flagName = "images/card/card-29601/big_flag.png";

    auto early = CardViewEx::create()->CreateOutCards(image);
    ASSERT_GT(early->getCardSize().width, 0) << "initWithFile loaded the sheet for the cards";
    ASSERT_TRUE(engine::SpriteFrameCache::instance().getSpriteFrameByName(flagName));
    EXPECT_FALSE(early->GetBigFrame());
    early->setCards(CardVector{0x11, 0x12});
    early->SetBigFlag();
    early->ShowBigFlag(true);
    EXPECT_EQ(early->getCardSprite(0)->getChildrenCount(), 0u);
    EXPECT_EQ(early->getCardSprite(1)->getChildrenCount(), 0u);

    // With the sheet in the cache, as after preloading, a row keeps the flag.
    auto later = CardViewEx::create()->CreateOutCards(image);
    ASSERT_TRUE(later->GetBigFrame());
    EXPECT_EQ(later->GetBigFrame()->name, flagName);
    engine::FileUtils::instance().reset();
}

TEST_F(CardViewExTest, TheBigFlagSitsOnTheLastCardOnly) {
    CardViewEx* v = row(CardVector{0x13, 0x23, 0x33});
    // Not made yet: ShowBigFlag(false) makes it, hidden.
    v->ShowBigFlag(false);
    engine::Node* flag = flagOf(*v, 2);
    ASSERT_NE(flag, nullptr);
    EXPECT_FALSE(flag->isVisible());
    EXPECT_EQ(flagOf(*v, 0), nullptr);
    EXPECT_EQ(flagOf(*v, 1), nullptr);
    // Its top-right corner 10 points in from the card's right edge, 2 above its top.
    EXPECT_EQ(flag->getAnchorPoint(), Vec2(1, 1));
    EXPECT_EQ(flag->getPosition(), Vec2(CARD_W - 10, CARD_H + 2));

    v->ShowBigFlag(true);
    EXPECT_EQ(flagOf(*v, 2), flag);  // the same flag, now shown
    EXPECT_TRUE(flag->isVisible());
    EXPECT_EQ(v->getCardSprite(2)->getChildrenCount(), 1u);

    // New cards take the old flag away with them.
    v->setCards(CardVector{0x14, 0x24});
    EXPECT_EQ(flagOf(*v, 1), nullptr);
    v->ShowBigFlag(true);
    EXPECT_NE(flagOf(*v, 1), nullptr);
    EXPECT_EQ(flagOf(*v, 0), nullptr);

    v->clearCards();
    v->ShowBigFlag(true);  // no cards: nothing
    EXPECT_EQ(v->getCardCount(), 0);
}

TEST_F(CardViewExTest, SetBigFlagGivesEveryCardAHiddenFlag) {
    CardViewEx* v = row(CardVector{0x15, 0x25, 0x35, 0x45});
    v->SetBigFlag();
    for (int i = 0; i < 4; ++i) {
        engine::Node* flag = flagOf(*v, i);
        ASSERT_NE(flag, nullptr) << i;
        EXPECT_FALSE(flag->isVisible()) << i;
    }
    // ShowBigFlag uses the flag the last card already has.
    v->ShowBigFlag(true);
    EXPECT_EQ(v->getCardSprite(3)->getChildrenCount(), 1u);
    EXPECT_TRUE(flagOf(*v, 3)->isVisible());
    EXPECT_FALSE(flagOf(*v, 2)->isVisible());
}

TEST_F(CardViewExTest, GetCardsIndexMatchesEachRequestedCardOnce) {
    CardViewEx* v = row(CardVector{0x11, 0x22, 0x33, 0x44, 0x15});
    struct Case {
        const char* what;
        CardVector request;
        std::vector<int> expected;
    } cases[] = {
        {"all, in row order", {0x11, 0x22, 0x33, 0x44, 0x15}, {0, 1, 2, 3, 4}},
        {"answer in row order whatever the request's order", {0x15, 0x33, 0x11}, {0, 2, 4}},
        {"a card twice in the request, once in the view", {0x33, 0x33}, {2}},
        {"cards not in the view are skipped", {0x21, 0x44, 0x4d}, {3}},
        {"none found", {0x2a}, {}},
        {"empty request", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(v->GetCardsIndex(c.request), c.expected) << c.what;

    // A card twice in the view and twice asked for: both places.
    v->setCards(CardVector{0x11, 0x11, 0x12});
    EXPECT_EQ(v->GetCardsIndex(CardVector{0x11, 0x11}), (std::vector<int>{0, 1}));
    EXPECT_EQ(v->GetCardsIndex(CardVector{0x11}), (std::vector<int>{0}));
}

// Which sprites a removal animates: recorded indexes that hold the reported play element by
// element are taken as they are; anything else falls back to the lookup by card.
TEST_F(CardViewExTest, RecordedIndexesAreUsedOnlyWhenTheyMatchThePlay) {
    // 0x12 stands twice so that the recorded index (3) and the looked-up one (1) differ.
    const CardVector handCards{0x11, 0x12, 0x13, 0x12, 0x15};
    struct Case {
        const char* what;
        CardVector play;
        std::vector<int> recorded;
        std::vector<int> animated;
    } cases[] = {
        {"matching, used as recorded", {0x12, 0x15}, {3, 4}, {3, 4}},
        {"another order: lookup", {0x15, 0x12}, {3, 4}, {1, 4}},
        {"another length: lookup", {0x12, 0x15}, {3}, {1, 4}},
        {"absent: lookup", {0x12, 0x15}, {}, {1, 4}},
        {"outside the row: lookup", {0x12, 0x15}, {3, 9}, {1, 4}},
        {"negative: lookup", {0x12, 0x15}, {-1, 4}, {1, 4}},
        {"an index listed twice: lookup", {0x12, 0x12}, {3, 3}, {1, 3}},
    };
    for (const Case& c : cases) {
        CardViewEx* v = hand(handCards);
        std::vector<engine::Node*> sprites;
        for (int i = 0; i < v->getCardCount(); ++i) sprites.push_back(v->getCardSprite(i));
        v->RemoveCardsAni(c.play, c.recorded);
        std::vector<int> moving;
        for (int i = 0; i < v->getCardCount(); ++i) {
            if (sprites[size_t(i)]->getNumberOfRunningActions() > 0) moving.push_back(i);
        }
        EXPECT_EQ(moving, c.animated) << c.what;
        EXPECT_EQ(sprites[size_t(c.animated.back())]->getTag(), CardViewEx::LAST_TAG) << c.what;
        EXPECT_FALSE(v->isTouchEnabled()) << c.what;
        tickFor(CardViewEx::DELAY_TIME + 0.01f);
        // The same cards left whichever way they were found.
        std::vector<uint8_t> left(handCards.begin(), handCards.end());
        for (auto it = c.animated.rbegin(); it != c.animated.rend(); ++it) left.erase(left.begin() + *it);
        EXPECT_EQ(cardsOf(*v), left) << c.what;
        EXPECT_TRUE(v->isTouchEnabled()) << c.what;
        v->removeFromParent();
    }
}

TEST_F(CardViewExTest, RemovalLiftsFadesThenHandsTheRowBackLowered) {
    CardViewEx* v = hand(CardVector{0x11, 0x22, 0x33, 0x44, 0x15});
    v->setCardShoot(0x22, true);
    v->setCardShoot(0x44, true);
    v->setCardShoot(0x15, true);  // raised, but not part of the play
    engine::Node* s1 = v->getCardSprite(1);
    const float y0 = s1->getPositionY();
    v->RemoveCardsAni(CardVector{0x22, 0x44}, v->getShootedCardsIndex());  // lengths differ: lookup
    tickFor(0.06f);
    EXPECT_GT(s1->getPositionY(), y0);
    EXPECT_LT(s1->getOpacity(), 255);
    // Touch is off meanwhile: a tap changes nothing.
    director().tap(v->convertToWorldSpace(v->getCardSprite(0)->getPosition()));
    EXPECT_FALSE(v->isCardShoot(0));
    EXPECT_EQ(v->getCardCount(), 5);
    tickFor(0.06f);
    EXPECT_EQ(cardsOf(*v), (std::vector<uint8_t>{0x11, 0x33, 0x15}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(v->getCardSprite(i)->getLocalZOrder(), i);
    EXPECT_TRUE(v->isTouchEnabled());
    EXPECT_EQ(v->getShootedCardCount(), 0);
    EXPECT_EQ(v->GetCardsIndex(CardVector{0x15}), std::vector<int>{2});
}

TEST_F(CardViewExTest, RemovingTheLastCardsLeavesAnEmptyRowWithTouchOn) {
    CardViewEx* v = hand(CardVector{0x31, 0x41});
    v->RemoveCardsAni(CardVector{0x31, 0x41}, {0, 1});
    tickFor(CardViewEx::DELAY_TIME);
    EXPECT_EQ(v->getCardCount(), 0);
    EXPECT_EQ(v->getChildrenCount(), 0u);
    EXPECT_TRUE(v->isTouchEnabled());
    // The empty row takes new cards as usual.
    v->setCards(CardVector{0x12});
    director().tap(v->convertToWorldSpace(v->getCardSprite(0)->getPosition()));
    EXPECT_EQ(v->getShootedCardCount(), 1);
}

TEST_F(CardViewExTest, RemovalWithoutCardsOrWithoutMatches) {
    CardViewEx* v = hand(CardVector{0x11, 0x12});
    // Nothing to remove: touch stays as it was, here off.
    v->setTouchEnabled(false);
    v->RemoveCardsAni(CardVector{}, {0});
    EXPECT_FALSE(v->isTouchEnabled());
    EXPECT_EQ(v->getCardCount(), 2);
    // None of the cards is in the hand: nothing moves, and the hand is handed back at once
    // rather than staying locked.
    v->setTouchEnabled(true);
    v->setCardShoot(0x12, true);
    v->RemoveCardsAni(CardVector{0x4d});
    EXPECT_TRUE(v->isTouchEnabled());
    EXPECT_EQ(v->getShootedCardCount(), 0);
    EXPECT_EQ(v->getCardSprite(0)->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(v->getCardCount(), 2);
}

TEST_F(CardViewExTest, ShownCardsRiseIntoTheirPlacesIn022Seconds) {
    CardViewEx* v = row(CardVector{0x17, 0x27, 0x37});
    v->ShowCardsAni();
    v->ShowBigFlag(true);
    std::vector<Vec2> places;
    for (int i = 0; i < 3; ++i) places.push_back(v->getCardLayoutPosition(i));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v->getCardSprite(i)->getOpacity(), 0);
        EXPECT_EQ(v->getCardSprite(i)->getPosition(), places[size_t(i)] - Vec2(0, 30));
    }
    // The flag rides on its card and fades in with it.
    EXPECT_EQ(flagOf(*v, 2)->getDisplayedOpacity(), 0);
    tickFor(0.10f);
    EXPECT_EQ(v->getCardSprite(0)->getOpacity(), 0);  // still waiting
    tickFor(0.06f);
    EXPECT_GT(v->getCardSprite(0)->getOpacity(), 0);
    EXPECT_LT(v->getCardSprite(0)->getOpacity(), 255);
    tickFor(0.06f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v->getCardSprite(i)->getPosition(), places[size_t(i)]) << i;
        EXPECT_EQ(v->getCardSprite(i)->getOpacity(), 255) << i;
        EXPECT_EQ(v->getCardSprite(i)->getNumberOfRunningActions(), 0u) << i;
    }
    EXPECT_EQ(flagOf(*v, 2)->getDisplayedOpacity(), 255);
}

TEST_F(CardViewExTest, TheModuleMakesFreshViews) {
    tuk::CardViewExModule module;
    auto a = module.New();
    auto b = module.New();
    ASSERT_TRUE(a);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->getCardCount(), 0);
    auto loaded = tuk::require<tuk::CardViewExModule>(tuk::CardViewExModule::KEY);
    EXPECT_TRUE(loaded);
}

}  // namespace
