#include "tuk/models/GameClient.h"

#include <fmt/format.h>

#include <stdexcept>

#include "host/Traceback.h"
#include "rules/Card.h"
#include "rules/GameLogic.h"
#include "rules/GameShare.h"
#include "tuk/common/Log.h"
#include "wire/GameOpcode.h"

namespace tuk {

namespace {

constexpr uint16_t NO_CHAIR = GameWire::NO_CHAIR;
constexpr int PLAYERS = GameShare::GAME_PLAYER;

bool HasBlack5(const CardVector& cards) {
    for (CardByte c : cards)
        if (c == Card::CARD_BLACK_FIVE) return true;
    return false;
}

}  // namespace

const SignalArgs::Value& SignalArgs::at(size_t i) const {
    if (i >= _count) throw std::out_of_range(fmt::format("signal argument {} of {}", i, _count));
    return _values[i];
}

GameClient::GameClient(host::RoomSession& session)
    : host::GameFrame(session),
      _ReadySeconds(GameShare::TIME_WAIT_START),
      _DispatchSeconds(GameShare::TIME_WAIT_DISPATCH_CARD),
      _ShowBlack5Seconds(GameShare::TIME_WAIT_SHOW_BLACK5),
      _OutCardSeconds(GameShare::TIME_WAIT_OUTCARD),
      _BankerChairId(NO_CHAIR),
      _Black5ChairId(NO_CHAIR),
      _TurnOutChairId(NO_CHAIR),
      _TurnWinChairId(NO_CHAIR),
      _TurnFirstChairId(NO_CHAIR) {
    RegisterScriptHandler(EventType::EVENT_GAME_OPCODE,
                          PacketHandler([this](const host::ServerPacket& p) { HandleGameOpcode(p); }));
    RegisterScriptHandler(
        EventType::EVENT_GAME_SCENE_OPCODE,
        PacketHandler([this](const host::ServerPacket& p) { HandleFrameGameSceneOpcode(p); }));
    Reset();
}

void GameClient::RegisterGameEventHandler(int id, SignalHandler handler) {
    _SigGameEvent[id] = std::move(handler);
}

uint64_t GameClient::AddSignalObserver(SignalObserver observer) {
    const uint64_t id = _NextObserverId++;
    if (observer) (_Telling > 0 ? _AddedObservers : _Observers).push_back(Watcher{id, std::move(observer)});
    return id;
}

void GameClient::RemoveSignalObserver(uint64_t observerId) {
    const auto matches = [observerId](const Watcher& w) { return w.id == observerId; };
    std::erase_if(_AddedObservers, matches);
    if (_Telling == 0) {
        std::erase_if(_Observers, matches);
        return;
    }
    for (auto& w : _Observers)
        if (matches(w)) w.removed = true;
}

void GameClient::SettleObservers() const {
    std::erase_if(_Observers, [](const Watcher& w) { return w.removed; });
    for (auto& w : _AddedObservers) _Observers.push_back(std::move(w));
    _AddedObservers.clear();
}

void GameClient::Signal(int id, const SignalArgs& args) const {
    auto it = _SigGameEvent.find(id);
    if (it != _SigGameEvent.end() && it->second) it->second(args);
    if (_Observers.empty()) return;
    // A watcher may add or remove watchers (itself included) while being told: the list is not
    // changed until the telling ends, so every watcher there when it began is told, once.
    struct Telling {
        const GameClient& client;
        explicit Telling(const GameClient& c) : client(c) { ++client._Telling; }
        ~Telling() {
            if (--client._Telling == 0) client.SettleObservers();
        }
    } telling(*this);
    for (size_t i = 0, n = _Observers.size(); i < n; ++i) _Observers[i].observer(id, args);
}

void GameClient::Reset() {
    _LeftCardNum.fill(0);
    _Delegated.fill(false);
    _BankerChairId = NO_CHAIR;
    _Black5ChairId = NO_CHAIR;
    _IsRoundOver = false;
    _TurnOutChairId = NO_CHAIR;
    _TurnWinChairId = NO_CHAIR;
    _TurnFirstChairId = NO_CHAIR;
    _SceneTimerPassed = 0;
    for (auto& h : _HandCards) h.clear();
    for (auto& o : _OutCards) o.clear();
    _CurrentCircle.clear();
    _PreviousCircle.clear();
    _PlayedCards.clear();
    _MapRanking.fill(std::nullopt);
    _CardVisibleMask.fill(false);
    SetGameScene(GameShare::GAME_SCENE_FREE);
}

bool GameClient::IsCardVisible(uint32_t chair) const {
    return chair < static_cast<uint32_t>(PLAYERS) && _CardVisibleMask[chair];
}

uint16_t GameClient::MySelfChairId() const {
    return GetMyselfChairId();
}

void GameClient::MarkLocalVisibleIfAllowed() {
    host::GameUserPtr me = GetMyself();
    uint16_t chair = MySelfChairId();
    // A local user without a chair has no hand to show.
    if (chair < PLAYERS && ((me && me->InPlay()) || IsAllowedLookon())) _CardVisibleMask[chair] = true;
}

int GameClient::PlacedCount() const {
    int n = 0;
    for (const auto& r : _MapRanking)
        if (r) ++n;
    return n;
}

// ---- requests ----

void GameClient::SendShowBlack5(bool show) {
    SendGamePacket(GameWire::ClientMessage(GameOpcode::SUB_C_SHOW_BLACK5, ShowBlack5Req{show}));
}

void GameClient::SendGameDelegate(bool on) {
    SendGamePacket(GameWire::ClientMessage(GameOpcode::SUB_C_TRUSTEE, TrusteeReq{on}));
}

bool GameClient::SendOutCards(const CardVector& cards) {
    uint16_t me = MySelfChairId();
    CardVector hand;
    if (me < PLAYERS) hand = _HandCards[me];
    // The request of the last play is refilled: its list of positions keeps its room.
    OutCardReq& req = _OutCardRequest;
    req.cardType = GameLogic::GetCardsType(cards);
    req.positions.clear();
    // Each position goes out once: a matched slot is blanked and marked taken. The mark matters
    // for "no card" (0x00), which a blanked slot would otherwise match again; an untaken 0x00
    // slot, a placeholder, matches like any card.
    std::array<bool, CARD_VECTOR_CAPACITY> taken{};
    for (size_t i = 0; i < cards.size(); ++i) {
        size_t at = hand.size();
        for (size_t j = 0; j < hand.size(); ++j)
            if (!taken[j] && hand[j] == cards[i]) {
                at = j;
                break;
            }
        if (at == hand.size()) return false;
        req.positions.push_back(static_cast<uint8_t>(at));
        hand[at] = Card::CARD_NULL;
        taken[at] = true;
    }
    SendGamePacket(GameWire::ClientMessage(GameOpcode::SUB_C_OUT_CARD, req));
    return true;
}

uint8_t GameClient::GetSimpleOutCards(CardVector& outCards) {
    return SearchHint(outCards, true);
}

uint8_t GameClient::GetNextOutCards(CardVector& outCards) {
    return SearchHint(outCards, false);
}

uint8_t GameClient::SearchHint(CardVector& outCards, bool first) {
    uint16_t me = MySelfChairId();
    CardVector hand;
    if (me < PLAYERS) hand = _HandCards[me];
    CardVector prev;
    if (_TurnWinChairId < PLAYERS) prev = _OutCards[_TurnWinChairId];
    CardVector found;
    _Logic.SearchOutCards(prev, hand, found, first);
    outCards = found;
    return GameLogic::GetCardsType(outCards);
}

void GameClient::AutoOutCard() {
    CardVector cards;
    GetSimpleOutCards(cards);
    SendOutCards(cards);
}

bool GameClient::CanOutCards(const CardVector& cards) const {
    if (_TurnWinChairId >= PLAYERS) return GameLogic::GetCardsType(cards) != GameShare::CARD_TYPE_NULL;
    return GameLogic::CompareCards(_OutCards[_TurnWinChairId], cards);
}

// ---- coded messages ----

void GameClient::HandleGameOpcode(const host::Packet& packet) {
    const uint16_t code = packet.GetSubOpcode();
    try {
        host::ByteArchive ar(packet, host::ByteArchive::ENCODE_GB2312);
        switch (code) {
            case GameOpcode::SUB_S_GAME_START:
                HandleGameStartOpcode(ar);
                break;
            case GameOpcode::SUB_S_DISPATCH_CARDS:
                HandleDispatchCardsOpcode(ar);
                break;
            case GameOpcode::SUB_S_TRUSTEE:
                HandleDelegateChangedOpcode(ar);
                break;
            case GameOpcode::SUB_S_GAME_PLAY:
                HandleGamePlayOpcode(ar);
                break;
            case GameOpcode::SUB_S_SHOW_BLACK5:
                HandleShowBlack5Opcode(ar);
                break;
            case GameOpcode::SUB_S_OUT_CARD:
                HandleOutCardOpcode(ar);
                break;
            case GameOpcode::SUB_S_TURN_END:
                LogInfo("GameOpcode.SUB_S_TURN_END");
                break;
            case GameOpcode::SUB_S_GAME_END:
                HandleGameEndOpcode(ar);
                break;
            default:
                break;
        }
    } catch (const std::exception& e) {
        // The host's traceback handler writes the error and the stack; the message is dropped.
        host::TracebackHandler(fmt::format("GameClient:HandleGameOpcode:GameOpcode.{}({}): {}",
                                           GameOpcode::Name(code), code, e.what()));
    }
}

void GameClient::HandleGameStartOpcode(host::ByteArchive& ar) {
    Reset();
    _BankerChairId = GameWire::ReadChair(ar, "banker");
    MarkLocalVisibleIfAllowed();
    Signal(SIG_EVENT_GAME_START);
}

void GameClient::HandleDispatchCardsOpcode(host::ByteArchive& ar) {
    // Hand sizes are counted from the banker; a deal before any banker is known cannot be sized.
    if (_BankerChairId >= PLAYERS) throw MessageError("deal before the banker is known");
    const uint16_t me = MySelfChairId();
    const uint16_t banker = _BankerChairId;
    if (IsCardVisible(me)) {
        GameWire::ReadCards(ar, _HandCards[me]);
        _LeftCardNum.fill(GameShare::FULL_CARD_COUNT / PLAYERS);
        _LeftCardNum[banker] += 1;
        _LeftCardNum[(banker + 1) % PLAYERS] += 1;
        if (HasBlack5(_HandCards[me])) _Black5ChairId = me;
    }
    for (int chair = 0; chair < PLAYERS; ++chair) {
        auto& hand = _HandCards[chair];
        if (!hand.empty()) continue;
        size_t n = GameShare::FULL_CARD_COUNT / PLAYERS;
        if ((chair - banker + PLAYERS) % PLAYERS < GameShare::FULL_CARD_COUNT % PLAYERS) ++n;
        hand.resize(n);  // 0x00 placeholders
    }
    if (me < PLAYERS) GameLogic::SortCards(_HandCards[me], GameLogic::SORT_TYPE_LOGIC, false);
    Signal(SIG_EVENT_DISPATCH_CARDS);
}

void GameClient::HandleShowBlack5Opcode(host::ByteArchive&) {
    // The handler still sees the holder found at the deal.
    Signal(SIG_EVENT_SHOW_BLACK5);
    _Black5ChairId = NO_CHAIR;
}

void GameClient::HandleDelegateChangedOpcode(host::ByteArchive& ar) {
    const uint16_t chair = ar.ReadUInt16();
    const bool on = ar.ReadBoolean();
    // A chair outside the table is not an error: the message simply has nothing to change.
    if (chair >= PLAYERS) return;
    _Delegated[chair] = on;
    Signal(SIG_EVENT_DELEGATE, SignalArgs(static_cast<int>(chair), on));
}

void GameClient::HandleGamePlayOpcode(host::ByteArchive& ar) {
    _Black5ChairId = NO_CHAIR;
    uint16_t black5 = GameWire::ReadChair(ar, "black five", true);
    if (black5 != NO_CHAIR) {
        _Black5ChairId = black5;
        Signal(SIG_EVENT_SET_BLACK5, SignalArgs(static_cast<int>(black5)));
    }
    _TurnOutChairId = _BankerChairId;
    SetGameScene(GameShare::GAME_SCENE_PLAY);
    Signal(SIG_EVENT_GAME_PLAY);
}

void GameClient::HandleOutCardOpcode(host::ByteArchive& ar) {
    const uint16_t actor = GameWire::ReadChair(ar, "actor");
    const uint8_t cardType = ar.ReadUInt8();
    GameWire::ReadCards(ar, _OutCards[actor]);
    _TurnOutChairId = GameWire::ReadChair(ar, "next chair");
    const CardVector& played = _OutCards[actor];

    if (played.empty()) {
        // A pass: walk on to the next chair that still holds cards; meeting the circle winner on
        // the way closes the circle. When no count is known at all (a user who was never dealt
        // a hand), the chair after the actor is taken as holding cards.
        uint16_t chair = (actor + 1) % PLAYERS;
        if (chair == _TurnWinChairId) _TurnWinChairId = NO_CHAIR;
        bool anyCounts = false;
        for (int n : _LeftCardNum) anyCounts = anyCounts || n != 0;
        while (anyCounts && _LeftCardNum[chair] == 0) {
            chair = (chair + 1) % PLAYERS;
            if (chair == _TurnWinChairId) _TurnWinChairId = NO_CHAIR;
        }
        if (_TurnWinChairId == NO_CHAIR) _TurnFirstChairId = chair;
    } else {
        if (_TurnWinChairId == NO_CHAIR) {
            _TurnWinChairId = actor;
            // Swapped, not moved: both lists keep their room, so a circle allocates nothing.
            _PreviousCircle.swap(_CurrentCircle);
            _CurrentCircle.clear();
            // A new circle: finished chairs no longer show their last play. The actor's own play
            // stays even when its count is unknown.
            for (int chair = 0; chair < PLAYERS; ++chair)
                if (chair != actor && _LeftCardNum[chair] == 0) _OutCards[chair].clear();
        } else if (GameLogic::CompareCards(_OutCards[_TurnWinChairId], played)) {
            _TurnWinChairId = actor;
        }
        if (HasBlack5(played) && _Black5ChairId == NO_CHAIR) {
            _Black5ChairId = actor;
            Signal(SIG_EVENT_SET_BLACK5, SignalArgs(static_cast<int>(actor)));
        }
        auto& hand = _HandCards[actor];
        if (IsCardVisible(actor)) {
            if (hand.empty()) return;
            GameLogic::RemoveCards(hand, played);
        } else {
            for (size_t i = 0; i < played.size() && !hand.empty(); ++i) hand.pop_back();
        }
        _LeftCardNum[actor] -= static_cast<int>(played.size());
        if (_LeftCardNum[actor] == 0) _MapRanking[actor] = PlacedCount() + 1;
        for (CardByte card : played)
            if (!_PlayedCards.full()) _PlayedCards.push_back(card);
    }
    _CurrentCircle.push_back({actor, played, cardType});
    Signal(SIG_EVENT_OUT_CARD, SignalArgs(static_cast<int>(actor), static_cast<int>(cardType)));
}

void GameClient::HandleGameEndOpcode(host::ByteArchive& ar) {
    GameResult result;
    for (int chair = 0; chair < PLAYERS; ++chair)
        result.entries[chair].chairId = static_cast<uint16_t>(chair);
    result.bankerChairId = _BankerChairId;
    result.black5ChairId = _Black5ChairId;
    result.mySelfChairId = MySelfChairId();
    result.leftChairId = NO_CHAIR;
    result.endReason = ar.ReadUInt8();
    if (GameEndMsg::HasLeaver(result.endReason)) result.leftChairId = GameWire::ReadChair(ar, "leaver");
    // Any other reason carries no scores: the record keeps 0 for every chair.
    if (GameEndMsg::HasScores(result.endReason))
        for (auto& e : result.entries) e.score = ar.ReadInt32();
    _BankerChairId = GameWire::ReadChair(ar, "next banker");
    _Black5ChairId = GameWire::ReadChair(ar, "black five");
    _IsRoundOver = true;
    SetGameScene(GameShare::GAME_SCENE_FREE);

    const bool userLeft = result.endReason == host::GER_USER_LEFT;
    host::GameTablePtr table = GetTable();
    for (int chair = 0; chair < PLAYERS; ++chair) {
        if (!_MapRanking[chair]) _MapRanking[chair] = PlacedCount() + 1;
        if (userLeft) _MapRanking[chair] = 0;
        auto& e = result.entries[chair];
        e.rank = *_MapRanking[chair];
        // An empty chair, or no table at all, leaves the nickname empty.
        host::GameUserPtr user = table ? table->GetChair(static_cast<uint16_t>(chair)) : nullptr;
        e.nickName = user ? user->GetNickName() : std::string();
    }
    gameResult = std::move(result);
    // A round that ended without scores (one left, one was cut off) still takes its place in
    // the score table, with nothing gained or lost.
    _Scores.Add(gameResult);
    Signal(SIG_EVENT_GAME_END, SignalArgs(&gameResult));
}

void ScoreRecord::Add(const GameResult& result) {
    std::array<int32_t, 5> row{};
    for (size_t c = 0; c < row.size(); ++c) {
        row[c] = result.entries[c].score;
        totals[c] += row[c];
        names[c] = result.entries[c].nickName;
    }
    if (rows.size() == kRows) rows.pop_front();
    rows.push_back(row);
    ++rounds;
}

// ---- scene message ----

void GameClient::HandleFrameGameSceneOpcode(const host::Packet& packet) {
    host::ByteArchive ar(packet, host::ByteArchive::ENCODE_GB2312);
    const int scene = GetGameScene();
    // The elapsed time means something only during this call, also when the message fails.
    struct ClearElapsed {
        uint32_t& elapsed;
        ~ClearElapsed() { elapsed = 0; }
    } clearElapsed{_SceneTimerPassed};
    ar.ReadUInt16();  // head size
    ar.ReadUInt32();  // packet version
    _BaseScore = ar.ReadUInt32();
    ar.ReadUInt32();   // game option
    ar.ReadBoolean();  // system proxy play
    _ShowStarBtn = ar.ReadBoolean();
    _ReadySeconds = ar.ReadUInt8();
    _DispatchSeconds = ar.ReadUInt8();
    _ShowBlack5Seconds = ar.ReadUInt8();
    _OutCardSeconds = ar.ReadUInt8();

    if (scene != GameShare::GAME_SCENE_FREE) {
        _IsRoundOver = false;
        for (bool& d : _Delegated) d = ar.ReadBoolean();
        for (int& n : _LeftCardNum) {
            uint16_t count = ar.ReadUInt16();
            // Placeholder hands are filled from the counts: none may exceed a pack.
            if (count > CARD_VECTOR_CAPACITY)
                throw MessageError(fmt::format("card count {} above a pack", count));
            n = count;
        }
        for (auto& hand : _HandCards) GameWire::ReadCards(ar, hand);
        for (int chair = 0; chair < PLAYERS; ++chair)
            if (_HandCards[chair].empty()) _HandCards[chair].resize(static_cast<size_t>(_LeftCardNum[chair]));
        const uint16_t me = MySelfChairId();
        if (me < PLAYERS && HasBlack5(_HandCards[me])) _Black5ChairId = me;
        MarkLocalVisibleIfAllowed();
    }

    if (scene == GameShare::GAME_SCENE_SENDCARD || scene == GameShare::GAME_SCENE_SHOWBLACK5) {
        _SceneTimerPassed = ar.ReadUInt32();
        _BankerChairId = GameWire::ReadChair(ar, "banker");
        Signal(SIG_EVENT_SET_BLACK5, SignalArgs(static_cast<int>(NO_CHAIR)));
    } else if (scene == GameShare::GAME_SCENE_PLAY) {
        _SceneTimerPassed = ar.ReadUInt32();
        _BankerChairId = GameWire::ReadChair(ar, "banker");
        uint16_t black5 = GameWire::ReadChair(ar, "black five", true);
        if (black5 != NO_CHAIR) _Black5ChairId = black5;
        Signal(SIG_EVENT_SET_BLACK5, SignalArgs(static_cast<int>(black5)));
        for (auto& out : _OutCards) GameWire::ReadCards(ar, out);
        _FulledCircle = ar.ReadBoolean();
        _TurnFirstChairId = GameWire::ReadChair(ar, "circle leader");
        _TurnWinChairId = GameWire::ReadChair(ar, "circle winner", true);
        _TurnOutChairId = GameWire::ReadChair(ar, "chair to act");
        uint8_t n = ar.ReadUInt8();
        if (n > GameWire::MAX_RANKINGS)
            throw MessageError(fmt::format("{} finishing places for five chairs", n));
        // Read every place before replacing the old ones, so a bad entry leaves them as they were.
        std::array<std::pair<uint16_t, uint8_t>, GameWire::MAX_RANKINGS> places{};
        for (uint8_t i = 0; i < n; ++i) {
            places[i].first = GameWire::ReadChair(ar, "finished chair");
            places[i].second = ar.ReadUInt8();
        }
        _MapRanking.fill(std::nullopt);
        for (uint8_t i = 0; i < n; ++i) _MapRanking[places[i].first] = places[i].second;
    }

    Signal(SIG_EVENT_FRAME_INIT);
}

}  // namespace tuk
