// The names of the events on the client's bus, in three groups: the table frame and the scene,
// the round, and the user's clicks. Payloads are noted beside each name.
#pragma once

#include <string_view>

#include "tuk/common/Module.h"

namespace tuk {

struct FrameEvent {
    static constexpr std::string_view CLEAR_ALL_PLAYER = "frame_clear_all_player";                // none
    static constexpr std::string_view CLEAR_PLAYER = "frame_clear_player";                        // view id
    static constexpr std::string_view SET_PLAYER = "frame_set_player";                            // view id
    static constexpr std::string_view SET_ALL_PLAYER = "frame_set_all_player";                    // none
    static constexpr std::string_view EXIT_GAME_SCENE = "frame_exit_game_scene";                  // none
    static constexpr std::string_view HANDLE_INIT_COMPLETE = "frame_handle_init_complete";        // none
    static constexpr std::string_view HANDLE_USER_READY = "frame_handle_user_ready";              // view id
    static constexpr std::string_view HANDLE_MATCH_TABLE = "frame_handle_match_table";            // none
    static constexpr std::string_view HANDLE_SIT_DOWN_SUCCESS = "frame_handle_sit_down_success";  // none
    static constexpr std::string_view HANDLE_USER_CHAT = "frame_handle_user_chat";  // chat record
    static constexpr std::string_view SHOW_GAME_SCENE = "game_show_game_scene";     // none
    static constexpr std::string_view LOOKERS_CHANGED = "frame_lookers_changed";    // none
};

struct GameEvent {
    static constexpr std::string_view GAME_START = "game_game_start";       // none
    static constexpr std::string_view GAME_END = "game_game_end";           // the round result record
    static constexpr std::string_view DELEGATE = "game_delegate";           // list: chair id, delegated
    static constexpr std::string_view SET_BANKER = "game_show_banker_ani";  // view id of the banker
    static constexpr std::string_view SET_BLACK5 = "game_show_black5_ani";  // view id of the holder
};

struct ClickEvent {
    static constexpr std::string_view MATCH_TABLE = "click_match_table";                // the button
    static constexpr std::string_view EXIT_GAME = "click_exit_game";                    // the button
    static constexpr std::string_view SHOW_CHAT_LAYER = "click_show_chat_layer";        // the button
    static constexpr std::string_view SHOW_SETTING_LAYER = "click_show_setting_layer";  // none
    static constexpr std::string_view SHOW_PLAYER_LAYER = "click_show_player_layer";  // game user or nothing
    static constexpr std::string_view RESET_GAME_VIEW = "click_reset_game_view";      // none
    static constexpr std::string_view SHOW_LAST_CIRCLE = "click_show_last_circle";    // none
    static constexpr std::string_view SHOW_SCORE_TABLE = "click_show_score_table";    // none
    static constexpr std::string_view SHOW_HOW_TO_PLAY = "click_show_how_to_play";    // none
};

// The event-name table as a module: loaded through the registry, so each visit to the table
// gets its own. The names themselves never change.
struct EventDefine : Module {
    static constexpr const char* KEY = "tuk/controller/EventDefine";
    tuk::FrameEvent FrameEvent;
    tuk::GameEvent GameEvent;
    tuk::ClickEvent ClickEvent;
};

}  // namespace tuk
