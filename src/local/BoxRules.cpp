/*
 * Prices and checks requests for game boxes, turns a granted one into a room config, and adds up
 * the players' scores over a box's rounds. CheckBoxRequest has to come first: BoxConfig copies and
 * casts the fields without looking at them again. BoxTally is fed one finished round at a time,
 * and its lines go to BoxSummaryText for the closing text.
 */
#include "local/BoxRules.h"

#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include <algorithm>

namespace host::local {

namespace {

struct RoundCost {
    int rounds;
    uint32_t cards;
};
// A round count that has no row costs 0, which CheckBoxRequest reads as not offered, so a row must
// cost at least 1.
constexpr RoundCost ROUND_COSTS[] = {{4, 1}, {8, 2}, {12, 3}};

}  // namespace

uint32_t BoxCost(int rounds) {
    for (const auto& c : ROUND_COSTS)
        if (c.rounds == rounds) return c.cards;
    return 0;
}

std::string CheckBoxRequest(const BoxRequest& r, uint32_t cards, UserId user) {
    if (r.gameId != kBoxGameId) {
        spdlog::error("game box for game {} refused: this hall creates boxes of game {} only", r.gameId,
                      kBoxGameId);
        return std::string(STRING_PLAZA_GAME_NOT_OFFERED);
    }
    const uint32_t cost = BoxCost(r.rounds);
    if (cost == 0 || r.baseScore < 1 || r.baseScore > kMaxBoxBaseScore ||
        r.options.size() > kMaxBoxOptionsBytes || r.duration != 0 || r.payRule != 0) {
        spdlog::error(
            "game box refused: rounds {}, base score {}, {} bytes of options, duration {}, pay rule {}",
            r.rounds, r.baseScore, r.options.size(), r.duration, r.payRule);
        return std::string(STRING_PLAZA_RULES_NOT_OFFERED);
    }
    // The cost is only compared, not taken: with 2 cards a box of 8 rounds passes and one of 12 is
    // refused.
    if (cards < cost) {
        spdlog::info("user {} has {} room cards, a box of {} rounds costs {}: refused", user, cards, r.rounds,
                     cost);
        return fmt::format(fmt::runtime(STRING_PLAZA_NOT_ENOUGH_ROOM_CARDS), r.rounds, cost, cards);
    }
    return {};
}

RoomConfig BoxConfig(UserId owner, const BoxRequest& request, const server::ServerConfig& server) {
    RoomConfig config = RoomConfig::Box(owner, static_cast<uint32_t>(request.rounds));
    config.baseScore = static_cast<uint32_t>(request.baseScore);
    config.boxOptions = request.options;
    config.server = server;
    return config;
}

void BoxTally::Count(const LocalHall& box, TableId table, const server::RoundResult& result) {
    // The chairs are read as they stand now, so this has to run before the players are unseated.
    const std::vector<UserId> chairs = box.GetChairs(table);
    for (size_t c = 0; c < chairs.size() && c < result.scores.size(); ++c) {
        if (chairs[c] == 0) continue;
        auto it =
            std::find_if(_lines.begin(), _lines.end(), [&](const Line& l) { return l.id == chairs[c]; });
        if (it == _lines.end()) {
            // The name is fixed at a player's first counted round; a user the hall no longer knows
            // goes by its id.
            const GameUserInfo* u = box.FindUser(chairs[c]);
            _lines.push_back({chairs[c], u ? u->nickName : std::to_string(chairs[c]), 0});
            it = std::prev(_lines.end());
        }
        it->total += result.scores[c];
    }
}

std::string BoxSummaryText(uint32_t rounds, const std::vector<BoxTally::Line>& lines) {
    std::string text = fmt::format("包厢结束，共打了{}局。", rounds);
    for (const auto& l : lines) text += fmt::format("\n{}：{:+}", l.nickName, l.total);
    return text;
}

}  // namespace host::local
