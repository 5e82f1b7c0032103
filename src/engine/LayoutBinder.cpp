/*
 * Turns the names in a view's table into nodes of a loaded layout, or throws an ElementError
 * telling which lookup failed. bind() chooses a scope for each entry, lookUp() finds the node
 * there, and the entry's own callback tests the kind and fills the slot.
 */
#include "engine/LayoutBinder.h"

namespace engine {

Node& LayoutBinder::lookUp(const Node& scope, std::string_view name, bool direct, const char* kind) const {
    Node* node = direct ? scope.getChildByName(name) : scope.findByName(name);
    if (node) return *node;
    if (direct)
        throw ElementError(fmt::format("{}: element \"{}\" ({}) is not a child of \"{}\"", _layout, name,
                                       kind, scope.getName()));
    if (&scope == &_root)
        throw ElementError(fmt::format("{}: element \"{}\" ({}) is missing", _layout, name, kind));
    throw ElementError(
        fmt::format("{}: element \"{}\" ({}) is missing from \"{}\"", _layout, name, kind, scope.getName()));
}

void LayoutBinder::throwMistyped(const Node& node, std::string_view name, const char* kind) const {
    throw ElementError(
        fmt::format("{}: element \"{}\" is a {}, not a {}", _layout, name, node.typeName(), kind));
}

void LayoutBinder::bind(const std::vector<Element>& elements) const {
    for (const Element& element : elements) {
        const Node* scope = &_root;
        if (element.inside) {
            // The root may itself be the named parent, so its own name is compared before the
            // search.
            scope = _root.getName() == element.inside ? &_root : _root.findByName(element.inside);
            if (!scope)
                throw ElementError(fmt::format("{}: element \"{}\" has no parent \"{}\" in the layout",
                                               _layout, element.name, element.inside));
        }
        Node& node = lookUp(*scope, element.name, false, element.kind);
        // A false answer means another kind of node. Slots filled by earlier entries stay set when
        // a later one throws.
        if (!element.bind(&node)) throwMistyped(node, element.name, element.kind);
    }
}

}  // namespace engine
