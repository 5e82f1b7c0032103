// The game boxes the hall offers, whoever runs it: the embedded plaza (LocalPlaza) and `tuk
// server` answer a room-creation request by the same rules and in the same words. A box plays
// 4, 8 or 12 rounds and costs its owner 1, 2 or 3 room cards; its base score is 1 to
// kMaxBoxBaseScore, its option string at most kMaxBoxOptionsBytes, it has no time limit and the
// owner pays. When its rounds are played the box ends, and each player is shown the box's
// summary: the rounds and every player's total over them (BoxTally).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "local/LocalHall.h"
#include "server/GameServer.h"
#include "wire/HostEnums.h"

namespace host::local {

// The game whose rooms this hall creates.
inline constexpr int kBoxGameId = 340;
// Base scores a box may have, and the longest option string kept.
inline constexpr int kMaxBoxBaseScore = 1000;
inline constexpr size_t kMaxBoxOptionsBytes = 256;

// The texts of the answers. The first holds the rounds, the cost and the cards the user has.
inline constexpr std::string_view STRING_PLAZA_NOT_ENOUGH_ROOM_CARDS =
    "房卡不足：开设{}局需要{}张房卡，您现有{}张。";
inline constexpr std::string_view STRING_PLAZA_REQUEST_PENDING = "正在创建房间，请稍候。";
// A box number that no box of the hall has (or whose box has ended).
inline constexpr std::string_view STRING_NO_SUCH_BOX = "没有这个包厢，或它已结束。";
inline constexpr std::string_view STRING_PLAZA_GAME_NOT_OFFERED = "暂不支持创建该游戏的房间。";
inline constexpr std::string_view STRING_PLAZA_RULES_NOT_OFFERED = "房间规则有误，无法创建房间。";

// A room-creation request, as the dialog makes it.
struct BoxRequest {
    int gameId = 0;
    int rounds = 0;
    int baseScore = 0;
    std::string options;
    int duration = 0;
    int payRule = 0;
};

// What a box of that many rounds costs: 1, 2 or 3 cards; 0 for a count this hall does not offer.
uint32_t BoxCost(int rounds);
// Why the request is refused to a user holding `cards` room cards (the text to show it, the
// reason logged), or "" when it is granted.
std::string CheckBoxRequest(const BoxRequest& request, uint32_t cards, UserId user);
// The room a granted request makes: a game box owned by `owner` with the request's rules, its
// tables dealing from `server`.
RoomConfig BoxConfig(UserId owner, const BoxRequest& request, const server::ServerConfig& server);

// Each player's total over a box's rounds, in the order the players first finished a round.
class BoxTally {
public:
    struct Line {
        UserId id = 0;
        std::string nickName;
        int64_t total = 0;
    };
    // One round's end at a table of the box (call it from the hall's round listener).
    void Count(const LocalHall& box, TableId table, const server::RoundResult& result);
    const std::vector<Line>& Lines() const { return _lines; }
    void Clear() { _lines.clear(); }

private:
    std::vector<Line> _lines;
};

// The summary shown when a box has played its rounds: "包厢结束，共打了N局。" and a line a player
// with its total ("\nNICK：+12").
std::string BoxSummaryText(uint32_t rounds, const std::vector<BoxTally::Line>& lines);

}  // namespace host::local
