/*
 * Turns the client's two recorded circles into rows of a list. The constructor takes one band and
 * one row out of the layout as templates and empties the list; SetCircles() then clones them for
 * each circle and move, looking up player names at the table. Nothing is kept of the client, so a
 * later change shows only after another SetCircles() call, which rebuilds the list from scratch.
 */
#include "tuk/views/TukCircleLayer.h"

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/LayoutBinder.h"
#include "engine/LayoutLoader.h"
#include "engine/ListView.h"
#include "engine/Text.h"
#include "host/GameTable.h"
#include "host/GameUser.h"
#include "tuk/views/CardViewEx.h"

namespace tuk {

namespace ui = engine::ui;

TukCircleLayer::TukCircleLayer() : DiaLogLayer(DEFAULT_COLOR) {
    setName("TukCircleLayer");
    auto root =
        engine::LayoutLoader::createNode(RESOURCE_FILENAME, engine::Director::getInstance().getVisibleSize());
    const engine::LayoutBinder layout(*root, RESOURCE_FILENAME);
    auto& panel = layout.find(*root, "circle_panel");
    _List = &layout.find<ui::ListView>(panel, "circle_list_view");
    _EmptyText = &layout.find<ui::Text>(panel, "circle_empty_text");
    auto& head = layout.find<ui::Widget>(*_List, "circle_head");
    auto& item = layout.find<ui::Widget>(*_List, "circle_item");
    // The results of these four lookups are dropped on purpose: a layout lacking one of the
    // elements throws here, while AddHead() and AddMove() would pass over it silently.
    layout.find<ui::Text>(head, "circle_head_text");
    layout.find<ui::Text>(item, "circle_item_name");
    layout.find<ui::Text>(item, "circle_item_pass");
    layout.find(item, "circle_item_cards");
    // The templates are cloned before the list is emptied, because both originals live inside it.
    _HeadTemplate = std::dynamic_pointer_cast<ui::Widget>(head.clone());
    _ItemTemplate = std::dynamic_pointer_cast<ui::Widget>(item.clone());
    _List->removeAllItems();
    layout.find<ui::Button>(panel, "circle_close_btn").addClickEventListener([this](ui::Widget*) {
        Close();
    });
    addChild(std::move(root));
}

void TukCircleLayer::AddHead(const std::string& title) {
    auto head = std::dynamic_pointer_cast<ui::Widget>(_HeadTemplate->clone());
    if (auto* text = dynamic_cast<ui::Text*>(head->getChildByName("circle_head_text")))
        text->setString(title);
    _List->pushBackCustomItem(std::move(head));
}

void TukCircleLayer::AddMove(const std::string& name, const CirclePlay& play) {
    auto item = std::dynamic_pointer_cast<ui::Widget>(_ItemTemplate->clone());
    if (auto* text = dynamic_cast<ui::Text*>(item->getChildByName("circle_item_name"))) text->setString(name);
    // A move without cards is a pass: its text is shown and no card row is made.
    if (auto* pass = item->getChildByName("circle_item_pass")) pass->setVisible(play.cards.empty());
    if (auto* at = item->getChildByName("circle_item_cards"); at && !play.cards.empty()) {
        auto row = CardViewEx::create();
        row->CreateOutCards(CARD_IMAGE);
        row->setName("circle_cards");
        // The spacing is divided by the scale because the whole row is shrunk afterwards: 34 / 0.6
        // is about 56.7, which comes out as 34 again at scale 0.6.
        row->setMinHoriSpace(CARD_SPACE / CARD_SCALE);
        row->setAnchorPoint({0, 0.5f});
        row->setScale(CARD_SCALE);
        row->setCards({play.cards.data(), play.cards.size()});
        at->addChild(std::move(row));
    }
    _List->pushBackCustomItem(std::move(item));
}

void TukCircleLayer::SetCircles(const GameClient& client) {
    _List->removeAllItems();
    const host::GameTablePtr table = client.GetTable();
    auto nameOf = [&](uint16_t chair) {
        // A missing table and an empty chair both end in the placeholder name, so a move by a
        // player who has left still gets its row.
        host::GameUserPtr user = table ? table->GetChair(chair) : nullptr;
        return user ? user->GetNickName() : std::string("空座位");
    };
    if (!client._PreviousCircle.empty()) {
        AddHead("上一轮");
        for (const CirclePlay& play : client._PreviousCircle) AddMove(nameOf(play.chairId), play);
    }
    if (!client._CurrentCircle.empty()) {
        AddHead("本轮");
        for (const CirclePlay& play : client._CurrentCircle) AddMove(nameOf(play.chairId), play);
    }
    // The count includes the bands, but a band is added only with a circle that has moves, so zero
    // means that neither circle has any.
    _EmptyText->setVisible(_List->getItemCount() == 0);
    // The newest moves are at the end, so a long list opens there.
    _List->jumpToBottom();
}

void TukCircleLayer::onKeyReleased(engine::KeyCode key, engine::Event* event) {
    if (key != engine::KeyCode::Tab) return DiaLogLayer::onKeyReleased(key, event);
    // A hidden dialog leaves the Tab event untouched for other listeners; a visible one stops it,
    // so the same key press is not acted on again further along.
    if (!isVisibleInTree()) return;
    event->stopPropagation();
    Close();
}

}  // namespace tuk
