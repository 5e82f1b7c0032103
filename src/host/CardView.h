// The hall's card-row widget: one row of cards drawn from a card sheet, as a scene node.
//
// The table shows six of them: the user's hand, where a tap raises ("shoots") or lowers a card
// and a slide across the row raises or lowers each card it passes, and one row of played cards
// per seat. The widget keeps the card list, one card sprite per card (a child whose local
// z-order is its index), lays them out left to right and tells a listener whenever the set of
// raised cards changes, by touch or by setCardShoot / setAllCardsShoot alike.
//
// Layout: cards stand minHoriSpace points apart, left edge to left edge; a row that would not
// fit in the visible width is squeezed to fit. The node's content size is the row (raised cards
// stick out above it), so the anchor refers to the row: (1, 0.5) ends it at the position,
// (0, 0.5) starts it there, the default (0.5, 0.5) centres it.
//
// The draw pass (draw()) creates missing sprites and puts every card at its laid-out place; it
// runs once per frame while the widget is in the running scene, and anyone who needs the
// sprites in place at once may force it. With the move animation on, cards that change places
// in the row glide there instead of jumping.
//
// Card images: initWithFile("images/card/card-29602.png") takes everything before the first "."
// as the stem; the card byte b is drawn with the frame "<stem>/card_<b as two hex digits>.png"
// of the frame cache (docs/assets.md). A card sprite removed from the widget by someone else
// (the removal animation does that) leaves the card list with it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/EventDispatcher.h"
#include "engine/Scheduler.h"
#include "engine/Sprite.h"

namespace host {

// One card of a row: a sprite that knows its card byte.
class CardSprite : public engine::Sprite {
public:
    explicit CardSprite(uint8_t card) : _card(card) {}
    uint8_t getCard() const { return _card; }

private:
    uint8_t _card;
};

class CardView : public engine::Node {
public:
    // How far a raised card stands above the row.
    static constexpr float SHOOT_HEIGHT = 30.f;
    // Duration of the glide of the move animation.
    static constexpr float MOVE_DURATION = 0.1f;
    // Margin kept free at each side of the visible width when a long row is squeezed.
    static constexpr float SCREEN_MARGIN = 20.f;
    static constexpr int MOVE_ACTION_TAG = 0x4356;  // the widget's own glide actions

    CardView();
    ~CardView() override;
    static std::shared_ptr<CardView> create() { return std::make_shared<CardView>(); }
    const char* typeName() const override { return "CardView"; }

    // Chooses the card images. The frames come from the sheet next to the image
    // ("<stem>.plist"), loaded into the frame cache here if the preloader has not. Returns false,
    // logged, when the sheet has no card frames; cards then draw as placeholders.
    bool initWithFile(const std::string& imgFileName);
    const std::string& getImageStem() const { return _stem; }
    // The frame name of a card byte under this widget's images.
    std::string frameNameForCard(uint8_t card) const;

    void setMinHoriSpace(float space);
    float getMinHoriSpace() const { return _minHoriSpace; }
    // The distance the cards actually stand apart now (the minimum, or less when squeezed).
    float getCardSpace() const;
    // The size of one card (that of the sheet's face-down card; zero before initWithFile).
    engine::Size getCardSize() const { return _cardSize; }

    // With touch off, touches pass through and change nothing.
    void setTouchEnabled(bool on);
    bool isTouchEnabled() const { return _touchEnabled; }
    void setMoveAnimationEnable(bool on) { _moveAnimation = on; }
    bool isMoveAnimationEnable() const { return _moveAnimation; }

    // Called whenever the set of raised cards changes; one listener, a later one replaces it.
    void addEventListener(std::function<void()> callback) { _listener = std::move(callback); }

    // Shows exactly these cards in this order, all lowered; earlier cards are dropped.
    void setCards(std::span<const uint8_t> cards);
    void clearCards();

    int getCardCount() const { return int(_entries.size()); }
    // Out-of-range indexes are logged and answered with nullptr / 0.
    CardSprite* getCardSprite(int index) const;
    uint8_t getCard(int index) const;
    std::vector<uint8_t> getCards() const;
    bool isCardShoot(int index) const;

    int getShootedCardCount() const;
    // The raised cards, left to right.
    std::vector<uint8_t> getShootedCardsByOrder() const;
    // Their indexes, ascending.
    std::vector<int> getShootedCardsIndex() const;

    // Raises or lowers every card.
    void setAllCardsShoot(bool shoot);
    // Raises (or lowers) the first card with that byte that is not so already; false when there
    // is none.
    bool setCardShoot(uint8_t card, bool shoot);
    // The same by index; an index outside the row is logged and ignored.
    void setCardShootByIndex(int index, bool shoot);

    // Where the card at index stands when it is not moving.
    engine::Vec2 getCardLayoutPosition(int index) const;

    // The draw pass: every card's sprite exists and stands at its laid-out place.
    void draw();

    void onEnter() override;

protected:
    void onChildrenChanged() override;

private:
    struct Entry {
        uint8_t card = 0;
        bool shoot = false;
        CardSprite* sprite = nullptr;
    };

    std::shared_ptr<CardSprite> makeSprite(uint8_t card) const;
    void updateContentSize();
    void markDirty() { _dirty = true; }
    // Sets the raised flag; true when it changed.
    bool setShoot(size_t i, bool shoot);
    void notifyChanged();

    // Touch selection.
    int cardAt(engine::Vec2 local, bool horizontalOnly) const;
    bool onTouchBegan(engine::Touch* touch);
    void onTouchMoved(engine::Touch* touch);
    void onTouchEnded();
    void toggle(int index);

    std::string _stem;
    engine::Size _cardSize;
    float _minHoriSpace = 30.f;
    bool _touchEnabled = false;
    bool _moveAnimation = false;
    bool _dirty = false;
    bool _changingChildren = false;
    std::vector<Entry> _entries;
    std::function<void()> _listener;
    std::shared_ptr<engine::EventListenerTouchOneByOne> _touchListener;
    engine::TimerHandle _drawTimer = 0;

    // The current touch: the card it last stood on and the sprites already flipped by it.
    int _touchLast = -1;
    std::vector<const CardSprite*> _touchFlipped;
};

}  // namespace host
