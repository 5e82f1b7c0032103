// The hall's settings dialog: the music and effects volumes, each a whole number from 0 to 100,
// kept in the app's persistent settings "sound-bg" and "sound-ef" (the table reads them there,
// with the same defaults, 50 and 100) and heard at once: every change sets the audio engine's
// volume and is written to the settings file.
//
// Each volume has a bar (ui/hall_settings.csb: `music_bar`, `effects_bar`) that takes a tap
// where it falls (the left end is 0, the right end 100, to the nearest whole number), minus and
// plus buttons that step by 10, and the value as text. Three switches choose for the table: the
// hand by suit rather than by value ("hand-order" 1 or 0), the card tracker ("card-tracker" 1 or
// 0, off by default) and whether onlookers may see the user's hand ("lookon-show-hand" 1 or 0, off
// by default; the table client tells the host as it reaches a table), each written at once. The OK
// button and the back key close it.
#pragma once

#include <memory>

#include "hall/DialogBase.h"

namespace engine {
class LayoutBinder;
}
namespace engine::ui {
class Button;
class LoadingBar;
class Text;
}  // namespace engine::ui

namespace hall {

inline constexpr const char* SOUND_BG_KEY = "sound-bg";
inline constexpr const char* SOUND_EF_KEY = "sound-ef";
inline constexpr int SOUND_BG_DEFAULT = 50;
inline constexpr int SOUND_EF_DEFAULT = 100;
// The table's own choices (the table reads the same keys).
inline constexpr const char* HAND_ORDER_KEY = "hand-order";
inline constexpr const char* CARD_TRACKER_KEY = "card-tracker";

class HallSettingsLayer : public DialogBase {
public:
    static constexpr const char* RESOURCE_FILENAME = "ui/hall_settings.csb";
    static constexpr const char* NAME = "HallSettingsLayer";
    static constexpr int STEP = 10;

    enum class Kind { MUSIC, EFFECTS };

    HallSettingsLayer();
    // Throws engine::LayoutError when the layout cannot be loaded or lacks an element.
    static std::shared_ptr<HallSettingsLayer> create() { return DialogBase::New<HallSettingsLayer>(); }
    const char* typeName() const override { return "HallSettingsLayer"; }

    // The volume as stored (a value out of 0..100 in the file reads clamped).
    static int GetVolume(Kind kind);
    // Stores the volume (clamped to 0..100), writes the settings file and sets the audio engine.
    void SetVolume(Kind kind, int volume);

protected:
    void Build() override;

private:
    struct Row {
        engine::ui::LoadingBar* bar = nullptr;
        engine::ui::Text* value = nullptr;
    };
    Row& RowOf(Kind kind) { return kind == Kind::MUSIC ? _music : _effects; }
    void BindRow(const engine::LayoutBinder& layout, engine::Node& panel, const char* key, Kind kind);
    void Show(Kind kind, int volume);
    // A switch kept as 0 or 1 under the key.
    void BindSwitch(const engine::LayoutBinder& layout, engine::Node& panel, const char* name,
                    const char* key);

    Row _music, _effects;
};

}  // namespace hall
