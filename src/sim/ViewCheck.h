// The check that the table shown agrees with the game client's state, made after every message
// the client handled (from a GameClient signal observer, which runs after the view's handler).
// It reads the scene as a person would see it, by the nodes' names (engine/NodePath), and
// compares it with what the client holds:
//
// - the hand shown ("hand_cards") is the hand held, as multisets. A play of the user's own
//   leaves the hand by an animation of CardViewEx::DELAY_TIME; a card whose sprite still runs
//   an action other than the row's glide is on its way out and is not counted as shown;
// - each seat's badge ("left_flag_img_V", its "left_num_text") reads the seat's count of cards
//   wherever it is shown, and it is shown from the deal on while a round is under way;
// - each seat's row ("out_cards_V") shows, when it shows anything, that seat's last play in the
//   client; the seat that just played shows its play (or its pass mark) unless a new circle or
//   its own next turn cleared the row; a pass mark never stands beside cards;
// - the banker and black-five marks of each seat ("player_node_V/banker_flag_img",
//   "player_node_V/show_black5_flag_img") are those of the round being played, while one is;
// - the turn clock ("turn_clock") stands at the clock position of the seat whose turn it is
//   (the user's play clock for the user, TukSceneGame::PlayClockPos), and at the user's place
//   for the user's black-five decision.
//
// The nodes are found by name once per visit (and again when the running scene changes); each
// disagreement is handed to the report callback as one line saying what differed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Types.h"

namespace engine {
class Node;
namespace ui {
class Text;
}
}  // namespace engine

namespace host {
class CardView;
}

namespace tuk {
class GameBaseController;
class GameClient;
class SignalArgs;
class TukSceneGame;
}  // namespace tuk

namespace tuk::sim {

class ViewCheck {
public:
    // How far the clock may stand from its seat's position, in design points.
    static constexpr float CLOCK_SLACK = 2.f;

    explicit ViewCheck(std::function<void(const std::string&)> report) : _report(std::move(report)) {}

    // A new visit's (or rejoin's) controller: the nodes are found again before the next check.
    void SetController(GameBaseController* controller);
    // Checks the running scene against the client after the signal `id` (SIG_EVENT_*). Returns
    // the disagreements found.
    int Check(int id, const SignalArgs& args);
    uint64_t Checks() const { return _checks; }

private:
    struct Nodes {
        std::weak_ptr<engine::Node> scene;
        host::CardView* hand = nullptr;
        std::array<host::CardView*, 5> rows{};
        std::array<engine::Node*, 5> badges{};
        std::array<engine::ui::Text*, 5> badgeTexts{};
        std::array<engine::Node*, 5> passFlags{};
        std::array<engine::Node*, 5> bankerMarks{};
        std::array<engine::Node*, 5> black5Marks{};
        engine::Node* clock = nullptr;
    };
    bool Bind();
    void Differs(const std::string& what);
    void CheckHand(const GameClient& c, uint16_t me);
    void CheckBadges(const GameClient& c);
    void CheckRows(const GameClient& c, int id, const SignalArgs& args);
    void CheckMarks(const GameClient& c);
    void CheckClock(const GameClient& c, uint16_t me, int id);

    std::function<void(const std::string&)> _report;
    GameBaseController* _controller = nullptr;
    Nodes _nodes;
    bool _bound = false;
    int _found = 0;
    uint64_t _checks = 0;
};

}  // namespace tuk::sim
