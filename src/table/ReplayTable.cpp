/*
 * Feeds a recorded transcript to a game client, one message at a time, through a session that
 * raises the messages on the client's frame. Restart makes a new session and visit at message 0,
 * Tick hands over the next message when its wait is over, and AfterFrame runs the controls queued
 * by the bar. Nothing can be undone, so going back means a restart and a hidden run up to the
 * target. _pos counts the messages given so far, and _wait is the simulated time left before the
 * next.
 */
#include "table/ReplayTable.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "host/GameFrame.h"
#include "host/GameTable.h"
#include "host/RoomSession.h"
#include "table/ReplayBar.h"
#include "wire/ClientPacket.h"
#include "wire/GameOpcode.h"

namespace tuk::table {

// The host side of a replay: one table with the transcript's users, the local user in its chair.
// It hands the frame the transcript's messages as the hall would and answers every request by
// doing nothing: nothing the client sends goes anywhere.
class ReplaySession final : public host::RoomSession, private host::FramePort {
public:
    explicit ReplaySession(const replay::ReplaySetup& setup)
        : _myself(std::make_shared<host::GameUserRecord>()), _table(std::make_shared<Table>()) {
        // The local user has id 1, so the others count from 2: with chairs 0 to 4 listed in order
        // and the user in chair 2, the ids are 2, 3, 1, 4, 5.
        host::UserId nextId = 2;
        for (const auto& seat : setup.users) {
            if (seat.chair >= _table->chairs.size()) continue;
            host::GameUserInfo info;
            info.id = seat.chair == setup.myChair ? 1 : nextId++;
            info.chairId = info.lastChairId = seat.chair;
            info.status = host::UserStatus::US_PLAY;
            info.nickName = seat.nick;
            if (seat.chair == setup.myChair) {
                _myself->info() = info;
                // The chair shares the record with _myself, so a later SetUserState is seen at the
                // table as well.
                _table->chairs[seat.chair] = _myself;
            } else {
                _table->chairs[seat.chair] = std::make_shared<host::GameUserRecord>(std::move(info));
            }
        }
        auto& me = _myself->info();
        // Set again outside the loop for a setup that lists nobody in the user's chair: the user's
        // record still needs its id and chair.
        me.id = 1;
        me.chairId = me.lastChairId = setup.myChair;
        SetUserState(setup.playing, setup.lookon);
    }

    bool InitAsked() const { return _initAsked; }
    void SetUserState(bool playing, bool lookon) {
        _myself->info().status = playing ? host::UserStatus::US_PLAY : host::UserStatus::US_LOOKON;
        _lookon = lookon;
    }
    // Gives the frame one message of the transcript.
    void Deliver(const replay::TranscriptMessage& m) {
        using Kind = replay::TranscriptMessage::Kind;
        if (!_frame) return;
        if (m.kind == Kind::User) {
            // The state changes before the event is raised, so that its handlers already find the
            // user playing.
            SetUserState(m.playing, m.lookon);
            if (m.playing) _frame->RaiseUser(host::GameFrameEventType::EVENT_USER_PLAY, _myself);
        } else if (m.kind == Kind::Scene) {
            // The scene message answers the frame's request for the table; the host completes it.
            _frame->RaiseGameScene(m.scene, host::ServerPacket::FromBytes(0, m.body));
            // Handling the scene message may detach the frame, so the pointer is tested again
            // before it is used.
            if (_frame) _frame->RaiseNotify(host::GameFrameEventType::FRAME_INIT_COMPLETE);
        } else {
            _frame->RaiseGamePacket(host::ServerPacket::FromBytes(m.code, m.body));
        }
    }

    // RoomSession
    host::GameRoomPtr GetGameRoom() const override { return nullptr; }
    void SendMatchTable() override {}
    void SendSitdown(host::TableId, host::ChairId, std::string_view) override {}
    void SendDismissBox() override {}
    void SendLookOn(host::TableId, host::ChairId) override {}
    void SendLookonAllowed(bool) override {}
    host::FramePort& AttachFrame(host::GameFrame& frame) override {
        _frame = &frame;
        return *this;
    }
    void DetachFrame(host::GameFrame& frame) noexcept override {
        // A frame that detaches after another has attached must not cut off the newer one.
        if (_frame == &frame) _frame = nullptr;
    }

private:
    using Table = host::StandaloneTable;

