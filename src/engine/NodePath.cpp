/*
 * Splits a path into names, walks the tree in drawing order and checks each candidate's names from
 * the last one upward. The walk carries two results, the latest match and the latest visible one,
 * and the visible one is preferred at the end.
 */
#include "engine/NodePath.h"

#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/Scene.h"

namespace engine {

namespace {

std::vector<std::string_view> splitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string_view::npos ? path.size() : slash;
        // Empty pieces are dropped, so "/a//b/" yields a and b. The pieces are views into path and
        // must not outlive it.
        if (end > start) parts.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

bool chainEndsWith(const Node& node, const std::vector<std::string_view>& parts) {
    const Node* n = &node;
    for (size_t i = parts.size(); i-- > 0;) {
        while (n && n->getName().empty()) n = n->getParent();
        if (!n || n->getName() != parts[i]) return false;
        // The climb does not stop at the search root, so names above it can also satisfy the path.
        n = n->getParent();
    }
    return true;
}

// In drawing order (children of negative z below their parent): the last match is on top.
void visitDrawn(Node& node, const std::vector<std::string_view>& parts, Node*& topVisible, Node*& top) {
    const auto& children = node.getChildren();
    size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
        visitDrawn(*children[i], parts, topVisible, top);
    // Needs at least one part, which findByPath ensures. The direct name test also keeps out
    // unnamed nodes: chainEndsWith skips them, so an unnamed child of a match would otherwise
    // match as well.
    if (node.getName() == parts.back() && chainEndsWith(node, parts)) {
        top = &node;
        if (node.isVisibleInTree()) topVisible = &node;
    }
    for (; i < children.size(); ++i) visitDrawn(*children[i], parts, topVisible, top);
}

}  // namespace

Node* findByPath(Node& root, std::string_view path) {
    const auto parts = splitPath(path);
    if (parts.empty()) return nullptr;
    Node *topVisible = nullptr, *top = nullptr;
    visitDrawn(root, parts, topVisible, top);
    return topVisible ? topVisible : top;
}

Node* findInRunningScene(std::string_view path) {
    Scene* scene = Director::getInstance().getRunningScene();
    return scene ? findByPath(*scene, path) : nullptr;
}

}  // namespace engine
