// The event bus on the engine's dispatcher: payload shapes, removal by name and by node, and
// listeners that fail.
#include <gtest/gtest.h>

#include <stdexcept>

#include "LogCapture.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "tuk/common/EventEx.h"
#include "tuk/controller/EventDefine.h"

using engine::EventPayload;
using tuk::EventEx;

namespace {

// A listener that is no node, so it is registered through a shared pointer. It offers a handler
// for each of the two accepted signatures, with and without the payload, and one that throws.
struct Recorder {
    std::vector<EventPayload> got;
    int calls = 0;
    void Handle(const EventPayload& p) { got.push_back(p); }
    void HandleNoArgs() { ++calls; }
    void Fail(const EventPayload&) { throw std::runtime_error("listener failed"); }
};

// A listener that is a node. Its handler takes the whole engine event, so both the name and the
// payload can be checked.
struct SeatNode : engine::Node {
    std::vector<std::string> names;
    std::vector<EventPayload> payloads;
    void HandleEvent(engine::EventCustom& e) {
        names.emplace_back(e.getEventName());
        payloads.push_back(e.getPayload());
    }
};

// Listeners sit in the director's dispatcher. Resetting it before and after each test keeps one
// test's registrations from answering the next test's posts.
class EventExTest : public ::testing::Test {
protected:
    void SetUp() override { engine::Director::resetInstance(); }
    void TearDown() override { engine::Director::resetInstance(); }
};

}  // namespace

TEST_F(EventExTest, PayloadKeepsItsShape) {
    auto r = std::make_shared<Recorder>();
    ASSERT_TRUE(EventEx::AddEvent("shape", r, &Recorder::Handle));
    EventEx::PostEvent("shape");
    EventEx::PostEvent("shape", nullptr);
    EventEx::PostEvent("shape", tuk::Value());
    EventEx::PostEvent("shape", std::shared_ptr<Recorder>());  // an empty seat's missing user
    EventEx::PostEvent("shape", 3);
    EventEx::PostEvent("shape", 2, false);
    EventEx::PostEvent("shape", "text");
    ASSERT_EQ(r->got.size(), 7u);
    // No argument, a null pointer, an empty Value and an empty shared pointer all arrive as the
    // same "none" payload, so a handler needs a single check for them.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(r->got[i].isNone()) << i;
    EXPECT_TRUE(r->got[4].isSingle());
    EXPECT_EQ(r->got[4].get<int>(), 3);
    // One argument arrives as a single value, while two or more become a list read by position
    // from 0. Here 2 is at 0 and false at 1.
    ASSERT_TRUE(r->got[5].isList());
    ASSERT_EQ(r->got[5].size(), 2u);
    EXPECT_EQ(r->got[5].asInt(0), 2);
    EXPECT_EQ(r->got[5].asBool(1), false);
    // A character literal is stored as std::string and must be read back as that type.
    EXPECT_EQ(r->got[6].get<std::string>(), "text");
}

TEST_F(EventExTest, EveryListenerRunsBeforeThePosterGoesOnAndInnerPostsComplete) {
    auto base = std::make_shared<Recorder>();
    auto seats = std::make_shared<Recorder>();
    // Posts "inner" from within the handler of "outer". The recorded order tells whether the
    // nested post ran at once or was queued until the outer one had finished.
    struct Chain {
        std::vector<std::string> order;
        void Outer() {
            order.push_back("outer begins");
            EventEx::PostEvent("inner");
            order.push_back("outer ends");
        }
        void Inner() { order.push_back("inner"); }
    };
    auto chain = std::make_shared<Chain>();
    EventEx::AddEvent(tuk::GameEvent::GAME_START, base, &Recorder::HandleNoArgs);
    EventEx::AddEvent(tuk::GameEvent::GAME_START, seats, &Recorder::HandleNoArgs);
    EventEx::AddEvent("outer", chain, &Chain::Outer);
    EventEx::AddEvent("inner", chain, &Chain::Inner);
    EventEx::PostEvent(tuk::GameEvent::GAME_START);
    EXPECT_EQ(base->calls, 1);
    EXPECT_EQ(seats->calls, 1);
    EventEx::PostEvent("outer");
    // A queued post would have put "inner" last. Handlers may therefore rely on the effects of an
    // event as soon as PostEvent returns.
    EXPECT_EQ(chain->order, (std::vector<std::string>{"outer begins", "inner", "outer ends"}));
}

TEST_F(EventExTest, RemoveEventSilencesEveryOwnerOfTheName) {
    auto a = std::make_shared<Recorder>();
    auto b = std::make_shared<Recorder>();
    EventEx::AddEvent(tuk::GameEvent::DELEGATE, a, &Recorder::HandleNoArgs);
    EventEx::AddEvent(tuk::GameEvent::DELEGATE, b, &Recorder::HandleNoArgs);
    EventEx::AddEvent(tuk::GameEvent::GAME_START, b, &Recorder::HandleNoArgs);
    // Removal goes by name alone: a and b both lose this event, and b keeps its GAME_START
    // registration, as the next post shows.
    EventEx::RemoveEvent(tuk::GameEvent::DELEGATE);
    EventEx::PostEvent(tuk::GameEvent::DELEGATE, 1, true);
    EXPECT_EQ(a->calls + b->calls, 0);
    EventEx::PostEvent(tuk::GameEvent::GAME_START);
    EXPECT_EQ(b->calls, 1);
    // The bus let go of the owners it no longer calls.
    EventEx::RemoveEvent(tuk::GameEvent::GAME_START);
    // While registered, the bus shares ownership of the target. A count of 1 means only the test
    // holds it now, so an owner that is never removed would be kept alive by the bus.
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(b.use_count(), 1);
}

