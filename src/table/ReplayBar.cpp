/*
 * Builds a strip of buttons, a position text and a keyboard listener, and turns clicks and keys
 * into calls on the replay. The controls are not run inside the input event: they go to the
 * replay's Queue as closures and run after the frame. Refresh copies the replay's state into the
 * texts. It needs the position text that Build makes, so a bar has to come from create.
 */
#include "table/ReplayBar.h"

#include <fmt/format.h>

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/Text.h"
#include "table/ReplayTable.h"

namespace tuk::table {

namespace {

constexpr float kHeight = 40;
constexpr float kButtonWidth = 64;
constexpr float kFontSize = 20;
constexpr engine::Color3B kPanel{12, 28, 20};
constexpr engine::Color3B kButton{44, 92, 66};

// Fits a half and whole speeds: 2.0 gives "x2", while the cast would cut a fraction above 1 off.
std::string SpeedText(double speed) {
    return speed < 1 ? "x0.5" : fmt::format("x{}", static_cast<int>(speed));
}

}  // namespace

std::shared_ptr<ReplayBar> ReplayBar::create(ReplayTable& replay) {
    // Building is a second step, taken once a shared_ptr owns the bar; the constructor alone
    // leaves it without texts and keys.
    auto bar = std::make_shared<ReplayBar>(replay);
    bar->Build();
    return bar;
}

void ReplayBar::AddButton(const char* name, const char* label, float x, std::function<void()> control) {
    auto button = engine::ui::Layout::create();
    button->setName(name);
    button->setBackGroundColorType(BackGroundColorType::SOLID);
    button->setBackGroundColor(kButton);
    // Each button fills a slot of kButtonWidth less 2 at either side: the slot at x 64 holds a
    // button from 66 to 126, and the next one starts at 130.
    button->setContentSize({kButtonWidth - 4, kHeight - 8});
    button->setPosition(x + 2, 4);
    button->setTouchEnabled(true);
    button->setSwallowTouches(true);
    // A click comes inside the engine's touch dispatch: the replay carries it out after the frame.
    button->addClickEventListener(
        [this, control = std::move(control)](engine::ui::Widget*) { _replay.Queue(control); });
    auto text = engine::ui::Text::create(label, "", kFontSize);
    text->setAnchorPoint({0.5f, 0.5f});
    text->setPosition((kButtonWidth - 4) / 2, (kHeight - 8) / 2);
    // Kept for Refresh, which changes this label. It must happen before the move below empties
    // text. The string_view makes this a comparison of characters, not of pointers.
    if (std::string_view(name) == "replay_play_btn") _playLabel = text;
    button->addChild(std::move(text));
    addChild(std::move(button));
}

void ReplayBar::Build() {
    setName(NAME);
    const engine::Size visible = engine::Director::getInstance().getVisibleSize();
    // Leaves 4 free at each side of a narrow window and stops at 900: a width of 800 gives 792 at
    // x 4, one of 1280 gives 900 at x 190.
    _width = std::min(visible.width - 8, 900.f);
    setBackGroundColorType(BackGroundColorType::SOLID);
    setBackGroundColor(kPanel);
    setBackGroundColorOpacity(200);
    setContentSize({_width, kHeight});
    setPosition((visible.width - _width) / 2, 2);
    // The bar takes the clicks that fall on it: the table under it does not see them.
    setTouchEnabled(true);
    setSwallowTouches(true);

    // The controls capture the replay and not the bar, because a jump drops the bar while the
    // control that asked for it is still running.
    ReplayTable& r = _replay;
    float x = 0;
    AddButton("replay_start_btn", "开头", x, [&r] { r.JumpTo(0); });
    AddButton("replay_back_btn", "后退", x += kButtonWidth, [&r] { r.Back(); });
    AddButton("replay_play_btn", "播放", x += kButtonWidth, [&r] { r.TogglePlaying(); });
    AddButton("replay_forward_btn", "前进", x += kButtonWidth, [&r] { r.Forward(); });
    AddButton("replay_slower_btn", "慢", x += kButtonWidth, [&r] { r.Slower(); });
    AddButton("replay_faster_btn", "快", x += kButtonWidth, [&r] { r.Faster(); });
    _position = engine::ui::Text::create("", "", kFontSize);
    _position->setName("replay_position_text");
    _position->setAnchorPoint({0.f, 0.5f});
    // x is still the left edge of the last slot, 5 * 64 = 320, so the text starts at 394, 10 past
    // the buttons.
    _position->setPosition(x + kButtonWidth + 10, kHeight / 2);
    addChild(_position);

    _keys = engine::EventListenerKeyboard::create();
    _keys->onKeyPressed = [this](engine::KeyCode key, engine::Event* e) {
        using K = engine::KeyCode;
        ReplayTable& r = _replay;
        std::string& typed = r.Typed();
        bool taken = true;
        if (const int d = engine::digitOf(key); d >= 0) {
            // Six digits at most keep the number within an int for std::stoi below. A seventh is
            // taken from the table but not added.
            if (typed.size() < 6) typed.push_back(static_cast<char>('0' + d));
        } else if (key == K::Enter || key == K::R) {
            if (!typed.empty()) {
                // Read into n and captured by value, since typed is cleared before the queued jump
                // runs. With nothing typed no jump is queued, yet the key still goes no further.
                const int n = std::stoi(typed);
                if (key == K::Enter)
                    r.Queue([&r, n] { r.JumpToPlay(n); });
                else
                    r.Queue([&r, n] { r.JumpToRound(n); });
            }
            typed.clear();
        } else if (key == K::Space) {
            r.Queue([&r] { r.TogglePlaying(); });
        } else if (key == K::Left) {
            r.Queue([&r] { r.Back(); });
        } else if (key == K::Right) {
            r.Queue([&r] { r.Forward(); });
        } else if (key == K::Up) {
            r.Queue([&r] { r.Faster(); });
        } else if (key == K::Down) {
            r.Queue([&r] { r.Slower(); });
        } else if (key == K::Home) {
            r.Queue([&r] { r.JumpTo(0); });
        } else if (key == K::Backspace) {
            typed.clear();  // and no pass goes to the table
        } else {
            taken = false;
        }
        if (taken) {
            // Stops the key before the table's listeners, then shows typed digits at once instead
            // of after the next frame.
            e->stopPropagation();
            Refresh();
        }
    };
    // The listener's rank follows the bar's place in the scene, which ShowBar sets high, so the
    // bar can stop a key before the table acts on it.
    engine::Director::getInstance().getEventDispatcher().addEventListenerWithSceneGraphPriority(_keys, this);
    Refresh();
}

void ReplayBar::Refresh() {
    const ReplayTable& r = _replay;
    std::string text = fmt::format("消息 {}/{} · 第{}局 · 第{}手 · {}", r.Position(), r.Count(), r.Round(),
                                   r.Play(), SpeedText(r.Speed()));
    if (!_replay.Typed().empty()) text += fmt::format(" · 跳到 {}", _replay.Typed());
    // The stop is told only at the last message, where the replay can go no further.
    if (!r.Stopped().empty() && r.Position() == r.Count())
        text += fmt::format(" · 记录止于第{}行", r.Transcript().stoppedLine);
    // ShowBar calls this after each frame it shows the bar in, so a text is set only when it has
    // changed.
    if (_position->getString() != text) _position->setString(std::move(text));
    // The label names what a click would do, not the present state: it reads "暂停" while playing.
    const char* play = r.Playing() ? "暂停" : "播放";
    if (_playLabel && _playLabel->getString() != play) _playLabel->setString(play);
}

}  // namespace tuk::table
