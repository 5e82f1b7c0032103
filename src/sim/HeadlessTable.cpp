#include "sim/HeadlessTable.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <ostream>

#include "engine/Director.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/models/GameClient.h"
#include "rules/GameShare.h"
#include "tuk/replay/Replay.h"

namespace tuk::sim {

namespace {

using host::local::RoomConfig;
using host::local::RoomKind;

RoomConfig ConfigFor(const SimOptions& o) {
    RoomConfig c;
    switch (o.room) {
        case RoomKind::ORDINARY: c = RoomConfig::Ordinary(); break;
        case RoomKind::MATCH: c = RoomConfig::Match(); break;
        case RoomKind::BOX: c = RoomConfig::Box(HeadlessTable::kUserId, o.boxRounds); break;
    }
    c.server.seed = o.seed;
    return c;
}

}  // namespace

HeadlessTable::HeadlessTable(const SimOptions& options) : _options(options) {
    _hall = std::make_unique<host::local::LocalHall>(ConfigFor(options));
    host::GameUserInfo me;
    me.id = kUserId;
    me.nickName = "me";
    me.score = 1000;
    me.wealth = 1000;
    _hall->AddUser(me);
    _hall->SetAutoFill(true, options.bots);
    _hall->SetRoundListener([this](host::TableId t, const server::RoundResult& r) { OnRoundEnd(t, r); });
    _session = _hall->Login(kUserId);
    OpenVisit();
}

void HeadlessTable::OpenVisit() {
    _session->SetObserver(host::local::LocalSession::Observer{
        [this](int scene, const host::ServerPacket& p) { RecordPacket(scene, p); },
        [this](host::GameFrameEventType, const host::GameUserPtr& u) { RecordUser(u); }});
    _services.runtime.SetRoomSession(_session);
    _services.runtime.ClearExit();
    engine::Director::getInstance();
    _controller = std::make_shared<GameBaseController>();
    HookClient();
}

void HeadlessTable::DropLink() {
    _hall->CloseLink(kUserId);
}

void HeadlessTable::Rejoin() {
    _controller.reset();
    _session = _hall->Reconnect(kUserId);
    OpenVisit();
}

HeadlessTable::~HeadlessTable() {
    // The client goes before the hall whose session it is built on.
    _controller.reset();
    _hall.reset();
}

GameClient& HeadlessTable::Client() {
    return *_controller->_GameClient;
}

uint64_t HeadlessTable::Messages() const {
    const auto& s = _hall->GetStats();
    return s.packetsToServers + s.packetsToClients;
}

namespace {

// The server's result of a round as the client should have recorded it.
bool Agrees(const GameClient& client, const server::RoundResult& r) {
    const GameResult& g = client.gameResult;
    if (g.endReason != r.endReason || g.bankerChairId != r.banker) return false;
    for (int c = 0; c < 5; ++c) {
        if (g.entries[c].chairId != c || g.entries[c].score != r.scores[c]) return false;
        if (r.endReason == host::GER_NORMAL && g.entries[c].rank != r.places[c]) return false;
        if (r.endReason == host::GER_USER_LEFT && g.entries[c].rank != 0) return false;
    }
    return true;
}

}  // namespace

void HeadlessTable::HookClient() {
    GameClient& c = Client();
    const auto& me = _controller->_MySelf;
    auto observe = [this](int id, const SignalArgs& args) {
        if (_signalObserver) _signalObserver(id, args);
    };
    for (int id : {GameClient::SIG_EVENT_GAME_START, GameClient::SIG_EVENT_DISPATCH_CARDS, GameClient::SIG_EVENT_DELEGATE})
        c.RegisterGameEventHandler(id, [observe, id](const SignalArgs& a) { observe(id, a); });
    c.RegisterGameEventHandler(GameClient::SIG_EVENT_SHOW_BLACK5, [this, observe](const SignalArgs& a) {
        GameClient& client = Client();
        const uint16_t chair = client.MySelfChairId();
        if (chair < 5 && client._Black5ChairId == chair)
            client.SendShowBlack5(host::local::Bot::WantsToShowBlack5(client._HandCards[chair]));
        observe(GameClient::SIG_EVENT_SHOW_BLACK5, a);
    });
    c.RegisterGameEventHandler(GameClient::SIG_EVENT_GAME_PLAY, [this, observe](const SignalArgs& a) {
        MaybePlay();
        observe(GameClient::SIG_EVENT_GAME_PLAY, a);
    });
    c.RegisterGameEventHandler(GameClient::SIG_EVENT_OUT_CARD, [this, observe](const SignalArgs& a) {
        MaybePlay();
        observe(GameClient::SIG_EVENT_OUT_CARD, a);
    });
    c.RegisterGameEventHandler(GameClient::SIG_EVENT_FRAME_INIT, [this, me, observe](const SignalArgs& a) {
        GameClient& client = Client();
        const uint16_t chair = client.MySelfChairId();
        if (me && me->InSit()) _controller->SendReady();
        // Back from a dropped link: take the seat back from the server's trustee.
        if (chair < 5 && client._Delegated[chair] && me && me->InPlay()) client.SendGameDelegate(false);
        MaybePlay();
        observe(GameClient::SIG_EVENT_FRAME_INIT, a);
    });
    c.RegisterGameEventHandler(GameClient::SIG_EVENT_GAME_END, [this, observe](const SignalArgs& a) {
        RoundLine line;
        line.index = ++_roundsPlayed;
        line.result = _lastResult;
        line.messages = Messages() - _messagesAtRoundStart;
        _messagesAtRoundStart = Messages();
        line.clientAgrees = _haveResult && Agrees(Client(), _lastResult);
        if (!line.clientAgrees) ++_disagreements;
        _haveResult = false;
        _lastRoundEnd = _hall->Now();
        if (_onRound) _onRound(line);
        observe(GameClient::SIG_EVENT_GAME_END, a);
        std::weak_ptr<GameBaseController> weak = _controller;
        _hall->After(_options.userReadySeconds, [weak] {
            if (auto ctrl = weak.lock(); ctrl && ctrl->_MySelf && ctrl->_MySelf->InSit()) ctrl->SendReady();
        });
    });
}

void HeadlessTable::MaybePlay() {
    GameClient& c = Client();
    const uint16_t chair = c.MySelfChairId();
    if (chair >= 5 || c.GetGameScene() != GameShare::GAME_SCENE_PLAY || c._TurnOutChairId != chair) return;
    if (c._LeftCardNum[chair] <= 0 || c._HandCards[chair].empty()) return;
    // With one hand left the round is over: the game end is on its way.
    int holding = 0;
    for (int n : c._LeftCardNum) holding += n > 0 ? 1 : 0;
    if (holding < 2) return;
    c.AutoOutCard();
}

void HeadlessTable::OnRoundEnd(host::TableId table, const server::RoundResult& result) {
    if (table != _hall->GetUserTable(kUserId)) return;
    _lastResult = result;
    _haveResult = true;
}

void HeadlessTable::Step() {
    _hall->Tick(_options.tickSeconds);
    engine::Director::getInstance().tick(static_cast<float>(_options.tickSeconds));
}

bool HeadlessTable::PlayRounds(uint32_t rounds, const std::function<void(const RoundLine&)>& onRound) {
    _onRound = onRound;
    const uint32_t target = _roundsPlayed + rounds;
    _lastRoundEnd = _hall->Now();
    while (_roundsPlayed < target) {
        if (_services.runtime.IsExitRequested()) {
            _stopReason = fmt::format("the client went back to the hall after {} rounds", _roundsPlayed);
            break;
        }
        if (_hall->Now() - _lastRoundEnd > _options.roundTimeoutSeconds) {
            _stopReason = fmt::format("round {} did not end in {} simulated seconds", _roundsPlayed + 1,
                                      _options.roundTimeoutSeconds);
            break;
        }
        Step();
    }
    _onRound = nullptr;
    return _roundsPlayed >= target;
}

// --- the transcript

void HeadlessTable::Record(std::ostream* out) {
    _record = out;
}

void HeadlessTable::WriteLine(const std::string& line) {
    *_record << line << '\n';
}

void HeadlessTable::RecordPacket(int scene, const host::ServerPacket& packet) {
    if (!_record) return;
    if (!_setupWritten) {
        // The replay's setup: the user's chair and state and the nicknames at the table.
        auto me = _session->GetMyself();
        replay::ReplaySetup setup{.myChair = me ? me->GetChairId() : host::ChairId{0},
                                  .playing = me && me->InPlay(),
                                  .lookon = false,
                                  .users = {}};
        if (auto table = _session->GetTable())
            for (host::ChairId c = 0; c < table->GetChairCount(); ++c)
                if (auto u = table->GetChair(c)) setup.users.push_back({c, u->GetNickName()});
        WriteLine(replay::SetupLine(setup));
        _setupWritten = true;
        _recordedPlaying = me && me->InPlay();
    }
    WriteLine(scene < 0 ? replay::GameLine(packet.GetSubOpcode(), packet.GetBytes())
                        : replay::SceneLine(scene, packet.GetBytes()));
}

void HeadlessTable::RecordUser(const host::GameUserPtr& user) {
    if (!_record || !_setupWritten || !user || user->GetId() != kUserId) return;
    if (user->InPlay() == _recordedPlaying) return;
    _recordedPlaying = user->InPlay();
    WriteLine(replay::UserLine(_recordedPlaying, false));
}

}  // namespace tuk::sim
