#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/EventDispatcher.h"
#include "engine/Node.h"

using namespace engine;
using enginetest::EngineTest;

namespace {

class Events : public EngineTest {
protected:
    // Asks the director on every call instead of keeping a reference, since the fixture resets the
    // director between tests.
    EventDispatcher& bus() { return director().getEventDispatcher(); }

    // A node of the given size at the given place under parent, with a touch listener that
    // claims touches inside its box and records what it saw.
    struct Pad {
        // Borrowed: the tree owns the node, so this pointer is good only while the node stays in
        // the tree or someone else holds it.
        Node* node;
        std::shared_ptr<EventListenerTouchOneByOne> listener;
    };
    // The callbacks keep a reference to log and a raw pointer to the node, so log must outlive the
    // last dispatch that can reach them. Position and size come from box in the parent's
    // coordinates.
    Pad pad(Node* parent, const char* name, Rect box, std::vector<std::string>& log, bool swallow = true) {
        auto n = Node::create();
        n->setName(name);
        n->setPosition(box.origin);
        n->setContentSize(box.size);
        // Taken before the move below, which leaves n empty.
        Node* raw = n.get();
        parent->addChild(std::move(n));
        auto l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallow);
        std::string tag = name;
        l->onTouchBegan = [raw, tag, &log](Touch* t, Event*) {
            // The point is brought into the node's own space, so the box to test starts at 0,0
            // wherever the node stands. With a button at {600, 300} in a dialog at the origin, a
            // touch at {650, 320} becomes {50, 20}.
            const Vec2 p = raw->convertToNodeSpace(t->getLocation());
            if (!Rect(0, 0, raw->getContentSize().width, raw->getContentSize().height).containsPoint(p))
                return false;
            log.push_back(tag + ":began");
            return true;
        };
        // These three test no position: a touch is followed up only with a listener that claimed
        // its beginning, even if it has since moved off the box.
        l->onTouchMoved = [tag, &log](Touch*, Event*) { log.push_back(tag + ":moved"); };
        l->onTouchEnded = [tag, &log](Touch*, Event*) { log.push_back(tag + ":ended"); };
        l->onTouchCancelled = [tag, &log](Touch*, Event*) { log.push_back(tag + ":cancelled"); };
        bus().addEventListenerWithSceneGraphPriority(l, raw);
        return {raw, l};
    }
    using Log = std::vector<std::string>;
};

// --- custom events

TEST_F(Events, PayloadKeepsItsShapeAndReadsWithTypedAccessors) {
    EventPayload none;
    EXPECT_TRUE(none.isNone());
    EXPECT_EQ(none.size(), 0u);
    auto one = EventPayload::of(3);
    EXPECT_TRUE(one.isSingle());
    EXPECT_EQ(one.get<int>(), 3);
    EXPECT_EQ(one.asInt(), 3);
    EXPECT_THROW(one.get<std::string>(), std::bad_any_cast);
    auto list = EventPayload::list({uint16_t(2), false});
    EXPECT_TRUE(list.isList());
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.asInt(0), 2);  // whatever integer type the poster used
    EXPECT_EQ(list.asBool(1), false);
    // tryAt wants the exact stored type, so int finds nothing where a uint16_t lies, while asInt
    // above converts.
    EXPECT_EQ(list.tryAt<int>(0), nullptr);
    EXPECT_EQ(*list.tryAt<uint16_t>(0), 2);
    // Past the end, asInt answers with an empty optional and at throws. Callers that cannot be
    // sure of the list's length need the first form.
    EXPECT_FALSE(list.asInt(5).has_value());
    EXPECT_THROW(list.at<bool>(5), std::out_of_range);
    EXPECT_FALSE(EventPayload::of(std::string("x")).asInt().has_value());
}

