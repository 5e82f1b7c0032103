// The user's seat played through the table's own controls, as a person plays it: a tap at the
// centre of a control (engine::Director::tap, through the normal input routing), never a call
// into the client or the controller. After each frame Act() looks at what the table offers and
// answers it:
//
// - an OK-only message box: OK ("msgbox_ok_btn");
// - getting ready: the round result dialog's "ready_btn" once it is shown (it stands on the
//   table of the five players, opened by a tap on "result_info_img"), else the seats'
//   "ready_btn" (not while a result is about to be shown: a person reads it first);
// - the black-five decision ("show_black5_btn" / "hide_black5_btn"): decided as a bot decides,
//   host::local::Bot::WantsToShowBlack5 on the hand the view shows;
// - the play: "prompt_card_btn" then "out_card_btn"; when the hint raises nothing playable,
//   "pass_btn"; "no_big_cards_btn" when nothing beats;
// - the trusteeship mark ("cancel_delagate_img") after coming back on a new link.
//
// The controls are found by name once per visit (and again when the running scene changes); the
// result dialog's button once per dialog.
#pragma once

#include <cstdint>
#include <memory>

namespace engine {
class Node;
}

namespace tuk {
class TukSceneMgr;
}

namespace tuk::table {

class Visit;

class ViewPlayer {
public:
    explicit ViewPlayer(Visit& table) : _table(table) {}

    // Looks at the running scene and makes at most one move (a tap, or the hint and the play).
    void Act();
    // A round ended: the next ready is the result dialog's.
    void RoundEnded() { _resultDue = true; }
    // Taps made so far.
    uint64_t Taps() const { return _taps; }

private:
    struct Controls {
        std::weak_ptr<engine::Node> scene;
        std::weak_ptr<TukSceneMgr> sceneMgr;
        engine::Node* seatsReady = nullptr;
        engine::Node* outCard = nullptr;
        engine::Node* pass = nullptr;
        engine::Node* prompt = nullptr;
        engine::Node* noBigCards = nullptr;
        engine::Node* showBlack5 = nullptr;
        engine::Node* hideBlack5 = nullptr;
        engine::Node* cancelDelegate = nullptr;
        engine::Node* hand = nullptr;
    };
    bool Bind();
    bool AnswerMessageBox();
    bool GetReady();
    void Tap(engine::Node& node);

    Visit& _table;
    Controls _c;
    bool _bound = false;
    bool _resultDue = false;
    bool _readySent = false;
    std::weak_ptr<engine::Node> _resultDialog;
    engine::Node* _resultReady = nullptr;
    engine::Node* _resultInfo = nullptr;
    uint64_t _taps = 0;
};

}  // namespace tuk::table
