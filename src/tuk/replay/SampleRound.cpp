/*
 * Plays a five-chair round against itself and records each step as the server message one viewer
 * would get. Shuffle and deal fill the hands, the opening messages are written while those hands
 * are whole, and then the loop lets the play search move for one chair at a time, shrinking the
 * hands. Finishing places gathered on the way become the scores and next banker of the closing
 * message.
 */
#include "tuk/replay/SampleRound.h"

#include <array>
#include <random>

#include "rules/Card.h"
#include "rules/GameLogic.h"
#include "rules/GameShare.h"
#include "tuk/replay/Replay.h"
#include "wire/GameOpcode.h"

namespace tuk::replay {

namespace {

template <typename Msg>
ScriptedMessage Coded(uint16_t code, const Msg& msg) {
    const auto packet = GameWire::ClientMessage(code, msg);
    const auto bytes = packet.GetBytes();
    return ScriptedMessage{false, 0, code, {bytes.begin(), bytes.end()}};
}

bool Holds(const CardVector& cards, CardByte card) {
    for (CardByte c : cards)
        if (c == card) return true;
    return false;
}

}  // namespace

std::vector<ScriptedMessage> ScriptRound(const SampleRoundOptions& o) {
    std::vector<ScriptedMessage> out;
    const int banker = o.banker % 5;

    // A Fisher-Yates shuffle on the raw generator, so a seed gives the same deal everywhere.
    std::mt19937 rng(o.seed);
    std::array<CardByte, 52> pack{};
    std::copy(GameLogic::PackCards_1p.begin(), GameLogic::PackCards_1p.end(), pack.begin());
    for (size_t i = pack.size() - 1; i > 0; --i) std::swap(pack[i], pack[rng() % (i + 1)]);

    std::array<CardVector, 5> hands{};
    size_t next = 0;
    // Dealing starts at the banker and runs on through the pack: banker 3 gives the order 3, 4, 0,
    // 1, 2.
    for (int k = 0; k < 5; ++k) {
        int chair = (banker + k) % 5;
        const int n = GameShare::HandCardCount(chair, banker);
        for (int i = 0; i < n; ++i) hands[chair].push_back(pack[next++]);
    }
    int holder = 0;
    for (int c = 0; c < 5; ++c)
        if (Holds(hands[c], Card::CARD_BLACK_FIVE)) holder = c;

    out.push_back(Coded(GameOpcode::SUB_S_GAME_START, GameStartMsg{static_cast<uint16_t>(banker)}));
    out.push_back(Coded(GameOpcode::SUB_S_DISPATCH_CARDS, DispatchCardsMsg{hands[o.viewer % 5]}));
    out.push_back(ScriptedMessage{false, 0, GameOpcode::SUB_S_SHOW_BLACK5, {}});
    out.push_back(Coded(GameOpcode::SUB_S_GAME_PLAY,
                        GamePlayMsg{o.showBlack5 ? static_cast<uint16_t>(holder) : GameWire::NO_CHAIR}));

    GameLogic search;
    std::array<int, 5> place{};
    int finished = 0;
    int actor = banker;
    int winner = -1;
    CardVector winning;
    // Steps at least one chair and notes the winner's chair even when its hand is empty, so a
    // winner who has gone out still ends the circle. With winner 2 out of cards, a pass by chair 1
    // skips to 3 and closes it. The search ends because it runs only while fewer than four chairs
    // are finished, which leaves at least two with cards.
    auto nextWithCards = [&](int from, bool& passedWinner) {
        int c = from;
        do {
            c = (c + 1) % 5;
            if (c == winner) passedWinner = true;
        } while (hands[c].empty());
        return c;
    };
    while (finished < 4) {
        CardVector play;
        CardVector prev = winner < 0 ? CardVector{} : winning;
        search.SearchOutCards(prev, hands[actor], play, true);
        OutCardMsg msg;
        msg.actor = static_cast<uint16_t>(actor);
        if (!play.empty()) {
            msg.cardType = GameLogic::GetCardsType(play);
            msg.cards = play;
            GameLogic::RemoveCards(hands[actor], play);
            winner = actor;
            winning = play;
            if (hands[actor].empty()) place[actor] = ++finished;
        }
        bool closed = false;
        int to = finished < 4 ? nextWithCards(actor, closed) : actor;
        if (closed && !play.empty()) closed = false;  // a play never closes its own circle
        // Clearing the winner gives the next search an empty play to beat, so that chair leads
        // freely.
        if (closed) winner = -1;
        msg.next = static_cast<uint16_t>(to);
        out.push_back(Coded(GameOpcode::SUB_S_OUT_CARD, msg));
        out.back().winnerAfter = winner < 0 ? GameWire::NO_CHAIR : static_cast<uint16_t>(winner);
        actor = to;
    }

    GameEndMsg end;
    end.endReason = host::GER_NORMAL;
    // Indexed by place, 1 to 5; slot 0 is filler, since the one chair still at 0 is set to 5
    // before the lookup and scores -2.
    static constexpr std::array<int32_t, 6> kScore = {0, 2, 1, 0, -1, -2};
    for (int c = 0; c < 5; ++c) {
        if (place[c] == 0) place[c] = 5;
        end.scores[c] = kScore[place[c]];
    }
    for (int c = 0; c < 5; ++c)
        if (place[c] == 1) end.nextBanker = static_cast<uint16_t>(c);
    end.black5 = static_cast<uint16_t>(holder);
    out.push_back(Coded(GameOpcode::SUB_S_GAME_END, end));
    return out;
}

std::string TranscriptLine(const ScriptedMessage& m) {
    return m.scene ? SceneLine(m.sceneCode, m.body) : GameLine(m.code, m.body);
}

}  // namespace tuk::replay
