// The game table view on the recording fake host: the table frame controller and its game
// client on a fake table of five users, the view in a running scene, the package's layouts,
// sheets and animations. Tests feed server messages and scene messages, tap buttons and cards,
// press keys, and read what the view shows (node visibility and enabled state, the card rows,
// the scene dump), what it sent, what it posted on the bus and which sounds it asked for.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "engine/AudioEngine.h"
#include "engine/Director.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/SceneDump.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Widget.h"
#include "host/CardView.h"
#include "host/testing/FakeHost.h"
#include "tuk/common/FuncEx.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/controller/EventDefine.h"
#include "tuk/models/GameClient.h"
#include "tuk/views/TukSceneGame.h"
#include "tuk/views/ViewDump.h"
#include "wire/ByteArchive.h"
#include "wire/GameOpcode.h"

namespace tabletest {

using tuk::CardVector;
namespace Op = tuk::GameOpcode;

inline constexpr uint16_t NONE = 0xFFFF;

// A posted bus event: its name and, for a payload of numbers, the numbers.
struct Posted {
    std::string name;
    std::vector<long long> values;
};

// Two boxes overlap (touching edges do not count).
inline bool Overlap(const engine::Rect& a, const engine::Rect& b) {
    return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
           a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

class GameTableTest : public tuktest::ShellFixture {
public:
    void TearDown() override {
        view = nullptr;
        ctrl.reset();
        engine::AudioEngine::setInstance(nullptr);
        engine::ResourceHooks::reset();
        tuktest::ShellFixture::TearDown();
    }

    // The user (id 7) in `myChair` in the given state, four others in the other chairs, the
    // controller, and the view in a running scene at the given window width.
    void Build(uint16_t myChair = 0, host::UserStatus status = host::UserStatus::US_PLAY, int width = 1364) {
        engine::Director::getInstance().setWindowSize(width, 768);
        engine::ResourceHooks::useEngineCaches();
        auto& frames = engine::SpriteFrameCache::instance();
        ASSERT_TRUE(frames.addSpriteFramesWithFile("images/card/card-29601.plist"));
        ASSERT_TRUE(frames.addSpriteFramesWithFile("images/card/card-29602.plist"));
        audio = std::make_shared<engine::NullAudioEngine>();
        engine::AudioEngine::setInstance(audio);
        for (uint16_t c = 0; c < 5; ++c) {
            if (c == myChair)
                me = fake.AddUser(7, "me", c, status);
            else
                fake.AddUser(10 + c, "p" + std::to_string(c), c, host::UserStatus::US_PLAY);
        }
        fake.session.myself = me;
        ctrl = std::make_shared<tuk::GameBaseController>();
        auto module = tuk::requireEx<tuk::TukSceneGameModule>(tuk::TukSceneGameModule::KEY);
        ASSERT_TRUE(module);
        module->_BaseController = ctrl;
        auto scene = engine::Scene::create();
        auto made = tuk::ViewLayer::New<tuk::TukSceneGame>(module);
        view = made.get();
        scene->addChild(made);
        engine::Director::getInstance().runWithScene(scene);
        for (auto name : {tuk::FrameEvent::SET_ALL_PLAYER, tuk::FrameEvent::SET_PLAYER,
                          tuk::GameEvent::GAME_START, tuk::GameEvent::GAME_END, tuk::GameEvent::DELEGATE,
                          tuk::GameEvent::SET_BANKER, tuk::GameEvent::SET_BLACK5})
            engine::Director::getInstance().getEventDispatcher().addCustomEventListener(
                std::string(name), [this](engine::EventCustom& e) {
                    Posted p{std::string(e.getEventName()), {}};
                    const auto& pl = e.getPayload();
                    for (size_t i = 0; i < pl.size(); ++i)
                        if (auto v = pl.asInt(i)) p.values.push_back(*v);
                    posted.push_back(std::move(p));
                });
        Tick();
        fake.session.sentPackets.clear();
    }

    tuk::GameClient& Client() { return *ctrl->_GameClient; }
    static void Tick(float seconds = 1.f / 60) {
        for (float t = 0; t < seconds; t += 1.f / 60) engine::Director::getInstance().tick(1.f / 60);
    }

    // --- server messages
    template <typename Msg>
    void Send(uint16_t code, const Msg& msg) {
        fake.frame()->RaiseGamePacket(tuk::GameWire::ServerMessage(code, msg));
        Tick();
    }
    void SendEmpty(uint16_t code) {
        fake.frame()->RaiseGamePacket(host::ServerPacket(code));
        Tick();
    }
    void Scene(int scene, const tuk::SceneMessage& msg) {
        host::ServerPacket p(0);
        host::ByteArchive ar(p, host::ByteArchive::ENCODE_GB2312);
        msg.Write(ar, scene);
        fake.frame()->RaiseGameScene(static_cast<uint8_t>(scene), p);
        Tick();
    }
    void Play(uint16_t actor, uint8_t type, CardVector cards, uint16_t next) {
        Send(Op::SUB_S_OUT_CARD,
             tuk::OutCardMsg{.actor = actor, .cardType = type, .cards = cards, .next = next});
    }
    void Pass(uint16_t actor, uint16_t next) { Play(actor, 0, {}, next); }
    void Trustee(uint16_t chair, bool on) {
        Send(Op::SUB_S_TRUSTEE, tuk::TrusteeMsg{.chair = chair, .on = on});
    }
    // Game start, the deal of `hand` to the user, the black-five decision, then play.
    void StartRound(uint16_t banker, CardVector hand, uint16_t black5Shown = NONE, bool toPlay = true) {
        Send(Op::SUB_S_GAME_START, tuk::GameStartMsg{.banker = banker});
        Send(Op::SUB_S_DISPATCH_CARDS, tuk::DispatchCardsMsg{.cards = hand});
        SendEmpty(Op::SUB_S_SHOW_BLACK5);
        if (toPlay) Send(Op::SUB_S_GAME_PLAY, tuk::GamePlayMsg{.black5 = black5Shown});
    }
    void EndRound() {
        Send(Op::SUB_S_GAME_END, tuk::GameEndMsg{.endReason = host::GER_NORMAL,
                                                 .leftChair = NONE,
                                                 .scores = {2, 1, 0, -1, -2},
                                                 .nextBanker = 1,
                                                 .black5 = 2});
    }

    // --- what the view shows
    static engine::Node* Find(const std::string& name) {
        engine::Node* n = engine::Director::getInstance().getRunningScene()->findByName(name);
        EXPECT_NE(n, nullptr) << name;
        return n;
    }
    static bool Shown(const std::string& name) {
        engine::Node* n = Find(name);
        return n && n->isVisibleInTree();
    }
    static bool Enabled(const std::string& name) {
        auto* w = dynamic_cast<engine::ui::Widget*>(Find(name));
        return w && w->isEnabled();
    }
    static std::vector<uint8_t> Cards(const std::string& row) {
        auto* v = dynamic_cast<host::CardView*>(Find(row));
        return v ? v->getCards() : std::vector<uint8_t>{};
    }
    static std::vector<int> Raised() {
        return dynamic_cast<host::CardView*>(Find("hand_cards"))->getShootedCardsIndex();
    }
    static std::vector<uint8_t> RaisedCards() {
        return dynamic_cast<host::CardView*>(Find("hand_cards"))->getShootedCardsByOrder();
    }
    static engine::Vec2 WorldCentre(const engine::Node& n) {
        const engine::Size s = n.getContentSize();
        return n.convertToWorldSpace({s.width / 2, s.height / 2});
    }
    // The node's box in the scene's design coordinates, from the scene dump.
    static engine::Rect WorldBox(const std::string& name) {
        engine::Node* n = Find(name);
        if (!n) return {};
        auto d = engine::SceneDump::dumpNode(*n)["world"];
        return {d[0].get<float>(), d[1].get<float>(), d[2].get<float>(), d[3].get<float>()};
    }
    std::string ClockText() {
        engine::Node* clock = Find("turn_clock");
        if (!clock) return "";
        return engine::SceneDump::dumpNode(*clock->findByName("timer_num_ta")).value("text", "");
    }

    // --- what a person does
    static void Tap(const std::string& name) {
        if (engine::Node* n = Find(name)) engine::Director::getInstance().tap(WorldCentre(*n));
        Tick();
    }
    // Taps the visible strip of the hand's card with this byte.
    static void TapCard(uint8_t card) {
        auto* hand = dynamic_cast<host::CardView*>(Find("hand_cards"));
        const auto cards = hand->getCards();
        auto it = std::find(cards.begin(), cards.end(), card);
        ASSERT_NE(it, cards.end()) << "no card " << int(card) << " in the hand";
        const int i = int(it - cards.begin());
        engine::Vec2 local = hand->getCardLayoutPosition(i);
        local.x += -hand->getCardSize().width / 2 + hand->getCardSpace() / 2;
        engine::Director::getInstance().tap(hand->convertToWorldSpace(local));
        Tick();
    }
    static void Key(engine::KeyCode key) {
        engine::Director::getInstance().keyPressed(key);
        engine::Director::getInstance().keyReleased(key);
        Tick();
    }

    // --- what it sent: the plays (positions in the hand) and the other requests by code
    std::vector<tuk::OutCardReq> TakePlays() {
        std::vector<tuk::OutCardReq> plays;
        for (const auto& p : fake.session.sentPackets) {
            if (p.GetSubOpcode() != Op::SUB_C_OUT_CARD) continue;
            host::ByteArchive ar(p, host::ByteArchive::ENCODE_GB2312);
            tuk::OutCardReq req;
            req.Read(ar);
            plays.push_back(req);
        }
        std::erase_if(fake.session.sentPackets,
                      [](const host::ClientPacket& p) { return p.GetSubOpcode() == Op::SUB_C_OUT_CARD; });
        return plays;
    }
    std::vector<uint16_t> TakeCodes() {
        std::vector<uint16_t> codes;
        for (const auto& p : fake.session.sentPackets) codes.push_back(p.GetSubOpcode());
        fake.session.sentPackets.clear();
        return codes;
    }
    std::vector<std::string> TakeEffects() {
        auto e = audio->effectsRequested();
        audio->clearCalls();
        return e;
    }
    bool PostedName(std::string_view name) const {
        return std::any_of(posted.begin(), posted.end(), [&](const Posted& p) { return p.name == name; });
    }

    host::fake::FakeHost fake;
    std::shared_ptr<host::GameUserRecord> me;
    std::shared_ptr<tuk::GameBaseController> ctrl;
    tuk::TukSceneGame* view = nullptr;
    std::shared_ptr<engine::NullAudioEngine> audio;
    std::vector<Posted> posted;
};

}  // namespace tabletest
