/*
 * Keeps a row of cards as entries, each holding a card byte, a raised flag and a plain pointer to
 * a child sprite that the node owns. Changes to flags or spacing mark the row dirty, and the
 * draw() timer started in onEnter lays it out again on a later pass. Child changes made here are
 * bracketed by _changingChildren, so onChildrenChanged acts only on sprites removed by others.
 * Touches pass through cardAt and toggle to setShoot, which the public setters use too.
 */
#include "host/CardView.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/ResourceHooks.h"
#include "engine/SpriteFrameCache.h"

namespace host {

using engine::Size;
using engine::Vec2;

CardView::CardView() {
    setAnchorPoint({0.5f, 0.5f});
    _touchListener = engine::EventListenerTouchOneByOne::create();
    _touchListener->setSwallowTouches(true);
    _touchListener->onTouchBegan = [this](engine::Touch* t, engine::Event*) { return onTouchBegan(t); };
    _touchListener->onTouchMoved = [this](engine::Touch* t, engine::Event*) { onTouchMoved(t); };
    _touchListener->onTouchEnded = [this](engine::Touch*, engine::Event*) { onTouchEnded(); };
    _touchListener->onTouchCancelled = [this](engine::Touch*, engine::Event*) { onTouchEnded(); };
}

CardView::~CardView() {
    // Our children go with us; they must not call back into a half-destroyed widget.
    _changingChildren = true;
    _listener = nullptr;
    // The touch callbacks and the draw timer capture a plain this, so both must be withdrawn here.
    // The director may already be gone at shutdown, and then there is nothing to withdraw from.
    if (auto* d = engine::Director::instanceIfAlive()) {
        if (_touchListener->isRegistered()) d->getEventDispatcher().removeEventListener(_touchListener);
        if (_drawTimer) d->getScheduler().cancel(_drawTimer);
    }
}

namespace {

std::shared_ptr<engine::SpriteFrame> findFrame(const std::string& name) {
    // A frame supplied by the hook wins over one of the same name in the cache.
    if (auto f = engine::ResourceHooks::findSpriteFrame(name)) return f;
    return engine::SpriteFrameCache::instance().getSpriteFrameByName(name);
}

}  // namespace

bool CardView::initWithFile(const std::string& imgFileName) {
    // A name without a dot is taken whole, because substr accepts npos as a length.
    _stem = imgFileName.substr(0, imgFileName.find('.'));
    // Card 0 stands for the whole sheet: finding its frame means the sheet is loaded, and its size
    // becomes the size of every card.
    const std::string back = frameNameForCard(0);
    auto frame = findFrame(back);
    if (!frame) {
        // Not preloaded: the sheet lives next to the image.
        engine::SpriteFrameCache::instance().addSpriteFramesWithFile(_stem + ".plist");
        frame = findFrame(back);
    }
    if (!frame) {
        spdlog::error("CardView: no card frames for {} (looked for {})", imgFileName, back);
        // The new stem stays in place, so later sprites look for frames under it. A zero size
        // makes makeSprite leave their content size alone.
        _cardSize = {};
        return false;
    }
    _cardSize = frame->originalSize;
    // Sprites made before now drew with the old images.
    std::vector<uint8_t> cards = getCards();
    // The rebuilt row is all lowered, and the listener hears of it if a card was raised. The copy
    // is needed because setCards empties _entries.
    if (!cards.empty()) setCards(cards);
    updateContentSize();
    return true;
}

std::string CardView::frameNameForCard(uint8_t card) const {
    // "<stem>/card_<two lowercase hex digits>.png", put together by hand: a row asks for a name
    // for every card it shows, every play.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    name.reserve(_stem.size() + 15);
    name.append(_stem).append("/card_");
    // The high half of the byte comes first: card 43 is 0x2B and gives "2b".
    name.push_back(kHex[card >> 4]);
    name.push_back(kHex[card & 0xF]);
    name.append(".png");
    return name;
}

void CardView::setMinHoriSpace(float space) {
    // NaN compares false with everything, so the sign test alone would let it through. Zero is
    // accepted.
    if (!std::isfinite(space) || space < 0) {
        spdlog::error("CardView: setMinHoriSpace({}) ignored", space);
        return;
    }
    _minHoriSpace = space;
    updateContentSize();
    markDirty();
}

// Derived anew on each call from the card count and the visible width. With 20 cards 100 wide, a
// minimum of 30 and 640 visible, room is 600 and the row needs 670, so the step shrinks to 500 /
// 19, about 26.3.
float CardView::getCardSpace() const {
    const size_t n = _entries.size();
    if (n < 2) return _minHoriSpace;
    const float room = engine::Director::getInstance().getVisibleSize().width - 2 * SCREEN_MARGIN;
    const float needed = float(n - 1) * _minHoriSpace + _cardSize.width;
    if (needed <= room) return _minHoriSpace;
    // The floor of one point keeps the cards in left-to-right order even when a single card is
    // wider than the room; such a row then runs past the margins.
    return std::max(1.f, (room - _cardSize.width) / float(n - 1));
}

void CardView::setTouchEnabled(bool on) {
    _touchEnabled = on;
    if (on && !_touchListener->isRegistered())
        engine::Director::getInstance().getEventDispatcher().addEventListenerWithSceneGraphPriority(
            _touchListener, this);
    // The listener stays registered and onTouchBegan refuses new touches. Forgetting the current
    // one stops a slide in progress, while cards it has flipped stay as they are.
    if (!on) {
        _touchLast = -1;
        _touchFlipped.clear();
    }
}

std::shared_ptr<CardSprite> CardView::makeSprite(uint8_t card) const {
    auto s = std::make_shared<CardSprite>(card);
    const std::string name = frameNameForCard(card);
    if (auto frame = findFrame(name))
        s->setSpriteFrame(std::move(frame));
    else
        s->setSpriteFrame(name);  // logs the missing frame and shows the placeholder
    if (_cardSize.width > 0) s->setContentSize(_cardSize);
    s->setAnchorPoint({0.5f, 0.5f});
    return s;
}

void CardView::setCards(std::span<const uint8_t> cards) {
    // Must be read before the entries are cleared, since the new ones all start lowered.
    const bool hadShoot = getShootedCardCount() > 0;
    _changingChildren = true;
    for (auto& e : _entries) {
        if (e.sprite && e.sprite->getParent() == this) removeChild(e.sprite);
    }
    _entries.clear();
    _entries.reserve(cards.size());
    for (size_t i = 0; i < cards.size(); ++i) {
        auto sprite = makeSprite(cards[i]);
        // The plain pointer is taken before the next line moves ownership to the node. The index
        // as z-order puts later cards on top, which cardAt relies on.
        Entry e{cards[i], false, sprite.get()};
        addChild(std::move(sprite), int(i));
        _entries.push_back(e);
    }
    _changingChildren = false;
    _touchLast = -1;
    _touchFlipped.clear();
    updateContentSize();
    // New sprites start at their places; only later moves glide.
    for (size_t i = 0; i < _entries.size(); ++i)
        _entries[i].sprite->setPosition(getCardLayoutPosition(int(i)));
    // Everything was just placed, so the next draw() has no layout to do and starts no glide.
    _dirty = false;
    if (hadShoot) notifyChanged();
}

void CardView::clearCards() {
    setCards({});
}

CardSprite* CardView::getCardSprite(int index) const {
    if (index < 0 || size_t(index) >= _entries.size()) {
        spdlog::error("CardView: getCardSprite({}) outside the row of {}", index, _entries.size());
        return nullptr;
    }
    return _entries[size_t(index)].sprite;
}

uint8_t CardView::getCard(int index) const {
    if (index < 0 || size_t(index) >= _entries.size()) {
        spdlog::error("CardView: getCard({}) outside the row of {}", index, _entries.size());
        return 0;
    }
    return _entries[size_t(index)].card;
}

std::vector<uint8_t> CardView::getCards() const {
    std::vector<uint8_t> out;
    out.reserve(_entries.size());
    for (auto& e : _entries) out.push_back(e.card);
    return out;
}

bool CardView::isCardShoot(int index) const {
    // An index outside the row quietly answers false, so getCardLayoutPosition can be asked about
    // places beyond the last card.
    return index >= 0 && size_t(index) < _entries.size() && _entries[size_t(index)].shoot;
}

int CardView::getShootedCardCount() const {
    return int(std::count_if(_entries.begin(), _entries.end(), [](const Entry& e) { return e.shoot; }));
}

std::vector<uint8_t> CardView::getShootedCardsByOrder() const {
    std::vector<uint8_t> out;
    for (auto& e : _entries) {
        if (e.shoot) out.push_back(e.card);
    }
    return out;
}

std::vector<int> CardView::getShootedCardsIndex() const {
    std::vector<int> out;
    for (size_t i = 0; i < _entries.size(); ++i) {
        if (_entries[i].shoot) out.push_back(int(i));
    }
    return out;
}

// The index is not checked here; callers pass one inside the row. The result lets them notify only
// for a real change.
bool CardView::setShoot(size_t i, bool shoot) {
    if (_entries[i].shoot == shoot) return false;
    _entries[i].shoot = shoot;
    // Rising and dropping is immediate, whatever the move animation: the finger expects it.
    if (auto* s = _entries[i].sprite) {
        // Only y changes, because the sprite may be partway through a glide along the row.
        Vec2 p = s->getPosition();
        p.y = getCardLayoutPosition(int(i)).y;
        s->setPosition(p);
    }
    // A running glide still aims at the old height; the next draw() replaces it with one to the
    // new place.
    markDirty();
    return true;
}

void CardView::notifyChanged() {
    if (_listener) {
        auto cb = _listener;  // the listener may replace itself
        cb();
    }
}

void CardView::setAllCardsShoot(bool shoot) {
    bool changed = false;
    // The compound assignment does not short-circuit, so every card is set, and the listener is
    // told once for the whole row.
    for (size_t i = 0; i < _entries.size(); ++i) changed |= setShoot(i, shoot);
    if (changed) notifyChanged();
}

bool CardView::setCardShoot(uint8_t card, bool shoot) {
    for (size_t i = 0; i < _entries.size(); ++i) {
        // Skipping cards already in the wanted state makes duplicates work: in a row of 5, 5,
        // raising 5 twice raises both, and a third call returns false.
        if (_entries[i].card == card && _entries[i].shoot != shoot) {
            setShoot(i, shoot);
            notifyChanged();
            return true;
        }
    }
    return false;
}

void CardView::setCardShootByIndex(int index, bool shoot) {
    if (index < 0 || size_t(index) >= _entries.size()) {
        spdlog::error("CardView: setCardShootByIndex({}) outside the row of {}", index, _entries.size());
        return;
    }
    if (setShoot(size_t(index), shoot)) notifyChanged();
}

Vec2 CardView::getCardLayoutPosition(int index) const {
    // Sprites are anchored at their centre, hence the half sizes. With cards 100 by 140 and a step
    // of 30, index 2 stands at (110, 70), or (110, 100) when raised.
    const float x = _cardSize.width / 2 + float(index) * getCardSpace();
    float y = _cardSize.height / 2;
    if (isCardShoot(index)) y += SHOOT_HEIGHT;
    return {x, y};
}

void CardView::updateContentSize() {
    const size_t n = _entries.size();
    // Three cards 100 wide at a step of 30 make 160. The empty row is handled apart because n - 1
    // would wrap around in size_t.
    const float w = n == 0 ? 0.f : float(n - 1) * getCardSpace() + _cardSize.width;
    setContentSize({w, _cardSize.height});
}

void CardView::draw() {
    for (size_t i = 0; i < _entries.size(); ++i) {
        if (!_entries[i].sprite) {
            auto sprite = makeSprite(_entries[i].card);
            _entries[i].sprite = sprite.get();
            _changingChildren = true;
            addChild(std::move(sprite), int(i));
            _changingChildren = false;
        }
    }
    if (!_dirty) return;
    _dirty = false;
    updateContentSize();
    for (size_t i = 0; i < _entries.size(); ++i) {
        CardSprite* s = _entries[i].sprite;
        const Vec2 to = getCardLayoutPosition(int(i));
        // Outside the running scene cards are placed directly, without a glide.
        if (_moveAnimation && isRunning()) {
            auto* moving = dynamic_cast<engine::MoveTo*>(s->getActionByTag(MOVE_ACTION_TAG));
            // Standing at the target is not enough: a card still gliding may be crossing it on the
            // way to an older target, and must be redirected.
            if (s->getPosition() == to && !moving) continue;
            s->stopActionByTag(MOVE_ACTION_TAG);
            auto move = engine::MoveTo::create(MOVE_DURATION, to);
            move->setTag(MOVE_ACTION_TAG);
            s->runAction(move);
        } else {
            // Stopping by tag ends only the widget's own glide and leaves other actions on the
            // sprite running.
            s->stopActionByTag(MOVE_ACTION_TAG);
            s->setPosition(to);
        }
    }
}

void CardView::onEnter() {
    engine::Node::onEnter();
    auto& scheduler = engine::Director::getInstance().getScheduler();
    // Entering again while the old timer is still scheduled must not add a second draw pass per
    // frame.
    if (!_drawTimer || !scheduler.isScheduled(_drawTimer)) {
        _drawTimer = schedule([this](float) { draw(); }, 0.f);
    }
}

void CardView::onChildrenChanged() {
    if (_changingChildren) return;
    // A card sprite taken away from us takes its card with it.
    const bool hadShoot = getShootedCardCount() > 0;
    bool lostShoot = false;
    const size_t before = _entries.size();
    std::erase_if(_entries, [&](const Entry& e) {
        const bool gone = e.sprite && e.sprite->getParent() != this;
        // Only the loss of a raised card changes the raised set, so removing lowered ones stays
        // silent.
        if (gone && e.shoot) lostShoot = true;
        return gone;
    });
    if (_entries.size() == before) return;
    // Indexes have shifted, so the remembered one may mean another card. The slide is ignored from
    // here until a new touch begins.
    _touchLast = -1;
    updateContentSize();
    markDirty();
    if (hadShoot && lostShoot) notifyChanged();
}

// --- touch selection

int CardView::cardAt(Vec2 local, bool horizontalOnly) const {
    // The later card lies on top, so look from the right.
    for (size_t k = _entries.size(); k-- > 0;) {
        const CardSprite* s = _entries[k].sprite;
        if (!s) continue;
        // The box follows the sprite's current position, so a raised or gliding card is hit where
        // it stands. With cards 100 wide at a step of 30, x = 35 lies in cards 0 and 1, and the
        // search from the right picks 1.
        const engine::Rect box = s->getBoundingBox();
        const bool inX = local.x >= box.origin.x && local.x < box.origin.x + box.size.width;
        const bool inY = local.y >= box.origin.y && local.y < box.origin.y + box.size.height;
        if (inX && (horizontalOnly || inY)) return int(k);
    }
    return -1;
}

bool CardView::onTouchBegan(engine::Touch* touch) {
    if (!_touchEnabled || !isVisibleInTree()) return false;
    // A touch must begin on a card in both directions, while a later slide is matched by x alone
    // and may stray above or below the row.
    const int i = cardAt(convertToNodeSpace(touch->getLocation()), false);
    if (i < 0) return false;
    _touchFlipped.clear();
    _touchLast = i;
    toggle(i);
    return true;
}

void CardView::onTouchMoved(engine::Touch* touch) {
    if (!_touchEnabled || _touchLast < 0) return;
    const int i = cardAt(convertToNodeSpace(touch->getLocation()), true);
    if (i < 0 || i == _touchLast) return;
    // A quick slide may jump over cards between two moves: they were passed all the same.
    const int step = i > _touchLast ? 1 : -1;
    // The last card was handled already, so the walk starts beside it and includes the new one:
    // from 2 to 5 it toggles 3, 4 and 5.
    for (int k = _touchLast + step; k != i + step; k += step) toggle(k);
    _touchLast = i;
}

// Serves a cancelled touch as well; cards flipped so far keep their new state.
void CardView::onTouchEnded() {
    _touchLast = -1;
    _touchFlipped.clear();
}

void CardView::toggle(int index) {
    // A listener told in the middle of a slide may have shortened the row since the caller worked
    // out this index.
    if (index < 0 || size_t(index) >= _entries.size()) return;
    const CardSprite* s = _entries[size_t(index)].sprite;
    // Each card flips once per touch, however often the finger crosses it.
    if (std::find(_touchFlipped.begin(), _touchFlipped.end(), s) != _touchFlipped.end()) return;
    // Remembering the sprite rather than the index keeps the record right when a removal shifts
    // the row.
    _touchFlipped.push_back(s);
    setShoot(size_t(index), !_entries[size_t(index)].shoot);
    notifyChanged();
}

}  // namespace host
