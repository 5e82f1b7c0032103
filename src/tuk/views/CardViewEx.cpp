/*
 * Builds the table's card rows and runs their animations on top of the base row's sprites, layout
 * and touch state. The flag methods all rest on the frame that CreateOutCards stores; a row
 * without it gets no flags. A removal turns cards into indexes, starts one animation per sprite,
 * and ends in OnCardRemoved, which detaches each sprite, renumbers the rest and gives touch back
 * after the tagged one. That renumbering matters to later lookups, because GetCardsIndex reports
 * z-orders as indexes.
 */
#include "tuk/views/CardViewEx.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/Action.h"
#include "engine/ResourceHooks.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"

namespace tuk {

using engine::Vec2;

// The object must already be owned by a shared_ptr, as one made by create() is; otherwise
// shared_from_this() throws.
std::shared_ptr<CardViewEx> CardViewEx::self() {
    return std::static_pointer_cast<CardViewEx>(shared_from_this());
}

// "images/card/card-29601.png" gives "images/card/card-29601/big_flag.png". The cut is at the
// first dot, so a dot in a folder name would end the stem there; a name without a dot is kept
// whole.
std::string CardViewEx::BigFlagFrameName(const std::string& imgFileName) {
    return imgFileName.substr(0, imgFileName.find('.')) + "/big_flag.png";
}

std::shared_ptr<CardViewEx> CardViewEx::CreateHandCards(const std::string& imgFileName) {
    initWithFile(imgFileName);
    return self();
}

std::shared_ptr<CardViewEx> CardViewEx::CreateOutCards(const std::string& imgFileName) {
    const std::string name = BigFlagFrameName(imgFileName);
    _BigFrame = engine::ResourceHooks::findSpriteFrame(name);
    // The frame cache is asked only when the resource hooks have no frame of that name.
    if (!_BigFrame) _BigFrame = engine::SpriteFrameCache::instance().getSpriteFrameByName(name);
    // Looked up before the card images: a sheet that was not preloaded gives the row no flag,
    // even when initWithFile then loads it for the cards.
    if (!_BigFrame) spdlog::error("CardViewEx: no big-flag frame {}", name);
    initWithFile(imgFileName);
    return self();
}

engine::Node* CardViewEx::PlaceBigFlag(host::CardSprite& cardSprite) {
    if (!_BigFrame) return nullptr;
    auto flag = engine::Sprite::createWithSpriteFrame(_BigFrame);
    flag->setTag(BIG_TAG);
    flag->setAnchorPoint({1.f, 1.f});
    const engine::Size card = cardSprite.getContentSize();
    // With the anchor at the flag's top right corner, a card of 100 by 140 puts that corner at
    // (90, 142), slightly above the card's top edge.
    flag->setPosition(card.width - 10, card.height + 2);
    flag->setVisible(false);
    // Taken before the move empties the local pointer; from then on the flag belongs to the card
    // sprite and the caller merely borrows it.
    engine::Node* raw = flag.get();
    cardSprite.addChild(std::move(flag));
    return raw;
}

void CardViewEx::SetBigFlag() {
    if (!_BigFrame) return;
    for (int i = 0; i < getCardCount(); ++i) {
        if (auto* s = getCardSprite(i)) PlaceBigFlag(*s);
    }
}

void CardViewEx::ShowBigFlag(bool isShow) {
    if (getCardCount() == 0) return;
    // The last card has the highest z-order, so no neighbour covers its flag.
    host::CardSprite* last = getCardSprite(getCardCount() - 1);
    if (!last) return;
    engine::Node* flag = last->getChildByTag(BIG_TAG);
    if (!flag) flag = PlaceBigFlag(*last);
    // A row without a flag frame (the hand) has nothing to show.
    if (flag) flag->setVisible(isShow);
}

std::vector<int> CardViewEx::GetCardsIndex(const CardVector& cards) const {
    std::vector<int> result;
    // One mark per given card keeps equal cards apart: in a row A, A, B, the cards A, B give 0, 2,
    // while A, A give 0, 1.
    bool used[CARD_VECTOR_CAPACITY] = {};
    for (int i = 0; i < getCardCount(); ++i) {
        const host::CardSprite* s = getCardSprite(i);
        if (!s) continue;
        const CardByte card = s->getCard();
        for (size_t k = 0; k < cards.size(); ++k) {
            if (!used[k] && cards[k] == card) {
                used[k] = true;
                result.push_back(s->getLocalZOrder());
                break;
            }
        }
    }
    return result;
}

void CardViewEx::RemoveCardsAni(const CardVector& removeCards, const std::vector<int>& removeIndexs) {
    if (removeCards.empty()) return;
    setTouchEnabled(false);
    draw();

    std::vector<int> indexes = removeIndexs;
    // Recorded indexes must match card by card in the same order: {2, 4} for cards A, B needs A at
    // 2 and B at 4. {2, 2} fails on its second entry, and an empty list fails on size. The range
    // test comes before getCard so that a stale index is never read.
    bool recordedMatch = indexes.size() == removeCards.size();
    for (size_t i = 0; recordedMatch && i < indexes.size(); ++i) {
        const int index = indexes[i];
        // An index outside the row, or one listed twice, cannot be the play.
        recordedMatch =
            index >= 0 && index < getCardCount() && getCard(index) == removeCards[i] &&
            std::find(indexes.begin(), indexes.begin() + long(i), index) == indexes.begin() + long(i);
    }
    // The lookup may find fewer cards than were asked for; those it finds are still removed.
    if (!recordedMatch) indexes = GetCardsIndex(removeCards);

    if (indexes.empty()) {
        // None of the cards is here: nothing will end an animation, so hand the row back now.
        spdlog::error("CardViewEx: RemoveCardsAni found none of the {} cards in the view",
                      removeCards.size());
        setTouchEnabled(true);
        setAllCardsShoot(false);
        return;
    }

    // Sprites leave the row in the callbacks, after this loop, so the indexes stay valid while it
    // runs.
    for (const int index : indexes) {
        host::CardSprite* s = getCardSprite(index);
        if (!s) continue;
        // All lifts take the same DELAY_TIME, so one tagged sprite is enough to signal the end to
        // OnCardRemoved.
        if (index == indexes.back()) s->setTag(LAST_TAG);
        auto done = engine::CallFunc::create([this, s] { OnCardRemoved(s); });
        s->runAction(engine::Sequence::create(
            {engine::Spawn::create({engine::MoveBy::create(DELAY_TIME, {0, MOVE_DISTANCE}),
                                    engine::FadeOut::create(DELAY_TIME)}),
             done}));
    }
}

void CardViewEx::OnCardRemoved(host::CardSprite* cardSprite) {
    const bool last = cardSprite->getTag() == LAST_TAG;
    // Kept alive by the director until the end of this frame, so reading it above was safe.
    cardSprite->removeFromParent();
    // Closes the gaps in the numbering. Other callbacks hold sprites, not indexes, so renumbering
    // while cards are still leaving does not misdirect them.
    for (int i = 0; i < getCardCount(); ++i) {
        if (auto* s = getCardSprite(i)) s->setLocalZOrder(i);
    }
    if (last) {
        setTouchEnabled(true);
        setAllCardsShoot(false);
    }
}

void CardViewEx::ShowCardsAni() {
    draw();
    for (int i = 0; i < getCardCount(); ++i) {
        host::CardSprite* s = getCardSprite(i);
        if (!s) continue;
        // Lets the card's children, such as a big flag, fade together with it.
        s->setCascadeOpacityEnabled(true);
        s->setOpacity(0);
        s->stopActionByTag(MOVE_ACTION_TAG);
        // Starts below the layout position by exactly the distance MoveBy adds: a card laid out at
        // y 100 starts at 70 and ends at 100. A tagged move still running would add its own
        // offset, so it is stopped first.
        s->setPosition(getCardLayoutPosition(i) - Vec2{0, MOVE_DISTANCE});
        // The wait is 0.10 s and the rise 0.12 s, so the row is in place after about 0.22 s.
        s->runAction(engine::Sequence::create(
            {engine::DelayTime::create(DELAY_TIME - 0.02f),
             engine::Spawn::create({engine::MoveBy::create(DELAY_TIME, {0, MOVE_DISTANCE}),
                                    engine::FadeIn::create(DELAY_TIME)})}));
    }
}

}  // namespace tuk
