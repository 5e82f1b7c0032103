#include "net/HeadlessPlayer.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "wire/ByteArchive.h"
#include "wire/GameOpcode.h"

namespace net {

using host::GameFrameEventType;

namespace {

constexpr std::array<int, 5> kStakes = {2, 1, 0, -1, -2};

template <class Msg>
bool Read(const host::ServerPacket& packet, Msg& msg) {
    try {
        host::ByteArchive ar(packet, host::ByteArchive::ENCODE_GB2312);
        msg.Read(ar);
        return true;
    } catch (const std::exception& e) {
        spdlog::error("HeadlessPlayer: message {} unreadable: {}", packet.GetSubOpcode(), e.what());
        return false;
    }
}

}  // namespace

HeadlessPlayer::HeadlessPlayer(RemoteSession& session, host::local::BotConfig play)
    : GameFrame(session), _session(session), _play(play) {
    // By name: the observer grows, and a hook given by place lands on whatever member is there.
    session.SetObserver(RemoteSession::Observer{
        .onPacket = [this](int scene, const host::ServerPacket& p) { OnPacket(scene, p); },
        .onUser = [this](GameFrameEventType t, const host::GameUserPtr& u) { OnUser(t, u); },
        .onWelcome = [this] { _arriving = true; },
        .onTableSync =
            [this] {
                if (!_arriving) return;
                _arriving = false;
                OnArrival();
            },
    });
}

HeadlessPlayer::~HeadlessPlayer() {
    _session.SetObserver({});
}

void HeadlessPlayer::Step(double dt) {
    _session.Poll();
    if (!_baseline && _session.Welcomes() > 0)
        if (auto me = GetMyself()) {
            _baseline = true;
            _wonAtStart = me->GetWinRound();
            _lostAtStart = me->GetLostRound();
        }
    if (_baseline && _session.GetState() == RemoteSession::State::OPEN)
        if (auto me = GetMyself()) {
            _wonNow = me->GetWinRound();
            _lostNow = me->GetLostRound();
        }
    _msCarry += std::max(0.0, dt) * 1000.0;
    const auto ms = static_cast<uint32_t>(_msCarry);
    _msCarry -= ms;
    if (_bot && ms > 0) _bot->Tick(ms);
}

void HeadlessPlayer::MakeSeat(host::ChairId chair) {
    host::local::Bot::Hooks hooks;
    hooks.sendGamePacket = [this](const host::ClientPacket& p) { SendGamePacket(p); };
    hooks.sendReady = [this] { SendGetReady(); };
    _bot = std::make_unique<host::local::Bot>(chair, _play, std::move(hooks));
}

void HeadlessPlayer::OnArrival() {
    auto me = GetMyself();
    if (_session.Moves() != _moves) {
        // At another server: the round on at the last one went with it.
        _moves = _session.Moves();
        if (_inRound) ++_counts.serverGone;
        _inRound = false;
        _bot.reset();
        // Figures below the last server's are another record's (servers that share none): what
        // the last one settled is kept, and this one's counts from here.
        if (me && _baseline && (me->GetWinRound() < _wonNow || me->GetLostRound() < _lostNow)) {
            _wonBefore += _wonNow - _wonAtStart;
            _lostBefore += _lostNow - _lostAtStart;
            _wonAtStart = _wonNow = me->GetWinRound();
            _lostAtStart = _lostNow = me->GetLostRound();
        }
    }
    // A round on when the link dropped: its end may come now (told again by the server, or just
    // then), or the scene shows it still on; otherwise it ended unseen.
    _cutInRound = _inRound;
    _chairAtCut = _bot ? _bot->Chair() : host::kInvalidChairId;
    _cardsAtCut = _chairAtCut < 5 ? _cards[_chairAtCut] : 0;
    _following = false;
    _checkRecord = false;
    if (me && GetTable() && me->GetChairId() < 5) {
        // Back on a new link, still in the chair: the seat starts afresh from the scene that
        // answers the frame init, the table as it stands.
        MakeSeat(me->GetChairId());
        SendFrameInit(false);
        if (me->InSit()) _bot->OnSeated();
        return;
    }
    _bot.reset();
    auto room = _session.GetGameRoom();
    if (room && room->HasRoomOption(host::ROOM_OPT_MATCH_TABLE_FOR_USER))
        _session.SendMatchTable();
    else
        _session.SendSitdown(host::kInvalidTableId, host::kInvalidChairId, "");
}

void HeadlessPlayer::OnUser(GameFrameEventType type, const host::GameUserPtr& user) {
    if (!user || user->GetId() != _session.GetUserId()) return;
    if (type == GameFrameEventType::EVENT_USER_COME && user->GetChairId() < 5 && !user->InLookon()) {
        MakeSeat(user->GetChairId());
        _bot->OnSeated();
    } else if (type == GameFrameEventType::EVENT_USER_LEFT) {
        _bot.reset();
    } else if (type == GameFrameEventType::EVENT_USER_PLAY) {
        _scoreAtStart = user->GetScore();
    } else if (type == GameFrameEventType::EVENT_USER_SIT && _checkRecord) {
        _checkRecord = false;
        if (user->GetScore() != _expectedScore) {
            ++_counts.disagreements;
            spdlog::error("HeadlessPlayer: user {} settled at {} after the round, {} expected", user->GetId(),
                          user->GetScore(), _expectedScore);
        }
    }
}

void HeadlessPlayer::OnPacket(int scene, const host::ServerPacket& packet) {
    if (scene < 0 && packet.GetSubOpcode() == tuk::GameOpcode::SUB_S_GAME_END && _session.Welcomes() > 1) {
        if (_cutInRound) {
            EndRoundAway(packet);
            return;
        }
        // An end told again on a new link to a player in no round: one it saw end before.
        if (!_inRound) return;
    }
    if (!_bot) return;
    if (scene >= 0) {
        _bot->OnGameScene(static_cast<uint8_t>(scene), packet);
        OnScene(scene, packet);
        return;
    }
    const uint64_t unreadable = _bot->UnreadableCount();
    _bot->OnGamePacket(packet);
    _counts.unreadable += _bot->UnreadableCount() - unreadable;
    switch (packet.GetSubOpcode()) {
        case tuk::GameOpcode::SUB_S_GAME_START: {
            tuk::GameStartMsg m;
            if (!Read(packet, m)) break;
            if (_cutInRound) MissedEnd("a new round began");
            _following = true;
            _inRound = true;
            _places.fill(0);
            _finished = 0;
            _shown = false;
            for (int c = 0; c < 5; ++c) _cards[c] = (c == m.banker || c == (m.banker + 1) % 5) ? 11 : 10;
            break;
        }
        case tuk::GameOpcode::SUB_S_GAME_PLAY: {
            tuk::GamePlayMsg m;
            if (Read(packet, m)) _shown = m.black5 != tuk::GameWire::NO_CHAIR;
            break;
        }
        case tuk::GameOpcode::SUB_S_OUT_CARD: {
            tuk::OutCardMsg m;
            if (!Read(packet, m) || !_following || m.actor >= 5) break;
            _cards[m.actor] -= static_cast<int>(m.cards.size());
            if (!m.cards.empty() && _cards[m.actor] == 0 && _places[m.actor] == 0)
                _places[m.actor] = ++_finished;
            break;
        }
        case tuk::GameOpcode::SUB_S_GAME_END:
            EndRound(packet);
            break;
        default:
            break;
    }
}

void HeadlessPlayer::OnScene(int scene, const host::ServerPacket& packet) {
    const host::ChairId chair = _bot->Chair();
    const bool free = scene == tuk::GameShare::GAME_SCENE_FREE;
    tuk::SceneMessage m;
    bool read = false;
    try {
        host::ByteArchive ar(packet, host::ByteArchive::ENCODE_GB2312);
        m.Read(ar, scene);
        read = true;
    } catch (const std::exception& e) {
        spdlog::error("HeadlessPlayer: a scene unreadable: {}", e.what());
    }
    if (_cutInRound) {
        // The round on at the cut is over when the table is free, or when the seat holds more
        // cards than it did (a new deal).
        const bool dealtAgain = !free && read && chair < 5 && m.cardCounts[chair] > _cardsAtCut;
        if (free || dealtAgain) {
            MissedEnd(free ? "the table is free" : "a new deal");
        } else {
            _cutInRound = false;
            ++_counts.rebuilt;
        }
    }
    _inRound = !free;
    if (read && chair < 5)
        for (int c = 0; c < 5; ++c) _cards[c] = m.cardCounts[c];
    // A score changes only as a round is settled, so the score now is the one this round started
    // from, whether or not its start was seen on this link.
    if (auto me = GetMyself(); me && !free) _scoreAtStart = me->GetScore();
}

void HeadlessPlayer::MissedEnd(const char* why) {
    if (!_cutInRound) return;
    _cutInRound = false;
    ++_missedEnds;
    spdlog::warn("HeadlessPlayer: user {}: the round on when the link dropped ended unseen ({})",
                 _session.GetUserId(), why);
}

// The end of the round on when the link dropped, on the new link: the round is counted as seen,
// its scores checked against the user's record: settled already when the new link's table sync
// found the round over (the end is told again), or in the user's update that follows a live end.
void HeadlessPlayer::EndRoundAway(const host::ServerPacket& packet) {
    _cutInRound = false;
    _inRound = false;
    tuk::GameEndMsg m;
    if (!Read(packet, m)) return;
    ++_counts.rounds;
    auto me = GetMyself();
    // The round was still on as the new link found it: its end arrived live, the seat hears it,
    // and the settled record follows it, as after any round.
    const bool live = me && me->InPlay();
    if (live && _bot) _bot->OnGamePacket(packet);
    if (!live) ++_counts.endsToldAgain;
    const host::ChairId chair = _chairAtCut;
    if (!tuk::GameEndMsg::HasScores(m.endReason) || chair >= 5) return;
    if (m.scores[chair] > 0) ++_wonSeen;
    if (m.scores[chair] < 0) ++_lostSeen;
    if (live) {
        _expectedScore = _scoreAtStart + m.scores[chair];
        _checkRecord = true;
        return;
    }
    if (me && me->GetScore() != _scoreAtStart + m.scores[chair]) {
        ++_counts.disagreements;
        spdlog::error("HeadlessPlayer: user {} settled at {} after a round ended away, {} expected",
                      me->GetId(), me->GetScore(), _scoreAtStart + m.scores[chair]);
    }
}

void HeadlessPlayer::Finish() {
    if (_cutInRound && !_bot) MissedEnd("no chair on the new link");
    uint64_t unseen = 0;
    if (auto me = GetMyself(); me && _baseline) {
        const uint64_t won = _wonBefore + (me->GetWinRound() - _wonAtStart),
                       lost = _lostBefore + (me->GetLostRound() - _lostAtStart);
        unseen = (won > _wonSeen ? won - _wonSeen : 0) + (lost > _lostSeen ? lost - _lostSeen : 0);
        // A round whose server went away under it may have been settled there just before: its
        // end was stored and never sent. Such a round was never reported ended, so it is no loss.
        if (const uint64_t settledUnsent = std::min<uint64_t>(unseen, _counts.serverGone)) {
            spdlog::info(
                "HeadlessPlayer: user {}: {} rounds settled by a server that went away before telling them",
                me->GetId(), settledUnsent);
            unseen -= settledUnsent;
        }
        if (unseen)
            spdlog::error(
                "HeadlessPlayer: user {}: the server settled {} won and {} lost rounds, {} and {} seen",
                me->GetId(), won, lost, _wonSeen, _lostSeen);
        _counts.unrecorded =
            (_wonSeen > won ? _wonSeen - won : 0) + (_lostSeen > lost ? _lostSeen - lost : 0);
        if (_counts.unrecorded)
            spdlog::error(
                "HeadlessPlayer: user {}: {} won and {} lost rounds seen to end, {} and {} on record",
                me->GetId(), _wonSeen, _lostSeen, won, lost);
    }
    // Both count the same rounds from two sides: a missed end the server settled shows in each.
    _counts.lostRounds = std::max(_missedEnds, unseen) + _counts.unrecorded;
}

void HeadlessPlayer::EndRound(const host::ServerPacket& packet) {
    tuk::GameEndMsg m;
    if (!Read(packet, m)) return;
    ++_counts.rounds;
    _inRound = false;
    const auto me = GetMyself();
    const host::ChairId chair = _bot ? _bot->Chair() : host::kInvalidChairId;
    if (tuk::GameEndMsg::HasScores(m.endReason) && chair < 5) {
        if (m.scores[chair] > 0) ++_wonSeen;
        if (m.scores[chair] < 0) ++_lostSeen;
        int64_t sum = 0;
        for (int32_t s : m.scores) sum += s;
        if (sum != 0) {
            ++_counts.disagreements;
            spdlog::error("HeadlessPlayer: the round's scores sum to {}", sum);
        }
        _expectedScore = _scoreAtStart + m.scores[chair];
        _checkRecord = true;
    }
    if (m.endReason != host::GER_NORMAL || !_following) {
        _following = false;
        return;
    }
    _following = false;
    // The fifth place is the chair still holding cards.
    for (auto& p : _places)
        if (p == 0 && _finished == 4) p = 5;
    // The stake: the winner's score is two stakes.
    int first = -1;
    for (int c = 0; c < 5; ++c)
        if (_places[c] == 1) first = c;
    const int32_t stake = first >= 0 ? m.scores[first] / 2 : 0;
    bool agree = first >= 0 && stake > 0 && (!_shown || stake % 2 == 0);
    for (int c = 0; c < 5 && agree; ++c)
        agree = _places[c] >= 1 && _places[c] <= 5 && m.scores[c] == kStakes[_places[c] - 1] * stake;
    ++_counts.scoredRounds;
    if (!agree) {
        ++_counts.disagreements;
        spdlog::error(
            "HeadlessPlayer: user {}: the places followed ({} {} {} {} {}) do not give the scores ({} {} {} "
            "{} {})",
            me ? me->GetId() : 0, _places[0], _places[1], _places[2], _places[3], _places[4], m.scores[0],
            m.scores[1], m.scores[2], m.scores[3], m.scores[4]);
    }
}

}  // namespace net
