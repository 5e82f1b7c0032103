// The player seats view: the layer of the table scene that shows the five seats around the table
// (each seated user's face, name, score or wealth, and the ready, offline, banker and black-five
// marks), the chat bubbles, the user's ready and match-table buttons, the match-table waiting
// animation and the two flying flags that announce the banker and the black five.
//
// It is driven only by bus events (the controller's seat events, the game table view's round
// events) and by its own buttons and faces; it keeps no user data of its own and reads the seated
// users from the host's table through the controller, the banker and black-five chairs from the
// game client.
//
// Chat bubbles: each seat has its own hide timer; a second message from a seat restarts that
// seat's timer, so every message stays its full CHAT_SHOW_SECONDS. A bubble is at most
// CHAT_MAX_WIDTH wide, and never wider than the room between its seat and the edge of the visible
// screen it grows towards; a longer text is cut and ends in "..".
//
// The module holds the class-level state that the scene manager sets before creating the
// layer: the table frame controller of the visit. Loaded through the registry, so every visit
// starts with the field unset.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "engine/Event.h"
#include "engine/EventDispatcher.h"
#include "engine/Scheduler.h"
#include "engine/Types.h"
#include "tuk/common/Module.h"
#include "tuk/common/ViewLayer.h"

namespace engine {
class SkeletonNode;
}

namespace engine::ui {
class Button;
class ImageView;
class Text;
class Widget;
}  // namespace engine::ui

namespace host {
class GameUser;
}

namespace tuk {

class GameBaseController;

struct TukScenePlayerModule : Module {
    static constexpr const char* KEY = "tuk/views/TukScenePlayer";
    std::shared_ptr<GameBaseController> _BaseController;
};

class TukScenePlayer : public ViewLayer {
public:
    static constexpr const char* RESOURCE_FILENAME = "ui/game_player.csb";
    static constexpr int PLAYER_COUNT = 5;
    static constexpr const char* TRUSTEESHIP_FACE = "images/Face/trusteeship_img.png";
    static constexpr const char* MATCH_TABLE_SKELETON = "animation/lodingMatchTable.json";
    static constexpr const char* MATCH_TABLE_NODE_NAME = "lodingMatchTable";
    // A looker's way out, in the middle where a player's ready button stands.
    static constexpr const char* LOOKON_LEAVE_NAME = "lookon_leave_btn";
    static constexpr float MATCH_TABLE_Y = 400.f;
    static constexpr float CHAT_SHOW_SECONDS = 6.f;
    // The bubble is the text's width plus this, and never narrower than CHAT_MIN_WIDTH.
    static constexpr float CHAT_TEXT_PADDING = 80.f;
    static constexpr float CHAT_MIN_WIDTH = 150.f;
    // 520 points: a bubble of this width fits beside every seat down to a 4:3 screen (1024
    // points wide), the tightest being the top seats, whose bubbles start 440 points from the
    // edge they grow away from. Narrower screens get what room their seat has.
    static constexpr float CHAT_MAX_WIDTH = 520.f;
    // What a bubble keeps clear of the screen's edge when it is limited by the room.
    static constexpr float CHAT_SCREEN_MARGIN = 10.f;
    static constexpr float FLAG_WAIT_SECONDS = 0.8f;
    static constexpr float FLAG_MOVE_SECONDS = 0.4f;

    // One seat's elements, found in its node "player_node_%d".
    struct Seat {
        engine::Node* _Node = nullptr;
        engine::ui::ImageView* _FaceImg = nullptr;
        engine::ui::ImageView* _FaceNormalBg = nullptr;
        engine::ui::ImageView* _FaceBankerBg = nullptr;
        engine::ui::Text* _NameText = nullptr;
        engine::ui::Text* _ScoreText = nullptr;
        engine::ui::ImageView* _ScoreImg = nullptr;
        engine::ui::ImageView* _GoldImg = nullptr;
        engine::ui::ImageView* _BankerFlag = nullptr;
        engine::ui::ImageView* _Black5Flag = nullptr;
        // For view 0 the root element "ready_flag_img_0".
        engine::ui::ImageView* _ReadyFlag = nullptr;
        engine::ui::ImageView* _OfflineFlag = nullptr;
        engine::ui::ImageView* _ChatBg = nullptr;
        engine::ui::Text* _ChatText = nullptr;
        // The pending hide of this seat's bubble, 0 for none.
        engine::TimerHandle _ChatTimer = 0;
    };

