/*
 * Exercises the scene graph through its public calls: child order, lookup, enter and exit,
 * cascading, transforms, cloning and release, then the director's sizes and scene change. Tests
 * that need a live tree get a running scene from runScene() and move time on with
 * director().tick(). Handing a node to addChild with std::move empties the test's own pointer, so
 * a raw pointer is taken first, and a weak_ptr shows whether the node still lives. A removed node
 * with no other owner is kept until the next tick ends, which is why some tests still read raw
 * pointers after a removal.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Action.h"
#include "engine/Node.h"
#include "engine/Sprite.h"

using namespace engine;
using enginetest::EngineTest;

namespace {

using NodeTree = EngineTest;

TEST_F(NodeTree, ChildrenAreKeptInDrawingOrderByZThenArrival) {
    auto parent = Node::create();
    auto named = [](const char* n) {
        auto c = Node::create();
        c->setName(n);
        return c;
    };
    parent->addChild(named("a"), 1);
    parent->addChild(named("b"), -1);
    parent->addChild(named("c"), 1);
    parent->addChild(named("d"), 0);
    auto order = [&] {
        std::string s;
        for (auto& c : parent->getChildren()) s += c->getName();
        return s;
    };
    // By z: b at -1, d at 0, then a and c, which share 1 and so keep the order in which they were
    // added.
    EXPECT_EQ(order(), "bdac");
    // Re-ordering puts the node after its new equals, as if it arrived now.
    parent->getChildByName("a")->setLocalZOrder(1);
    EXPECT_EQ(order(), "bdca");
    parent->getChildByName("b")->setLocalZOrder(5);
    // Moving b from -1 to 5 takes it from first to last, while d, c and a keep their places among
    // themselves.
    EXPECT_EQ(order(), "dcab");
}

TEST_F(NodeTree, FindsChildrenByNameAndTagDirectlyOrAnywhereBelow) {
    auto root = Node::create();
    auto panel = Node::create();
    auto button = Node::create();
    button->setName("ok_btn");
    button->setTag(7);
    Node* rawButton = button.get();
    panel->addChild(std::move(button));
    root->addChild(std::move(panel));
    // getChildByName looks one level down, whereas findByName searches the whole subtree; the
    // button sits two levels below root.
    EXPECT_EQ(root->getChildByName("ok_btn"), nullptr);  // not a direct child
    EXPECT_EQ(root->findByName("ok_btn"), rawButton);
    EXPECT_EQ(root->getChildren()[0]->getChildByTag(7), rawButton);
    EXPECT_EQ(root->findByName<Sprite>("ok_btn"), nullptr);  // wrong type
    EXPECT_EQ(root->findByName("missing"), nullptr);
}

TEST_F(NodeTree, EnterAndExitFollowTheRunningScene) {
    Scene* scene = runScene();
    auto parent = Node::create();
    auto child = Node::create();
    Node* rawChild = child.get();
    Node* rawParent = parent.get();
    int enters = 0, exits = 0;
    child->setOnEnterCallback([&] { ++enters; });
    child->setOnExitCallback([&] { ++exits; });
    parent->addChild(std::move(child));
    // Having a parent is not enough to run: the parent itself is not in a running scene yet, so no
    // enter callback has fired.
    EXPECT_FALSE(rawChild->isRunning());
    scene->addChild(std::move(parent));
    // Attaching the parent passes the enter down to the child already below it.
    EXPECT_TRUE(rawChild->isRunning());
    EXPECT_EQ(enters, 1);
    rawParent->removeFromParent();
    // The test owns neither node by now. Reading rawChild relies on the removed subtree being held
    // until a later tick.
    EXPECT_FALSE(rawChild->isRunning());
    EXPECT_EQ(exits, 1);
}

// A layer whose onExit removes itself (as a dialog closing itself on leaving would).
class SelfRemovingOnExit : public Node {
public:
    int exits = 0;
    void onExit() override {
        ++exits;
        // Runs while the scene is already removing this node, so this second removal must not call
        // onExit again. The base call after it still needs the object alive.
        removeFromParent();
        Node::onExit();
    }
};

TEST_F(NodeTree, RemovingItselfFromItsOwnOnExitDoesNotRecurse) {
    Scene* scene = runScene();
    // This test keeps its own reference by passing a copy to addChild, so raw stays valid for the
    // checks after the removal.
    auto n = std::make_shared<SelfRemovingOnExit>();
    auto* raw = n.get();
    scene->addChild(n);
    scene->removeChild(raw);
    EXPECT_EQ(raw->exits, 1);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_EQ(raw->getParent(), nullptr);
}

TEST_F(NodeTree, OpacityAndColourCascadeOnlyFromParentsThatCascade) {
    auto parent = Node::create();
    auto child = Node::create();
    Node* c = child.get();
    parent->addChild(std::move(child));
    parent->setOpacity(128);
    parent->setColor({255, 0, 128});
    c->setOpacity(255);
    // Cascading is off until it is enabled on the parent, so the child shows its own 255 and its
    // default white in spite of the parent's values.
    EXPECT_EQ(c->getDisplayedOpacity(), 255);
    EXPECT_EQ(c->getDisplayedColor(), (Color3B{255, 255, 255}));
    parent->setCascadeOpacityEnabled(true);
    parent->setCascadeColorEnabled(true);
    // Own value times parent's value over 255: 255 * 128 / 255 = 128. The white child likewise
    // takes on the parent's colour, channel by channel.
    EXPECT_EQ(c->getDisplayedOpacity(), 128);
    EXPECT_EQ(c->getDisplayedColor(), (Color3B{255, 0, 128}));
    c->setOpacity(0);
    EXPECT_EQ(c->getDisplayedOpacity(), 0);
    parent->setOpacity(255);
    c->setOpacity(200);
    EXPECT_EQ(c->getDisplayedOpacity(), 200);
}

TEST_F(NodeTree, VisibilityInTreeNeedsEveryAncestorVisible) {
    auto a = Node::create();
    auto b = Node::create();
    Node* rb = b.get();
    a->addChild(std::move(b));
    EXPECT_TRUE(rb->isVisibleInTree());
    a->setVisible(false);
    EXPECT_FALSE(rb->isVisibleInTree());
    // Hiding an ancestor leaves the node's own flag alone, so the child shows again once the
    // ancestor does.
    EXPECT_TRUE(rb->isVisible());
}

TEST_F(NodeTree, TransformsPlaceTheAnchorAtThePositionAndScaleAroundIt) {
    auto parent = Node::create();
    parent->setPosition(100, 50);
    parent->setScale(2.f);
    auto child = Node::create();
    child->setContentSize({40, 20});
    child->setAnchorPoint({0.5f, 0.5f});
    child->setPosition(10, 10);
    Node* c = child.get();
    parent->addChild(std::move(child));
    // Child content (0,0) is 20,10 left-below its anchor at (10,10) in the parent; the parent
    // doubles and moves by (100,50).
    EXPECT_EQ(c->convertToWorldSpace({0, 0}), (Vec2{100 + 2 * (10 - 20), 50 + 2 * (10 - 10)}));
    // In the parent's space, before the parent's scale: the corner is (10 - 20, 10 - 10) = (-10,
    // 0) and the size is unchanged.
    EXPECT_EQ(c->getBoundingBox(), (Rect{-10, 0, 40, 20}));
    // The parent's scale and position now apply: the corner is (100 + 2 * -10, 50 + 2 * 0) = (80,
    // 50) and 40x20 doubles to 80x40.
    EXPECT_EQ(c->getWorldBoundingBox(), (Rect{80, 50, 80, 40}));
    const Vec2 world{130, 70};
    // Undoes the parent, then the child: x is (130 - 100) / 2 - 10 + 20 = 25 and y is (70 - 50) /
    // 2 - 10 + 10 = 10. Mapping back must return the starting point.
    const Vec2 local = c->convertToNodeSpace(world);
    EXPECT_FLOAT_EQ(c->convertToWorldSpace(local).x, world.x);
    EXPECT_FLOAT_EQ(c->convertToWorldSpace(local).y, world.y);
}

TEST_F(NodeTree, RefusesCyclesAndSecondParents) {
    auto a = Node::create();
    auto b = Node::create();
    auto bRef = b;
    a->addChild(b);
    auto other = Node::create();
    other->addChild(bRef);  // already has a parent
    EXPECT_EQ(bRef->getParent(), a.get());
    // A refused addChild changes neither side: b stays under a, and other gains no child.
    EXPECT_EQ(other->getChildrenCount(), 0u);
    bRef->addChild(a);  // would be its own ancestor
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(bRef->getChildrenCount(), 0u);
}

TEST_F(NodeTree, CloneCopiesTheSubtreeAndItsProperties) {
    auto root = Node::create();
    root->setName("row");
    root->setPosition(3, 4);
    root->setOpacity(100);
    auto label = Node::create();
    label->setName("label");
    label->setTag(9);
    root->addChild(std::move(label), 2);
    auto copy = root->clone();
    EXPECT_EQ(copy->getName(), "row");
    EXPECT_EQ(copy->getPosition(), (Vec2{3, 4}));
    EXPECT_EQ(copy->getOpacity(), 100);
    ASSERT_NE(copy->getChildByName("label"), nullptr);
    // The copy must have a child node of its own; sharing the label would give one node two
    // parents.
    EXPECT_NE(copy->getChildByName("label"), root->getChildByName("label"));
    EXPECT_EQ(copy->getChildByName("label")->getTag(), 9);
    EXPECT_EQ(copy->getChildByName("label")->getLocalZOrder(), 2);
}

// --- lifetime: removal inside a node's own callback

TEST_F(NodeTree, NodeRemovingItsParentInsideItsOwnActionStaysAliveUntilTheFrameEnds) {
    Scene* scene = runScene();
    auto parent = Node::create();
    auto child = Node::create();
    Node* c = child.get();
    std::weak_ptr<Node> watch = child;
    parent->addChild(std::move(child));
    scene->addChild(std::move(parent));
    bool touchedAfterRemoval = false;
    // Both calls are instant and would otherwise run in the same tick, so a second call that stays
    // silent shows that the removal stopped the sequence midway.
    c->runAction(Sequence::create({CallFunc::create([c] { c->getParent()->removeFromParent(); }),
                                   CallFunc::create([&] { touchedAfterRemoval = true; })}));
    // The whole sequence was stopped by the removal, but the node is still intact in this tick;
    // ASan would flag any use of freed memory here and in the action manager.
    director().tick(0.016f);
    EXPECT_FALSE(touchedAfterRemoval);
    EXPECT_TRUE(watch.expired());  // released at the end of that tick
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(NodeTree, NodeRemovingItselfInsideItsOwnTimerIsSafe) {
    Scene* scene = runScene();
    auto n = Node::create();
    Node* raw = n.get();
    std::weak_ptr<Node> watch = n;
    scene->addChild(std::move(n));
    int fired = 0;
    // A delay of 0 makes the timer due in the very next tick, so the removal happens while the
    // scheduler is running this callback.
    raw->scheduleOnce(
        [&, raw](float) {
            ++fired;
            raw->removeFromParent();
            raw->setName("still here");  // would be a use after free without the release pool
        },
        0.f);
    director().tick(0.016f);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(watch.expired());
}

TEST_F(NodeTree, RemovedNodesAreCleanedUpAndReleasedAtTheNextSafePoint) {
    Scene* scene = runScene();
    auto n = Node::create();
    Node* raw = n.get();
    std::weak_ptr<Node> watch = n;
    scene->addChild(std::move(n));
    // The action and the timer both last a second and no tick has passed, so only the removal can
    // account for their being gone below.
    raw->runAction(MoveBy::create(1.f, {10, 0}));
    raw->schedule([](float) {}, 1.f);
    raw->removeFromParent();
    // Removal detaches and cleans up at once but puts off the release, which keeps raw usable on
    // the next line.
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(raw->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(director().getScheduler().timerCount(), 0u);
    // Even a tick of zero length reaches the point where removed nodes are released.
    director().tick(0.f);
    EXPECT_TRUE(watch.expired());
}

// --- director

TEST_F(NodeTree, VisibleWidthFollowsTheWindowAspectAtFixedHeight) {
    struct Case {
        int w, h;
        float visibleWidth;
    };
    // The height stays 768 and the width is 768 * w / h: 1920x1080 gives 1365.33, and 800x600
    // gives 1024.
    for (const Case& c : {Case{1364, 768, 1364.f}, Case{1024, 768, 1024.f}, Case{1920, 1080, 1365.3334f},
                          Case{2400, 1080, 1706.6666f}, Case{800, 600, 1024.f}}) {
        director().setWindowSize(c.w, c.h);
        EXPECT_NEAR(director().getVisibleSize().width, c.visibleWidth, 1e-3) << c.w << "x" << c.h;
        EXPECT_EQ(director().getVisibleSize().height, 768.f);
    }
    director().setWindowSize(1920, 1080);
    // Window pixels, y down -> design points, y up.
    const Vec2 p = director().windowToDesign({960, 1080});
    // One design point is 1080 / 768 pixels, so x is 960 * 768 / 1080 = 682.67. Pixel row 1080 is
    // the bottom edge, hence y = 0.
    EXPECT_NEAR(p.x, 682.6667f, 1e-3);
    EXPECT_NEAR(p.y, 0.f, 1e-4);
    EXPECT_NEAR(director().windowToDesign({0, 0}).y, 768.f, 1e-3);
    director().setWindowSize(0, 100);  // refused
    EXPECT_EQ(director().getWindowSize(), (Size{1920, 1080}));
}

TEST_F(NodeTree, ReplaceSceneWaitsForTheNextTick) {
    Scene* first = runScene();
    EXPECT_TRUE(first->isRunning());
    auto second = Scene::create();
    Scene* raw = second.get();
    director().replaceScene(std::move(second));
    // The change is only queued here, so code running in the old scene can ask for a new one and
    // still finish in the old.
    EXPECT_EQ(director().getRunningScene(), first);
    director().tick(0.f);
    EXPECT_EQ(director().getRunningScene(), raw);
    EXPECT_TRUE(raw->isRunning());
}

}  // namespace
