/*
 * Ties a frame to its session and delivers the hall's events to registered handlers. The
 * constructor attaches and keeps the port used for requests, and the destructor detaches.
 * Registration and raising both go by the argument shape that ShapeOf gives for an event: a
 * mismatch is logged and answered with false. The Raise... calls all end in raise, which picks the
 * handler's variant alternative by shape number.
 */
#include "host/GameFrame.h"

#include <spdlog/spdlog.h>
#include <iterator>
#include <type_traits>

#include "host/RoomSession.h"

namespace host {

namespace {

// Shape numbers are the variant's alternative indexes.
template <GameFrame::Shape S, class F>
constexpr bool shapeIs =
    std::is_same_v<std::variant_alternative_t<static_cast<size_t>(S), GameFrame::Handler>, F>;
// Shape::USER is 2, so alternative 2 must be UserHandler. Reordering either list alone stops the
// build here instead of selecting the wrong handler type at run time.
static_assert(shapeIs<GameFrame::Shape::NOTIFY, GameFrame::NotifyHandler>);
static_assert(shapeIs<GameFrame::Shape::PACKET, GameFrame::PacketHandler>);
static_assert(shapeIs<GameFrame::Shape::USER, GameFrame::UserHandler>);
static_assert(shapeIs<GameFrame::Shape::CHAT, GameFrame::ChatHandler>);
static_assert(shapeIs<GameFrame::Shape::KICKED_BY_SYSTEM, GameFrame::KickedBySystemHandler>);
static_assert(shapeIs<GameFrame::Shape::DISMISS, GameFrame::DismissHandler>);
static_assert(shapeIs<GameFrame::Shape::KICKED_BY_USER, GameFrame::KickedByUserHandler>);
static_assert(shapeIs<GameFrame::Shape::SAFE_STAND_UP, GameFrame::SafeStandUpHandler>);

// Text for the log only. The names must follow the order of Shape, which the assertions above do
// not check; an index past the end, such as that of a valueless variant, gives "?".
const char* shapeName(size_t shape) {
    static const char* const names[] = {"()",
                                        "(packet)",
                                        "(user)",
                                        "(chat)",
                                        "(KickedOutTableReason)",
                                        "(GameDismissReason)",
                                        "(kicked, kicker)",
                                        "(bool)"};
    return shape < std::size(names) ? names[shape] : "?";
}

}  // namespace

// AttachFrame receives the frame before _gameScene and _handlers are initialised, so it may keep
// the reference but must not raise events or register handlers through it.
GameFrame::GameFrame(RoomSession& session) : _session(session), _port(&session.AttachFrame(*this)) {}

GameFrame::~GameFrame() {
    _session.DetachFrame(*this);
}

bool GameFrame::RegisterScriptHandler(EventType type, Handler handler) {
    // Read before the handler is moved away, because the error message below needs it.
    const size_t held = handler.index();
    if (!_handlers.set(type, std::move(handler), static_cast<size_t>(ShapeOf(type)))) {
        spdlog::error("GameFrame:RegisterScriptHandler: a handler taking {} does not fit {}, which takes {}",
                      shapeName(held), ToString(type), shapeName(static_cast<size_t>(ShapeOf(type))));
        return false;
    }
    return true;
}

// S is fixed by the calling method while type is a run-time value, so the two can disagree:
// RaiseUser with EVENT_USER_CHAT compares USER with CHAT and stops before any handler is looked
// up.
template <GameFrame::Shape S, class... Args>
bool GameFrame::raise(EventType type, Args&&... args) {
    if (ShapeOf(type) != S) {
        spdlog::error("GameFrame: {} cannot be raised with {}", ToString(type),
                      shapeName(static_cast<size_t>(S)));
        return false;
    }
    return _handlers.template call<static_cast<size_t>(S)>(type, std::forward<Args>(args)...);
}

bool GameFrame::RaiseGamePacket(const ServerPacket& packet) {
    return raise<Shape::PACKET>(EventType::EVENT_GAME_OPCODE, packet);
}

bool GameFrame::RaiseGameScene(uint8_t scene, const ServerPacket& packet) {
    // Stored before the handler runs, so GetGameScene already gives the new code inside it. The
    // code stays set even if no handler runs.
    _gameScene = scene;
    return raise<Shape::PACKET>(EventType::EVENT_GAME_SCENE_OPCODE, packet);
}

bool GameFrame::RaiseNotify(EventType type) {
    return raise<Shape::NOTIFY>(type);
}

// Several events share this shape, so the caller names the one it means.
bool GameFrame::RaiseUser(EventType type, const GameUserPtr& user) {
    return raise<Shape::USER>(type, user);
}

bool GameFrame::RaiseUserChat(const UserChat& chat) {
    return raise<Shape::CHAT>(EventType::EVENT_USER_CHAT, chat);
}

bool GameFrame::RaiseKickedBySystem(KickedOutTableReason reason) {
    return raise<Shape::KICKED_BY_SYSTEM>(EventType::EVENT_KICKED_BY_SYSTEM, reason);
}

bool GameFrame::RaiseGameDismiss(GameDismissReason reason) {
    return raise<Shape::DISMISS>(EventType::EVENT_GAME_DISMISS, reason);
}

// Both arguments have the same type, so the compiler cannot catch a swap: the kicked user comes
// first, then the kicker.
bool GameFrame::RaiseKickedByUser(const GameUserPtr& kicked, const GameUserPtr& kicker) {
    return raise<Shape::KICKED_BY_USER>(EventType::EVENT_KICKED_BY_USER, kicked, kicker);
}

bool GameFrame::RaiseSafeStandUp(bool success) {
    return raise<Shape::SAFE_STAND_UP>(EventType::EVENT_SAFE_STAND_UP, success);
}

}  // namespace host
