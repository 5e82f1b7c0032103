// The layout binder's one policy: every element a view asks for is found by name, in its parent,
// of its kind, or the view's build fails with an ElementError naming the layout and the element;
// a repeated group is found member by member, in order, and one missing member fails it whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/ImageView.h"
#include "engine/LayoutBinder.h"
#include "engine/Text.h"

using namespace engine;

namespace {

constexpr const char* kFile = "ui/probe.csb";

// Two rows of a table (the third lacks its score), a panel whose child "score_0" is also the
// name of an element inside its first row, and a button that is not an image.
const char* kLayout = R"({"format": "tuk-layout", "version": 1, "root": {
  "type": "Node", "name": "probe_root", "children": [
    {"type": "Node", "name": "panel", "children": [
      {"type": "Node", "name": "row_0", "children": [
        {"type": "Text", "name": "name_0", "text": "first"}, {"type": "TextAtlas", "name": "score_0", "charMap": "d.png", "itemWidth": 9, "itemHeight": 9}]},
      {"type": "Node", "name": "row_1", "children": [
        {"type": "Text", "name": "name_1", "text": "second"}, {"type": "TextAtlas", "name": "score_1", "charMap": "d.png", "itemWidth": 9, "itemHeight": 9}]},
      {"type": "Node", "name": "row_2", "children": [
        {"type": "Text", "name": "name_2", "text": "third"}, {"type": "ImageView", "name": "score_2"}]},
      {"type": "TextAtlas", "name": "score_0", "charMap": "d.png", "itemWidth": 9, "itemHeight": 9},
      {"type": "Button", "name": "go_btn"}]}]}})";

// The members are built in the order they are declared: root must come first, because layout and
// panel are both made from the tree it holds.
class LayoutBinderTest : public ::testing::Test {
protected:
    std::shared_ptr<Node> root = LayoutLoader::createNodeFromString(kLayout, kFile);
    LayoutBinder layout{*root, kFile};
    Node& panel = *root->findByName("panel");
};

TEST_F(LayoutBinderTest, ElementsAndGroupsAreFoundByNameParentAndKind) {
    ui::Button* go = nullptr;
    ui::Text* name = nullptr;
    // With a null parent the whole layout is searched, so go_btn is found although it sits below
    // panel and not directly below the root. Bound stores what it finds in the given pointer,
    // while Checked only demands that the element is there and of its kind.
    layout.bind({LayoutBinder::Bound("go_btn", nullptr, go), LayoutBinder::Bound("name_1", "row_1", name),
                 LayoutBinder::Checked<ui::TextAtlas>("score_1", "panel")});
    ASSERT_TRUE(go && name);
    EXPECT_EQ(go->getName(), "go_btn");
    EXPECT_EQ(name->getString(), "second");

    // The braces in the pattern are replaced by the index, here 0, 1 and 2. The members lie in
    // three different rows, so the search goes through the whole tree below the given node.
    const auto names = layout.group<ui::Text, 3>(*root, "name_{}");
    EXPECT_EQ(names[0]->getString(), "first");
    EXPECT_EQ(names[2]->getString(), "third");
    // The last argument is the first index: two members from 1 are name_1 and name_2.
    const auto later = layout.group<ui::Text, 2>(*root, "name_{}", 1);
    EXPECT_EQ(later[0]->getString(), "second");
    EXPECT_EQ(later[1]->getString(), "third");

    // Anywhere below: the first in the tree's order, the row's; a child: the panel's own.
    EXPECT_EQ(layout.find<ui::TextAtlas>(panel, "score_0").getParent()->getName(), "row_0");
    EXPECT_EQ(layout.child<ui::TextAtlas>(panel, "score_0").getParent(), &panel);
    // One member is all that panel can give: its own children include score_0, but score_1 lies
    // inside row_1. Asking for two is among the failures in the next test.
    const auto own = layout.childGroup<ui::TextAtlas, 1>(panel, "score_{}");
    EXPECT_EQ(own[0]->getParent(), &panel);
}