    explicit TukScenePlayer(std::shared_ptr<TukScenePlayerModule> module) : _Module(std::move(module)) {}
    const char* typeName() const override { return "TukScenePlayer"; }

    // Draws the seat from the user on its chair; a seat whose chair is empty is cleared, and a
    // view id without a chair changes nothing.
    void SetPlayerByViewId(int viewId);
    void ClearPlayerByViewId(int viewId);

    // Bus events.
    void HandleSetPlayer(const engine::EventPayload& payload);
    void HandleSetAllPlayer();
    void HandleClearPlayer(const engine::EventPayload& payload);
    void HandleClearAllPlayer();
    void HandleUserChat(const engine::EventPayload& payload);
    void HandleInitComplete();
    void HandleGameStart();
    void HandleDelegate(const engine::EventPayload& payload);
    void HandleSetBanker(const engine::EventPayload& payload);
    void HandleSetBlack5(const engine::EventPayload& payload);

    // Buttons and faces.
    void OnFaceClick(engine::ui::Widget* sender);
    void OnReadyClickBtn(engine::ui::Widget* sender);
    void OnMatchTableClickBtn(engine::ui::Widget* sender);

    // The widest bubble the seat can show: CHAT_MAX_WIDTH, or less where the screen is narrower.
    float ChatMaxWidth(int viewId) const;

    const Seat& GetSeat(int viewId) const { return _Seats.at(static_cast<size_t>(viewId)); }

    std::array<Seat, PLAYER_COUNT> _Seats{};
    engine::ui::ImageView* _BankerFlag = nullptr;
    engine::ui::ImageView* _Black5Flag = nullptr;
    engine::Node* _MiddleNode = nullptr;
    engine::ui::Button* _ReadyBtn = nullptr;
    engine::ui::Button* _MatchTableBtn = nullptr;
    engine::ui::Button* _LookonLeaveBtn = nullptr;  // made for a looker, shown only to one
    engine::SkeletonNode* _MatchTableAni = nullptr;
    // Where the buttons stand in the layout, and in the middle of the middle node (x 0).
    engine::Vec2 _MatchTableBtnPos;
    engine::Vec2 _MatchTableBtnMiddlePos;
    engine::Vec2 _ReadyBtnPos;
    // The flying flags' home positions.
    engine::Vec2 _BankerFlagPos;
    engine::Vec2 _Black5FlagPos;

protected:
    void Init() override;
    void OnExitScene() override;

private:
    bool ValidViewId(long long viewId) const { return viewId >= 0 && viewId < PLAYER_COUNT; }
    // The user on the view's chair, or nullptr (no chair for the view, or an empty chair).
    std::shared_ptr<host::GameUser> UserOfView(int viewId) const;
    void SetButtons();
    void SetMarks(int viewId, uint16_t chairId);
    void HideChat(int viewId);
    void FlyFlag(engine::ui::ImageView* flag, engine::Vec2 home, engine::ui::ImageView* target);
    static std::string FaceImageOf(const host::GameUser& user);

    std::shared_ptr<TukScenePlayerModule> _Module;
    std::shared_ptr<GameBaseController> _BaseController;
    // R: the ready button, where it is shown (a dialog above, such as the round result, hears
    // the key first and may keep it).
    std::shared_ptr<engine::EventListenerKeyboard> _ReadyKey;
};

}  // namespace tuk
