/*
 * Removes listeners from the director's event dispatcher, by event name or by target node, and
 * formats the log lines for events. Both removals log before they check their argument, so a call
 * with an empty name or a null target leaves a line in the log but removes nothing.
 */
#include "tuk/common/EventEx.h"

#include <cstdio>

#include "engine/Director.h"

namespace tuk {

namespace detail {

// Identifies a target by address alone, without dereferencing it; null gives "nil".
std::string describeTarget(const void* target) {
    if (!target) return "nil";
    char buf[48];
    std::snprintf(buf, sizeof buf, "object: %p", target);
    return buf;
}

void logPost(std::string_view eventName) {
    // The name is copied only for a line that is written.
    if (DebugLevel() < 2) return;
    LogInfo("EventEx:PostEvent:(eventName:%s,)", std::string(eventName));
}

engine::EventDispatcher& dispatcher() {
    return engine::Director::getInstance().getEventDispatcher();
}

}  // namespace detail

void EventEx::RemoveEvent(std::string_view eventName) {
    LogInfo("EventEx:removeEvent:(eventName:%s)", std::string(eventName));
    if (eventName.empty()) return;
    detail::dispatcher().removeCustomEventListeners(std::string(eventName));
}

void EventEx::RemoveEventsByTarget(engine::Node* target, bool recursive) {
    LogInfo("EventEx:removeEventsByTarget:(target:%s, recursive:%s)", detail::describeTarget(target),
            recursive ? "true" : "false");
    if (!target) return;
    detail::dispatcher().removeEventListenersForTarget(target, recursive);
}

}  // namespace tuk
