/*
 * Compares what the running scene shows with the fields of the game client and reports each
 * difference as one line of text. Check is the entry: it has Bind look up the scene's nodes by
 * path, then runs the comparisons for hand, badges, rows, marks and clock. These share _nodes,
 * _controller and the _found count, which Differs raises and Check returns. Nothing here changes
 * the client or moves a node. SetController must have given a controller before, or Check returns
 * 0 without looking.
 */
#include "sim/ViewCheck.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/NodePath.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "host/CardView.h"
#include "rules/GameShare.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/models/GameClient.h"
#include "tuk/views/TukSceneGame.h"

namespace tuk::sim {

namespace {

constexpr uint16_t NO_CHAIR = 0xFFFF;
constexpr int SEATS = 5;

// Rows and hands hold at most a deck: compared in fixed-capacity vectors, without the heap.
std::string CardsText(CardVector cards) {
    // The argument is a copy, so the caller's cards keep their order. Equal multisets give equal
    // text: 1b, 03 and 03, 1b both read "[03 1b]".
    std::sort(cards.begin(), cards.end());
    std::string out = "[";
    for (size_t i = 0; i < cards.size(); ++i) out += fmt::format("{}{:02x}", i ? " " : "", cards[i]);
    return out + "]";
}

CardVector Sorted(CardVector cards) {
    std::sort(cards.begin(), cards.end());
    return cards;
}

// The cards a row shows; for the hand, less those on their way out (a removal animation still
// running on the card's sprite: any action but the row's own glide). A played row's cards rise
// in by an animation of their own and count from the start.
CardVector Shown(const host::CardView& row, bool lessLeaving = false) {
    CardVector cards;
    // The full() test ends the loop at the vector's fixed capacity, before push_back would need
    // more room.
    for (int i = 0; i < row.getCardCount() && !cards.full(); ++i) {
        const host::CardSprite* s = row.getCardSprite(i);
        if (s && lessLeaving) {
            // The glide is allowed for, anything beyond it means the card is leaving: a glide
            // alone is 1 against 1 and the card counts; a glide with a removal is 2 against 1, a
            // removal alone 1 against 0, and both are skipped.
            const size_t glide = s->getActionByTag(host::CardView::MOVE_ACTION_TAG) ? 1 : 0;
            if (s->getNumberOfRunningActions() > glide) continue;
        }
        cards.push_back(row.getCard(i));
    }
    // Sorted like the result of Sorted(), so that != compares the cards and not the order in which
    // the row lays them out.
    std::sort(cards.begin(), cards.end());
    return cards;
}

// Tells CheckClock that a turn still matters: counts of 0, 3, 0, 5, 0 give true, while 0, 3, 0, 0,
// 0 give false even if the client still names a turn chair.
bool HoldingTwoOrMore(const GameClient& c) {
    int holding = 0;
    for (int n : c._LeftCardNum) holding += n > 0 ? 1 : 0;
    return holding >= 2;
}

}  // namespace

// Only marks the nodes as stale. The lookup waits for the next Check, because the new controller's
// scene need not be running yet.
void ViewCheck::SetController(GameBaseController* controller) {
    _controller = controller;
    _bound = false;
}

bool ViewCheck::Bind() {
    engine::Scene* scene = engine::Director::getInstance().getRunningScene();
    if (!scene) return false;
    // The raw node pointers are used again only while the scene they came from is the running one.
    // The weak_ptr does not keep that scene alive, and once it has expired lock() gives null, so a
    // new scene at the same address is not taken for the old one.
    if (_bound && _nodes.scene.lock().get() == scene) {
        // The clock may be missing when the other nodes are found, so it alone is sought again
        // until it turns up.
        if (!_nodes.clock) _nodes.clock = engine::findByPath(*scene, "turn_clock");
        return true;
    }
    // Filled as a local and stored only after the hand was found, so a failed lookup leaves _nodes
    // untouched.
    Nodes n;
    n.scene = scene->shared_from_this();
    n.hand = dynamic_cast<host::CardView*>(engine::findByPath(*scene, "hand_cards"));
    if (!n.hand) return false;  // not the table scene (yet)
    for (int v = 0; v < SEATS; ++v) {
        const std::string id = std::to_string(v);
        n.rows[v] = dynamic_cast<host::CardView*>(engine::findByPath(*scene, "out_cards_" + id));
        n.passFlags[v] = engine::findByPath(*scene, "pass_flag_img_" + id);
        n.bankerMarks[v] = engine::findByPath(*scene, "player_node_" + id + "/banker_flag_img");
        n.black5Marks[v] = engine::findByPath(*scene, "player_node_" + id + "/show_black5_flag_img");
        if (v == 0) continue;  // the user's seat has no badge
        n.badges[v] = engine::findByPath(*scene, "left_flag_img_" + id);
        n.badgeTexts[v] = dynamic_cast<engine::ui::Text*>(
            engine::findByPath(*scene, "left_flag_img_" + id + "/left_num_text"));
    }
    n.clock = engine::findByPath(*scene, "turn_clock");
    _nodes = n;
    _bound = true;
    return true;
}

void ViewCheck::Differs(const std::string& what) {
    ++_found;
    if (_report) _report(what);
}

int ViewCheck::Check(int id, const SignalArgs& args) {
    // A black five made known inside a play or the play's start: the message is not done yet.
    if (id == GameClient::SIG_EVENT_SET_BLACK5) return 0;
    if (!_controller || !_controller->_GameClient) return 0;
    // Returns 1 by itself because _found still holds the count of the check before. Such a call is
    // not added to _checks.
    if (!Bind()) {
        Differs("the table scene is not shown");
        return 1;
    }
    _found = 0;
    ++_checks;
    const GameClient& c = *_controller->_GameClient;
    const uint16_t me = c.MySelfChairId();
    CheckHand(c, me);
    CheckBadges(c);
    CheckRows(c, id, args);
    CheckMarks(c);
    CheckClock(c, me, id);
    return _found;
}

void ViewCheck::CheckHand(const GameClient& c, uint16_t me) {
    // _HandCards is indexed by chair, so a value such as NO_CHAIR must be turned away before the
    // lookup.
    if (me >= SEATS) return;
    const CardVector shown = Shown(*_nodes.hand, true);
    const CardVector held = Sorted(c._HandCards[me]);
    if (shown != held) Differs(fmt::format("hand: shown {}, held {}", CardsText(shown), CardsText(held)));
}

void ViewCheck::CheckBadges(const GameClient& c) {
    const uint8_t scene = c.GetGameScene();
    bool dealt = false;
    for (int n : c._LeftCardNum) dealt = dealt || n > 0;
    // A badge has to be visible only while all three conditions hold, but its number is compared
    // whenever it can be seen. One seat with cards is enough for dealt, so a seat that has run out
    // must still show "0" during the round.
    const bool underWay = dealt && !c._IsRoundOver && scene != GameShare::GAME_SCENE_FREE;
    for (int v = 1; v < SEATS; ++v) {
        // Nodes are indexed by seat on the screen and client arrays by chair. A result of SEATS or
        // more means that no chair belongs to the seat.
        const uint16_t chair = _controller->ViewToChair(v);
        if (chair >= SEATS) continue;
        engine::Node* badge = _nodes.badges[v];
        engine::ui::Text* text = _nodes.badgeTexts[v];
        if (!badge || !text) {
            Differs(fmt::format("badge of seat {}: not in the scene", v));
            continue;
        }
        const bool shown = badge->isVisibleInTree() && text->isVisibleInTree();
        if (underWay && !shown) {
            Differs(fmt::format("badge of seat {}: hidden while chair {} holds {}", v, chair,
                                c._LeftCardNum[chair]));
        } else if (shown && text->getString() != std::to_string(c._LeftCardNum[chair])) {
            Differs(fmt::format("badge of seat {}: reads \"{}\", chair {} holds {}", v, text->getString(),
                                chair, c._LeftCardNum[chair]));
        }
    }
}

void ViewCheck::CheckRows(const GameClient& c, int id, const SignalArgs& args) {
    for (int v = 0; v < SEATS; ++v) {
        const uint16_t chair = _controller->ViewToChair(v);
        host::CardView* row = _nodes.rows[v];
        if (chair >= SEATS || !row) continue;
        const CardVector shown = Shown(*row);
        const bool pass = _nodes.passFlags[v] && _nodes.passFlags[v]->isVisibleInTree();
        // An empty row is accepted here, since it may have been cleared while _OutCards still
        // keeps the last play. Only cards that differ from that play are reported.
        if (!shown.empty() && shown != Sorted(c._OutCards[chair]))
            Differs(fmt::format("row of seat {}: shows {}, chair {} played {}", v, CardsText(shown), chair,
                                CardsText(c._OutCards[chair])));
        if (pass && !shown.empty()) Differs(fmt::format("row of seat {}: a pass mark beside cards", v));
    }
    // The seat that just played shows it, unless its row was cleared for a new circle (every
    // row) or for its own next turn.
    if (id != GameClient::SIG_EVENT_OUT_CARD || args.size() < 2) return;
    const int actor = args.GetInt(0);
    if (actor < 0 || actor >= SEATS) return;
    // The turn is back at the circle's first chair and nobody is winning yet. With turn 2, first 2
    // and winner NO_CHAIR the rows were cleared; with turn 3, first 2 and winner 2, chair 2 must
    // still show its play.
    const bool newCircle = c._TurnOutChairId == c._TurnFirstChairId && c._TurnWinChairId == NO_CHAIR;
    if (newCircle || c._TurnOutChairId == actor) return;
    const uint16_t v = _controller->ChairToView(actor);
    if (v >= SEATS || !_nodes.rows[v]) return;
    const bool passed = args.GetInt(1) == GameShare::CARD_TYPE_NULL;
    if (passed) {
        // From here on the check is stricter than the loop above: the seat that just acted must
        // show something, so a missing pass mark or an empty row is reported.
        if (!_nodes.passFlags[v] || !_nodes.passFlags[v]->isVisibleInTree())
            Differs(fmt::format("row of seat {}: chair {} passed and no pass mark is shown", v, actor));
    } else if (Shown(*_nodes.rows[v]) != Sorted(c._OutCards[actor])) {
        Differs(fmt::format("row of seat {}: chair {} played {}, the row shows {}", v, actor,
                            CardsText(c._OutCards[actor]), CardsText(Shown(*_nodes.rows[v]))));
    }
}

void ViewCheck::CheckMarks(const GameClient& c) {
    // The marks belong to a round being played; between rounds they are not compared.
    if (c.GetGameScene() != GameShare::GAME_SCENE_PLAY || c._IsRoundOver) return;
    // Without a record of the user, or with one that is not in play, the marks are left out.
    const bool playing = _controller->_MySelf && _controller->_MySelf->InPlay();
    if (!playing) return;
    for (int v = 0; v < SEATS; ++v) {
        const uint16_t chair = _controller->ViewToChair(v);
        if (chair >= SEATS) continue;
        const bool banker = c._BankerChairId == chair;
        // While the holder is unknown (NO_CHAIR) no seat may show the mark.
        const bool black5 = c._Black5ChairId != NO_CHAIR && c._Black5ChairId == chair;
        engine::Node* bm = _nodes.bankerMarks[v];
        engine::Node* fm = _nodes.black5Marks[v];
        if (!bm || !fm) {
            Differs(fmt::format("marks of seat {}: not in the scene", v));
            continue;
        }
        // Compared for inequality, so a mark missing at the banker and a mark left at another seat
        // are both found.
        if (bm->isVisibleInTree() != banker)
            Differs(fmt::format("banker mark of seat {}: {}, the banker is chair {}", v,
                                bm->isVisibleInTree() ? "shown" : "hidden", c._BankerChairId));
        if (fm->isVisibleInTree() != black5)
            Differs(fmt::format("black-five mark of seat {}: {}, the known holder is chair {}", v,
                                fm->isVisibleInTree() ? "shown" : "hidden", c._Black5ChairId));
    }
}

void ViewCheck::CheckClock(const GameClient& c, uint16_t me, int id) {
    const uint8_t scene = c.GetGameScene();
    engine::Vec2 expected;
    int turnChair = -1, turnSeat = -1;  // whose clock, said only when it is wrong
    const char* whose = "the user's black-five decision";
    // The clock positions are fields of the scene that is the clock's parent. A missing clock or a
    // parent of another type gives null, which is reported only where a clock is expected.
    auto* game = _nodes.clock ? dynamic_cast<TukSceneGame*>(_nodes.clock->getParent()) : nullptr;
    if (scene == GameShare::GAME_SCENE_PLAY && !c._IsRoundOver && HoldingTwoOrMore(c) &&
        c._TurnOutChairId < SEATS) {
        if (!game) return Differs("clock: none on the user's play table");
        const uint16_t v = _controller->ChairToView(c._TurnOutChairId);
        if (v >= SEATS) return;
        // TukSceneGame::PlayClockPos: the user's own play clock, or the seat's clock.
        expected = v == TukSceneGame::MYSELF_VIEWID ? game->_PosMyPlayClock : game->_PosClock[v];
        turnChair = c._TurnOutChairId;
        // Reached only when no turn clock is due. In states that fit neither case the function
        // returns, and a clock still visible is not reported.
        turnSeat = v;
    } else if (id == GameClient::SIG_EVENT_SHOW_BLACK5 && me < SEATS && c._Black5ChairId == me) {
        if (!game) return Differs("clock: none for the user's black-five decision");
        expected = game->_PosClock[TukSceneGame::MYSELF_VIEWID];
    } else {
        return;
    }
    // The position is relative to the parent, the same node that holds the expected positions.
    // Each axis has its own slack of 2: for an expected x of 400, 401.5 is near and 403 is not.
    const engine::Vec2 at = _nodes.clock->getPosition();
    const bool near =
        std::fabs(at.x - expected.x) <= CLOCK_SLACK && std::fabs(at.y - expected.y) <= CLOCK_SLACK;
    if (!_nodes.clock->isVisibleInTree() || !near)
        Differs(fmt::format("clock: {} at ({:.0f}, {:.0f}) for {}, expected at ({:.0f}, {:.0f})",
                            _nodes.clock->isVisibleInTree() ? "shown" : "hidden", at.x, at.y,
                            turnChair < 0
                                ? std::string(whose)
                                : fmt::format("the turn of chair {} (seat {})", turnChair, turnSeat),
                            expected.x, expected.y));
}

}  // namespace tuk::sim