    // FramePort
    host::GameUserPtr GetMyself() const override { return _myself; }
    host::GameTablePtr GetTable() const override { return _table; }
    bool IsAllowedLookon() const override { return _lookon; }
    // Nothing is answered here. The flag is what Ready() reports, and Tick delivers no message
    // before it is set.
    void SendFrameInit(bool) override { _initAsked = true; }
    void SendGamePacket(const host::ClientPacket&) override {}
    void SendGetReady() override {}
    void SendUserChat(int, std::string_view, int) override {}
    void SendQuitMatch() override {}
    void SendForceStandUp() override {}
    host::UserId GetOwnerUserId() const override { return 0; }
    uint32_t GetCurrentRound() const override { return 0; }

    std::shared_ptr<host::GameUserRecord> _myself;
    std::shared_ptr<Table> _table;
    host::GameFrame* _frame = nullptr;
    bool _lookon = false;
    bool _initAsked = false;
};

namespace {

// A hidden replay never takes longer than this much virtual time per message, nor the start-up.
constexpr double kStartUpSeconds = 60;

}  // namespace

ReplayTable::ReplayTable(replay::Transcript transcript, bool views)
    : Visit(views), _transcript(std::move(transcript)) {}

ReplayTable::~ReplayTable() {
    // Set first, so that a Tick during Close delivers nothing.
    _closing = true;
    Close();
    _bar.reset();
}

int ReplayTable::Round() const {
    // _pos counts messages given, so the last one is at _pos - 1. The test for 0 keeps the
    // unsigned index from wrapping before the first message.
    return _pos == 0 ? 0 : _transcript.messages[_pos - 1].round;
}

int ReplayTable::Play() const {
    return _pos == 0 ? 0 : _transcript.messages[_pos - 1].play;
}

bool ReplayTable::Ready() const {
    return _session && _session->InitAsked();
}

double ReplayTable::PaceAfter(size_t i) const {
    namespace op = GameOpcode;
    if (i >= _transcript.messages.size()) return 0;
    const auto& m = _transcript.messages[i];
    using Kind = replay::TranscriptMessage::Kind;
    // No time passes after a user message, so in normal play the loop in Tick gives the next
    // message in the same frame.
    if (m.kind == Kind::User) return 0;
    if (m.kind == Kind::Scene) return 1.0;
    switch (m.code) {
        case op::SUB_S_DISPATCH_CARDS:
            return 3.0;  // the deal's animation
        case op::SUB_S_GAME_END:
            return 4.0;  // the result and its dialog
        case op::SUB_S_OUT_CARD:
        case op::SUB_S_SHOW_BLACK5:
            return 1.2;
        default:
            return 0.5;
    }
}

void ReplayTable::Start() {
    Restart();
}

void ReplayTable::Restart() {
    // The scene goes in a frame of its own: nothing is given to the client on its way out.
    _forwardDue = false;
    _closing = true;
    // The old session still counts as ready while the visit ends; _closing is what keeps Tick from
    // feeding it.
    if (InVisit()) End();
    _closing = false;
    _bar.reset();
    // Replaced only after End, because the visit that is ending was begun with a reference to the
    // old session. _playing, _speed and _target are not touched here.
    _session = std::make_unique<ReplaySession>(_transcript.setup);
    _pos = 0;
    _wait = 0;
    _forwardDue = false;
    Begin(*_session);
}

void ReplayTable::Deliver() {
    if (_pos >= Count()) return;
    _session->Deliver(_transcript.messages[_pos]);
    ++_pos;
    // The wait is set, not added to, so time by which a message came late is not carried over to
    // the next.
    _wait = PaceAfter(_pos - 1);
}

void ReplayTable::Tick(float dt) {
    if (!Ready() || _closing) return;
    if (_target) {
        // Hidden: each message in its turn, with its pace after it.
        if (_wait <= 1e-9 && _pos < *_target)
            Deliver();
        else
            _wait -= dt;
        return;
    }
    if (_forwardDue) {
        // A single step forward does not wait for the pace of the message before it, and works
        // while paused.
        _forwardDue = false;
        Deliver();
        return;
    }
    if (!_playing) return;
    // At speed 2 a tick of 0.05 takes off 0.1, so a pace of 0.5 lasts five ticks. The 1e-9 in the
    // tests absorbs the rest that such floating-point subtractions can leave.
    _wait -= dt * Speed();
    while (_wait <= 1e-9 && _pos < Count()) Deliver();
    // Playing ends only after the last message's own pace, so its animation has had its time.
    if (_pos >= Count() && _wait <= 1e-9) _playing = false;
}

void ReplayTable::AfterFrame() {
    NoticeController();
    if (InVisit() && ExitAsked()) {
        End();
        return;
    }
    if (_seeking) return;
    // Taken out before running, because Forward and JumpTo step frames themselves: a nested call
    // finds the queue empty and cannot run the same control again, and a control queued meanwhile
    // does not disturb this loop.
    auto queued = std::move(_queued);
    _queued.clear();
    for (auto& control : queued) control();
    ShowBar();
}

void ReplayTable::ShowBar() {
    if (!Views() || !InVisit()) return;
    engine::Scene* scene = engine::Director::getInstance().getRunningScene();
    if (!scene || !Controller()) return;
    // A bar belongs to one scene, so it is made anew when the running scene is no longer its
    // parent. The high order puts it above the table.
    if (!_bar || _bar->getParent() != scene) {
        _bar = ReplayBar::create(*this);
        scene->addChild(_bar, 100000);
    }
    _bar->Refresh();
}

void ReplayTable::SetPlaying(bool on) {
    // At the end there is nothing to play, so turning it on is ignored; turning it off works at
    // any position.
    if (on && _pos >= Count()) return;
    _playing = on;
}

bool ReplayTable::Forward() {
    if (_pos >= Count() || !Ready()) return false;
    _forwardDue = true;
    // Between frames (the scripted mode) it is given at once, in a frame of no time.
    if (!_seeking) Step(0);
    return true;
}

bool ReplayTable::Back() {
    if (_pos == 0) return false;
    JumpTo(_pos - 1);
    return true;
}

void ReplayTable::JumpTo(size_t k) {
    // k is a number of messages, not an index: 0 stands before the first message and Count() after
    // the last, and anything larger is cut to Count().
    k = std::min(k, Count());
    _playing = false;
    // Set before Restart, so that AfterFrame neither runs queued controls nor shows the bar during
    // the hidden frames.
    _seeking = true;
    Restart();
    _target = k;
    // Bounded: the start-up, then each message's pace, in frames that are not drawn.
    double budget = kStartUpSeconds;
    // Two extra steps per message cover the tick that delivers it, which takes nothing off the
    // wait, and the rounding of its pace up to whole steps.
    for (size_t i = 0; i < k; ++i) budget += PaceAfter(i) + 2 * kHiddenStep;
    for (double t = 0; t < budget; t += kHiddenStep) {
        // Reaching k is not enough: the last message's pace must run out too, so its animations
        // have had their time when the table is shown.
        if (Ready() && _pos >= k && _wait <= 1e-9) break;
        Step(kHiddenStep);
    }
    if (_pos < k) spdlog::error("ReplayTable: the hidden replay reached message {} of {}", _pos, k);
    // Gives Tick back to normal play, which stays paused because _playing was cleared above.
    _target.reset();
    _wait = 0;
    _seeking = false;
    ShowBar();
}

bool ReplayTable::JumpToRound(int r) {
    const auto& ms = _transcript.messages;
    for (size_t i = 0; i < ms.size(); ++i)
        if (ms[i].round == r) {
            // To just after the round's first message (its game start).
            JumpTo(i + 1);
            return true;
        }
    // No message of that round: the replay stays where it is, without a restart.
    return false;
}

bool ReplayTable::JumpToPlay(int p) {
    const auto& ms = _transcript.messages;
    // At position 0 Round() is 0, so the first message's round is used instead. If that is round
    // 1, asking for play 3 at the start looks for play 3 of round 1.
    const int round = std::max(Round(), ms.empty() ? 0 : ms.front().round);
    for (size_t i = 0; i < ms.size(); ++i)
        if (ms[i].round == round && ms[i].play == p && ms[i].kind == replay::TranscriptMessage::Kind::Game &&
            ms[i].code == GameOpcode::SUB_S_OUT_CARD) {
            JumpTo(i + 1);
            return true;
        }
    return false;
}

void ReplayTable::Faster() {
    // _speed is an index into kSpeeds; at the last entry it stays where it is.
    if (_speed + 1 < std::size(kSpeeds)) ++_speed;
}

void ReplayTable::Slower() {
    if (_speed > 0) --_speed;
}

bool ReplayTable::SetSpeed(double speed) {
    // Only a speed listed in kSpeeds is accepted, by exact comparison. Any other returns false and
    // leaves the speed as it was.
    for (size_t i = 0; i < std::size(kSpeeds); ++i)
        if (kSpeeds[i] == speed) {
            _speed = i;
            return true;
        }
    return false;
}

}  // namespace tuk::table
