#include "tuk/views/TukSceneBase.h"

#include <fmt/printf.h>

#include <cmath>

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/ImageView.h"
#include "engine/LoadingBar.h"
#include "engine/Text.h"
#include "host/AppDelegateBase.h"
#include "tuk/common/EventEx.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/controller/EventDefine.h"
#include "tuk/models/GameClient.h"
#include "tuk/models/GameSound.h"

namespace tuk {

namespace ui = engine::ui;

void TukSceneBase::Init() {
    _BaseController = _Module->_BaseController;
    // The layout, its elements and their clicks; the menu starts closed.
    BindLayout(RESOURCE_FILENAME, {
                                      Bound("option_btn", nullptr, _BtnOption),
                                      Bound("delegate_btn", "option_btn", _BtnDelegate),
                                      Bound("exit_btn", "option_btn", _BtnExitGame),
                                      Bound("last_circle_btn", "option_btn", _BtnLastCircle),
                                      Bound("score_table_btn", "option_btn", _BtnScoreTable),
                                      Bound("rules_btn", "option_btn", _BtnRules),
                                      Bound("chat_btn", nullptr, _BtnChat),
                                      Checked<ui::Widget>("system_info_bg", nullptr),
                                      Bound("time_text", "system_info_bg", _TextTime),
                                      Bound("battery_bg", "system_info_bg", _BgBattery),
                                      Bound("battery", "battery_bg", _Battery),
                                  });
    _BtnOption->addClickEventListener([this](ui::Widget* w) { OnOptionBtn(w); });
    _BtnChat->addClickEventListener([this](ui::Widget* w) { OnChatClickBtn(w); });
    _BtnDelegate->addClickEventListener([this](ui::Widget* w) { OnDelegateClickBtn(w); });
    _BtnExitGame->addClickEventListener([this](ui::Widget* w) { OnExitGameBtn(w); });
    _BtnLastCircle->addClickEventListener([this](ui::Widget*) { OnMenuEntry(ClickEvent::SHOW_LAST_CIRCLE); });
    _BtnScoreTable->addClickEventListener([this](ui::Widget*) { OnMenuEntry(ClickEvent::SHOW_SCORE_TABLE); });
    _BtnRules->addClickEventListener([this](ui::Widget*) { OnMenuEntry(ClickEvent::SHOW_HOW_TO_PLAY); });
    for (ui::Button* entry : MenuEntries()) entry->setVisible(false);

    // Time and battery now, then every second while the layer lives.
    UpdateTimeAndBattery();
    _SchedulerUpdateTime = engine::Director::getInstance().getScheduler().scheduleRepeating(
        [this](float) { UpdateTimeAndBattery(); }, 1.f, this);

    // The back key, bound to this layer: it stops there and acts as the exit button. Dialogs above
    // the layer registered later and so hear it first. M silences the table or gives its sound
    // back; Tab shows the last circle.
    _BackKey = engine::EventListenerKeyboard::create();
    _BackKey->onKeyReleased = [this](engine::KeyCode key, engine::Event* event) {
        switch (key) {
            case engine::KeyCode::Back:
                event->stopPropagation();
                OnExitGameBtn(_BtnExitGame);
                break;
            case engine::KeyCode::M:
                GameSound::ToggleMute();
                break;
            case engine::KeyCode::Tab:
                EventEx::PostEvent(ClickEvent::SHOW_LAST_CIRCLE);
                break;
            default:
                break;
        }
    };
    engine::Director::getInstance().getEventDispatcher().addEventListenerWithSceneGraphPriority(_BackKey,
                                                                                                this);

    Listen(GameEvent::GAME_START, &TukSceneBase::HandleGameStart);
    Listen(GameEvent::DELEGATE, &TukSceneBase::HandleGameDelegate);
    Reset();

    GameSound::ApplyVolumeSettings();
    GameSound::PlayBackgroundMusic();
}

bool TukSceneBase::IsPlaying() const {
    return _BaseController && _BaseController->_MySelf && _BaseController->_MySelf->InPlay();
}

void TukSceneBase::Reset() {
    _BtnDelegate->setEnabled(IsPlaying());
}

// Without a host service the battery reads as full (100) and the time is that of a default
// TimeOfDay. Hour 9 and minute 5 are shown as 09:05.
void TukSceneBase::UpdateTimeAndBattery() {
    host::TimeOfDay now;
    int battery = 100;
    if (auto* app = host::HostService<host::AppDelegateBase>::find()) {
        now = app->getLocalTime();
        battery = app->getBatteryLevel();
    }
    _TextTime->setString(fmt::sprintf("%02d:%02d", now.hour, now.minute));
    _Battery->setPercent(static_cast<float>(battery));
}

void TukSceneBase::OnOptionBtn(ui::Widget*) {
    for (ui::Button* entry : MenuEntries()) entry->setVisible(!entry->isVisible());
}

std::array<ui::Button*, 5> TukSceneBase::MenuEntries() const {
    return {_BtnDelegate, _BtnExitGame, _BtnLastCircle, _BtnScoreTable, _BtnRules};
}

void TukSceneBase::OnMenuEntry(std::string_view event) {
    // The menu closes behind the dialog it opens.
    for (ui::Button* entry : MenuEntries()) entry->setVisible(false);
    EventEx::PostEvent(event);
}

// Also reached from the back key, which passes the exit button as sender even while the menu is
// closed. The controller is told to leave before the click event is posted.
void TukSceneBase::OnExitGameBtn(ui::Widget* sender) {
    if (_BaseController) _BaseController->ExitGame();
    EventEx::PostEvent(ClickEvent::EXIT_GAME, sender);
}

// Disables the button at once, before any answer, so that the request is not repeated;
// HandleGameDelegate later sets the confirmed state. This button only ever asks for trusteeship to
// start, never for it to end.
void TukSceneBase::OnDelegateClickBtn(ui::Widget*) {
    _BtnDelegate->setEnabled(!_BtnDelegate->isEnabled());
    if (_BaseController && _BaseController->_GameClient) _BaseController->_GameClient->SendGameDelegate(true);
}

void TukSceneBase::OnChatClickBtn(ui::Widget* sender) {
    EventEx::PostEvent(ClickEvent::SHOW_CHAT_LAYER, sender);
}

void TukSceneBase::HandleGameStart() {
    _BtnDelegate->setEnabled(IsPlaying());
}

void TukSceneBase::HandleGameDelegate(const engine::EventPayload& payload) {
    if (!payload.isList() || payload.size() < 2 || !_BaseController || !_BaseController->_MySelf) return;
    const auto chair = payload.asInt(0);
    const auto delegated = payload.asBool(1);
    if (!chair || !delegated || *chair != _BaseController->_MySelf->GetChairId()) return;
    if (_BaseController->IsLookingOn()) return;  // the watched player's trusteeship, not the user's
    // The end of the user's trusteeship gives the button back. A start takes it away: the same
    // as after its own click, and what a table rebuilt on a rejoin in trusteeship must show
    // (the seat cannot be handed over twice).
    _BtnDelegate->setEnabled(!*delegated);
}

void TukSceneBase::OnExitScene() {
    StopListening(GameEvent::GAME_START);
    StopListening(GameEvent::DELEGATE);
    if (_SchedulerUpdateTime != 0) {
        // When the application shuts down the director may be gone before this layer, and then
        // there is no scheduler left to cancel in.
        if (auto* director = engine::Director::instanceIfAlive())
            director->getScheduler().cancel(_SchedulerUpdateTime);
        _SchedulerUpdateTime = 0;
    }
    GameSound::StopBackgroundMusic();
    EventEx::PostEvent(FrameEvent::EXIT_GAME_SCENE);
}

}  // namespace tuk
