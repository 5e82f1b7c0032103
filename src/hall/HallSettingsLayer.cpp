/*
 * Shows and changes the sound volumes and a few on/off preferences, all kept in UserDefault. Build
 * binds the layout's elements to handlers, and each handler saves its change at once, so the OK
 * button only closes the dialog. The stored value is the one source for the volumes: the step
 * buttons read it back, and SetVolume updates the store, the audio engine and the row together.
 */
#include "hall/HallSettingsLayer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/AudioEngine.h"
#include "engine/Button.h"
#include "engine/CheckBox.h"
#include "engine/Director.h"
#include "engine/LayoutBinder.h"
#include "engine/LoadingBar.h"
#include "engine/Text.h"
#include "engine/UserDefault.h"
#include "tuk/models/TablePrefs.h"

namespace hall {

namespace {

const char* keyOf(HallSettingsLayer::Kind kind) {
    return kind == HallSettingsLayer::Kind::MUSIC ? SOUND_BG_KEY : SOUND_EF_KEY;
}

int defaultOf(HallSettingsLayer::Kind kind) {
    return kind == HallSettingsLayer::Kind::MUSIC ? SOUND_BG_DEFAULT : SOUND_EF_DEFAULT;
}

}  // namespace

HallSettingsLayer::HallSettingsLayer() {
    setName(NAME);
}

int HallSettingsLayer::GetVolume(Kind kind) {
    // Clamped on reading too, since the stored number may lie outside 0 to 100 and goes straight
    // to the bar and the step buttons.
    return std::clamp(engine::UserDefault::instance().getIntegerForKey(keyOf(kind), defaultOf(kind)), 0, 100);
}

void HallSettingsLayer::SetVolume(Kind kind, int volume) {
    // Callers may pass any sum: a step up from 100 stays at 100, and a step down from 0 stays at
    // 0.
    volume = std::clamp(volume, 0, 100);
    auto& settings = engine::UserDefault::instance();
    settings.setIntegerForKey(keyOf(kind), volume);
    settings.flush();
    auto& audio = engine::AudioEngine::instance();
    // The audio engine takes a fraction, so a stored 35 is passed as 0.35.
    if (kind == Kind::MUSIC)
        audio.setMusicVolume(volume / 100.f);
    else
        audio.setEffectsVolume(volume / 100.f);
    Show(kind, volume);
}

void HallSettingsLayer::Show(Kind kind, int volume) {
    Row& row = RowOf(kind);
    row.bar->setPercent(float(volume));
    row.value->setString(std::to_string(volume));
}

// Finds a row's elements by prefix: "music" leads to music_bar, music_value_text, music_minus_btn
// and music_plus_btn. The row's pointers must be set before Show is called for that kind.
void HallSettingsLayer::BindRow(const engine::LayoutBinder& layout, engine::Node& panel, const char* key,
                                Kind kind) {
    const std::string k = key;
    Row& row = RowOf(kind);
    row.bar = &layout.find<engine::ui::LoadingBar>(panel, k + "_bar");
    row.value = &layout.find<engine::ui::Text>(panel, k + "_value_text");
    auto& minus = layout.find<engine::ui::Button>(panel, k + "_minus_btn");
    auto& plus = layout.find<engine::ui::Button>(panel, k + "_plus_btn");
    minus.addClickEventListener(
        [this, kind](engine::ui::Widget*) { SetVolume(kind, GetVolume(kind) - STEP); });
    plus.addClickEventListener(
        [this, kind](engine::ui::Widget*) { SetVolume(kind, GetVolume(kind) + STEP); });
    row.bar->setTouchEnabled(true);
    row.bar->addTouchEventListener(
        [this, kind](engine::ui::Widget* sender, engine::ui::Widget::TouchEventType type) {
            // Only the release counts, so dragging along the bar does not write the settings at
            // every move.
            if (type != engine::ui::Widget::TouchEventType::ENDED) return;
            // Where the finger left the bar, as a share of its width.
            const engine::Vec2 at = sender->convertToNodeSpace(sender->getTouchEndPosition());
            const float width = sender->getContentSize().width;
            if (width <= 0) return;
            // On a bar 300 wide, a release at 200 gives 66.67, rounded to 67; a release beyond
            // either end gives 0 or 100.
            SetVolume(kind, int(std::lround(std::clamp(at.x / width, 0.f, 1.f) * 100)));
        });
    // Displays the stored volume without saving it or touching the audio.
    Show(kind, GetVolume(kind));
}

void HallSettingsLayer::BindSwitch(const engine::LayoutBinder& layout, engine::Node& panel, const char* name,
                                   const char* key) {
    auto& box = layout.find<engine::ui::CheckBox>(panel, name);
    // Set before the listener is added, so showing the stored state cannot write it back. Only 1
    // counts as on; a missing key or any other number shows as off.
    box.setSelected(engine::UserDefault::instance().getIntegerForKey(key, 0) == 1);
    box.addEventListener(
        [key = std::string(key)](engine::ui::CheckBox*, engine::ui::CheckBox::EventType type) {
            auto& settings = engine::UserDefault::instance();
            settings.setIntegerForKey(key, type == engine::ui::CheckBox::EventType::SELECTED ? 1 : 0);
            settings.flush();
        });
}

void HallSettingsLayer::Build() {
    auto root =
        engine::LayoutLoader::createNode(RESOURCE_FILENAME, engine::Director::getInstance().getVisibleSize());
    const engine::LayoutBinder layout(*root, RESOURCE_FILENAME);
    auto& panel = layout.find(*root, "settings_panel");
    BindRow(layout, panel, "music", Kind::MUSIC);
    BindRow(layout, panel, "effects", Kind::EFFECTS);
    BindSwitch(layout, panel, "hand_by_suit_checkBox", HAND_ORDER_KEY);
    BindSwitch(layout, panel, "card_tracker_checkBox", CARD_TRACKER_KEY);
    BindSwitch(layout, panel, "show_hand_checkBox", tuk::TablePrefs::LOOKON_SHOW_HAND_KEY);
    layout.find<engine::ui::Button>(panel, "settings_ok_btn")
        .addClickEventListener([this](engine::ui::Widget*) { Close(); });
    // Comes after the binding because the move empties `root`. If an element is missing, the
    // exception leaves before anything has been attached to the dialog.
    addChild(std::move(root));
    addKeyBackListner();
}

}  // namespace hall
