// The game's shared constants: identity, seats, option bits, card counts, combination type codes,
// the stakes of the scores, game phases, default timers, result codes and the quick chat's ready
// phrases. The type codes, phase codes and card counts are shared with the game server and travel
// in game messages, so their values are fixed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tuk::GameShare {

inline constexpr int GAME_ID = 299;
inline constexpr std::string_view GAME_NAME = "TUK";
inline constexpr std::string_view GAME_NAME_CN = "Tukmora";

inline constexpr int GAME_PLAYER = 5;  // chairs 0 to 4
inline constexpr int TEAM_COUNT = 2;   // the banker's camp and the free players

inline constexpr std::uint32_t GAME_OPT_FORBIDBMPINCLIPBOARD = 0x00000002;
inline constexpr std::uint32_t GAME_OPT_FORBIDTRUSTEE = 0x00000004;
inline constexpr std::uint32_t GAME_OPT_FORBIDCALLPLAYER = 0x00000008;

inline constexpr int FULL_CARD_COUNT_1P = 52;
inline constexpr int FULL_CARD_COUNT = FULL_CARD_COUNT_1P;
inline constexpr int MAX_PACK_COUNT = 1;
inline constexpr int MAX_HAND_CARD_COUNT = 11;
inline constexpr int MAX_LINK_COUNT = 13;
inline constexpr int CARD_COLOR_SORT_WEIGHT =
    20;  // declared for the server; the card sort uses the suit number
inline constexpr bool GAME_OVER_SEE_CARDS = true;

// Combination type codes: the type byte of a play message and the answer of GetCardsType.
inline constexpr std::uint8_t CARD_TYPE_NULL = 0;             // no combination; also a pass
inline constexpr std::uint8_t CARD_TYPE_SINGLE = 1;           // one card
inline constexpr std::uint8_t CARD_TYPE_DOUBLE = 2;           // a pair
inline constexpr std::uint8_t CARD_TYPE_SINGLE_STRAIGHT = 3;  // three or more cards in sequence
inline constexpr std::uint8_t CARD_TYPE_DOUBLE_STRAIGHT = 4;  // two or more pairs in sequence
inline constexpr std::uint8_t CARD_TYPE_SMALL_BOMB = 5;       // three of a kind
inline constexpr std::uint8_t CARD_TYPE_BIG_BOMB = 6;         // four of a kind

// Scores: each finishing place wins or pays this many stakes (places 1 to 5); a chair that leaves
// a round pays LEAVER_STAKES, one to each other chair. A stake is the table's base score, times
// BLACK5_SHOWN_FACTOR when the black five was shown. A round sums to nothing.
inline constexpr std::array<std::int32_t, 5> PLACE_STAKES = {2, 1, 0, -1, -2};
inline constexpr std::int32_t LEAVER_STAKES = 4;
inline constexpr std::int32_t BLACK5_SHOWN_FACTOR = 2;

// Game phases, as the host's game frame reports them.
inline constexpr std::uint8_t GAME_SCENE_FREE = 0;
inline constexpr std::uint8_t GAME_SCENE_SENDCARD = 1;
inline constexpr std::uint8_t GAME_SCENE_SHOWBLACK5 = 2;
inline constexpr std::uint8_t GAME_SCENE_PLAY = 3;

// Default timers in seconds; the game scene message replaces the first four.
inline constexpr int TIME_WAIT_START = 30;
inline constexpr int TIME_WAIT_DISPATCH_CARD = 1;
inline constexpr int TIME_WAIT_OUTCARD = 15;
inline constexpr int TIME_WAIT_SHOW_BLACK5 = 10;
inline constexpr int TIME_WAIT_RECONNECT = 90;

// Round results, as the server declares them.
inline constexpr int RESULT_NOTHING = 0;
inline constexpr int RESULT_BANKER_WIN = 1;
inline constexpr int RESULT_FREE_WIN = 2;
inline constexpr int RESULT_NO_WIN = 3;

// The quick chat's ready phrases, in the order the chat dialog lists them.
inline constexpr int GAME_CHAT_COUNT = 10;
inline constexpr std::string_view STRING_GAME_CHAT[GAME_CHAT_COUNT] = {
    "大家好，很高兴见到各位！",
    "快点吧，我等到花儿也谢了！",
    "你的牌打得太好了！",
    "各位，真不好意思，我要离开一会儿。",
    "又断线了，网络怎么这么差啊！",
    "不要吵了，有什么好吵的，专心玩游戏。",
    "你是MM，还是GG？",
    "再见了，我会想念大家的。",
    "和你合作真是太愉快啦。",
    "不要走，决战到天亮。",
};

// Cards dealt to a chair: 52 over five seats leaves two over, which go to the banker and to the
// chair after the banker (11 cards each); the other three chairs hold 10. A chair outside the
// table holds none.
int HandCardCount(int chairId, int bankerChairId);

}  // namespace tuk::GameShare
