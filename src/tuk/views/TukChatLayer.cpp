/*
 * Fills a list with the ready phrases, swaps the layout's text field for an edit box, and sends
 * one chat line through the game client. Both ways of sending, a tapped item and the send button,
 * meet in Send(), which reaches the client through the module's controller. The flag it sets stops
 * further sends while the dialog closes. Building has a fixed order: the list's sample item must
 * be copied before the list is emptied, and filled from that copy afterwards.
 */
#include "tuk/views/TukChatLayer.h"

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/EditBox.h"
#include "engine/LayoutBinder.h"
#include "engine/ListView.h"
#include "engine/Text.h"
#include "engine/TextField.h"
#include "rules/GameShare.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/common/Log.h"

namespace tuk {

namespace {

// The label that shows an item's phrase: the item itself, or the first text inside it.
engine::ui::Text* ItemLabel(engine::Node* item) {
    if (auto* text = dynamic_cast<engine::ui::Text*>(item)) return text;
    // A null item yields an empty list of children, so callers may pass the result of a failed
    // lookup and get null back. The search goes depth first.
    for (const auto& child : item ? item->getChildren() : std::vector<std::shared_ptr<engine::Node>>{})
        if (auto* text = ItemLabel(child.get())) return text;
    return nullptr;
}

}  // namespace

TukChatLayer::TukChatLayer(std::shared_ptr<TukChatLayerModule> module, engine::Color4B color)
    : DiaLogLayer(color), _Module(std::move(module)) {
    setName("TukChatLayer");
    auto root =
        engine::LayoutLoader::createNode(RESOURCE_FILENAME, engine::Director::getInstance().getVisibleSize());
    const engine::LayoutBinder layout(*root, RESOURCE_FILENAME);
    // The raw element pointers taken in Build stay valid after the move below, since the same node
    // tree is then owned by this dialog.
    Build(layout, layout.find(*root, "chat_layer_bg"));
    addChild(std::move(root));
}

void TukChatLayer::Build(const engine::LayoutBinder& layout, engine::Node& panel) {
    _SendChatBtn = &layout.find<engine::ui::Button>(panel, "send_chat_btn");
    _ChatListView = &layout.find<engine::ui::ListView>(panel, "chat_list_view");
    _ChatTextBg = &layout.find(panel, "chat_text_bg");
    auto& field = layout.find<engine::ui::TextField>(panel, "chat_msg_textField");

    // Without a sample item the template stays null, FillList() adds nothing, and only typed lines
    // can be sent.
    if (auto* first = _ChatListView->getItem(0))
        _ItemTemplate = std::dynamic_pointer_cast<engine::ui::Widget>(first->clone());
    else
        LogError("TukChatLayer: %s: \"chat_list_view\" has no item to copy", RESOURCE_FILENAME);
    _ChatListView->removeAllItems();
    _ChatListView->addEventListener([this](engine::ui::ListView* list, engine::ui::ListView::EventType type) {
        if (type == engine::ui::ListView::EventType::ON_SELECTED_ITEM_END)
            OnSelectedItem(list->getCurSelectedIndex());
    });
    MakeEntryField(field);
    FillList();
    _SendChatBtn->addClickEventListener([this](engine::ui::Widget* w) { OnSendChatBtn(w); });
}

void TukChatLayer::MakeEntryField(engine::ui::TextField& field) {
    auto box = engine::ui::EditBox::create(field.getContentSize(), "nil.png");
    box->setName(EDIT_BOX_NAME);
    box->setAnchorPoint(field.getAnchorPoint());
    box->setPosition(field.getPosition());
    box->setPlaceHolder(field.getPlaceHolder());
    box->setFontName(field.getFontName());
    box->setFontSize(field.getFontSize());
    box->setFontColor(field.getTextColor());
    box->setPlaceholderFontColor(field.getPlaceHolderColor());
    box->setMaxLength(MAX_INPUT_LENGTH);
    box->setReturnType(engine::ui::EditBox::KeyboardReturnType::DONE);
    _ChatMsgEditBox = box.get();
    _ChatTextBg->addChild(std::move(box), field.getLocalZOrder());
    // Removal comes last because the list may hold the final reference to the field, and its look,
    // place and z-order are all read above.
    field.removeFromParent();
}

void TukChatLayer::FillList() {
    if (!_ItemTemplate) return;
    const float height = _ItemTemplate->getContentSize().height;
    for (std::string_view phrase : GameShare::STRING_GAME_CHAT) {
        auto item = std::dynamic_pointer_cast<engine::ui::Widget>(_ItemTemplate->clone());
        if (!item) break;
        // Fitting to the content is switched off before the size is set, so that the fixed width
        // holds for phrases of different lengths.
        item->ignoreContentAdaptWithSize(false);
        item->setContentSize({ITEM_WIDTH, height});
        if (auto* label = ItemLabel(item.get())) label->setString(std::string(phrase));
        _ChatListView->pushBackCustomItem(std::move(item));
    }
}

bool TukChatLayer::Send(const std::string& text) {
    GameBaseController* controller = _Module ? _Module->_BaseController.get() : nullptr;
    if (!controller || !controller->_GameClient) {
        LogError("TukChatLayer: no game client to send the chat with");
        return false;
    }
    // Set only once a client is known to exist, so a failed attempt leaves the dialog open for
    // another try, and set before the call so that nothing triggered by it can send twice.
    _Sent = true;
    controller->_GameClient->SendUserChat(0, text, 0);
    return true;
}

void TukChatLayer::OnSelectedItem(long index) {
    // The sign is checked before the cast below, where -1 would turn into a huge index.
    if (_Sent || index < 0) return;
    auto* label = ItemLabel(_ChatListView->getItem(size_t(index)));
    if (!label || label->getString().empty()) return;
    if (!Send(label->getString())) return;
    scheduleOnce([this](float) { Close(); }, CLOSE_DELAY);
}

void TukChatLayer::OnSendChatBtn(engine::ui::Widget*) {
    if (_Sent) return;
    const std::string text = _ChatMsgEditBox->getText();
    if (text.empty()) return;
    // On failure the dialog stays open with the typed text still in the box.
    if (Send(text)) Close();
}

}  // namespace tuk