TEST_F(Events, ListenersRunInPriorityOrderAndAnErrorEndsOnlyItsOwnCall) {
    Log log;
    bus().addEventListenerWithFixedPriority(
        EventListenerCustom::create("e", [&](EventCustom&) { log.push_back("p5"); }), 5);
    // Listeners added without a priority run after -1 and before 5, in the order they were added.
    bus().addCustomEventListener("e", [&](EventCustom&) {
        log.push_back("p1 throws");
        // The exception stays within this one callback: later listeners of the same event still
        // run, and nothing reaches the caller of dispatchCustomEvent.
        throw std::runtime_error("boom");
    });
    bus().addEventListenerWithFixedPriority(
        EventListenerCustom::create("e", [&](EventCustom&) { log.push_back("p-1"); }), -1);
    bus().addCustomEventListener(
        "e", [&](EventCustom& ev) { log.push_back("p1 " + ev.getPayload().get<std::string>()); });
    bus().addCustomEventListener("other", [&](EventCustom&) { log.push_back("other"); });
    bus().dispatchCustomEvent("e", EventPayload::of(std::string("x")));
    EXPECT_EQ(log, (Log{"p-1", "p1 throws", "p1 x", "p5"}));
}

TEST_F(Events, ACrowdOfListenersRunsByPriorityThenRegistrationAndOnesRemovedOnTheWayAreSkipped) {
    // More listeners of one name than a dispatch holds in place, priorities interleaved.
    Log log;
    // Keeps a handle to each listener by index, so that single ones can be removed or disabled
    // below.
    std::vector<std::shared_ptr<EventListenerCustom>> made;
    const int priorities[] = {3, 1, 2, 1, 3, 0, 2, 1, 0, 3, 2, 1};
    for (size_t i = 0; i < std::size(priorities); ++i) {
        // The tag is priority, dot, index: the seventh listener, index 6 with priority 2, logs
        // "2.6".
        const std::string tag = std::to_string(priorities[i]) + "." + std::to_string(i);
        auto l = EventListenerCustom::create("crowd", [&log, tag](EventCustom&) { log.push_back(tag); });
        bus().addEventListenerWithFixedPriority(l, priorities[i]);
        made.push_back(l);
    }
    bus().removeEventListener(made[4]);  // before the dispatch: never heard
    // A disabled listener stays registered but is passed over when its turn comes.
    made[11]->setEnabled(false);
    // Last of priority 0: removes one of priority 1 before its turn comes.
    bus().addEventListenerWithFixedPriority(
        EventListenerCustom::create("crowd", [&](EventCustom&) { bus().removeEventListener(made[7]); }), 0);
    bus().dispatchCustomEvent("crowd");
    // Nine of the twelve tagged listeners are heard. 3.4 was removed beforehand, 1.11 is disabled,
    // and 1.7 is taken out by the priority 0 listener that runs right after 0.8. Equal priorities
    // keep the order of registration, so 2.6 comes before 2.10.
    EXPECT_EQ(log, (Log{"0.5", "0.8", "1.1", "1.3", "2.2", "2.6", "2.10", "3.0", "3.9"}));
}

TEST_F(Events, RemovingListenersByNameDuringADispatchSilencesThemAtOnce) {
    Log log;
    bus().addCustomEventListener("game_start", [&](EventCustom&) {
        log.push_back("first");
        // This also removes the listener that is running. Its own call still finishes, but
        // "second", which is next in line, must no longer be heard.
        bus().removeCustomEventListeners("game_start");
    });
    bus().addCustomEventListener("game_start", [&](EventCustom&) { log.push_back("second"); });
    bus().addCustomEventListener("delegate", [&](EventCustom&) { log.push_back("delegate"); });
    bus().dispatchCustomEvent("game_start");
    EXPECT_EQ(log, (Log{"first"}));
    bus().dispatchCustomEvent("game_start");
    bus().dispatchCustomEvent("delegate");
    EXPECT_EQ(log, (Log{"first", "delegate"}));
    EXPECT_FALSE(bus().hasCustomListeners("game_start"));
}

TEST_F(Events, ListenerRemovingItselfAndAnotherInsideTheDispatch) {
    Log log;
    // Declared before the lambda, which captures both by reference: victim gets its value only
    // after the first listener has been added.
    std::shared_ptr<EventListenerCustom> self, victim;
    self = bus().addCustomEventListener("e", [&](EventCustom&) {
        log.push_back("self");
        bus().removeEventListener(self);
        bus().removeEventListener(victim);
        // With the listener already removed from the bus, the dispatcher must hold its own
        // reference until the call returns, or this line would destroy the closure while it runs.
        self.reset();  // drops the last outside reference to the running listener
    });
    victim = bus().addCustomEventListener("e", [&](EventCustom&) { log.push_back("victim"); });
    bus().dispatchCustomEvent("e");
    bus().dispatchCustomEvent("e");
    EXPECT_EQ(log, (Log{"self"}));
    EXPECT_EQ(bus().listenerCount(), 0u);
}

