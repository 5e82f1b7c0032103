// The events the dispatcher delivers: custom events (a name and a payload), touches, keys and
// presses of the mouse's other buttons.
//
// A custom event's payload has one of three shapes, and keeps it: no value, one value, or a list
// of values. Values are held in std::any, so a listener reads them with typed accessors
// (get<T>(), at<T>(i)); numbers can also be read with asInt / asDouble / asBool whatever arithmetic
// type the poster used, since posters write 2, 2u or uint16_t(2) for the same chair id. A single
// value is kept in the payload itself, so posting a chair id or a flag touches no heap (std::any
// holds small values inline); only a list keeps its values in a vector.
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Types.h"

namespace engine {

class EventPayload {
public:
    EventPayload() = default;  // no value
    static EventPayload none() { return {}; }
    template <class T>
    static EventPayload of(T value) {
        EventPayload p;
        p._one = std::move(value);
        p._shape = Shape::One;
        return p;
    }
    static EventPayload list(std::vector<std::any> values) {
        EventPayload p;
        p._list = std::move(values);
        p._shape = Shape::List;
        return p;
    }

    bool isNone() const { return _shape == Shape::None; }
    bool isSingle() const { return _shape == Shape::One; }
    bool isList() const { return _shape == Shape::List; }
    // Number of values: 0, 1, or the length of the list.
    size_t size() const { return _shape == Shape::One ? 1 : _list.size(); }

    // The single value (or element i of a list) as T; throws std::bad_any_cast on a wrong type and
    // std::out_of_range on a missing value.
    template <class T>
    T get() const {
        return std::any_cast<T>(value(0));
    }
    template <class T>
    T at(size_t i) const {
        return std::any_cast<T>(value(i));
    }
    // A pointer to the value if it holds a T, else nullptr.
    template <class T>
    const T* tryAt(size_t i = 0) const {
        const std::any* v = slot(i);
        return v ? std::any_cast<T>(v) : nullptr;
    }
    const std::any& value(size_t i) const;

    // Arithmetic values of any type (bool, the integer types, float, double).
    std::optional<long long> asInt(size_t i = 0) const;
    std::optional<double> asDouble(size_t i = 0) const;
    std::optional<bool> asBool(size_t i = 0) const;

private:
    enum class Shape { None, One, List };
    // Value i, or nullptr when there is none.
    const std::any* slot(size_t i) const {
        if (_shape == Shape::One) return i == 0 ? &_one : nullptr;
        return i < _list.size() ? &_list[i] : nullptr;
    }
    Shape _shape = Shape::None;
    std::any _one;                // the single value
    std::vector<std::any> _list;  // the values of a list
};

class Event {
public:
    enum class Type { Custom, Touch, Keyboard, Mouse };
    explicit Event(Type t) : _type(t) {}
    virtual ~Event() = default;
    Type getType() const { return _type; }
    // Later listeners of this event are not called.
    void stopPropagation() { _stopped = true; }
    bool isStopped() const { return _stopped; }

private:
    Type _type;
    bool _stopped = false;
};

// A custom event lives only while it is dispatched; its name is the poster's, not a copy.
class EventCustom : public Event {
public:
    EventCustom(std::string_view name, EventPayload payload)
        : Event(Type::Custom), _name(name), _payload(std::move(payload)) {}
    std::string_view getEventName() const { return _name; }
    const EventPayload& getPayload() const { return _payload; }

private:
    std::string_view _name;
    EventPayload _payload;
};

// One finger (or the mouse) from press to release, in design coordinates.
class Touch {
public:
    Touch(int id, Vec2 start) : _id(id), _start(start), _previous(start), _location(start) {}
    int getId() const { return _id; }
    Vec2 getLocation() const { return _location; }
    Vec2 getPreviousLocation() const { return _previous; }
    Vec2 getStartLocation() const { return _start; }
    Vec2 getDelta() const { return _location - _previous; }
    void moveTo(Vec2 p) {
        _previous = _location;
        _location = p;
    }

private:
    int _id;
    Vec2 _start, _previous, _location;
};

class EventTouch : public Event {
public:
    enum class Phase { Began, Moved, Ended, Cancelled };
    EventTouch(Phase phase, Touch* touch) : Event(Type::Touch), _phase(phase), _touch(touch) {}
    Phase getPhase() const { return _phase; }
    Touch* getTouch() const { return _touch; }

private:
    Phase _phase;
    Touch* _touch;
};

// A mouse button other than the one that acts as a finger (the left button is a touch).
enum class MouseButton { Right, Middle };

// A press of such a button at a point, in design coordinates.
class EventMouse : public Event {
public:
    EventMouse(MouseButton button, Vec2 location)
        : Event(Type::Mouse), _button(button), _location(location) {}
    MouseButton getButton() const { return _button; }
    Vec2 getLocation() const { return _location; }

private:
    MouseButton _button;
    Vec2 _location;
};

// The keys the engine knows by meaning; the backend maps Escape and the device's back key to
// Back.
// Letters are the keys that make them on the user's layout.
// Digits (D0 to D9) likewise, the keypad's too; Home and the arrows by their place.
enum class KeyCode {
    Unknown,
    Back,
    Enter,
    Backspace,
    Tab,
    Space,
    Left,
    Right,
    Up,
    Down,
    R,
    M,
    Home,
    D0,
    D1,
    D2,
    D3,
    D4,
    D5,
    D6,
    D7,
    D8,
    D9
};
// The digit keys (D0 to D9) in order: the digit of one, or -1.
inline int digitOf(KeyCode k) {
    return k >= KeyCode::D0 && k <= KeyCode::D9 ? static_cast<int>(k) - static_cast<int>(KeyCode::D0) : -1;
}

class EventKeyboard : public Event {
public:
    EventKeyboard(KeyCode key, bool pressed) : Event(Type::Keyboard), _key(key), _pressed(pressed) {}
    KeyCode getKeyCode() const { return _key; }
    bool isPressed() const { return _pressed; }

private:
    KeyCode _key;
    bool _pressed;
};

}  // namespace engine
