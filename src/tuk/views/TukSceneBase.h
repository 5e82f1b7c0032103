// The scene base layer: the bottom layer of the table scene and the parent of everything else in
// it (the game table view, the seats view and every dialog are its children). Its own layout is
// the table's frame: the top bar with the time of day and the battery, the chat button, and the
// menu button that opens the trusteeship, exit, last circle, score table and how-to-play entries.
// It starts the background music, answers the back key (and M and Tab), and its leaving the scene
// is what tells the scene manager that the visit is over (EXIT_GAME_SCENE).
//
// The module holds the class-level state that the scene manager sets before creating the
// layer: the table frame controller of the visit. Loaded through the registry, so every visit
// starts with the field unset.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "engine/EventDispatcher.h"
#include "engine/Scheduler.h"
#include "tuk/common/Module.h"
#include "tuk/common/ViewLayer.h"

namespace engine::ui {
class Button;
class LoadingBar;
class Text;
class ImageView;
class Widget;
}  // namespace engine::ui

namespace tuk {

class GameBaseController;

struct TukSceneBaseModule : Module {
    static constexpr const char* KEY = "tuk/views/TukSceneBase";
    std::shared_ptr<GameBaseController> _BaseController;
};

class TukSceneBase : public ViewLayer {
public:
    static constexpr const char* RESOURCE_FILENAME = "ui/game_base.csb";

    explicit TukSceneBase(std::shared_ptr<TukSceneBaseModule> module) : _Module(std::move(module)) {}
    const char* typeName() const override { return "TukSceneBase"; }

    // The delegate button is enabled exactly when the user is playing.
    void Reset();

    void OnOptionBtn(engine::ui::Widget* sender);
    void OnDelegateClickBtn(engine::ui::Widget* sender);
    void OnExitGameBtn(engine::ui::Widget* sender);
    void OnChatClickBtn(engine::ui::Widget* sender);

    void HandleGameStart();
    // Payload: chair id, trusteeship flag.
    void HandleGameDelegate(const engine::EventPayload& payload);

    // Time of day ("%02d:%02d") and battery level, from the host.
    void UpdateTimeAndBattery();

    engine::ui::Button* _BtnOption = nullptr;
    engine::ui::Button* _BtnDelegate = nullptr;
    engine::ui::Button* _BtnExitGame = nullptr;
    engine::ui::Button* _BtnLastCircle = nullptr;
    engine::ui::Button* _BtnScoreTable = nullptr;
    engine::ui::Button* _BtnRules = nullptr;
    engine::ui::Button* _BtnChat = nullptr;
    engine::ui::Text* _TextTime = nullptr;
    engine::ui::ImageView* _BgBattery = nullptr;
    engine::ui::LoadingBar* _Battery = nullptr;
    engine::TimerHandle _SchedulerUpdateTime = 0;

protected:
    void Init() override;
    void OnExitScene() override;

private:
    bool IsPlaying() const;
    // The entries of the menu the option button opens and closes.
    std::array<engine::ui::Button*, 5> MenuEntries() const;
    void OnMenuEntry(std::string_view event);

    std::shared_ptr<TukSceneBaseModule> _Module;
    std::shared_ptr<GameBaseController> _BaseController;
    std::shared_ptr<engine::EventListenerKeyboard> _BackKey;
};

}  // namespace tuk