TEST_F(Events, PostingInsideAListenerIsDeliveredInFullBeforeItContinues) {
    Log log;
    bus().addCustomEventListener("outer", [&](EventCustom&) {
        log.push_back("outer begins");
        // Dispatch is a plain nested call and not a queue, so "inner 7" is logged between the two
        // outer lines.
        bus().dispatchCustomEvent("inner", EventPayload::of(7));
        log.push_back("outer ends");
    });
    bus().addCustomEventListener("inner", [&](EventCustom& e) {
        log.push_back("inner " + std::to_string(e.getPayload().get<int>()));
    });
    // Added during the outer dispatch: hears the next inner post, not this outer one.
    bus().addCustomEventListener("outer", [&](EventCustom&) { log.push_back("late outer"); });
    bus().dispatchCustomEvent("outer");
    EXPECT_EQ(log, (Log{"outer begins", "inner 7", "outer ends", "late outer"}));
}

TEST_F(Events, NodeBoundListenersActOnlyWhileTheirNodeIsInTheRunningScene) {
    Scene* scene = runScene();
    auto n = Node::create();
    Node* raw = n.get();
    int heard = 0;
    bus().addEventListenerWithSceneGraphPriority(
        EventListenerCustom::create("set_player", [&](EventCustom&) { ++heard; }), raw);
    bus().dispatchCustomEvent("set_player");
    EXPECT_EQ(heard, 0);
    // n is copied, not moved, so the test still holds the node after removeFromParent. The third
    // dispatch therefore meets a living but detached node, not a destroyed one.
    scene->addChild(n);
    bus().dispatchCustomEvent("set_player");
    EXPECT_EQ(heard, 1);
    raw->removeFromParent();
    bus().dispatchCustomEvent("set_player");
    EXPECT_EQ(heard, 1);
    // Dropped with the node.
    n.reset();
    // A tick of zero length passes between the node's release and the count, so the listener is
    // not required to vanish at the very moment its node dies.
    director().tick(0.f);
    EXPECT_EQ(bus().listenerCount(), 0u);
}

TEST_F(Events, RemoveListenersForTargetCanReachTheWholeSubtree) {
    auto parent = Node::create();
    auto child = Node::create();
    Node* c = child.get();
    parent->addChild(std::move(child));
    bus().addEventListenerWithSceneGraphPriority(EventListenerCustom::create("a", [](EventCustom&) {}),
                                                 parent.get());
    bus().addEventListenerWithSceneGraphPriority(EventListenerCustom::create("a", [](EventCustom&) {}), c);
    bus().addCustomEventListener("a", [](EventCustom&) {});
    // Without the second argument only the parent's own listener goes: of three, the child's and
    // the unbound one remain.
    bus().removeEventListenersForTarget(parent.get());
    EXPECT_EQ(bus().listenerCount(), 2u);
    bus().addEventListenerWithSceneGraphPriority(EventListenerCustom::create("a", [](EventCustom&) {}),
                                                 parent.get());
    // With the parent's listener added again there are three. Passing true takes the parent's and
    // the child's, which leaves one.
    bus().removeEventListenersForTarget(parent.get(), true);
    EXPECT_EQ(bus().listenerCount(), 1u);  // the unbound one stays
}

// --- touches

