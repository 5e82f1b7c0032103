/*
 * Answers a request for a game box inside the process, after a delay. tryCreateGameBox checks the
 * request, keeps it in _request and starts a one-shot timer; Answer then checks the cards again,
 * makes the LocalHall, takes the cards and tells the listener. One request waits at a time, and
 * _timer is nonzero while it does. A refusal at either stage shows a message box and takes no
 * cards.
 */
#include "host/local/LocalPlaza.h"

#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "host/MessageBoxLayer.h"

namespace host::local {

namespace {

struct RoundCost {
    int rounds;
    uint32_t cards;
};
// A round count without a row here is not offered: RoomCardCost gives 2 for 8 rounds but 0 for 5,
// and tryCreateGameBox refuses a cost of 0.
constexpr RoundCost ROUND_COSTS[] = {{4, 1}, {8, 2}, {12, 3}};

}  // namespace

LocalPlaza::LocalPlaza(UserId user, float answerDelay)
    : _user(user), _answerDelay(answerDelay < 0 ? 0.f : answerDelay) {}

LocalPlaza::~LocalPlaza() {
    // The timer's callback holds `this`, so a waiting answer must be cancelled before the object
    // goes.
    if (_timer == 0) return;
    if (auto* director = engine::Director::instanceIfAlive()) director->getScheduler().cancel(_timer);
}

uint32_t LocalPlaza::GetRoomCards(UserId user) const {
    auto it = _roomCards.find(user);
    // A user without an entry still has the starting cards; an entry of 0 means they are used up.
    return it == _roomCards.end() ? kStartingRoomCards : it->second;
}

uint32_t LocalPlaza::RoomCardCost(int boxRound) {
    for (const auto& c : ROUND_COSTS)
        if (c.rounds == boxRound) return c.cards;
    return 0;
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
    // This check comes first because there is one _request and one _timer: a second request would
    // overwrite both, and the first timer could no longer be cancelled.
    if (IsPending()) {
        spdlog::info("LocalPlaza: a game box request of user {} is pending; another one refused", _user);
        Refuse(std::string(STRING_PLAZA_REQUEST_PENDING));
        return;
    }
    if (gameId != kBoxGameId) {
        spdlog::error("LocalPlaza: game box for game {} refused: this hall creates boxes of game {} only",
                      gameId, kBoxGameId);
        Refuse(std::string(STRING_PLAZA_GAME_NOT_OFFERED));
        return;
    }
    // The hall offers boxes of 4, 8 or 12 rounds, paid by the owner, without a time limit.
    const uint32_t cost = RoomCardCost(boxRound);
    if (cost == 0 || baseScore < 1 || baseScore > kMaxBoxBaseScore || options.size() > kMaxBoxOptionsBytes ||
        duration != 0 || payRule != 0) {
        spdlog::error(
            "LocalPlaza: game box refused: rounds {}, base score {}, {} bytes of options, duration {}, pay "
            "rule {}",
            boxRound, baseScore, options.size(), duration, payRule);
        Refuse(std::string(STRING_PLAZA_RULES_NOT_OFFERED));
        return;
    }
    const uint32_t cards = GetRoomCards(_user);
    if (cards < cost) {
        spdlog::info("LocalPlaza: user {} has {} room cards, a box of {} rounds costs {}: refused", _user,
                     cards, boxRound, cost);
        Refuse(fmt::format(fmt::runtime(STRING_PLAZA_NOT_ENOUGH_ROOM_CARDS), boxRound, cost, cards));
        return;
    }
    // `options` is only a view, so its text is copied to last until the answer. The casts keep
    // their values, since both numbers were found positive above.
    _request = {_user, gameId, static_cast<uint32_t>(boxRound), static_cast<uint32_t>(baseScore),
                std::string(options)};
    _timer = engine::Director::getInstance().getScheduler().scheduleOnce([this](float) { Answer(); },
                                                                         _answerDelay);
}

void LocalPlaza::Answer() {
    // Cleared first, so that IsPending is false when the listener runs and it may ask for another
    // box.
    _timer = 0;
    const Request request = std::move(_request);
    _request = {};
    // The cards may have been taken meanwhile.
    const uint32_t cost = RoomCardCost(static_cast<int>(request.rounds));
    const uint32_t cards = GetRoomCards(request.owner);
    if (cards < cost) {
        Refuse(fmt::format(fmt::runtime(STRING_PLAZA_NOT_ENOUGH_ROOM_CARDS), request.rounds, cost, cards));
        return;
    }
    RoomConfig config = RoomConfig::Box(request.owner, request.rounds);
    config.baseScore = request.baseScore;
    config.boxOptions = request.options;
    config.server = _serverConfig;
    auto room = std::make_shared<LocalHall>(config);
    // Charged after the hall is made, so a constructor that throws costs no cards. Here cards >=
    // cost, so the subtraction cannot wrap.
    _roomCards[request.owner] = cards - cost;
    _rooms.push_back(room);
    spdlog::info("LocalPlaza: game box {} of user {}: {} rounds, base score {}, \"{}\"; {} room cards left",
                 _rooms.size(), request.owner, request.rounds, request.baseScore, request.options,
                 cards - cost);
    CloseDialog();
    if (_listener) {
        // A copy: the listener may replace itself.
        const RoomCreated listener = _listener;
        listener({room, request.owner, request.gameId, request.rounds, cost});
    }
}

void LocalPlaza::CloseDialog() {
    engine::Scene* scene = engine::Director::getInstance().getRunningScene();
    if (!scene) return;
    // The dialog may have been closed during the delay; then nothing is found and nothing is done.
    if (engine::Node* dialog = scene->findByName(GAMEBOX_DIALOG_NAME)) dialog->removeFromParent();
}

}  // namespace host::local
