/*
 * Parses the text with pugixml, unwraps the optional <plist> element and converts the remaining
 * element recursively into PlistValue objects. Each element name selects the kind and the field
 * that gets filled. Errors are thrown from wherever they are found, so a caller receives either a
 * complete tree or an exception, not a partial result.
 */
#include "engine/PropertyList.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <pugixml.hpp>
#include <unordered_set>

namespace engine {

namespace {

// Deeper nesting than any sheet needs; stops a hostile file from exhausting the stack.
constexpr int kMaxDepth = 64;

// std::from_chars accepts no leading whitespace and the callers insist that it reaches the end, so
// padding around numbers has to go first.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::strchr(" \t\r\n", s.front())) s.remove_prefix(1);
    while (!s.empty() && std::strchr(" \t\r\n", s.back())) s.remove_suffix(1);
    return s;
}

[[noreturn]] void fail(const pugi::xml_node& node, const std::string& why) {
    throw PropertyListError("property list, element <" + std::string(node.name()) + "> at byte " +
                            std::to_string(node.offset_debug()) + ": " + why);
}

// The outermost value has depth 0 and each dict or array adds one, so depth 64 is still accepted
// and 65 throws.
PlistValue convert(const pugi::xml_node& node, int depth) {
    if (depth > kMaxDepth) fail(node, "nested too deeply");
    std::string_view name = node.name();
    PlistValue v;
    if (name == "dict") {
        v.kind = PlistValue::Kind::Dict;
        pugi::xml_node child = node.first_child();
        // Steps over text and other non-element nodes, so only elements take part in the key and
        // value pairing.
        auto nextElement = [](pugi::xml_node n) {
            while (n && n.type() != pugi::node_element) n = n.next_sibling();
            return n;
        };
        std::unordered_set<std::string> seen;
        for (child = nextElement(child); child; child = nextElement(child.next_sibling())) {
            if (std::string_view(child.name()) != "key") fail(child, "expected <key> in <dict>");
            std::string key = child.text().get();
            pugi::xml_node value = nextElement(child.next_sibling());
            if (!value) fail(child, "key \"" + key + "\" has no value");
            // The set stores its own copy of the key, which leaves the string intact for the
            // message here and for the move below.
            if (!seen.insert(key).second) fail(child, "duplicate key \"" + key + "\"");
            v.dict.push_back({std::move(key), convert(value, depth + 1)});
            // Moves on to the value so that the loop step reaches the next key: in k1 v1 k2 v2,
            // child goes from k1 to v1, then to k2.
            child = value;
        }
    } else if (name == "array") {
        v.kind = PlistValue::Kind::Array;
        for (auto child : node.children())
            if (child.type() == pugi::node_element) v.array.push_back(convert(child, depth + 1));
    } else if (name == "string" || name == "date" || name == "data") {
        v.kind = name == "string" ? PlistValue::Kind::String
                 : name == "date" ? PlistValue::Kind::Date
                                  : PlistValue::Kind::Data;
        // Dates and data keep their raw text; nothing is parsed or decoded here.
        v.text = node.text().get();
    } else if (name == "integer") {
        v.kind = PlistValue::Kind::Integer;
        auto s = trim(node.text().get());
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v.integer);
        // Parsing must consume the whole text, so "12px" is refused, as are a leading plus sign
        // and values beyond 64 bits.
        if (s.empty() || ec != std::errc() || end != s.data() + s.size())
            fail(node, "not an integer: \"" + std::string(s) + "\"");
        // Lets a reader take real for either number kind; integers beyond 2^53 may be rounded.
        v.real = double(v.integer);
    } else if (name == "real") {
        v.kind = PlistValue::Kind::Real;
        auto s = trim(node.text().get());
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v.real);
        // The finite check is needed because from_chars also accepts "inf" and "nan".
        if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v.real))
            fail(node, "not a finite real: \"" + std::string(s) + "\"");
    } else if (name == "true" || name == "false") {
        v.kind = PlistValue::Kind::Bool;
        v.boolean = name == "true";
    } else {
        fail(node, "unknown element");
    }
    return v;
}

}  // namespace

const PlistValue* PlistValue::find(std::string_view key) const {
    for (const auto& entry : dict)
        if (entry.key == key) return &entry.value;
    return nullptr;
}

PlistValue parsePropertyList(std::string_view xml) {
    pugi::xml_document doc;
    // The encoding is fixed to UTF-8 instead of being guessed from the bytes.
    auto result = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result)
        throw PropertyListError(std::string("property list: XML error at byte ") +
                                std::to_string(result.offset) + ": " + result.description());
    pugi::xml_node root = doc.document_element();
    if (!root) throw PropertyListError("property list: no root element");
    if (std::string_view(root.name()) == "plist") {
        pugi::xml_node value;
        for (auto child : root.children()) {
            if (child.type() != pugi::node_element) continue;
            // Exactly one value is allowed: a second element throws here, and none at all throws
            // after the loop.
            if (value) fail(child, "<plist> holds more than one value");
            value = child;
        }
        if (!value) fail(root, "<plist> is empty");
        root = value;
    }
    return convert(root, 0);
}

}  // namespace engine
