#include "table/SeatPlayer.h"

#include "local/Bot.h"
#include "rules/GameShare.h"
#include "table/Visit.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/models/GameClient.h"

namespace tuk::table {

SeatPlayer::SeatPlayer(Visit& table, SeatPlay play) : _table(table), _play(std::move(play)), _taps(table) {}

void SeatPlayer::Attach(GameBaseController& controller) {
    _controller = controller.weak_from_this();
    if (_table.Views()) return;  // the views hear the signals; Act() taps what they show
    GameClient& c = *controller._GameClient;
    auto observe = [this](int id, const SignalArgs& a) {
        if (_play.observer) _play.observer(id, a);
    };
    if (_play.observer)
        for (int id : {GameClient::SIG_EVENT_GAME_START, GameClient::SIG_EVENT_DISPATCH_CARDS,
                       GameClient::SIG_EVENT_DELEGATE})
            c.RegisterGameEventHandler(id, [observe, id](const SignalArgs& a) { observe(id, a); });
    c.RegisterGameEventHandler(GameClient::SIG_EVENT_SHOW_BLACK5, [this, observe](const SignalArgs& a) {
        GameClient& client = *_table.Client();
        const uint16_t chair = client.MySelfChairId();
        // A looker sits behind the chair: the black five there is its player's to show.
        const bool looking = _table.Controller() && _table.Controller()->IsLookingOn();
        if (chair < 5 && client._Black5ChairId == chair && !looking)
            client.SendShowBlack5(host::local::Bot::WantsToShowBlack5(client._HandCards[chair]));
        observe(GameClient::SIG_EVENT_SHOW_BLACK5, a);
    });
    for (int id : {GameClient::SIG_EVENT_GAME_PLAY, GameClient::SIG_EVENT_OUT_CARD})
        c.RegisterGameEventHandler(id, [this, observe, id](const SignalArgs& a) {
            Play();
            observe(id, a);
        });
    c.RegisterGameEventHandler(GameClient::SIG_EVENT_FRAME_INIT, [this, observe](const SignalArgs& a) {
        GameBaseController& ctrl = *_table.Controller();
        GameClient& client = *ctrl._GameClient;
        const auto& me = ctrl._MySelf;
        const uint16_t chair = client.MySelfChairId();
        if (me && me->InSit()) ctrl.SendReady();
        // Back from a dropped link: take the seat back from the server's trustee.
        if (chair < 5 && client._Delegated[chair] && me && me->InPlay()) client.SendGameDelegate(false);
        Play();
        observe(GameClient::SIG_EVENT_FRAME_INIT, a);
    });
    c.RegisterGameEventHandler(GameClient::SIG_EVENT_GAME_END, [this, observe](const SignalArgs& a) {
        ++_roundsEnded;
        if (_play.roundEnded) _play.roundEnded();
        observe(GameClient::SIG_EVENT_GAME_END, a);
        AfterRound();
    });
}

void SeatPlayer::AfterRound() {
    if (!_play.readyLater) {
        _readyDue = true;  // once the hall has the user sitting again
        return;
    }
    _play.readyLater([weak = _controller] {
        if (auto ctrl = weak.lock(); ctrl && ctrl->_MySelf && ctrl->_MySelf->InSit()) ctrl->SendReady();
    });
}

void SeatPlayer::Act() {
    if (_table.Views()) {
        // A person looks at the frame and answers what it offers.
        _taps.Act();
        return;
    }
    if (!_readyDue) return;
    GameBaseController* ctrl = _table.Controller();
    if (ctrl && ctrl->_MySelf && ctrl->_MySelf->InSit()) {
        _readyDue = false;
        ctrl->SendReady();
    }
}

void SeatPlayer::Play() {
    if (_table.Controller() && _table.Controller()->IsLookingOn()) return;  // the player plays
    GameClient& c = *_table.Client();
    const uint16_t chair = c.MySelfChairId();
    if (chair >= 5 || c.GetGameScene() != GameShare::GAME_SCENE_PLAY || c._TurnOutChairId != chair) return;
    if (c._LeftCardNum[chair] <= 0 || c._HandCards[chair].empty()) return;
    // With one hand left the round is over: the game end is on its way.
    int holding = 0;
    for (int n : c._LeftCardNum) holding += n > 0 ? 1 : 0;
    if (holding < 2) return;
    c.AutoOutCard();
}

}  // namespace tuk::table
