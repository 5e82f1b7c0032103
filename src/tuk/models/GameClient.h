// The table's game frame: follows a round from the game server's messages, keeps its state for
// the views to read (hands, plays, banker, black-five holder, turn, places, trustee flags,
// timers), raises one signal per event to the handler registered for it, and turns the user's
// moves into requests.
//
// Every coded message is handled under an error trap: a short or malformed body is logged with
// its code and dropped. Values that would index a per-chair list are checked before they change
// anything, so nothing from the wire ever reaches outside a list; what a message changed before
// the failing field stays, and none of its later signals is raised.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/GameFrame.h"
#include "rules/CardVector.h"
#include "rules/GameLogic.h"
#include "wire/ByteArchive.h"
#include "wire/GameOpcode.h"

namespace tuk {

// The result of a round, handed to SIG_EVENT_GAME_END.
struct GameResultEntry {
    uint16_t chairId = 0;
    int32_t score = 0;
    int rank = 0;
    std::string nickName;
};

// One move of a circle: who moved and what (no cards for a pass).
struct CirclePlay {
    uint16_t chairId = 0xFFFF;
    CardVector cards;
    uint8_t cardType = 0;
};

struct GameResult {
    std::array<GameResultEntry, 5> entries{};
    uint16_t bankerChairId = 0xFFFF;
    uint16_t black5ChairId = 0xFFFF;
    uint16_t mySelfChairId = 0xFFFF;
    uint16_t leftChairId = 0xFFFF;
    uint8_t endReason = 0;
};

// The score table of a visit: every seat's total over every round that ended at the table, the
// scores of the newest kRows rounds (older rows are dropped, their scores stay in the totals, so
// a table sat at for ever holds the same memory), and the names of the newest round's seats.
struct ScoreRecord {
    static constexpr size_t kRows = 100;
    uint64_t rounds = 0;  // every round that ended, the dropped rows included
    std::array<long long, 5> totals{};
    std::deque<std::array<int32_t, 5>>
        rows;  // the newest last; rows.front() is round rounds - rows.size() + 1
    std::array<std::string, 5> names;

    void Add(const GameResult& result);
};

// What a signal hands its handler: no value, a chair, a chair and a card type or flag, or the
// result record. Read with the typed accessors; a wrong type or position throws.
class SignalArgs {
public:
    using Value = std::variant<int, bool, const GameResult*>;

    SignalArgs() = default;
    template <typename... V>
    explicit SignalArgs(V... values) : _values{Value(values)...}, _count(sizeof...(V)) {
        static_assert(sizeof...(V) <= 2);
    }

    size_t size() const { return _count; }
    const Value& at(size_t i) const;
    int GetInt(size_t i) const { return std::get<int>(at(i)); }
    bool GetBool(size_t i) const { return std::get<bool>(at(i)); }
    const GameResult& GetResult(size_t i = 0) const { return *std::get<const GameResult*>(at(i)); }

private:
    std::array<Value, 2> _values{};
    size_t _count = 0;
};

class GameClient : public host::GameFrame {
public:
    static constexpr int SIG_EVENT_GAME_START = 1;
    static constexpr int SIG_EVENT_DISPATCH_CARDS = 2;
    static constexpr int SIG_EVENT_SHOW_BLACK5 = 3;
    static constexpr int SIG_EVENT_SET_BLACK5 = 4;
    static constexpr int SIG_EVENT_GAME_PLAY = 5;
    static constexpr int SIG_EVENT_TURN_END = 6;  // never raised
    static constexpr int SIG_EVENT_OUT_CARD = 7;
    static constexpr int SIG_EVENT_GAME_END = 8;
    static constexpr int SIG_EVENT_DELEGATE = 9;
    static constexpr int SIG_EVENT_LOOKON_CHANGED = 10;  // never raised
    static constexpr int SIG_EVENT_FRAME_INIT = 11;

    using SignalHandler = std::function<void(const SignalArgs&)>;

    explicit GameClient(host::RoomSession& session);

    // One handler per signal: the views' (a second registration replaces the first).
    void RegisterGameEventHandler(int id, SignalHandler handler);

    // Watchers for tools and tests, called after the signal's handler, in the order added; they
    // never replace a view's handler. The id removes the watcher again.
    using SignalObserver = std::function<void(int id, const SignalArgs& args)>;
    uint64_t AddSignalObserver(SignalObserver observer);
    void RemoveSignalObserver(uint64_t observerId);