TEST_F(Events, TouchGoesToTheTopMostClaimingListenerAndNoNodeBelowSeesIt) {
    Scene* scene = runScene();
    Log log;
    pad(scene, "table", {0, 0, 1364, 768}, log);
    Pad card = pad(scene, "card", {100, 100, 200, 300}, log);
    pad(scene, "badge", {500, 500, 50, 50}, log);  // above, but elsewhere: does not claim
    card.node->setLocalZOrder(-1);                 // now drawn below the table
    director().tap({150, 150});
    // {150, 150} lies inside both boxes. The table is now on top and swallows the touch, so the
    // card hears nothing.
    EXPECT_EQ(log, (Log{"table:began", "table:ended"}));
    log.clear();
    card.node->setLocalZOrder(1);
    // The three phases share touch id 0, so the move and the end go to the card that claimed the
    // beginning.
    director().touch(EventTouch::Phase::Began, 0, {150, 150});
    director().touch(EventTouch::Phase::Moved, 0, {160, 150});
    director().touch(EventTouch::Phase::Ended, 0, {160, 150});
    EXPECT_EQ(log, (Log{"card:began", "card:moved", "card:ended"}));
}

TEST_F(Events, ChildInsideAFullScreenDialogGetsTheTapBeforeTheDialog) {
    Scene* scene = runScene();
    Log log;
    pad(scene, "table", {0, 0, 1364, 768}, log);
    Pad dialog = pad(scene, "dialog", {0, 0, 1364, 768}, log);
    pad(dialog.node, "button", {600, 300, 160, 60}, log);
    // This point is inside the button, which spans x 600 to 760 and y 300 to 360, and inside the
    // dialog and table too. The later tap at {50, 50} misses the button and stops at the dialog.
    director().tap({650, 320});
    EXPECT_EQ(log, (Log{"button:began", "button:ended"}));
    log.clear();
    director().tap({50, 50});
    EXPECT_EQ(log, (Log{"dialog:began", "dialog:ended"}));
}

TEST_F(Events, HiddenNodesAndNodesOutsideTheRunningSceneGetNoTouches) {
    Scene* scene = runScene();
    Log log;
    pad(scene, "table", {0, 0, 1364, 768}, log);
    Pad menu = pad(scene, "menu", {0, 0, 400, 400}, log);
    Pad entry = pad(menu.node, "entry", {10, 10, 100, 100}, log);
    // Hiding the menu takes its child out as well: {50, 50} lies inside entry too, yet the touch
    // falls through to the table.
    menu.node->setVisible(false);
    director().tap({50, 50});
    EXPECT_EQ(log, (Log{"table:began", "table:ended"}));
    log.clear();
    menu.node->setVisible(true);
    // Now only the child is hidden, so the menu around it claims the same tap.
    entry.node->setVisible(false);
    director().tap({50, 50});
    EXPECT_EQ(log, (Log{"menu:began", "menu:ended"}));
    log.clear();
    // A node that is not in the running scene at all.
    auto loose = Node::create();
    // The loose node covers the whole design area and its callback claims without looking at the
    // position, so being outside the scene is the one thing that keeps it silent.
    loose->setContentSize({1364, 768});
    std::vector<std::string> looseLog;
    auto l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event*) {
        looseLog.push_back("loose");
        return true;
    };
    bus().addEventListenerWithSceneGraphPriority(l, loose.get());
    director().tap({700, 700});
    EXPECT_TRUE(looseLog.empty());
    EXPECT_EQ(log, (Log{"table:began", "table:ended"}));
}

TEST_F(Events, NonSwallowingClaimerLetsTheTouchThroughToTheNextOne) {
    Scene* scene = runScene();
    Log log;
    pad(scene, "under", {0, 0, 500, 500}, log);
    pad(scene, "over", {0, 0, 500, 500}, log, /*swallow=*/false);
    director().tap({10, 10});
    // The beginning travels down through both claimers before the end is sent, and the end follows
    // the same order from the top.
    EXPECT_EQ(log, (Log{"over:began", "under:began", "over:ended", "under:ended"}));
}

