// The view base: a layout bound by one table (a missing or mistyped element is a packaging fault
// naming the layout and the element; the binder's own cases are in LayoutBinderTest), and registrations that
// go when the view leaves the scene, after which the view hears nothing and is freed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <functional>

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/ImageView.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "host/testing/FakeHost.h"
#include "tuk/common/FuncEx.h"
#include "tuk/common/ViewLayer.h"
#include "tuk/models/GameClient.h"
#include "wire/GameOpcode.h"

namespace {

using tuk::ViewLayer;

// The tree gives the binding tests their cases: go_text sits one level down inside go_btn, while
// mark_img is a childless sibling of go_btn and of another type.
const char* kLayout = R"({"format": "tuk-layout", "version": 1, "root": {
  "type": "Node", "name": "probe_root", "size": [100, 100], "children": [
    {"type": "Button", "name": "go_btn", "children": [
      {"type": "Text", "name": "go_text", "text": "Go"}]},
    {"type": "ImageView", "name": "mark_img"}]}})";

// One file per test process: ctest runs the tests of this file side by side.
std::string LayoutFile() {
    static const std::string file = [] {
        const std::string name =
            testing::TempDir() + "view_layer_probe_" + std::to_string(::getpid()) + ".csb";
        std::ofstream(name) << kLayout;
        return name;
    }();
    return file;
}

// A view whose element table is given by the test.
class Probe : public ViewLayer {
public:
    using Table = std::function<std::vector<Element>(Probe&)>;
    explicit Probe(Table elements, bool listen = false) : _elements(std::move(elements)), _listen(listen) {}
    void Init() override {
        BindLayout(LayoutFile(), _elements ? _elements(*this) : std::vector<Element>{});
        if (_listen) Listen("probe_event", &Probe::OnEvent);
    }
    void OnEvent() { ++heard; }
    // Counts the game start signals in `told`, which outlives the view.
    void Watch(tuk::GameClient& client, int& told) {
        HandleSignal(client, tuk::GameClient::SIG_EVENT_GAME_START, [this, &told](const tuk::SignalArgs&) {
            ++signals;
            ++told;
        });
    }
    engine::ui::Button* go = nullptr;
    engine::ui::Text* text = nullptr;
    int heard = 0;
    int signals = 0;

private:
    Table _elements;
    bool _listen;
};

class ViewLayerTest : public ::testing::Test {
protected:
    // The Director is a singleton shared by the tests in a process, so it is reset on both sides
    // of each test to keep scenes and listeners from carrying over.
    void SetUp() override {
        engine::Director::resetInstance();
        scene = engine::Scene::create();
        engine::Director::getInstance().runWithScene(scene);
    }
    void TearDown() override { engine::Director::resetInstance(); }
    std::shared_ptr<engine::Scene> scene;
};

TEST_F(ViewLayerTest, ElementsAreBoundByNameParentAndKind) {
    auto probe = ViewLayer::New<Probe>([](Probe& p) {
        return std::vector<ViewLayer::Element>{
            ViewLayer::Bound("go_btn", nullptr, p.go), ViewLayer::Bound("go_text", "go_btn", p.text),
            ViewLayer::Checked<engine::ui::ImageView>("mark_img", nullptr)};
    });
    ASSERT_TRUE(probe->go && probe->text);
    EXPECT_EQ(probe->go->getName(), "go_btn");
    EXPECT_EQ(probe->text->getString(), "Go");
    EXPECT_EQ(probe->GetLayoutRoot()->getName(), "probe_root");
}

TEST_F(ViewLayerTest, AMissingOrMistypedElementIsAPackagingErrorNamingLayoutAndElement) {
    struct Case {
        Probe::Table elements;
        const char* says;
    };
    const Case cases[] = {
        {[](Probe& p) {
             return std::vector<ViewLayer::Element>{ViewLayer::Bound("stop_btn", nullptr, p.go)};
         },
         "\"stop_btn\" (button) is missing"},
        {[](Probe& p) {
             return std::vector<ViewLayer::Element>{ViewLayer::Bound("mark_img", nullptr, p.go)};
         },
         "\"mark_img\" is a ImageView, not a button"},
    };
    for (const Case& c : cases) {
        try {
            ViewLayer::New<Probe>(c.elements);
            ADD_FAILURE() << "no error for " << c.says;
        } catch (const tuk::PackagingError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(LayoutFile()), std::string::npos) << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
        }
    }
}

