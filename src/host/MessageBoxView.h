// The drawn message box: the presenter that puts each box shown through MessageBoxLayer::show on
// screen as a modal box over the running scene. The screen is dimmed (not with
// MSGBOX_NO_LAYER_COLOR), the text is wrapped to the box (Chinese breaks between any two
// characters, other text between words) and the box grows with it, and under it stand OK, or OK
// and Cancel. While a box is open nothing below it gets a touch; the back key answers Cancel
// (also for an OK-only box) and Enter answers the default button.
//
// Answering removes the box from the screen first and then runs its callback, so a callback may
// show the next box. The newest box is on top. A box that code answers directly leaves the screen
// on the next frame, and open boxes follow the running scene when it is replaced, so a notice is
// never lost with the scene it was shown over.
//
//     host::MessageBoxView view;                      // lives as long as the window
//     host::ScopedHostService<host::MessageBoxPresenter> boxes(view);
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/EventDispatcher.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "host/MessageBoxLayer.h"

namespace host {

class MessageBoxView;

// One box on screen: a full-screen layer (the dimming) holding the box's panel, its text and its
// buttons. Made by MessageBoxView.
class MessageBoxNode : public engine::LayerColor {
public:
    // Element names, for tests and the scene dump.
    static constexpr const char* PANEL_NAME = "msgbox_bg";
    static constexpr const char* TEXT_NAME = "msgbox_text";
    static constexpr const char* OK_NAME = "msgbox_ok_btn";
    static constexpr const char* CANCEL_NAME = "msgbox_cancel_btn";

    // Look, in design points.
    static constexpr float PANEL_WIDTH = 600;
    static constexpr float PANEL_MIN_HEIGHT = 340;
    static constexpr float TEXT_WIDTH = 480;
    static constexpr float FONT_SIZE = 28;
    static constexpr float TOP_MARGIN = 52;
    static constexpr float TEXT_BUTTON_GAP = 30;
    static constexpr float BUTTON_HEIGHT = 66;
    static constexpr float BUTTON_SPACING = 220;  // centre to centre
    static constexpr float BOTTOM_MARGIN = 40;
    static constexpr float SCREEN_MARGIN = 30;  // the panel keeps off the screen's edge
    static constexpr uint8_t DIM_OPACITY = 150;

    using AnswerHandler = std::function<void(MessageBoxNode& node, int result)>;
    MessageBoxNode(MessageBoxPtr box, AnswerHandler onAnswer);
    const char* typeName() const override { return "MessageBoxNode"; }

    const MessageBoxPtr& box() const { return _box; }
    // The lines the text was wrapped into.
    const std::vector<std::string>& lines() const { return _lines; }
    // Answers as a tap on OK (MSGBOX_RESULT_OK) or Cancel would.
    void answer(int result);
    // Centres the panel on the visible screen and sizes the dimming to it.
    void fitToScreen();

private:
    void build();

    MessageBoxPtr _box;
    AnswerHandler _onAnswer;
    std::vector<std::string> _lines;
    engine::Node* _panel = nullptr;
    std::shared_ptr<engine::EventListenerTouchOneByOne> _touchListener;
    std::shared_ptr<engine::EventListenerKeyboard> _keyListener;
};

class MessageBoxView : public MessageBoxPresenter {
public:
    // Above everything a scene holds.
    static constexpr int Z_ORDER = 1 << 24;

    MessageBoxView() = default;
    // Takes its boxes off the screen; those not answered stay unanswered.
    ~MessageBoxView() override;
    MessageBoxView(const MessageBoxView&) = delete;
    MessageBoxView& operator=(const MessageBoxView&) = delete;

    void present(const MessageBoxPtr& box) override;

    // The boxes on screen (or waiting for a scene), oldest first.
    std::vector<MessageBoxPtr> openBoxes() const;
    // The node of an open box, or nullptr.
    MessageBoxNode* nodeOf(const MessageBox& box) const;
    MessageBoxNode* topNode() const { return _open.empty() ? nullptr : _open.back().get(); }

    // Drops boxes answered meanwhile and puts the others on the running scene; runs every frame
    // while a box is open.
    void refresh();

    // Wraps text into lines no wider than `width` by the engine's line breaker
    // (engine/LineBreaker.h), each character's width measured once by Text::measure: at '\n',
    // between words, between any two Chinese characters (a closing mark never starts a line), and
    // inside a word too long for a line. Malformed UTF-8 bytes become U+FFFD. With more than
    // maxLines lines, the last one kept ends in "…".
    static std::vector<std::string> WrapText(std::string_view text, float width, const std::string& fontName,
                                             float fontSize, size_t maxLines);

private:
    void answered(MessageBoxNode& node, int result);
    void ensureTimer();
    void remove(MessageBoxNode& node);

    std::vector<std::shared_ptr<MessageBoxNode>> _open;
    engine::TimerHandle _timer = 0;
};

}  // namespace host