// The dispatcher keeps the touch order between taps: every change of the tree or of the
// listeners between two taps must show in the next one.
TEST_F(Events, TouchOrderFollowsEveryChangeOfTreeAndListenersBetweenTaps) {
    Scene* scene = runScene();
    Log log;
    const Rect all{0, 0, 1364, 768};
    // Every pad covers the whole area and swallows nothing, so a single tap visits all visible
    // listeners from top to bottom and the log shows the drawing order reversed.
    Pad a = pad(scene, "a", all, log, false);
    Pad a1 = pad(a.node, "a1", all, log, false);
    pad(a.node, "a2", all, log, false);
    Pad b = pad(scene, "b", all, log, false);
    Pad b1 = pad(b.node, "b1", all, log, false);
    a1.node->setLocalZOrder(-1);  // drawn before its parent
    b1.node->setLocalZOrder(-2);
    // Taps once and returns the tags that logged a beginning, without the suffix: "a1:began" gives
    // "a1", and the ":ended" entries are dropped. The size test has to come first, because size()
    // is unsigned and subtracting 6 from a shorter entry would wrap to a huge offset.
    auto began = [&] {
        log.clear();
        director().tap({10, 10});
        Log out;
        for (auto& e : log)
            if (e.size() > 6 && e.compare(e.size() - 6, 6, ":began") == 0)
                out.push_back(e.substr(0, e.size() - 6));
        return out;
    };
    // Drawing runs a1, a, a2, b1, b: children with a negative order come before their parent and
    // the others after it. Touches take the reverse.
    EXPECT_EQ(began(), (Log{"b", "b1", "a2", "a", "a1"}));
    // Raising a moves its whole subtree above b's, while the order inside each subtree stays as it
    // was.
    a.node->setLocalZOrder(1);
    EXPECT_EQ(began(), (Log{"a2", "a", "a1", "b", "b1"}));
    b1.node->setVisible(false);
    EXPECT_EQ(began(), (Log{"a2", "a", "a1", "b"}));
    // A second listener on a: the newer one first.
    auto extra = EventListenerTouchOneByOne::create();
    extra->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("a+:began");
        return true;
    };
    bus().addEventListenerWithSceneGraphPriority(extra, a.node);
    EXPECT_EQ(began(), (Log{"a2", "a+", "a", "a1", "b"}));
    // a2 moves under b, above b's own drawing.
    Node* a2 = a.node->getChildByName("a2");
    // A shared reference taken before the removal keeps a2 alive between its two parents. Its
    // listener has to stay bound through the move, as the next tap still expects to hear it.
    auto keep = a.node->childPtr(a2);
    a.node->removeChild(a2, false);
    b.node->addChild(keep);
    EXPECT_EQ(began(), (Log{"a+", "a", "a1", "a2", "b"}));
    bus().removeEventListener(extra);
    b1.node->setVisible(true);
    // Order 3 lifts a1 from below its parent to above it, so it now answers before a.
    a1.node->setLocalZOrder(3);
    EXPECT_EQ(began(), (Log{"a1", "a", "a2", "b", "b1"}));
    // Hiding a silences a1 with it, but not a2, which belongs to b by now.
    a.node->setVisible(false);
    EXPECT_EQ(began(), (Log{"a2", "b", "b1"}));
}

// The touch order is kept across changes of nodes that are no listener's node nor ancestor of
// one; what does move a listener's node shows in the next tap: a tree built aside, its
// listeners registered while it was outside the scene, joining the scene; a listener's node
// taking another z-order after changes elsewhere; a second dispatcher watching its own nodes
// in between.
TEST_F(Events, TouchOrderFollowsTheListenersNodesThroughChangesElsewhere) {
    Scene* scene = runScene();
    Log log;
    const Rect all{0, 0, 1364, 768};
    Pad a = pad(scene, "a", all, log, false);
    Pad b = pad(scene, "b", all, log, false);
    auto began = [&] {
        log.clear();
        director().tap({10, 10});
        Log out;
        for (auto& e : log)
            if (e.size() > 6 && e.compare(e.size() - 6, 6, ":began") == 0)
                out.push_back(e.substr(0, e.size() - 6));
        return out;
    };
    EXPECT_EQ(began(), (Log{"b", "a"}));

    // Nodes of no listener come and go, below z 0 too, around and between the listeners' nodes.
    auto plain = Node::create();
    Node* plainRaw = plain.get();
    scene->addChild(std::move(plain), -3);
    a.node->addChild(Node::create(), -1);
    b.node->addChild(Node::create(), 2);
    plainRaw->setLocalZOrder(5);
    EXPECT_EQ(began(), (Log{"b", "a"}));

    // A dialog built aside, with a button whose listener is registered before the dialog joins.
    auto dialog = Node::create();
    dialog->setContentSize(all.size);
    Node* dialogRaw = dialog.get();
    pad(dialogRaw, "button", all, log, false);
    EXPECT_EQ(began(), (Log{"b", "a"}));  // not in the scene: nothing of it
    scene->addChild(std::move(dialog), 1);
    EXPECT_EQ(began(), (Log{"button", "b", "a"}));

    // Another dispatcher orders its own listeners' nodes; this one still sees a's new z-order.
    EventDispatcher other;
    auto otherListener = EventListenerTouchOneByOne::create();
    otherListener->onTouchBegan = [](Touch*, Event*) { return false; };
    other.addEventListenerWithSceneGraphPriority(otherListener, plainRaw);
    other.dispatchTouch(EventTouch::Phase::Began, 7, {10, 10}, scene);
    a.node->setLocalZOrder(2);
    EXPECT_EQ(began(), (Log{"a", "button", "b"}));

    // Moved out of the scene and back under a: it follows a.
    auto keep = scene->childPtr(dialogRaw);
    scene->removeChild(dialogRaw, false);
    EXPECT_EQ(began(), (Log{"a", "b"}));
    a.node->addChild(std::move(keep), -1);
    EXPECT_EQ(began(), (Log{"a", "button", "b"}));
    other.removeAllEventListeners();
}