    void Reset();
    bool IsCardVisible(uint32_t chair) const;

    void SendShowBlack5(bool show);
    void SendGameDelegate(bool on);
    // Sends the cards by their positions in the local hand, or a pass for an empty list. Nothing
    // is sent when a card is not in the hand; the result says whether anything was sent.
    bool SendOutCards(const CardVector& cards);
    // The hint: the first play the search finds against the circle winner (or a lead), written
    // into outCards; the result is its card type, 0 when nothing was found.
    uint8_t GetSimpleOutCards(CardVector& outCards);
    // The hint asked again: the search's next play in its order, the first again after the last.
    uint8_t GetNextOutCards(CardVector& outCards);
    void AutoOutCard();
    bool CanOutCards(const CardVector& cards) const;

    // Host callbacks, public so that a host or a tool can drive them directly.
    void HandleGameOpcode(const host::Packet& packet);
    void HandleFrameGameSceneOpcode(const host::Packet& packet);

    // The local user's chair, or 0xFFFF when the host has none for it.
    uint16_t MySelfChairId() const;

    // State read by the views.
    int _ReadySeconds;
    int _DispatchSeconds;
    int _ShowBlack5Seconds;
    int _OutCardSeconds;
    uint32_t _BaseScore = 1;
    bool _ShowStarBtn = true;
    bool _FulledCircle = false;
    std::array<int, 5> _LeftCardNum{};
    std::array<bool, 5> _Delegated{};
    // At the round end the server names the next round's banker, and it goes into
    // _BankerChairId at once; _IsRoundOver tells that what is there no longer belongs to a round
    // being played (set by the game end, cleared by the next game start or a scene message of a
    // round under way).
    uint16_t _BankerChairId;
    uint16_t _Black5ChairId;
    bool _IsRoundOver = false;
    uint16_t _TurnOutChairId;
    uint16_t _TurnWinChairId;
    uint16_t _TurnFirstChairId;
    uint32_t _SceneTimerPassed = 0;
    std::array<CardVector, 5> _HandCards{};
    std::array<CardVector, 5> _OutCards{};
    // The moves of the circle under way and of the one before, in the order made, since the
    // round's start (a table rebuilt from a scene message starts with none). A circle opens with
    // the first play after the previous circle's winner was passed back to.
    std::vector<CirclePlay> _CurrentCircle;
    std::vector<CirclePlay> _PreviousCircle;
    // Every card played in the round so far, as the plays came (the same start as the circles).
    CardVector _PlayedCards;
    std::array<std::optional<int>, 5> _MapRanking{};
    std::array<bool, 5> _CardVisibleMask{};
    std::map<int, SignalHandler> _SigGameEvent;
    // The record of the last round that ended.
    GameResult gameResult;
    // The scores of the rounds that ended at this table (the score table).
    ScoreRecord _Scores;

private:
    void Signal(int id, const SignalArgs& args = SignalArgs()) const;
    void MarkLocalVisibleIfAllowed();
    int PlacedCount() const;

    void HandleGameStartOpcode(host::ByteArchive& ar);
    void HandleDispatchCardsOpcode(host::ByteArchive& ar);
    void HandleShowBlack5Opcode(host::ByteArchive& ar);
    void HandleDelegateChangedOpcode(host::ByteArchive& ar);
    void HandleGamePlayOpcode(host::ByteArchive& ar);
    void HandleOutCardOpcode(host::ByteArchive& ar);
    void HandleGameEndOpcode(host::ByteArchive& ar);

    uint8_t SearchHint(CardVector& outCards, bool first);

    // The play search of the hint; its cursor goes on while the hint is asked again.
    GameLogic _Logic;
    // The play request SendOutCards fills, kept from play to play.
    OutCardReq _OutCardRequest;
    // The watchers in the order added. While a signal is being told the list stays as it was
    // when the telling began (the watchers told are those there then): a watcher added meanwhile
    // waits in _AddedObservers and one removed is only marked, and both are settled when the
    // outermost telling ends.
    struct Watcher {
        uint64_t id;
        SignalObserver observer;
        bool removed = false;
    };
    void SettleObservers() const;
    mutable std::vector<Watcher> _Observers;
    mutable std::vector<Watcher> _AddedObservers;
    mutable int _Telling = 0;
    uint64_t _NextObserverId = 1;
};

}  // namespace tuk
