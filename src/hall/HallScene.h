// The hall that `tuk play` opens: the user's panel (face, nickname, score, wealth, room cards),
// the three rooms to go to (an ordinary room, a match room, and a private room of one's own),
// and the settings button. The layout is ui/hall.csb; its elements are found by name and kind
// (engine::LayoutBinder), and a missing one fails the hall's making with an engine::ElementError
// naming the layout and the element.
//
// The hall knows no rooms: it shows what it is given (SetUser) and says what the user chose
// through its callbacks. The create button runs the room-creation add-in's entry
// (hall::CreateGameBox), which puts the dialog over the hall and asks the hall's controller;
// the settings button opens HallSettingsLayer; the look-on button (when the hall is given what
// it does) goes to watch a table being played. The back key asks whether to quit.
//
//     auto layer = hall::HallScene::create({.enterOrdinary = [] {...}, .enterMatch = [] {...}});
//     layer->SetUser({.nickName = "me", .faceId = 3, .score = 1012, .wealth = 990, .roomCards = 9});
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/EventDispatcher.h"
#include "engine/Scene.h"
#include "hall/BoxNumberLayer.h"
#include "hall/WatchListLayer.h"

namespace engine::ui {
class Button;
class ImageView;
class Text;
}  // namespace engine::ui

namespace hall {

// What the hall shows of its user.
struct HallUser {
    std::string nickName;
    int faceId = 0;
    int64_t score = 0;
    int64_t wealth = 0;
    int64_t roomCards = 0;
};

class HallScene : public engine::Layer {
public:
    static constexpr const char* RESOURCE_FILENAME = "ui/hall.csb";
    // The name of the scene that holds the hall.
    static constexpr const char* SCENE_NAME = "hall_scene";
    // The back key's question.
    static constexpr const char* STRING_HALL_QUIT = "是否退出游戏？";

    struct Actions {
        std::function<void()> enterOrdinary;
        std::function<void()> enterMatch;
        // The user confirmed quitting (the back key).
        std::function<void()> quit;
        // Look on at a table being played in the ordinary room; when set, the hall shows the
        // button (lookon_btn, 观战) under the how-to-play and settings ones.
        std::function<void()> lookOn = {};
        // Into a game box by its number (lookOn: at its first table, as an onlooker); when set,
        // the hall shows the button (box_number_btn, 输入包厢号) that opens BoxNumberLayer.
        std::function<void(uint32_t box, bool lookOn)> enterBox = {};
    };

    explicit HallScene(Actions actions);
    // The hall laid out for the visible screen. Throws engine::LayoutError when the layout cannot
    // be loaded or lacks an element.
    static std::shared_ptr<HallScene> create(Actions actions);
    // A new scene named SCENE_NAME holding the hall.
    static std::shared_ptr<engine::Scene> createScene(Actions actions, HallScene** hall = nullptr);
    // The hall with its user put up in the director in place of what ran, and drawn once: it is
    // up when this returns. The embedded and the remote table both show it so.
    static HallScene* show(Actions actions, const HallUser& user);

    const char* typeName() const override { return "HallScene"; }

    void SetUser(const HallUser& user);
    const HallUser& GetUser() const { return _user; }
    // The people online in the whole hall (every server of it), in a line above the hall's tip;
    // a hall never told shows no such line.
    void SetOnline(uint32_t online);
    // The line as shown, "" before SetOnline.
    std::string OnlineLine() const;
    static std::string FormatOnline(uint32_t online);

    // The bots' level in a line under the online count ("机器人: 简单"); "" shows none.
    void SetBotLevel(const std::string& level);
    std::string BotLine() const;
    static std::string FormatBotLevel(const std::string& level);

    // The list of tables to look on at over the hall (one at a time): `pick` is told the table
    // tapped, `onClose` a close without a pick.
    void ShowWatchList(std::vector<WatchRow> rows, std::function<void(uint32_t)> pick,
                       std::function<void()> onClose = {});
    // The box-number dialog over the hall, or nullptr; a refusal is said there.
    BoxNumberLayer* BoxDialog() const;

    void onExit() override;

    // "images/Face/face_<id mod 10>.png": the built-in faces.
    static std::string FaceImage(int faceId);
    // A figure as the panel shows it: whole numbers up to 99999, then 万 with one decimal.
    static std::string FormatFigure(int64_t value);

private:
    void Build();
    void OnSettingsBtn();
    // The how-to-play page over the hall.
    void OnRulesBtn();
    void OnCreateBoxBtn();
    void OnBackKey();
    void OnBoxNumberBtn();
    // A button made here, flush with the screen's right under `above`.
    engine::ui::Button* AddSideButton(engine::ui::Button* above, std::shared_ptr<engine::ui::Button> button);

    Actions _actions;
    HallUser _user;
    engine::ui::ImageView* _FaceImg = nullptr;
    engine::ui::Text* _NameText = nullptr;
    engine::ui::Text* _ScoreText = nullptr;
    engine::ui::Text* _WealthText = nullptr;
    engine::ui::Text* _RoomCardText = nullptr;
    engine::ui::Text* _TipText = nullptr;
    engine::ui::Text* _OnlineText = nullptr;  // made by the first SetOnline
    engine::ui::Button* _OrdinaryBtn = nullptr;
    engine::ui::Button* _MatchBtn = nullptr;
    engine::ui::Button* _CreateBoxBtn = nullptr;
    engine::ui::Button* _SettingsBtn = nullptr;
    engine::ui::Button* _RulesBtn = nullptr;
    engine::ui::Button* _LookOnBtn = nullptr;     // made here, with Actions::lookOn only
    engine::ui::Button* _BoxNumberBtn = nullptr;  // made here, with Actions::enterBox only
    engine::ui::Text* _BotText = nullptr;         // made by the first SetBotLevel
    std::shared_ptr<engine::EventListenerKeyboard> _keyListener;
};

}  // namespace hall