TEST_F(LayoutBinderTest, AMissingOrMistypedElementOrGroupMemberFailsNamingLayoutAndElement) {
    // One look-up that must fail: what labels the case in the test output, ask runs it, and says
    // is a part of the expected message.
    struct Case {
        const char* what;
        std::function<void(const LayoutBinder&)> ask;
        const char* says;
    };
    ui::Button* button = nullptr;
    ui::ImageView* image = nullptr;
    ui::Text* text = nullptr;
    // This row holds name_0 and score_0 only, so name_1 exists in the layout but not below this
    // node.
    const Node& row0 = *root->findByName("row_0");
    // The cases tell apart four faults: a missing element, a missing parent, a wrong kind, and an
    // element that lies deeper than a direct child. In the groups the earlier members are all
    // found, so the message must name the exact member that fails: name_3 after three good names,
    // score_2 after two good digit labels, and score_1 after the panel's own score_0.
    const Case cases[] = {
        {"a missing element",
         [&](const LayoutBinder& l) { l.bind({LayoutBinder::Bound("stop_btn", nullptr, button)}); },
         "element \"stop_btn\" (button) is missing"},
        {"an element outside its parent",
         [&](const LayoutBinder& l) { l.bind({LayoutBinder::Bound("name_1", "row_0", text)}); },
         "element \"name_1\" (text) is missing from \"row_0\""},
        {"a parent that is not there",
         [&](const LayoutBinder& l) { l.bind({LayoutBinder::Checked<ui::Text>("name_1", "row_9")}); },
         "element \"name_1\" has no parent \"row_9\""},
        {"a mistyped element",
         [&](const LayoutBinder& l) { l.bind({LayoutBinder::Bound("go_btn", nullptr, image)}); },
         "element \"go_btn\" is a Button, not a image"},
        {"a typed look-up of a missing element",
         [&](const LayoutBinder& l) { l.find<ui::Text>(row0, "name_1"); },
         "element \"name_1\" (text) is missing from \"row_0\""},
        {"a typed look-up of a mistyped element",
         [&](const LayoutBinder& l) { l.find<ui::Text>(panel, "go_btn"); },
         "element \"go_btn\" is a Button, not a text"},
        {"a child that is only deeper down",
         [&](const LayoutBinder& l) { l.child<ui::Text>(panel, "name_0"); },
         "element \"name_0\" (text) is not a child of \"panel\""},
        {"a group with one member missing",
         [&](const LayoutBinder& l) { (void)l.group<ui::Text, 4>(*root, "name_{}"); },
         "element \"name_3\" (text) is missing"},
        {"a group with one member of another kind",
         [&](const LayoutBinder& l) { (void)l.group<ui::TextAtlas, 3>(panel, "score_{}"); },
         "element \"score_2\" is a ImageView, not a digit label"},
        {"a group of children with one member only deeper down",
         [&](const LayoutBinder& l) { (void)l.childGroup<ui::TextAtlas, 2>(panel, "score_{}"); },
         "element \"score_1\" (digit label) is not a child of \"panel\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only ElementError is caught. An exception of another type leaves the loop and fails the
        // test through gtest.
        try {
            c.ask(layout);
            // Reached only when the look-up returned normally. The failure is recorded without
            // leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const ElementError& e) {
            const std::string what = e.what();
            // Searching backwards from position 0 can match only at the start, so this demands
            // that the message begins with the layout's name.
            EXPECT_EQ(what.rfind(std::string(kFile) + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
        }
    }
    // Both pointers went through a failed bind: button with a name that is not there, image with a
    // name that belongs to a Button. Neither may have been written.
    EXPECT_EQ(button, nullptr);
    EXPECT_EQ(image, nullptr) << "a mistyped element is never kept";
}

}  // namespace
