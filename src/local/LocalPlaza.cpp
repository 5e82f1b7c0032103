/*
 * Turns a request for a game box into a room in two steps. tryCreateGameBox checks the request and
 * parks it in _request behind a one-shot timer; Answer, run by that timer, weighs the cost again,
 * makes the room, takes the cards and calls the listener. _timer and _request describe the one
 * request in flight, so a second is turned away until Answer has run or the timer is gone.
 */
#include "local/LocalPlaza.h"

#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "host/MessageBoxLayer.h"

namespace host::local {

LocalPlaza::LocalPlaza(UserId user, float answerDelay)
    : _user(user), _answerDelay(answerDelay < 0 ? 0.f : answerDelay) {}

LocalPlaza::~LocalPlaza() {
    // The timer's callback holds a bare this, so it is cancelled before the plaza goes; a director
    // already gone has no timer to cancel.
    if (_timer == 0) return;
    if (auto* director = engine::Director::instanceIfAlive()) director->getScheduler().cancel(_timer);
}

uint32_t LocalPlaza::GetRoomCards(UserId user) const {
    // Looking up adds no entry: an absent user counts as holding 10 cards until SetRoomCards or a
    // paid room writes a figure.
    auto it = _roomCards.find(user);
    return it == _roomCards.end() ? kStartingRoomCards : it->second;
}

uint32_t LocalPlaza::RoomCardCost(int boxRound) {
    return BoxCost(boxRound);
}

bool LocalPlaza::IsPending() const {
    // A director reset drops every timer: a request whose answer can no longer come is not pending.
    auto* director = engine::Director::instanceIfAlive();
    return _timer != 0 && director != nullptr && director->getScheduler().isScheduled(_timer);
}

void LocalPlaza::Refuse(std::string text) {
    MessageBoxLayer::show(std::move(text));
}

void LocalPlaza::tryCreateGameBox(int gameId, int boxRound, int baseScore, std::string_view options,
                                  int duration, int payRule) {
    if (IsPending()) {
        spdlog::info("LocalPlaza: a game box request of user {} is pending; another one refused", _user);
        Refuse(std::string(STRING_PLAZA_REQUEST_PENDING));
        return;
    }
    const BoxRequest request{gameId, boxRound, baseScore, std::string(options), duration, payRule};
    if (std::string refusal = CheckBoxRequest(request, GetRoomCards(_user), _user); !refusal.empty()) {
        Refuse(std::move(refusal));
        return;
    }
    _request = {_user, gameId, static_cast<uint32_t>(boxRound), static_cast<uint32_t>(baseScore),
                std::string(options)};
    _timer = engine::Director::getInstance().getScheduler().scheduleOnce([this](float) { Answer(); },
                                                                         _answerDelay);
}

void LocalPlaza::Answer() {
    // Cleared before anything else, so that the listener can ask for another room from inside this
    // call without being refused as pending.
    _timer = 0;
    const Request request = std::move(_request);
    _request = {};
    // The cards may have been taken meanwhile.
    const uint32_t cost = RoomCardCost(static_cast<int>(request.rounds));
    // With 10 cards, 8 rounds cost 2 and leave 8. Had SetRoomCards cut the user to 1 during the
    // wait, the request is refused here and nothing is taken.
    const uint32_t cards = GetRoomCards(request.owner);
    if (cards < cost) {
        Refuse(fmt::format(fmt::runtime(STRING_PLAZA_NOT_ENOUGH_ROOM_CARDS), request.rounds, cost, cards));
        return;
    }
    const RoomConfig config = BoxConfig(request.owner,
                                        {request.gameId, static_cast<int>(request.rounds),
                                         static_cast<int>(request.baseScore), request.options, 0, 0},
                                        _serverConfig);
    auto room = std::make_shared<LocalHall>(config);
    _roomCards[request.owner] = cards - cost;
    _rooms.push_back(room);
    spdlog::info("LocalPlaza: game box {} of user {}: {} rounds, base score {}, \"{}\"; {} room cards left",
                 _rooms.size(), request.owner, request.rounds, request.baseScore, request.options,
                 cards - cost);
    CloseGameBoxDialog();
    if (_listener) {
        // A copy: the listener may replace itself.
        const RoomCreated listener = _listener;
        listener({room, request.owner, request.gameId, request.rounds, cost});
    }
}

}  // namespace host::local
