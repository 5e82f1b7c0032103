// Finds a view's elements in its loaded layout, by name and kind, with one policy: an element
// that is missing, or of another kind than the view needs, is an ElementError naming the layout
// and the element, and the view's build fails with it. A view never holds a null element.
//
// A view declares the elements it keeps once, as a table of (name, parent, kind, slot), and finds
// the elements its layout repeats (the five seats, the five rows) as typed groups:
//
//     auto root = LayoutLoader::createNode(RESOURCE_FILENAME, visibleSize);
//     LayoutBinder layout(*root, RESOURCE_FILENAME);
//     layout.bind({LayoutBinder::Bound("ready_btn", "middle_node", _ReadyBtn),
//                  LayoutBinder::Checked<ui::Widget>("system_info_bg", nullptr)});
//     auto seats = layout.group<Node, 5>(*root, "player_node_{}");      // player_node_0 .. _4
//     auto& face = layout.find<ui::ImageView>(*seats[2], "face_img");  // below the third seat
//     auto& panel = layout.child(*root, "panel_bg");                    // a direct child only
#pragma once

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/LayoutLoader.h"
#include "engine/Node.h"

namespace engine {

namespace ui {
class Button;
class CheckBox;
class EditBox;
class ImageView;
class Layout;
class ListView;
class LoadingBar;
class Text;
class TextAtlas;
class TextField;
class Widget;
}  // namespace ui

// A layout lacks an element a view needs, or has it as another kind of node.
class ElementError : public LayoutError {
public:
    using LayoutError::LayoutError;
};

class LayoutBinder {
public:
    // One element of a view's table: its name, the name of the element it must sit inside
    // (null: anywhere in the layout), the kind it must be, and what keeps it (false: another kind).
    struct Element {
        const char* name;
        const char* inside;
        const char* kind;
        std::function<bool(Node* node)> bind;
    };

    // An element of kind W kept in `slot`.
    template <class W>
    static Element Bound(const char* name, const char* inside, W*& slot) {
        return {name, inside, kindName<W>(), [&slot](Node* node) {
                    auto* w = dynamic_cast<W*>(node);
                    if (w) slot = w;
                    return w != nullptr;
                }};
    }
    // An element of kind W that must be there, and that the view does not keep.
    template <class W>
    static Element Checked(const char* name, const char* inside) {
        return {name, inside, kindName<W>(), [](Node* node) { return dynamic_cast<W*>(node) != nullptr; }};
    }

    // The elements of `root`, loaded from `layout` (the name the errors give).
    LayoutBinder(Node& root, std::string layout) : _root(root), _layout(std::move(layout)) {}

    Node& root() const { return _root; }
    const std::string& layout() const { return _layout; }

    // Resolves the table in order. Throws ElementError.
    void bind(const std::vector<Element>& elements) const;

    // The first element named `name` anywhere below `scope`, of kind W. Throws ElementError.
    template <class W = Node>
    W& find(const Node& scope, std::string_view name) const {
        return as<W>(lookUp(scope, name, false, kindName<W>()), name);
    }
    // The child of `parent` named `name`, of kind W (an element of that name deeper down does
    // not count). Throws ElementError.
    template <class W = Node>
    W& child(const Node& parent, std::string_view name) const {
        return as<W>(lookUp(parent, name, true, kindName<W>()), name);
    }

    // A repeated group: the N elements named by `pattern` with "{}" standing for first,
    // first + 1, ... first + N - 1, each anywhere below `scope` and of kind W. Throws ElementError
    // for the first member that is missing or of another kind.
    template <class W, size_t N>
    std::array<W*, N> group(const Node& scope, std::string_view pattern, int first = 0) const {
        std::array<W*, N> members{};
        for (size_t i = 0; i < N; ++i) members[i] = &find<W>(scope, memberName(pattern, first + int(i)));
        return members;
    }
    // As group, each member a child of `parent`.
    template <class W, size_t N>
    std::array<W*, N> childGroup(const Node& parent, std::string_view pattern, int first = 0) const {
        std::array<W*, N> members{};
        for (size_t i = 0; i < N; ++i) members[i] = &child<W>(parent, memberName(pattern, first + int(i)));
        return members;
    }

    // The name errors give for the kind W.
    template <class W>
    static const char* kindName() {
        if constexpr (std::is_same_v<W, ui::Button>)
            return "button";
        else if constexpr (std::is_same_v<W, ui::ImageView>)
            return "image";
        else if constexpr (std::is_same_v<W, ui::Text>)
            return "text";
        else if constexpr (std::is_same_v<W, ui::TextAtlas>)
            return "digit label";
        else if constexpr (std::is_same_v<W, ui::LoadingBar>)
            return "progress bar";
        else if constexpr (std::is_same_v<W, ui::ListView>)
            return "list view";
        else if constexpr (std::is_same_v<W, ui::CheckBox>)
            return "check box";
        else if constexpr (std::is_same_v<W, ui::TextField>)
            return "text field";
        else if constexpr (std::is_same_v<W, ui::Layout>)
            return "panel";
        else if constexpr (std::is_same_v<W, ui::Widget>)
            return "widget";
        else
            return "node";
    }

private:
    // The node named `name` in `scope` (below it, or among its children when `direct`).
    Node& lookUp(const Node& scope, std::string_view name, bool direct, const char* kind) const;
    template <class W>
    W& as(Node& node, std::string_view name) const {
        auto* w = dynamic_cast<W*>(&node);
        if (!w) throwMistyped(node, name, kindName<W>());
        return *w;
    }
    [[noreturn]] void throwMistyped(const Node& node, std::string_view name, const char* kind) const;
    static std::string memberName(std::string_view pattern, int index) {
        return fmt::format(fmt::runtime(pattern), index);
    }

    Node& _root;
    std::string _layout;
};

}  // namespace engine
