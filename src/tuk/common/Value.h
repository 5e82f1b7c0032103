// A small dynamic value: what the client's lists and event payloads carry.
//
// A value is nothing, a Boolean, a number, a text, a table (shared by reference: every holder
// sees changes made in place), a host or engine object (held by shared_ptr, read back with a
// checked typed accessor) or a function. Tables have an ordered list part, positions counted
// from 1 by the helpers that work on them, and a part of named fields.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

namespace tuk {

class Value;
struct Table;
using TablePtr = std::shared_ptr<Table>;
using Function = std::function<void(const Value&)>;
using FunctionPtr = std::shared_ptr<const Function>;

// A host or engine object carried by a value; `type` guards the typed read back.
struct Object {
    std::shared_ptr<void> ptr;
    std::type_index type = typeid(void);
};

class Value {
public:
    enum class Kind { Nil, Bool, Number, Text, Table, Object, Function };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : _v(b) {}
    template <class N, std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, bool>, int> = 0>
    Value(N n) : _v(static_cast<double>(n)) {}
    Value(const char* s) {
        if (s) _v = std::string(s);
    }
    Value(std::string s) : _v(std::move(s)) {}
    Value(std::string_view s) : _v(std::string(s)) {}
    Value(TablePtr t) {
        if (t) _v = std::move(t);
    }
    Value(FunctionPtr f) {
        if (f) _v = std::move(f);
    }
    // Any other shared object; a null pointer is nothing.
    template <class T,
              std::enable_if_t<!std::is_same_v<T, Table> && !std::is_same_v<T, const Function>, int> = 0>
    Value(std::shared_ptr<T> p) {
        if (p)
            _v = Object{std::const_pointer_cast<std::remove_const_t<T>>(std::move(p)),
                        typeid(std::remove_const_t<T>)};
    }

    Kind kind() const { return static_cast<Kind>(_v.index()); }
    bool isNil() const { return kind() == Kind::Nil; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isText() const { return kind() == Kind::Text; }
    bool isTable() const { return kind() == Kind::Table; }
    bool isObject() const { return kind() == Kind::Object; }
    bool isFunction() const { return kind() == Kind::Function; }

    // Typed reads: the value itself, or the given fallback when it is of another kind.
    bool toBool(bool fallback = false) const { return isBool() ? std::get<bool>(_v) : fallback; }
    double toNumber(double fallback = 0) const { return isNumber() ? std::get<double>(_v) : fallback; }
    // Whole numbers (chair ids, view ids, counts); fractions are cut towards zero and values
    // out of the range of int64 are clamped.
    int64_t toInt(int64_t fallback = 0) const;
    const std::string& toText() const;  // the empty text for a value of another kind
    TablePtr toTable() const { return isTable() ? std::get<TablePtr>(_v) : nullptr; }
    FunctionPtr toFunction() const { return isFunction() ? std::get<FunctionPtr>(_v) : nullptr; }
    template <class T>
    std::shared_ptr<T> as() const {
        if (!isObject()) return nullptr;
        auto& o = std::get<Object>(_v);
        if (o.type != typeid(T)) return nullptr;
        return std::static_pointer_cast<T>(o.ptr);
    }

    // The address of a table, object or function; null for the other kinds.
    const void* identity() const;

    // Nothing and false are false, every other value is true.
    explicit operator bool() const { return !isNil() && !(isBool() && !std::get<bool>(_v)); }

    // Numbers, Booleans and texts compare by value; tables, objects and functions by identity.
    bool operator==(const Value& o) const;

    // A new empty table; a new table holding the given values as its list.
    static TablePtr NewTable();
    static TablePtr List(std::vector<Value> items);

private:
    std::variant<std::monostate, bool, double, std::string, TablePtr, Object, FunctionPtr> _v;
};

struct Table {
    std::vector<Value> list;              // positions 1..n
    std::map<std::string, Value> fields;  // every other key

    size_t size() const { return list.size(); }
    bool hasNoEntry() const { return list.empty() && fields.empty(); }
    // Position counted from 1; nothing outside the list.
    const Value& at(int64_t pos) const;
};

// The value rendered as text, the way log lines show their arguments: "nil", "true", "12",
// "1.5", the text itself, or "table: 0x...", "function: 0x...", "userdata: 0x...".
std::string tostring(const Value& v);

// The shared emptiness test: true for nothing, the number 0, the empty text and a table with
// no entry at all; false for everything else (false, "0", functions and objects included).
bool isEmpty(const Value& v);

}  // namespace tuk
