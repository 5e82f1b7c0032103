/*
 * Draws message boxes as modal layers over the running scene and carries the user's answer back to
 * the box record. A presented box gets a node in _open, kept oldest first, and refresh attaches
 * that node to the scene. A button or key goes through the node's answer to the view's answered,
 * which removes the node and only then answers the box, running its callback. A per-frame timer
 * repeats refresh while _open has entries, to follow scene changes and drop boxes answered
 * elsewhere.
 */
#include "host/MessageBoxView.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/ImageView.h"
#include "engine/LineBreaker.h"
#include "engine/Text.h"
#include "engine/Utf8.h"

namespace host {

namespace {

constexpr const char* kPanelImage = "images/common/msgbox_bg.png";
constexpr const char* kOkImages[3] = {"images/common/btn_ok_n.png", "images/common/btn_ok_p.png",
                                      "images/common/btn_ok_d.png"};
constexpr const char* kCancelImages[3] = {"images/common/btn_cancel_n.png", "images/common/btn_cancel_p.png",
                                          "images/common/btn_cancel_d.png"};
// The panel image's rim and corners, kept unstretched when the panel grows.
constexpr engine::Rect kPanelCaps{40, 40, 520, 260};
constexpr engine::Color4B kTextColor{64, 40, 22, 255};
}  // namespace

// ---------------------------------------------------------------- wrapping

std::vector<std::string> MessageBoxView::WrapText(std::string_view text, float width,
                                                  const std::string& fontName, float fontSize,
                                                  size_t maxLines) {
    // Each character measured alone, once: the breaker adds the widths up.
    std::string one;
    return engine::breakLines(
        text, width,
        [&](char32_t cp) {
            // The breaker hands over one code point at a time, while Text::measure wants a string,
            // so it is encoded into a buffer reused between calls.
            one.clear();
            engine::utf8::append(one, cp);
            return engine::ui::Text::measure(one, fontName, fontSize).width;
        },
        maxLines);
}

// ---------------------------------------------------------------- one box

MessageBoxNode::MessageBoxNode(MessageBoxPtr box, AnswerHandler onAnswer)
    : engine::LayerColor(engine::Color4B{0, 0, 0, DIM_OPACITY}),
      _box(std::move(box)),
      _onAnswer(std::move(onAnswer)) {
    setName("MessageBoxLayer");
    // Only the dimming goes: the layer still covers the screen and its listeners still block what
    // lies below.
    if (_box->getType() & MSGBOX_NO_LAYER_COLOR) setOpacity(0);
    build();

    auto& dispatcher = engine::Director::getInstance().getEventDispatcher();
    // Modal: every touch that its buttons do not take stops here.
    _touchListener = engine::EventListenerTouchOneByOne::create();
    _touchListener->setSwallowTouches(true);
    // Claims a touch wherever it falls, since the layer is meant to block the whole screen and not
    // just the panel.
    _touchListener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    dispatcher.addEventListenerWithSceneGraphPriority(_touchListener, this);

    _keyListener = engine::EventListenerKeyboard::create();
    // The press is only held back from whatever is below; the answer waits for the release, so one
    // keystroke gives one answer.
    _keyListener->onKeyPressed = [](engine::KeyCode key, engine::Event* e) {
        if (key == engine::KeyCode::Back || key == engine::KeyCode::Enter) e->stopPropagation();
    };
    _keyListener->onKeyReleased = [this](engine::KeyCode key, engine::Event* e) {
        if (key == engine::KeyCode::Back) {
            e->stopPropagation();
            answer(MSGBOX_RESULT_CANCEL);
        } else if (key == engine::KeyCode::Enter) {
            e->stopPropagation();
            // Cancel is the default only if the box has that button. Type 0x202 (OK/Cancel, second
            // button) makes Enter cancel, while 0x201 is an OK-only box and Enter still gives OK.
            const bool cancelIsDefault =
                _box->hasCancel() && (_box->getType() & MSGBOX_DEF_MASK) == MSGBOX_DEFBUTTON2;
            answer(cancelIsDefault ? MSGBOX_RESULT_CANCEL : MSGBOX_RESULT_OK);
        }
    };
    dispatcher.addEventListenerWithSceneGraphPriority(_keyListener, this);
}

void MessageBoxNode::build() {
    using namespace engine;
    const float lineHeight = ui::Text::measure("国", "", FONT_SIZE).height;
    // The height that is not text: 52 + 30 + 66 + 40 = 188. The minimum panel of 340 therefore
    // leaves 152 for text before it has to grow.
    const float chrome = TOP_MARGIN + TEXT_BUTTON_GAP + BUTTON_HEIGHT + BOTTOM_MARGIN;
    const float maxTextHeight = Director::DESIGN_HEIGHT - 2 * SCREEN_MARGIN - chrome;
    // The cast drops a partial line: 500 points of room at a line height of 34 gives 14 lines. The
    // inner max avoids dividing by zero, and the outer one keeps at least one line.
    const size_t maxLines = size_t(std::max(1.f, maxTextHeight / std::max(lineHeight, 1.f)));
    _lines = MessageBoxView::WrapText(_box->getText(), TEXT_WIDTH, "", FONT_SIZE, maxLines);

    const float textHeight = lineHeight * float(_lines.size());
    const float height = std::max(PANEL_MIN_HEIGHT, chrome + textHeight);

    auto panel = ui::ImageView::create(kPanelImage);
    panel->setName(PANEL_NAME);
    panel->setScale9Enabled(true);
    panel->setCapInsets(kPanelCaps);
    panel->ignoreContentAdaptWithSize(false);
    panel->setContentSize({PANEL_WIDTH, height});
    panel->setAnchorPoint({0.5f, 0.5f});
    _panel = panel.get();

    std::string joined;
    // The breaks are already decided, so they are written in as newlines, with none before the
    // first line.
    for (size_t i = 0; i < _lines.size(); ++i) joined += (i ? "\n" : "") + _lines[i];
    auto text = ui::Text::create(joined, "", FONT_SIZE);
    text->setName(TEXT_NAME);
    text->setTextColor(kTextColor);
    text->setTextHorizontalAlignment(ui::TextHAlignment::CENTER);
    text->setTextVerticalAlignment(ui::TextVAlignment::CENTER);
    // The box the lines are centred in: the panel above the buttons, inside the margins.
    const float textTop = height - TOP_MARGIN;
    const float textBottom = BOTTOM_MARGIN + BUTTON_HEIGHT + TEXT_BUTTON_GAP;
    text->ignoreContentAdaptWithSize(false);
    text->setContentSize({TEXT_WIDTH, textTop - textBottom});
    text->setAnchorPoint({0.5f, 0.f});
    text->setPosition(PANEL_WIDTH / 2, textBottom);
    panel->addChild(text);

    const float buttonY = BOTTOM_MARGIN + BUTTON_HEIGHT / 2;
    // Both captures matter: the click handler keeps its own copy of result, while panel is used by
    // reference and must still be held here when this runs.
    auto button = [&](const char* name, const char* const images[3], float x, int result) {
        auto b = ui::Button::create(images[0], images[1], images[2]);
        b->setName(name);
        b->setAnchorPoint({0.5f, 0.5f});
        b->setPosition(x, buttonY);
        b->setTouchEnabled(true);
        b->addClickEventListener([this, result](ui::Widget*) { answer(result); });
        panel->addChild(b);
    };
    if (_box->hasCancel()) {
        // With a panel 600 wide and 220 between centres, OK sits at x = 190 and Cancel at 410.
        button(OK_NAME, kOkImages, PANEL_WIDTH / 2 - BUTTON_SPACING / 2, MSGBOX_RESULT_OK);
        button(CANCEL_NAME, kCancelImages, PANEL_WIDTH / 2 + BUTTON_SPACING / 2, MSGBOX_RESULT_CANCEL);
    } else {
        button(OK_NAME, kOkImages, PANEL_WIDTH / 2, MSGBOX_RESULT_OK);
    }
    // Ownership passes to this node and the local pointer is empty afterwards, so the children go
    // in first. The raw _panel stays valid as long as the panel remains a child.
    addChild(std::move(panel));
    fitToScreen();
}

void MessageBoxNode::fitToScreen() {
    const engine::Size visible = engine::Director::getInstance().getVisibleSize();
    setContentSize(visible);
    setPosition(0, 0);
    if (_panel) _panel->setPosition(visible.width / 2, visible.height / 2);
}

void MessageBoxNode::answer(int result) {
    // A box answered by code keeps its node until the next refresh, so a late tap or key can still
    // arrive and is ignored.
    if (_box->isAnswered()) return;
    // The handler may drop the last owner of this node.
    auto keep = shared_from_this();
    if (_onAnswer) _onAnswer(*this, result);
}

// ---------------------------------------------------------------- the presenter

MessageBoxView::~MessageBoxView() {
    // The timer and the nodes' handlers hold a raw pointer to this view, so both are detached
    // here. If the director is already gone there is nothing to cancel, and asking for it with
    // getInstance is avoided.
    if (engine::Director* d = engine::Director::instanceIfAlive()) {
        if (_timer) d->getScheduler().cancel(_timer);
        for (auto& node : _open)
            if (node->getParent()) node->removeFromParent();
    }
}

void MessageBoxView::present(const MessageBoxPtr& box) {
    if (!box) return;
    auto node =
        std::make_shared<MessageBoxNode>(box, [this](MessageBoxNode& n, int result) { answered(n, result); });
    // Stored before refresh, which works only from _open. With no scene running the node waits
    // there, and the timer tries again each frame.
    _open.push_back(std::move(node));
    refresh();
    ensureTimer();
}

std::vector<MessageBoxPtr> MessageBoxView::openBoxes() const {
    std::vector<MessageBoxPtr> out;
    for (auto& node : _open) out.push_back(node->box());
    return out;
}

// Matches by identity, not by text. The pointer is borrowed from _open, so don't keep it past the
// box's answer.
MessageBoxNode* MessageBoxView::nodeOf(const MessageBox& box) const {
    for (auto& node : _open)
        if (node->box().get() == &box) return node.get();
    return nullptr;
}

void MessageBoxView::remove(MessageBoxNode& node) {
    auto it = std::find_if(_open.begin(), _open.end(), [&](auto& n) { return n.get() == &node; });
    if (it == _open.end()) return;
    const auto held = *it;  // alive until the director's safe point, as any removed node
    _open.erase(it);
    if (held->getParent()) held->removeFromParent();
}

void MessageBoxView::answered(MessageBoxNode& node, int result) {
    // A copy of the shared pointer, because removing the node may drop the last other owner of the
    // box before it is answered.
    const MessageBoxPtr box = node.box();
    remove(node);
    box->answer(result);
}

void MessageBoxView::refresh() {
    // Answered by code rather than by a tap: take them off the screen.
    for (size_t i = 0; i < _open.size();) {
        if (_open[i]->box()->isAnswered())
            remove(*_open[i]);
        else
            ++i;
    }
    engine::Scene* scene = engine::Director::getInstance().getRunningScene();
    if (scene == nullptr) return;
    // Nodes share one Z_ORDER, so they are added oldest first to keep the newest on top.
    for (auto& node : _open) {
        if (node->getParent() == scene) continue;
        // A new scene runs: the box moves over to it, above whatever it holds, in its order.
        if (node->getParent()) node->removeFromParent(false);
        node->fitToScreen();
        scene->addChild(node, Z_ORDER);
    }
}

void MessageBoxView::ensureTimer() {
    auto& scheduler = engine::Director::getInstance().getScheduler();
    // Makes repeated calls harmless: a second box, or one shown from a callback, reuses the
    // running timer. Asking the scheduler as well covers a handle whose timer no longer runs.
    if (_timer && scheduler.isScheduled(_timer)) return;
    _timer = scheduler.scheduleEveryFrame([this](float) {
        refresh();
        // Checked after refresh, which may have just emptied the list. Clearing the handle lets
        // the next present start a new timer.
        if (_open.empty()) {
            engine::Director::getInstance().getScheduler().cancel(_timer);
            _timer = 0;
        }
    });
}

}  // namespace host
