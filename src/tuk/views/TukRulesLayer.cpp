/*
 * Builds the how-to-play page out of its layout. The constructor takes one sample each of a title,
 * a line and a card row from the list, empties the list, then has Add clone the matching sample
 * for each entry of HowToPlay in turn. Everything is done while constructing, so a layout fault
 * shows up there and the page needs no later call.
 */
#include "tuk/views/TukRulesLayer.h"

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/LayoutBinder.h"
#include "engine/LayoutLoader.h"
#include "engine/ListView.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Text.h"
#include "tuk/views/CardViewEx.h"

namespace tuk {

namespace ui = engine::ui;

namespace {

// Gives null when the clone is not a widget.
std::shared_ptr<ui::Widget> Copy(ui::Widget& item) {
    return std::dynamic_pointer_cast<ui::Widget>(item.clone());
}

}  // namespace

TukRulesLayer::TukRulesLayer() : DiaLogLayer(DEFAULT_COLOR) {
    setName(NAME);
    auto root =
        engine::LayoutLoader::createNode(RESOURCE_FILENAME, engine::Director::getInstance().getVisibleSize());
    const engine::LayoutBinder layout(*root, RESOURCE_FILENAME);
    auto& panel = layout.find(*root, "rules_panel");
    _List = &layout.find<ui::ListView>(panel, "rules_list_view");
    auto& head = layout.find<ui::Widget>(*_List, "rules_head");
    auto& line = layout.find<ui::Widget>(*_List, "rules_line");
    auto& cards = layout.find<ui::Widget>(*_List, "rules_cards");
    // These four results are dropped on purpose: a missing element throws here, which lets Add use
    // its child lookups without a null check.
    layout.find<ui::Text>(head, "rules_head_text");
    layout.find<ui::Text>(line, "rules_line_text");
    layout.find<ui::Text>(cards, "rules_cards_label");
    layout.find(cards, "rules_cards_at");
    // Copied before the list is emptied, since the originals leave it then.
    _HeadTemplate = Copy(head);
    _LineTemplate = Copy(line);
    _CardsTemplate = Copy(cards);
    _List->removeAllItems();
    // Over the hall nothing has loaded the cards' sheet yet; its big-flag frame is looked up first.
    engine::SpriteFrameCache::instance().addSpriteFramesWithFile(CARD_SHEET);
    for (const HowToPlay::Entry& entry : HowToPlay::Entries()) Add(entry);
    _List->jumpToTop();
    layout.find<ui::Button>(panel, "rules_close_btn").addClickEventListener([this](ui::Widget*) { Close(); });
    addChild(std::move(root));
}

void TukRulesLayer::Add(const HowToPlay::Entry& entry) {
    using K = HowToPlay::Entry::Kind;
    std::shared_ptr<ui::Widget> item;
    switch (entry.kind) {
        case K::Head:
            item = Copy(*_HeadTemplate);
            item->getChildByName<ui::Text>("rules_head_text")->setString(entry.text);
            break;
        case K::Line:
            item = Copy(*_LineTemplate);
            item->getChildByName<ui::Text>("rules_line_text")->setString(entry.text);
            break;
        case K::Cards: {
            item = Copy(*_CardsTemplate);
            item->getChildByName<ui::Text>("rules_cards_label")->setString(entry.text);
            auto row = CardViewEx::create();
            row->CreateOutCards(CARD_IMAGE);
            row->setName("rules_cards_row");
            // The row is scaled afterwards, so the spacing is divided by the scale first: 40 / 0.6
            // is about 66.7, which shows as 40 on the page.
            row->setMinHoriSpace(CARD_SPACE / CARD_SCALE);
            row->setAnchorPoint({0, 0.5f});
            row->setScale(CARD_SCALE);
            row->setCards({entry.cards.data(), entry.cards.size()});
            item->getChildByName("rules_cards_at")->addChild(std::move(row));
            break;
        }
    }
    _List->pushBackCustomItem(std::move(item));
}

}  // namespace tuk
