// The client's event bus: five operations on the engine's one event dispatcher. Events are
// named by texts (EventDefine) and carry a payload of no value, one value or a list of values;
// posting is synchronous and re-entrant. An error raised inside a listener is logged by the
// dispatch and ends that listener's call only.
#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/Event.h"
#include "engine/EventDispatcher.h"
#include "engine/Node.h"
#include "tuk/common/Log.h"
#include "tuk/common/Module.h"
#include "tuk/common/Value.h"

namespace tuk {

using EventListenerPtr = std::shared_ptr<engine::EventListenerCustom>;

namespace detail {

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A value that stands for "nothing": a null pointer, an empty optional, a Value of nothing.
template <class T>
bool isNothing(const T& v) {
    using D = std::decay_t<T>;
    if constexpr (std::is_array_v<T>)
        return false;  // a text literal
    else if constexpr (std::is_same_v<D, std::nullptr_t> || std::is_same_v<D, std::nullopt_t>)
        return true;
    else if constexpr (std::is_pointer_v<D> || IsSharedPtr<D>::value)
        return v == nullptr;
    else if constexpr (IsOptional<D>::value)
        return !v.has_value();
    else if constexpr (std::is_same_v<D, Value>)
        return v.isNil();
    else
        return false;
}

// Texts are carried as std::string, so a listener reads every name the same way.
template <class T>
std::any toAny(T&& v) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*> ||
                  std::is_same_v<D, std::string_view>)
        return std::string(v);
    else
        return D(std::forward<T>(v));
}

std::string describeTarget(const void* target);
template <class M>
std::string describeCallBack(M callBack) {
    return callBack ? "function" : "nil";
}

void logPost(std::string_view eventName);
engine::EventDispatcher& dispatcher();

}  // namespace detail

// The bus module, loaded once per process; its operations are the functions below.
struct EventEx : Module {
    static constexpr const char* KEY = "tuk/common/EventEx";

    // Registers a listener of fixed priority 1, bound to no node, that calls `callBack` on
    // `target` with the event's payload (empty when the event carries no values). The listener
    // holds the target until it is removed. Nothing is registered, and nothing returned, when
    // the name, the target or the function is missing.
    template <class T>
    static EventListenerPtr AddEvent(std::string_view eventName, const std::shared_ptr<T>& target,
                                     void (T::*callBack)(const engine::EventPayload&)) {
        return addEvent(eventName, target, callBack,
                        [](T& t, auto cb, const engine::EventPayload& p) { (t.*cb)(p); });
    }
    // For a handler that takes no payload.
    template <class T>
    static EventListenerPtr AddEvent(std::string_view eventName, const std::shared_ptr<T>& target,
                                     void (T::*callBack)()) {
        return addEvent(eventName, target, callBack,
                        [](T& t, auto cb, const engine::EventPayload&) { (t.*cb)(); });
    }

    // Posts at once: every listener of the name runs before PostEvent returns. No value, or a
    // single value of nothing, makes the empty payload; one value is carried as itself; two or
    // more as the list of them, in order.
    template <class... A>
    static void PostEvent(std::string_view eventName, A&&... values) {
        detail::logPost(eventName);
        if (eventName.empty()) return;
        engine::EventPayload payload;
        if constexpr (sizeof...(A) == 1) {
            if (!(detail::isNothing(values) && ...))
                payload = engine::EventPayload::of(detail::toAny(std::forward<A>(values))...);
        } else if constexpr (sizeof...(A) > 1) {
            payload = engine::EventPayload::list({detail::toAny(std::forward<A>(values))...});
        }
        detail::dispatcher().dispatchCustomEvent(eventName, std::move(payload));
    }

    // Removes every listener of the name, whoever registered it.
    static void RemoveEvent(std::string_view eventName);

    // Registers a listener bound to the node `target`: it calls `callBack` on the node with the
    // event itself (name and payload), acts only while the node is in the running scene and is
    // dropped with it.
    template <class N>
    static EventListenerPtr AddNodeEvent(std::string_view eventName, N* target,
                                         void (N::*callBack)(engine::EventCustom&)) {
        static_assert(std::is_base_of_v<engine::Node, N>, "AddNodeEvent binds to a scene node");
        LogInfo("EventEx:AddNodeEvent:(eventName:%s, target:%s, callBack:%s)", std::string(eventName),
                detail::describeTarget(target), detail::describeCallBack(callBack));
        if (eventName.empty() || !target || !callBack) return nullptr;
        auto listener = engine::EventListenerCustom::create(
            std::string(eventName),
            [target, callBack](engine::EventCustom& event) { (target->*callBack)(event); });
        detail::dispatcher().addEventListenerWithSceneGraphPriority(listener, target);
        return listener;
    }

    // Removes the listeners bound to the node (and to every node below it when recursive).
    // Listeners made by AddEvent are bound to no node and stay.
    static void RemoveEventsByTarget(engine::Node* target, bool recursive = false);

private:
    template <class T, class M, class Call>
    static EventListenerPtr addEvent(std::string_view eventName, const std::shared_ptr<T>& target, M callBack,
                                     Call call) {
        LogInfo("EventEx:AddEvent:(eventName:%s, target:%s, callBack:%s)", std::string(eventName),
                detail::describeTarget(target.get()), detail::describeCallBack(callBack));
        if (eventName.empty() || !target || !callBack) return nullptr;
        auto listener = engine::EventListenerCustom::create(
            std::string(eventName), [target, callBack, call](engine::EventCustom& event) {
                auto self = target;  // the handler may remove this very listener
                call(*self, callBack, event.getPayload());
            });
        detail::dispatcher().addEventListenerWithFixedPriority(listener, 1);
        return listener;
    }
};

}  // namespace tuk
