// A vertical list of widgets that scrolls by dragging. Items are stacked from the top, itemsMargin
// apart, aligned by the gravity; the list clips them to its box. Items sit in an inner container
// (a plain node, the list's only child), whose position is the scroll offset: the backend just
// draws the tree, clipped to the list's box.
//
// Touches: a tap on an item reaches the item as usual (a button in a row still clicks); the list
// watches it, and reports ON_SELECTED_ITEM_START when the touch begins on an item and
// ON_SELECTED_ITEM_END when it ends there, with getCurSelectedIndex() telling which. A finger that
// moves more than a few points scrolls the list instead, and the item gets no click.
#pragma once

#include <vector>

#include "engine/Widget.h"

namespace engine::ui {

class ListView : public Layout {
public:
    enum class EventType { ON_SELECTED_ITEM_START, ON_SELECTED_ITEM_END };
    enum class Gravity { LEFT, RIGHT, CENTER_HORIZONTAL };
    using Callback = std::function<void(ListView* sender, EventType type)>;
    // How far a finger must move before the touch becomes a scroll.
    static constexpr float SCROLL_THRESHOLD = 8.f;

    ListView();
    static std::shared_ptr<ListView> create() { return std::make_shared<ListView>(); }
    const char* typeName() const override { return "ListView"; }

    void pushBackCustomItem(std::shared_ptr<Widget> item);
    void insertCustomItem(std::shared_ptr<Widget> item, size_t index);
    void removeItem(size_t index);
    void removeLastItem();
    void removeAllItems();
    // Items in list order (observer pointers).
    std::vector<Widget*> getItems() const;
    Widget* getItem(size_t index) const;
    size_t getItemCount() const { return _items.size(); }
    // The position of an item, or -1.
    long getIndex(const Widget* item) const;

    void setItemsMargin(float m);
    float getItemsMargin() const { return _margin; }
    void setGravity(Gravity g);
    Gravity getGravity() const { return _gravity; }

    void addEventListener(Callback cb) { _callback = std::move(cb); }
    // The index of the item of the last selection, or -1.
    long getCurSelectedIndex() const { return _selectedIndex; }

    // Stacks the items again (after an item changed its size).
    void doLayout();
    // 0 at the top, up to getMaxScroll() at the bottom.
    float getScrollOffset() const { return _scroll; }
    float getMaxScroll() const;
    void scrollTo(float offset);
    void jumpToTop() { scrollTo(0); }
    void jumpToBottom() { scrollTo(getMaxScroll()); }
    Node* getInnerContainer() const { return _inner.get(); }

    void setContentSize(Size s) override;
    void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override;
    bool interceptsTouches() const override { return true; }
    std::shared_ptr<Node> clone() const override;

protected:
    std::shared_ptr<Node> cloneSelf() const override;

private:
    void placeInner();

    std::shared_ptr<Node> _inner;
    std::vector<std::shared_ptr<Widget>> _items;
    float _margin = 0.f;
    Gravity _gravity = Gravity::CENTER_HORIZONTAL;
    float _scroll = 0.f;
    float _innerHeight = 0.f;
    long _selectedIndex = -1;
    bool _dragging = false;
    Callback _callback;
};

}  // namespace engine::ui
