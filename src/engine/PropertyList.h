// A reader for XML property lists, the format sprite sheets come in: a tree of dict, array,
// string, integer, real, true/false, date and data elements. The whole document is turned into
// a small value tree; a malformed document throws PropertyListError saying where.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class PropertyListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PlistEntry;

struct PlistValue {
    enum class Kind { Dict, Array, String, Integer, Real, Bool, Date, Data };

    Kind kind = Kind::String;
    std::string text;     // String, Date, Data: the element's text
    int64_t integer = 0;  // Integer
    double real = 0.0;    // Real (and Integer, widened)
    bool boolean = false;
    std::vector<PlistEntry> dict;  // in document order
    std::vector<PlistValue> array;

    // Defined once PlistEntry is complete.
    PlistValue();
    PlistValue(const PlistValue&);
    PlistValue(PlistValue&&) noexcept;
    PlistValue& operator=(const PlistValue&);
    PlistValue& operator=(PlistValue&&) noexcept;
    ~PlistValue();

    bool isDict() const { return kind == Kind::Dict; }
    bool isNumber() const { return kind == Kind::Integer || kind == Kind::Real; }
    // The entry of a dict, or null (also when this is no dict).
    const PlistValue* find(std::string_view key) const;
};

struct PlistEntry {
    std::string key;
    PlistValue value;
};

inline PlistValue::PlistValue() = default;
inline PlistValue::PlistValue(const PlistValue&) = default;
inline PlistValue::PlistValue(PlistValue&&) noexcept = default;
inline PlistValue& PlistValue::operator=(const PlistValue&) = default;
inline PlistValue& PlistValue::operator=(PlistValue&&) noexcept = default;
inline PlistValue::~PlistValue() = default;

// Parses a document whose root is <plist> holding one value (or a bare value element).
// Throws PropertyListError.
PlistValue parsePropertyList(std::string_view xml);

}  // namespace engine
