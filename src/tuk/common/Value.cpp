/*
 * Implements the dynamically typed value: conversions that fall back instead of throwing,
 * equality, text rendering and the emptiness test. Each operation first looks at the kind and only
 * then reads the matching alternative of the variant, since std::get throws on any other. Tables,
 * objects and functions are held by pointer and compared by identity.
 */
#include "tuk/common/Value.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace tuk {

int64_t Value::toInt(int64_t fallback) const {
    if (!isNumber()) return fallback;
    double d = std::get<double>(_v);
    // NaN has to be caught here: it fails both range comparisons below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(d)) return fallback;
    // Slightly under 2^63 (about 9.223e18), so whatever passes both checks fits in int64_t. Larger
    // magnitudes and infinities saturate; the rest truncate towards zero, so -2.7 gives -2.
    constexpr double lim = 9.2e18;
    if (d >= lim) return std::numeric_limits<int64_t>::max();
    if (d <= -lim) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

const std::string& Value::toText() const {
    // Static, so the reference returned for a value that is not text stays valid.
    static const std::string empty;
    return isText() ? std::get<std::string>(_v) : empty;
}

bool Value::operator==(const Value& o) const {
    if (kind() != o.kind()) return false;
    switch (kind()) {
        case Kind::Nil:
            return true;
        case Kind::Bool:
            return std::get<bool>(_v) == std::get<bool>(o._v);
        case Kind::Number:
            return std::get<double>(_v) == std::get<double>(o._v);
        case Kind::Text:
            return std::get<std::string>(_v) == std::get<std::string>(o._v);
        case Kind::Table:
            // Two tables with the same contents are different unless they are the same table.
            return std::get<TablePtr>(_v) == std::get<TablePtr>(o._v);
        case Kind::Object:
            return std::get<Object>(_v).ptr == std::get<Object>(o._v).ptr;
        case Kind::Function:
            return std::get<FunctionPtr>(_v) == std::get<FunctionPtr>(o._v);
    }
    return false;
}

const void* Value::identity() const {
    switch (kind()) {
        case Kind::Table:
            return std::get<TablePtr>(_v).get();
        case Kind::Object:
            return std::get<Object>(_v).ptr.get();
        case Kind::Function:
            return std::get<FunctionPtr>(_v).get();
        default:
            return nullptr;
    }
}

TablePtr Value::NewTable() {
    return std::make_shared<Table>();
}

TablePtr Value::List(std::vector<Value> items) {
    auto t = NewTable();
    t->list = std::move(items);
    return t;
}

const Value& Table::at(int64_t pos) const {
    static const Value nothing;
    // Positions count from 1: in a list of 3, position 3 reads index 2, while 0, 4 and negatives
    // yield the shared default value.
    if (pos < 1 || static_cast<uint64_t>(pos) > list.size()) return nothing;
    return list[static_cast<size_t>(pos - 1)];
}

std::string tostring(const Value& v) {
    char buf[64];
    switch (v.kind()) {
        case Value::Kind::Nil:
            return "nil";
        case Value::Kind::Bool:
            return v.toBool() ? "true" : "false";
        case Value::Kind::Number:
            // Fourteen significant digits, so 3.0 prints as "3" and 0.1 + 0.2 as "0.3", but 1e14
            // already turns into "1e+14".
            std::snprintf(buf, sizeof buf, "%.14g", v.toNumber());
            return buf;
        case Value::Kind::Text:
            return v.toText();
        case Value::Kind::Table:
            std::snprintf(buf, sizeof buf, "table: %p", v.identity());
            return buf;
        case Value::Kind::Function:
            std::snprintf(buf, sizeof buf, "function: %p", v.identity());
            return buf;
        case Value::Kind::Object:
            std::snprintf(buf, sizeof buf, "userdata: %p", v.identity());
            return buf;
    }
    return "nil";
}

bool isEmpty(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Nil:
            return true;
        case Value::Kind::Number:
            return v.toNumber() == 0;
        case Value::Kind::Text:
            return v.toText().empty();
        case Value::Kind::Table:
            return v.toTable()->hasNoEntry();
        default:
            // A boolean is never empty, not even false; nor is an object or a function.
            return false;
    }
}

}  // namespace tuk
