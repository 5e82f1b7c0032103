/*
 * Stacks widgets from the top down inside an inner node and scrolls by moving that node. Changes
 * to the items, margin, gravity or box end in doLayout, which measures the column, places the
 * items, limits the scroll and then moves the inner node. Touches come in through
 * interceptTouchEvent, which either selects an item or turns the gesture into a drag. _items gives
 * the order and the inner node gives the parent, so adding and removing must change both.
 */
#include "engine/ListView.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

ListView::ListView() : _inner(Node::create()) {
    setTouchEnabled(true);
    setClippingEnabled(true);
    addChild(_inner);
}

void ListView::pushBackCustomItem(std::shared_ptr<Widget> item) {
    insertCustomItem(std::move(item), _items.size());
}

void ListView::insertCustomItem(std::shared_ptr<Widget> item, size_t index) {
    // A widget that already has a parent is ignored, which also keeps one widget from entering the
    // list twice.
    if (!item || item->getParent()) return;
    index = std::min(index, _items.size());
    _inner->addChild(item);
    _items.insert(_items.begin() + std::ptrdiff_t(index), std::move(item));
    doLayout();
}

void ListView::removeItem(size_t index) {
    if (index >= _items.size()) return;
    // This copy keeps the widget alive after the erase, because removeChild still needs its
    // pointer.
    std::shared_ptr<Widget> item = _items[index];
    _items.erase(_items.begin() + std::ptrdiff_t(index));
    _inner->removeChild(item.get());
    if (_selectedIndex == long(index)) _selectedIndex = -1;
    doLayout();
}

void ListView::removeLastItem() {
    if (!_items.empty()) removeItem(_items.size() - 1);
}

void ListView::removeAllItems() {
    // The local vector holds the widgets until they are detached, while the list itself already
    // counts as empty.
    auto items = std::move(_items);
    _items.clear();
    for (auto& i : items) _inner->removeChild(i.get());
    _selectedIndex = -1;
    doLayout();
}

std::vector<Widget*> ListView::getItems() const {
    std::vector<Widget*> out;
    for (auto& i : _items) out.push_back(i.get());
    return out;
}

Widget* ListView::getItem(size_t index) const {
    return index < _items.size() ? _items[index].get() : nullptr;
}

long ListView::getIndex(const Widget* item) const {
    for (size_t i = 0; i < _items.size(); ++i) {
        if (_items[i].get() == item) return long(i);
    }
    return -1;
}

void ListView::setItemsMargin(float m) {
    _margin = m;
    doLayout();
}

void ListView::setGravity(Gravity g) {
    _gravity = g;
    doLayout();
}

void ListView::setContentSize(Size s) {
    Layout::setContentSize(s);
    if (_inner) doLayout();
}

void ListView::doLayout() {
    const Size box = getContentSize();
    float total = 0;
    for (size_t i = 0; i < _items.size(); ++i) {
        total += _items[i]->getContentSize().height * _items[i]->getScaleY();
        if (i + 1 < _items.size()) total += _margin;
    }
    // Never less than the box, so a short column starts at the top: one item 30 high in a box of
    // 100 spans 70 to 100.
    _innerHeight = std::max(total, box.height);
    _inner->setContentSize({box.width, _innerHeight});
    float top = _innerHeight;
    for (auto& item : _items) {
        const Size s = item->getContentSize();
        const float w = s.width * item->getScaleX();
        const float h = s.height * item->getScaleY();
        const Vec2 a = item->getAnchorPoint();
        float left = 0;
        if (_gravity == Gravity::CENTER_HORIZONTAL) left = (box.width - w) / 2;
        if (_gravity == Gravity::RIGHT) left = box.width - w;
        // y grows upwards, so the item's bottom edge is top - h, and the anchor's share of the
        // scaled size is added to reach its position.
        item->setPosition(left + a.x * w, top - h + a.y * h);
        top -= h + _margin;
    }
    // A removed item or a taller box can lower the maximum below the current offset, so the offset
    // is limited again before the inner node moves.
    _scroll = std::clamp(_scroll, 0.f, getMaxScroll());
    placeInner();
}