// A listener that, inside its began, destroys the node of a listener after it, registers a new
// one and taps again: the listener destroyed is not called, the nested tap sees the new order,
// and the outer touch goes on to the listeners still there.
TEST_F(Events, ListenersChangedInsideABeganAreHeldUntilTheTouchIsDelivered) {
    Scene* scene = runScene();
    Log log;
    const Rect all{0, 0, 1364, 768};
    pad(scene, "bottom", all, log, false);
    Pad doomed = pad(scene, "doomed", all, log, false);
    Pad top = pad(scene, "top", all, log, false);
    bool nested = false;
    top.listener->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("top:began");
        if (nested) return false;
        nested = true;
        scene->removeChild(doomed.node);  // destroyed at the next safe point: its listener now
        director().getEventDispatcher().removeEventListener(doomed.listener);
        doomed.listener.reset();
        pad(scene, "newest", all, log, false);
        director().tap({10, 10});  // a touch of its own, delivered whole first
        return true;
    };
    director().tap({10, 10});
    EXPECT_EQ(log, (Log{"top:began", "newest:began", "top:began", "bottom:began", "newest:ended",
                        "bottom:ended", "bottom:began", "top:ended", "bottom:ended"}));
}

TEST_F(Events, NodeRemovingItselfOrItsParentInItsTouchCallbackIsSafe) {
    Scene* scene = runScene();
    Log log;
    Pad dialog = pad(scene, "dialog", {0, 0, 1364, 768}, log);
    Pad close = pad(dialog.node, "close", {0, 0, 100, 100}, log);
    // Watches the dialog without keeping it alive. The shared pointer that childPtr returns is
    // gone at the end of this statement.
    std::weak_ptr<Node> watchDialog = scene->childPtr(dialog.node);
    // Replaces the callback that pad installed, so the log gets "closed" where "close:ended" would
    // have stood. The node pointer is copied into the closure, the rest is captured by reference.
    close.listener->onTouchEnded = [&, node = close.node](Touch*, Event*) {
        node->getParent()->removeFromParent();  // the dialog, and with it this node
        node->setName("closed");                // still alive: released after the dispatch
        log.push_back(node->getName());
    };
    director().tap({10, 10});
    EXPECT_EQ(log, (Log{"close:began", "closed"}));
    // The dialog has to be gone once tap returns, with no tick in between, so whatever held it
    // during the dispatch has let go.
    EXPECT_TRUE(watchDialog.expired());
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    director().tap({10, 10});  // nobody left to answer
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(Events, WindowPixelsAreConvertedToDesignPointsBeforeDispatch) {
    director().setWindowSize(2728, 1536);  // twice the design
    Scene* scene = runScene();
    Log log;
    pad(scene, "corner", {0, 0, 100, 100}, log);
    // Window y grows downwards: pixel (20, 1500) is design (10, 18).
    director().touchBeganInWindow(0, {20, 1500});
    director().touchEndedInWindow(0, {20, 1500});
    EXPECT_EQ(log, (Log{"corner:began", "corner:ended"}));
    log.clear();
    // The pixel {20, 20} becomes design point {10, 758}, far above the corner pad, which ends at y
    // 100.
    director().touchBeganInWindow(0, {20, 20});  // top-left: outside
    EXPECT_TRUE(log.empty());
}

// --- back key

TEST_F(Events, BackKeyGoesToTheNewestListenerFirstWhichCanStopIt) {
    Scene* scene = runScene();
    Log log;
    // Builds a listener with a release callback and no press callback. The stop flag is copied in,
    // so each listener keeps the behaviour it was made with.
    auto keyListener = [&](const char* name, bool stop) {
        auto l = EventListenerKeyboard::create();
        std::string tag = name;
        l->onKeyReleased = [&log, tag, stop](KeyCode k, Event* e) {
            if (k != KeyCode::Back) return;
            log.push_back(tag);
            if (stop) e->stopPropagation();
        };
        return l;
    };
    auto base = Node::create();
    bus().addEventListenerWithSceneGraphPriority(keyListener("base", true), base.get());
    scene->addChild(base);
    director().keyReleased(KeyCode::Back);
    EXPECT_EQ(log, (Log{"base"}));
    log.clear();

    auto dialog = Node::create();
    bus().addEventListenerWithSceneGraphPriority(keyListener("dialog", true), dialog.get());
    scene->addChild(dialog);
    auto chat = Node::create();
    bus().addEventListenerWithSceneGraphPriority(keyListener("chat", false), chat.get());
    scene->addChild(chat);
    director().keyReleased(KeyCode::Back);
    EXPECT_EQ(log, (Log{"chat", "dialog"}));  // the chat lets it through, the dialog stops it
    log.clear();
    // The local pointer keeps the dialog alive, but its listener falls silent on leaving the
    // scene. The key then passes through the chat and reaches base, which the dialog had shielded
    // before.
    dialog->removeFromParent();
    director().keyPressed(KeyCode::Back);  // nobody listens to presses
    director().keyReleased(KeyCode::Back);
    EXPECT_EQ(log, (Log{"chat", "base"}));
}

}  // namespace