TEST_F(EventExTest, MissingNameTargetOrFunctionRegistersNothing) {
    auto r = std::make_shared<Recorder>();
    const auto before = engine::Director::getInstance().getEventDispatcher().listenerCount();
    EXPECT_FALSE(EventEx::AddEvent("x", std::shared_ptr<Recorder>(), &Recorder::HandleNoArgs));
    // The cast gives the null a member function type. A bare nullptr would leave the compiler
    // unable to work out the handler's signature.
    EXPECT_FALSE(EventEx::AddEvent("x", r, static_cast<void (Recorder::*)()>(nullptr)));
    EXPECT_FALSE(EventEx::AddEvent("", r, &Recorder::HandleNoArgs));
    // Comparing the dispatcher's own count shows that the refused calls left nothing behind, which
    // a false return alone would not prove.
    EXPECT_EQ(engine::Director::getInstance().getEventDispatcher().listenerCount(), before);
    EventEx::PostEvent("x");
    EventEx::PostEvent("");
    EXPECT_EQ(r->calls, 0);
}

TEST_F(EventExTest, AFailingListenerEndsOnlyItsOwnCall) {
    tuktest::LogCapture log(0);
    auto failing = std::make_shared<Recorder>();
    auto other = std::make_shared<Recorder>();
    EventEx::AddEvent("boom", failing, &Recorder::Fail);
    EventEx::AddEvent("boom", other, &Recorder::Handle);
    // The exception stops at the bus: the poster does not see it, and the other listener of the
    // same name still gets its call.
    EXPECT_NO_THROW(EventEx::PostEvent("boom", 1));
    EXPECT_EQ(other->got.size(), 1u);
    auto errors = log.texts(spdlog::level::err);
    // One failing call gives exactly one error line, and the line carries the exception's text.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("listener failed"), std::string::npos);
}

TEST_F(EventExTest, NodeListenersGetTheEventWhileInTheSceneAndGoByTarget) {
    auto scene = engine::Scene::create();
    auto parent = std::make_shared<SeatNode>();
    auto child = std::make_shared<SeatNode>();
    parent->addChild(child);
    scene->addChild(parent);
    engine::Director::getInstance().runWithScene(scene);
    // Never added to the scene. Its registration below succeeds, but the event is delivered to
    // node listeners only while their node is in the running scene.
    auto offstage = std::make_shared<SeatNode>();
    auto plain = std::make_shared<Recorder>();

    ASSERT_TRUE(EventEx::AddNodeEvent("seat", parent.get(), &SeatNode::HandleEvent));
    ASSERT_TRUE(EventEx::AddNodeEvent("seat", child.get(), &SeatNode::HandleEvent));
    ASSERT_TRUE(EventEx::AddNodeEvent("seat", offstage.get(), &SeatNode::HandleEvent));
    EXPECT_FALSE(EventEx::AddNodeEvent("seat", static_cast<SeatNode*>(nullptr), &SeatNode::HandleEvent));
    EventEx::AddEvent("seat", plain, &Recorder::Handle);

    EventEx::PostEvent("seat", 4);
    ASSERT_EQ(parent->names, std::vector<std::string>{"seat"});
    EXPECT_EQ(parent->payloads[0].get<int>(), 4);
    EXPECT_EQ(child->names.size(), 1u);
    EXPECT_TRUE(offstage->names.empty());

    EventEx::RemoveEventsByTarget(parent.get());  // not recursive: the child keeps its listener
    EventEx::PostEvent("seat");
    EXPECT_EQ(parent->names.size(), 1u);
    EXPECT_EQ(child->names.size(), 2u);
    // The parent is registered again so that the recursive removal has something to take from both
    // it and the child.
    EventEx::AddNodeEvent("seat", parent.get(), &SeatNode::HandleEvent);
    EventEx::RemoveEventsByTarget(parent.get(), true);
    // A null target is accepted and removes nothing, as the count of the plain listener confirms
    // at the end.
    EventEx::RemoveEventsByTarget(nullptr);
    EventEx::PostEvent("seat");
    EXPECT_EQ(parent->names.size(), 1u);
    EXPECT_EQ(child->names.size(), 2u);
    // It heard all three posts. Removal by target cannot reach a listener added through AddEvent,
    // which has to be removed by name.
    EXPECT_EQ(plain->got.size(), 3u);  // bound to no node: untouched
}

TEST_F(EventExTest, LogLinesOnlyAtDebugLevelTwo) {
    auto r = std::make_shared<Recorder>();
    {
        tuktest::LogCapture quiet(0);
        EventEx::AddEvent("n", r, &Recorder::HandleNoArgs);
        EventEx::PostEvent("n", 1, 2);
        EventEx::RemoveEvent("n");
        EXPECT_TRUE(quiet.lines().empty());
    }
    tuktest::LogCapture log(2);
    // The call is logged although the missing target makes it register nothing; that is why the
    // first line below reads "target:nil".
    EventEx::AddEvent("n", std::shared_ptr<Recorder>(), &Recorder::HandleNoArgs);
    EventEx::PostEvent("n", 1, 2);
    EventEx::RemoveEvent("n");
    EventEx::RemoveEventsByTarget(nullptr, true);
    auto info = log.texts(spdlog::level::info);
    ASSERT_EQ(info.size(), 4u);
    EXPECT_EQ(info[0], "EventEx:AddEvent:(eventName:n, target:nil, callBack:function)");
    // The posted values 1 and 2 do not appear in the line; only the event's name does.
    EXPECT_EQ(info[1], "EventEx:PostEvent:(eventName:n,)");
    EXPECT_EQ(info[2], "EventEx:removeEvent:(eventName:n)");
    EXPECT_EQ(info[3], "EventEx:removeEventsByTarget:(target:nil, recursive:true)");
}