TEST_F(ViewLayerTest, AViewTakenOffTheSceneHearsNothingMoreAndIsFreed) {
    host::fake::FakeHost host;
    tuk::GameClient client(host.session);
    std::weak_ptr<Probe> weak;
    int told = 0;
    {
        auto probe = ViewLayer::New<Probe>(nullptr, true);
        probe->Watch(client, told);
        weak = probe;
        scene->addChild(probe);
    }
    auto& d = engine::Director::getInstance();
    d.getEventDispatcher().dispatchCustomEvent("probe_event");
    client._SigGameEvent.at(tuk::GameClient::SIG_EVENT_GAME_START)(tuk::SignalArgs());
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(weak.lock()->heard, 1);
    EXPECT_EQ(weak.lock()->signals, 1);
    EXPECT_EQ(told, 1);

    scene->removeChild(weak.lock().get());
    d.tick(0.f);  // the safe point after the removal
    EXPECT_TRUE(weak.expired());
    d.getEventDispatcher().dispatchCustomEvent("probe_event");  // no listener left to reach it
    EXPECT_FALSE(d.getEventDispatcher().hasCustomListeners("probe_event"));
    // The handler left with the client does nothing now: it no longer reaches the freed view.
    client._SigGameEvent.at(tuk::GameClient::SIG_EVENT_GAME_START)(tuk::SignalArgs());
    EXPECT_EQ(told, 1);
}

TEST_F(ViewLayerTest, WatchersSeeEverySignalAfterTheViewsHandlerAndNeverReplaceIt) {
    host::fake::FakeHost host;
    tuk::GameClient client(host.session);
    std::vector<std::string> order;
    client.RegisterGameEventHandler(tuk::GameClient::SIG_EVENT_GAME_START,
                                    [&](const tuk::SignalArgs&) { order.push_back("view"); });
    const uint64_t a = client.AddSignalObserver(
        [&](int id, const tuk::SignalArgs&) { order.push_back("a" + std::to_string(id)); });
    client.AddSignalObserver(
        [&](int id, const tuk::SignalArgs&) { order.push_back("b" + std::to_string(id)); });
    const auto start = tuk::GameWire::ServerMessage(tuk::GameOpcode::SUB_S_GAME_START, tuk::GameStartMsg{2});
    client.HandleGameOpcode(start);
    EXPECT_EQ(order, (std::vector<std::string>{"view", "a1", "b1"}));
    order.clear();
    client.RemoveSignalObserver(a);
    client.HandleGameOpcode(start);
    EXPECT_EQ(order, (std::vector<std::string>{"view", "b1"}));
}

TEST_F(ViewLayerTest, WatchersAddedOrRemovedWhileASignalIsToldTakeEffectFromTheNextSignal) {
    host::fake::FakeHost host;
    tuk::GameClient client(host.session);
    std::vector<std::string> order;
    // Declared ahead of the lambda, which captures them by reference. Both hold real handles by
    // the time the first signal runs it.
    uint64_t first = 0;
    uint64_t second = 0;
    // The first watcher removes itself and the second, and adds a third, on the first signal.
    first = client.AddSignalObserver([&](int id, const tuk::SignalArgs&) {
        // The lambda goes on using its captures after removing itself, so the client must keep the
        // running closure alive until the call returns.
        order.push_back("a" + std::to_string(id));
        client.RemoveSignalObserver(first);
        client.RemoveSignalObserver(second);
        client.AddSignalObserver(
            [&](int i, const tuk::SignalArgs&) { order.push_back("c" + std::to_string(i)); });
    });
    second = client.AddSignalObserver(
        [&](int id, const tuk::SignalArgs&) { order.push_back("b" + std::to_string(id)); });
    const auto start = tuk::GameWire::ServerMessage(tuk::GameOpcode::SUB_S_GAME_START, tuk::GameStartMsg{2});
    // The second watcher is removed during the first one's turn, yet still hears this signal,
    // giving a1 then b1.
    client.HandleGameOpcode(start);
    // Every watcher there when the telling began is told of it, the new one is not.
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "b1"}));
    order.clear();
    // Only the third watcher is left. The first ran once, so exactly one was added and c1 appears
    // a single time.
    client.HandleGameOpcode(start);
    EXPECT_EQ(order, (std::vector<std::string>{"c1"}));
}

}  // namespace