// --- mouse buttons and the window

namespace {

TEST_F(Events, ARightClickGoesToTheNewestLiveMouseListenerFirstAndCanBeStopped) {
    Scene* scene = runScene();
    Log log;
    auto older = EventListenerMouse::create();
    older->onMouseDown = [&](EventMouse* e) {
        log.push_back("older:" + std::to_string(int(e->getLocation().x)));
    };
    bus().addEventListenerWithSceneGraphPriority(older, scene);
    auto detached = Node::create();  // not in the scene: hears nothing
    auto off = EventListenerMouse::create();
    off->onMouseDown = [&](EventMouse*) { log.push_back("off"); };
    bus().addEventListenerWithSceneGraphPriority(off, detached.get());
    auto newer = EventListenerMouse::create();
    // Captured by reference, so the same listener lets the first click through and stops the
    // second.
    bool stop = false;
    newer->onMouseDown = [&](EventMouse* e) {
        log.push_back(e->getButton() == MouseButton::Right ? "newer:right" : "newer:middle");
        if (stop) e->stopPropagation();
    };
    // This one has a fixed priority while the older one is bound to a node. It is still heard
    // first because it was added later.
    bus().addEventListenerWithFixedPriority(newer, 1);
    director().rightClick({40, 50});
    EXPECT_EQ(log, (Log{"newer:right", "older:40"}));
    log.clear();
    stop = true;
    director().mouseDown(MouseButton::Middle, {1, 2});
    EXPECT_EQ(log, (Log{"newer:middle"}));
}

TEST_F(Events, AttentionRequestsAreCountedAndGoToTheBackendWhenOneIsInstalled) {
    int asked = 0;
    director().requestAttention();  // headless: nothing to flash
    director().setAttentionRequester([&] { ++asked; });
    director().requestAttention();
    director().setAttentionRequester(nullptr);
    director().requestAttention();
    EXPECT_EQ(asked, 1);
    // All three requests count, though just the one made while a requester was installed was
    // passed on.
    EXPECT_EQ(director().getAttentionRequests(), 3u);
}

}  // namespace