float ListView::getMaxScroll() const {
    return std::max(0.f, _innerHeight - getContentSize().height);
}

void ListView::scrollTo(float offset) {
    _scroll = std::clamp(offset, 0.f, getMaxScroll());
    placeInner();
}

// With a box of 100 and a column of 140, y runs from -40 at offset 0 to 0 at offset 40, where the
// last item is fully shown.
void ListView::placeInner() {
    // Offset 0 shows the top of the inner container at the top of the box.
    _inner->setPosition(0, getContentSize().height - _innerHeight + _scroll);
}

void ListView::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    // The item a touch is on: the list's direct item that holds the sender.
    // The item a touch is on: the list's item that holds the sender, or, for a touch the list
    // took itself (items that do not take touches), the item under the finger.
    auto itemOf = [this, touch](Widget* w) -> long {
        if (w == this) {
            for (size_t i = 0; i < _items.size(); ++i) {
                if (_items[i]->hitTest(touch->getLocation())) return long(i);
            }
            return -1;
        }
        // Climbs from a nested widget, such as a button in a row, to the row itself, since only
        // direct children of the inner node are items.
        for (Node* n = w; n && n != this; n = n->getParent()) {
            if (n->getParent() == _inner.get()) return getIndex(dynamic_cast<Widget*>(n));
        }
        return -1;
    };
    switch (type) {
        case TouchEventType::BEGAN: {
            _dragging = false;
            const long index = itemOf(sender);
            if (index >= 0) {
                // Set before the callback, so that getCurSelectedIndex() already answers with this
                // item inside it.
                _selectedIndex = index;
                if (_callback) {
                    // The call runs on a copy, because the callback may replace _callback through
                    // addEventListener while it is still executing.
                    auto cb = _callback;
                    cb(this, EventType::ON_SELECTED_ITEM_START);
                }
            }
            break;
        }
        case TouchEventType::MOVED: {
            const Vec2 d = touch->getLocation() - touch->getStartLocation();
            // The distance is taken from the start of the touch, in any direction: (6, 6) is about
            // 8.5 and passes the threshold of 8. Once set, the flag holds until the touch ends,
            // even if the finger returns.
            if (!_dragging && std::hypot(d.x, d.y) > SCROLL_THRESHOLD) {
                _dragging = true;
                sender->cancelPress();
            }
            // Dragging up (positive y) reveals the items further down.
            if (_dragging) scrollTo(_scroll + touch->getDelta().y);
            break;
        }
        case TouchEventType::ENDED: {
            // Looked up afresh: for a touch the list took itself, this is the item under the
            // finger at release, which may differ from the one at the start.
            const long index = itemOf(sender);
            if (!_dragging && index >= 0) {
                _selectedIndex = index;
                if (_callback) {
                    auto cb = _callback;
                    cb(this, EventType::ON_SELECTED_ITEM_END);
                }
            }
            _dragging = false;
            break;
        }
        case TouchEventType::CANCELED:
            _dragging = false;
            break;
    }
}

// Copies the settings but neither items, selection nor scroll offset, so the copy starts at the
// top with nothing selected.
std::shared_ptr<Node> ListView::cloneSelf() const {
    auto l = std::make_shared<ListView>();
    l->copyLayoutProperties(*this);
    l->_margin = _margin;
    l->_gravity = _gravity;
    l->_callback = _callback;
    return l;
}

std::shared_ptr<Node> ListView::clone() const {
    // The inner container is the list's own; copy the items, not it.
    auto copy = std::static_pointer_cast<ListView>(cloneSelf());
    for (auto& item : _items) copy->pushBackCustomItem(std::static_pointer_cast<Widget>(item->clone()));
    // Each push has already laid the copy out; this call covers a list without items.
    copy->doLayout();
    return copy;
}

}  // namespace engine::ui
