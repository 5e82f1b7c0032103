// The quick chat dialog: the user sends the table one of the ten ready phrases, picked from a
// list, or a line typed into the entry field (at most 35 characters). A picked phrase goes out
// at once and the dialog closes a tenth of a second later, so the list's selection is seen; a
// typed line goes out with the send button and the dialog closes at once. The entry keyboard's
// return key only ends typing. A tap off the panel or the back key closes without sending.
//
// Once a line is sent the dialog sends nothing more: a second pick in the tenth of a second
// before it closes, or the send button then, does nothing.
#pragma once

#include <memory>
#include <string>

#include "tuk/common/DialogLayer.h"
#include "tuk/common/Module.h"

namespace engine {
class LayoutBinder;
}
namespace engine::ui {
class Button;
class EditBox;
class ListView;
class TextField;
class Widget;
}  // namespace engine::ui

namespace tuk {

class GameBaseController;
struct TukChatLayerModule;

class TukChatLayer : public DiaLogLayer {
public:
    static constexpr const char* RESOURCE_FILENAME = "ui/game_chat.csb";
    static constexpr engine::Color4B BACKDROP{0, 0, 0, 0};
    static constexpr int MAX_INPUT_LENGTH = 35;  // characters
    static constexpr float ITEM_WIDTH = 630.f;
    static constexpr float CLOSE_DELAY = 0.1f;                        // seconds after a picked phrase is sent
    static constexpr const char* EDIT_BOX_NAME = "chat_msg_editBox";  // the entry field it makes

    // Made from the module, whose _BaseController sends the chat. Builds the list and the entry
    // field. Throws engine::LayoutError when the layout cannot be loaded or lacks an element.
    explicit TukChatLayer(std::shared_ptr<TukChatLayerModule> module, engine::Color4B color = BACKDROP);
    static std::shared_ptr<TukChatLayer> create(std::shared_ptr<TukChatLayerModule> module,
                                                engine::Color4B color = BACKDROP) {
        return std::make_shared<TukChatLayer>(std::move(module), color);
    }
    const char* typeName() const override { return "TukChatLayer"; }

    // The send button: the typed line, unless it is empty.
    void OnSendChatBtn(engine::ui::Widget* sender);
    // The end of a tap on a list item: its phrase, unless it is empty.
    void OnSelectedItem(long index);

    // True once a line went out; the dialog is then closing or closed.
    bool HasSent() const { return _Sent; }

    engine::ui::Button* _SendChatBtn = nullptr;
    engine::ui::ListView* _ChatListView = nullptr;
    engine::Node* _ChatTextBg = nullptr;
    engine::ui::EditBox* _ChatMsgEditBox = nullptr;

private:
    void Build(const engine::LayoutBinder& layout, engine::Node& panel);
    void MakeEntryField(engine::ui::TextField& field);
    void FillList();
    // Sends the line through the game client; false when there is nothing to send it with.
    bool Send(const std::string& text);

    std::shared_ptr<TukChatLayerModule> _Module;
    std::shared_ptr<engine::ui::Widget> _ItemTemplate;
    bool _Sent = false;
};

// The module of "tuk/views/TukChatLayer": the class-level controller, set by the scene manager
// before it creates a dialog. Loaded through the registry, so each visit starts with none.
struct TukChatLayerModule : Module, std::enable_shared_from_this<TukChatLayerModule> {
    static constexpr const char* KEY = "tuk/views/TukChatLayer";
    std::shared_ptr<GameBaseController> _BaseController;

    std::shared_ptr<TukChatLayer> New(engine::Color4B color = TukChatLayer::BACKDROP) {
        return TukChatLayer::create(shared_from_this(), color);
    }
};

}  // namespace tuk
