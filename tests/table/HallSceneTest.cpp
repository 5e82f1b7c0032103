// The hall that `tuk play` opens, on a running table started in the hall: the settings dialog
// writes both volumes and the audio engine hears them at once; the table's client reads what the
// hall wrote; the back key asks before quitting; a second visit starts with fresh modules.
#include <nlohmann/json.hpp>

#include <fstream>

#include "engine/LoadingBar.h"
#include "engine/Text.h"
#include "hall/HallScene.h"
#include "hall/HallSettingsLayer.h"
#include "hall/config.h"
#include "host/MessageBoxView.h"
#include "table/TableFixture.h"
#include "tuk/common/Module.h"
#include "tuk/config.h"
#include "tuk/models/GameSound.h"

namespace {

class HallScene : public tabletest::TableFixture {
protected:
    void StartHall() {
        table = std::make_unique<tuk::table::RunningTable>(tuk::table::TableOptions{.hall = true});
        table->Start();
        table->Step(1.0 / 60);
        ASSERT_NE(table->HallView(), nullptr) << "the hall is not shown";
    }
    void TapNamed(const char* name) {
        engine::Node* n = Named(name);
        ASSERT_NE(n, nullptr) << name;
        Tap(*n);
        table->Step(1.0 / 60);
    }
    // The settings file as written to the writable folder.
    nlohmann::json SettingsFile() const {
        std::ifstream in(_tmp / "writable" / engine::UserDefault::kFileName);
        return in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
    }
};

TEST_F(HallScene, TheSettingsDialogWritesBothVolumesAndTheyAreHeardAtOnce) {
    StartHall();
    TapNamed("settings_btn");
    ASSERT_NE(Named(hall::HallSettingsLayer::NAME), nullptr);
    // The stored defaults are shown.
    EXPECT_EQ(dynamic_cast<engine::ui::Text*>(Named("music_value_text"))->getString(), "50");
    EXPECT_EQ(dynamic_cast<engine::ui::Text*>(Named("effects_value_text"))->getString(), "100");
    struct Case {
        const char* button;
        const char* key;
        int stored;
    };
    const Case cases[] = {
        {"music_minus_btn", "sound-bg", 40},   {"music_minus_btn", "sound-bg", 30},
        {"effects_minus_btn", "sound-ef", 90}, {"effects_plus_btn", "sound-ef", 100},
        {"effects_plus_btn", "sound-ef", 100},  // no louder than 100
        {"music_plus_btn", "sound-bg", 40},
    };
    for (const Case& c : cases) {
        TapNamed(c.button);
        EXPECT_EQ(engine::UserDefault::instance().getIntegerForKey(c.key), c.stored) << c.button;
        EXPECT_EQ(SettingsFile()[c.key], c.stored) << c.button << ": written to the file at once";
    }
    EXPECT_FLOAT_EQ(Audio().getMusicVolume(), 0.4f);
    EXPECT_FLOAT_EQ(Audio().getEffectsVolume(), 1.0f);
    // A tap on a bar sets the volume where it falls: its left end is silence.
    auto* bar = dynamic_cast<engine::ui::LoadingBar*>(Named("effects_bar"));
    ASSERT_NE(bar, nullptr);
    const engine::Rect box = bar->getWorldBoundingBox();
    engine::Director::getInstance().tap({box.origin.x + 1, box.origin.y + box.size.height / 2});
    table->Step(1.0 / 60);
    EXPECT_EQ(engine::UserDefault::instance().getIntegerForKey("sound-ef", -1), 0);
    EXPECT_FLOAT_EQ(Audio().getEffectsVolume(), 0.f);
    EXPECT_FLOAT_EQ(bar->getPercent(), 0.f);
    EXPECT_EQ(dynamic_cast<engine::ui::Text*>(Named("effects_value_text"))->getString(), "0");
    // The dialog swallows the hall's buttons while it is open, and OK closes it.
    TapNamed("ordinary_room_btn");
    EXPECT_NE(table->HallView(), nullptr);
    TapNamed("settings_ok_btn");
    EXPECT_EQ(Named(hall::HallSettingsLayer::NAME), nullptr);
    // The table reads what the hall wrote.
    EXPECT_FLOAT_EQ(tuk::GameSound::GetMusicVolume(engine::UserDefault::instance()), 0.4f);
    EXPECT_FLOAT_EQ(tuk::GameSound::GetEffectsVolume(engine::UserDefault::instance()), 0.f);
}

TEST_F(HallScene, TheBackKeyAsksBeforeQuittingAndCancelStays) {
    StartHall();
    BackKey();
    table->Step(1.0 / 60);
    auto boxes = table->MessageBoxes().openBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->getText(), hall::HallScene::STRING_HALL_QUIT);
    boxes[0]->answer(host::MSGBOX_RESULT_CANCEL);
    table->Step(1.0 / 60);
    EXPECT_FALSE(table->Finished());
    BackKey();
    table->Step(1.0 / 60);
    boxes = table->MessageBoxes().openBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    boxes[0]->answer(host::MSGBOX_RESULT_OK);
    EXPECT_TRUE(table->Finished());
}

TEST_F(HallScene, EachVisitStartsWithFreshModulesAndTheRoomIsGoneInTheHall) {
    StartHall();
    EXPECT_TRUE(table->InHall());
    EXPECT_EQ(table->CurrentRoom(), nullptr);
    // The frame rate shows over the table, as its settings ask, and never over the hall.
    auto statsShown = [] { return engine::Director::getInstance().getRunningScene()->isDisplayStats(); };
    EXPECT_FALSE(statsShown());
    std::weak_ptr<tuk::TukSceneMgr> visit0;
    for (int visit = 0; visit < 2; ++visit) {
        TapNamed("ordinary_room_btn");
        for (int i = 0; i < 600 && !SceneUp(); ++i) table->Step(1.0 / 60);
        ASSERT_TRUE(SceneUp()) << "visit " << visit;
        EXPECT_FALSE(table->InHall());
        EXPECT_EQ(table->Visits(), visit + 1);
        EXPECT_EQ(statsShown(), tuk::config::SHOW_FPS);
        if (visit == 0)
            visit0 = Mgr();
        else
            EXPECT_NE(Mgr(), visit0.lock()) << "a second visit builds its own scene manager";
        // Leave through the menu and its confirmation.
        Tap(*Named("option_btn"));
        Tap(*Named("exit_btn"));
        table->Step(1.0 / 60);
        auto boxes = table->MessageBoxes().openBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        boxes[0]->answer(host::MSGBOX_RESULT_OK);
        for (int i = 0; i < 300 && !table->InHall(); ++i) table->Step(1.0 / 60);
        ASSERT_TRUE(table->InHall());
        EXPECT_NE(table->HallView(), nullptr);
        EXPECT_EQ(statsShown(), hall::config::SHOW_FPS);
        EXPECT_FALSE(tuk::IsModuleLoaded(tuk::TukSceneMgrModule::KEY)) << "the visit's modules are forgotten";
        EXPECT_TRUE(visit0.expired()) << "nothing of the first visit is left";
    }
    EXPECT_EQ(table->RoomsEntered(), 2);
}

}  // namespace
