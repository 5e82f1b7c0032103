// The handler table behind RegisterScriptHandler on the game frame and the room session: one
// slot per event type, each slot a variant of the handler shapes, with the shape each event
// takes fixed up front. A handler of the wrong shape is refused when registered, so a raise can
// never call a handler with arguments it was not written for.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <variant>

namespace host::detail {

template <class Event, class Handler, size_t N>
class ScriptHandlers {
public:
    // Stores `handler` for `event` when its shape is `expected`; an empty function clears the slot.
    bool set(Event event, Handler handler, size_t expected) {
        if (!valid(event)) return false;
        const bool empty = std::visit([](const auto& f) { return !f; }, handler);
        if (empty) {
            _slots[index(event)] = Handler{};
            return true;
        }
        if (handler.index() != expected) return false;
        _slots[index(event)] = std::move(handler);
        return true;
    }

    void clear(Event event) {
        if (valid(event)) _slots[index(event)] = Handler{};
    }

    bool has(Event event) const {
        if (!valid(event)) return false;
        return std::visit([](const auto& f) { return static_cast<bool>(f); }, _slots[index(event)]);
    }

    // Calls the handler of `event` if it has shape I. The handler is copied first: it may replace
    // itself, or destroy the object that owns this table, while it runs.
    template <size_t I, class... Args>
    bool call(Event event, Args&&... args) const {
        if (!valid(event)) return false;
        const Handler& slot = _slots[index(event)];
        if (slot.index() != I) return false;
        auto f = std::get<I>(slot);
        if (!f) return false;
        f(std::forward<Args>(args)...);
        return true;
    }

private:
    // Event values made by a cast from outside data may be out of range.
    static bool valid(Event event) { return static_cast<size_t>(event) < N; }
    static size_t index(Event event) { return static_cast<size_t>(event); }
    std::array<Handler, N> _slots{};
};

}  // namespace host::detail
