// The embedded hall's controller (thePlazaController): it creates the private rooms (game boxes)
// that the room-creation dialog asks for, and keeps each user's room cards, which pay for them.
//
// A request is answered as a hall on the network would answer it: not inside the call, but a
// short while later (the answer delay, on the director's clock). Until then the request is
// pending, and a second request is refused with a message box; so pressing create twice makes
// two requests and at most one room. A request is refused at once, with a message box and
// nothing created, when another is pending, when its rules are not ones this hall offers, or
// when the user has fewer room cards than the rounds cost (1 for 4 rounds, 2 for 8, 3 for 12):
// the rules of BoxRules.h, which `tuk server` answers by as well.
//
// When the answer comes the room is made: a game box owned by the user, with the rounds, base
// score and option string of the request; its cost is taken from the user's room cards, the
// dialog is closed (found in the running scene by host::GAMEBOX_DIALOG_NAME), and the room is
// handed to whoever listens (SetRoomCreated), who seats the user there. The plaza keeps every
// room it made.
//
// Room cards are the plaza's: a user it has not seen before holds kStartingRoomCards.
//
//     host::local::LocalPlaza plaza(me);
//     host::ScopedHostService<host::PlazaController> install(plaza);
//     plaza.SetRoomCreated([](const LocalPlaza::CreatedBox& box) { /* seat box.owner in *box.room */ });
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Scheduler.h"
#include "host/PlazaController.h"
#include "local/BoxRules.h"
#include "local/LocalHall.h"
#include "server/GameServer.h"
#include "wire/HostEnums.h"

namespace host::local {

// Room cards of a user the plaza has not seen before.
inline constexpr uint32_t kStartingRoomCards = 10;

class LocalPlaza final : public PlazaController {
public:
    // A created room, as the listener is told of it.
    struct CreatedBox {
        std::shared_ptr<LocalHall> room;
        UserId owner = 0;
        int gameId = 0;
        uint32_t rounds = 0;
        uint32_t roomCardsPaid = 0;
    };
    using RoomCreated = std::function<void(const CreatedBox&)>;

    // How long a request waits for its answer, in seconds of director time; 0 answers on the
    // next tick.
    static constexpr float kAnswerDelay = 0.25f;

    // `user` is the signed-in user, who owns the rooms it asks for.
    explicit LocalPlaza(UserId user, float answerDelay = kAnswerDelay);
    ~LocalPlaza() override;
    LocalPlaza(const LocalPlaza&) = delete;
    LocalPlaza& operator=(const LocalPlaza&) = delete;

    void tryCreateGameBox(int gameId, int boxRound, int baseScore, std::string_view options, int duration,
                          int payRule) override;

    UserId GetUser() const { return _user; }
    // Another user signs in; a request pending for the former one still completes for it.
    void SetUser(UserId user) { _user = user; }

    uint32_t GetRoomCards(UserId user) const;
    void SetRoomCards(UserId user, uint32_t cards) { _roomCards[user] = cards; }
    // What a box of that many rounds costs: 1, 2 or 3 cards; 0 for a count this hall does not offer.
    static uint32_t RoomCardCost(int boxRound);

    // A request is waiting for its answer.
    bool IsPending() const;

    void SetRoomCreated(RoomCreated listener) { _listener = std::move(listener); }
    // The game servers of the rooms made from now on deal from this configuration (the seed).
    void SetServerConfig(const server::ServerConfig& config) { _serverConfig = config; }
    // Every room made, oldest first.
    const std::vector<std::shared_ptr<LocalHall>>& GetRooms() const { return _rooms; }

private:
    struct Request {
        UserId owner = 0;
        int gameId = 0;
        uint32_t rounds = 0;
        uint32_t baseScore = 0;
        std::string options;
    };

    void Refuse(std::string text);
    void Answer();

    UserId _user;
    float _answerDelay;
    std::map<UserId, uint32_t> _roomCards;
    Request _request;
    engine::TimerHandle _timer = 0;  // the pending request's answer, 0 for none
    RoomCreated _listener;
    server::ServerConfig _serverConfig;
    std::vector<std::shared_ptr<LocalHall>> _rooms;
};

}  // namespace host::local
