/*
 * Binds each room event to one handler signature and delivers the hall's notices through it.
 * Registration compares the handler's variant index with the shape ShapeOf gives for the event,
 * and each Raise call names that same shape when it looks the handler up in the shared table. The
 * shape's number therefore serves as the variant index throughout, which the compile-time checks
 * enforce.
 */
#include "host/RoomSession.h"

#include <spdlog/spdlog.h>
#include <iterator>
#include <type_traits>

namespace host {

namespace {

// True when the alternative at position S of Handler is F, so reordering Shape or Handler without
// the other stops the build.
template <RoomSession::Shape S, class F>
constexpr bool sessionShapeIs =
    std::is_same_v<std::variant_alternative_t<static_cast<size_t>(S), RoomSession::Handler>, F>;
static_assert(sessionShapeIs<RoomSession::Shape::NOTIFY, RoomSession::NotifyHandler>);
static_assert(sessionShapeIs<RoomSession::Shape::SIT_DOWN, RoomSession::SitDownHandler>);
static_assert(sessionShapeIs<RoomSession::Shape::ROOM_MESSAGE, RoomSession::RoomMessageHandler>);
static_assert(sessionShapeIs<RoomSession::Shape::TABLE_UPDATE, RoomSession::TableUpdateHandler>);
static_assert(sessionShapeIs<RoomSession::Shape::KICKED_OUT_ROOM, RoomSession::KickedOutRoomHandler>);
static_assert(sessionShapeIs<RoomSession::Shape::MATCH_TABLE, RoomSession::MatchTableHandler>);
static_assert(sessionShapeIs<RoomSession::Shape::QUIT_MATCH, RoomSession::QuitMatchHandler>);

// Indexed by shape, so the entries must follow the order of Shape; an index past the end, such as
// that of a valueless variant, gives "?".
const char* sessionShapeName(size_t shape) {
    static const char* const names[] = {"()",
                                        "(SitDownResult)",
                                        "(RoomMessage)",
                                        "(table)",
                                        "(KickedOutRoom)",
                                        "(MatchTableResult)",
                                        "(QuitMatchResult)"};
    return shape < std::size(names) ? names[shape] : "?";
}

}  // namespace

bool RoomSession::RegisterScriptHandler(EventType type, Handler handler) {
    // Read before the move, so the log below does not depend on what is left in the handler.
    const size_t held = handler.index();
    if (!_handlers.set(type, std::move(handler), static_cast<size_t>(ShapeOf(type)))) {
        // A SitDownHandler offered for EVENT_MATCH_TABLE has index 1 where 5 is needed, and is
        // logged as taking (SitDownResult) against (MatchTableResult).
        spdlog::error(
            "RoomSession:RegisterScriptHandler: a handler taking {} does not fit {}, which takes {}",
            sessionShapeName(held), ToString(type), sessionShapeName(static_cast<size_t>(ShapeOf(type))));
        return false;
    }
    return true;
}

bool RoomSession::RaiseSitDownResult(SitDownResult result) {
    // The shape and the event are paired by hand here, so they must agree with ShapeOf.
    return raise<Shape::SIT_DOWN>(EventType::USER_SITDOWN, result);
}

bool RoomSession::RaiseRoomMessage(const RoomMessage& message) {
    return raise<Shape::ROOM_MESSAGE>(EventType::EVENT_ROOM_MSG, message);
}

bool RoomSession::RaiseTableUpdate(const GameTablePtr& table) {
    return raise<Shape::TABLE_UPDATE>(EventType::EVENT_TABLE_UPDATE, table);
}

bool RoomSession::RaiseConnectClosed() {
    return raise<Shape::NOTIFY>(EventType::EVENT_CONNECT_CLOSED);
}

bool RoomSession::RaiseLoginOtherWhere() {
    // Shares the argument-free shape with EVENT_CONNECT_CLOSED; only the event type selects the
    // handler.
    return raise<Shape::NOTIFY>(EventType::EVENT_LOGIN_OTHER_WHERE);
}

bool RoomSession::RaiseKickedOutRoom(const KickedOutRoom& kick) {
    return raise<Shape::KICKED_OUT_ROOM>(EventType::EVENT_KICKED_OUT_ROOM, kick);
}

bool RoomSession::RaiseMatchTable(MatchTableResult result) {
    return raise<Shape::MATCH_TABLE>(EventType::EVENT_MATCH_TABLE, result);
}

bool RoomSession::RaiseQuitMatch(QuitMatchResult result) {
    return raise<Shape::QUIT_MATCH>(EventType::EVENT_QUIT_MATCH, result);
}

}  // namespace host
