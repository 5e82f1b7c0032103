#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/Scene.h"
#include "engine/TextField.h"
#include "engine/sdl/Canvas.h"
#include "engine/sdl/SdlApp.h"

namespace {

namespace fs = std::filesystem;
using engine::Director;

// Takes window units, with y running down from the top edge. Motion and button data are different
// members of the SDL_Event union, so the type decides which is filled. SDL copies the event into
// its queue.
void pushMouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x, e.motion.y = y;
    } else {
        e.button.x = x, e.button.y = y, e.button.button = SDL_BUTTON_LEFT;
    }
    SDL_PushEvent(&e);
}

// Fills only the scancode and leaves the virtual key code zero, so a handler has to look at
// scancodes to see these presses.
void pushKey(SDL_Scancode code) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
}

// The window loop under the dummy video driver: a mouse click arrives as a touch in design
// coordinates, Escape as the back key, typing reaches the focused text field, and the director
// is ticked once per frame.
TEST(SdlApp, WindowLoopRoutesInputAndTicksTheDirector) {
    Director::resetInstance();
    std::vector<engine::Vec2> touches;
    int backKeys = 0;
    std::shared_ptr<engine::ui::TextField> field;
    engine::sdl::WindowOptions opt;
    opt.width = 683;  // half the design: one window unit is two design points
    opt.height = 384;
    opt.sound = false;
    opt.maxFrames = 3;
    engine::sdl::RunStats stats;
    int rc = engine::sdl::runWindow(
        opt,
        [&] {
            auto& d = Director::getInstance();
            EXPECT_FLOAT_EQ(d.getVisibleSize().height, 768.f);
            EXPECT_NEAR(d.getVisibleSize().width, 1366.f, 0.5f);
            auto scene = engine::Scene::create();
            auto layer = engine::LayerColor::create({0, 80, 0, 255});
            scene->addChild(layer);
            auto touch = engine::EventListenerTouchOneByOne::create();
            touch->onTouchBegan = [&](engine::Touch* t, engine::Event*) {
                touches.push_back(t->getLocation());
                return true;
            };
            touch->onTouchEnded = [&](engine::Touch* t, engine::Event*) {
                touches.push_back(t->getLocation());
            };
            d.getEventDispatcher().addEventListenerWithSceneGraphPriority(touch, layer.get());
            auto keys = engine::EventListenerKeyboard::create();
            keys->onKeyPressed = [&](engine::KeyCode k, engine::Event*) {
                // Adds 1 for Back and 0 for other keys, so the Backspace queued below does not
                // disturb the count.
                backKeys += k == engine::KeyCode::Back;
            };
            d.getEventDispatcher().addEventListenerWithSceneGraphPriority(keys, layer.get());
            field = engine::ui::TextField::create("", "", 20);
            layer->addChild(field);
            d.runWithScene(scene);
            field->attachWithIME();
            SDL_Event text{};
            text.type = SDL_TEXTINPUT;
            std::strcpy(text.text.text, "开始");
            SDL_PushEvent(&text);
            // Backspace has to follow the text in the queue, or it would find the field empty. The
            // character it removes is three bytes long in UTF-8.
            pushKey(SDL_SCANCODE_BACKSPACE);
            // One window unit is 768 / 384 = 2 points and y is flipped, so (100, 0) becomes (200,
            // 768) and the release at (100, 384) lands at y = 0.
            pushMouse(SDL_MOUSEBUTTONDOWN, 100, 0);
            pushMouse(SDL_MOUSEBUTTONUP, 100, 384);
            pushKey(SDL_SCANCODE_ESCAPE);
            pushKey(SDL_SCANCODE_AC_BACK);
        },
        &stats);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(stats.frames, 3u);
    EXPECT_EQ(Director::getInstance().getTotalFrames(), 3u);
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_NEAR(touches[0].x, 200.f, 0.5f);
    EXPECT_NEAR(touches[0].y, 768.f, 0.5f);
    EXPECT_NEAR(touches[1].y, 0.f, 0.5f);
    EXPECT_EQ(backKeys, 2);
    EXPECT_EQ(field->getString(), "开");  // typed, then one character deleted
    field.reset();
    Director::resetInstance();
}

// The zero delay lets the scheduled callback call end() within the first few frames. The cap of
// 1000 frames only keeps the test from hanging should the loop ignore end().
TEST(SdlApp, WindowLoopStopsWhenTheDirectorEnds) {
    Director::resetInstance();
    engine::sdl::WindowOptions opt;
    opt.sound = false;
    opt.maxFrames = 1000;
    engine::sdl::RunStats stats;
    int rc = engine::sdl::runWindow(
        opt,
        [] {
            auto scene = engine::Scene::create();
            scene->scheduleOnce([](float) { Director::getInstance().end(); }, 0.f);
            Director::getInstance().runWithScene(scene);
        },
        &stats);
    EXPECT_EQ(rc, 0);
    EXPECT_LT(stats.frames, 5u);
    Director::resetInstance();
}

// The frame rate in the corner is the running scene's to ask for: a window shows it over a scene
// that asks and not over one that does not, whichever came first.
TEST(SdlApp, TheFrameRateShowsOverTheScenesThatAskForIt) {
    constexpr uint64_t kFrames = 6;
    const struct Case {
        const char* what;
        bool first, second;  // whether each scene asks
    } cases[] = {{"neither", false, false}, {"the first", true, false}, {"the second", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Director::resetInstance();
        engine::sdl::WindowOptions opt;
        opt.sound = false;
        opt.maxFrames = kFrames;
        uint64_t frame = 0;
        engine::sdl::RunStats stats;
        opt.afterFrame = [&] {
            // Half way the second scene replaces the first.
            if (++frame == kFrames / 2) {
                auto next = engine::Scene::create();
                next->setDisplayStats(c.second);
                next->addChild(engine::LayerColor::create({0, 0, 80, 255}, {300, 300}));
                Director::getInstance().replaceScene(next);
            }
            return true;
        };
        const int rc = engine::sdl::runWindow(
            opt,
            [&] {
                auto scene = engine::Scene::create();
                scene->setDisplayStats(c.first);
                scene->addChild(engine::LayerColor::create({0, 80, 0, 255}, {300, 300}));
                Director::getInstance().runWithScene(scene);
            },
            &stats);
        ASSERT_EQ(rc, 0);
        // Each scene is drawn at least once, with the counter only where it asked for it.
        ASSERT_GE(stats.drawn, 2u);
        if (!c.first && !c.second) {
            EXPECT_EQ(stats.statsShown, 0u);
        }
        if (c.first != c.second) {
            EXPECT_GT(stats.statsShown, 0u);
            EXPECT_LT(stats.statsShown, stats.drawn);
        }
    }
    Director::resetInstance();
}

// The window draws a frame only when there is something new to see: a still scene once, a timer's
// change once more, a running action every frame, an event (input, a window event) the frame after
// it. Every frame ticks the director all the same.
TEST(SdlApp, WindowLoopDrawsOnlyWhatIsNewToSee) {
    constexpr uint64_t kFrames = 8;
    struct Case {
        const char* what;
        std::function<void(engine::Scene&, engine::LayerColor&)> setUp;
        bool pushEventAtFrame4;
        uint64_t drawn;
    } cases[] = {
        {"still", [](engine::Scene&, engine::LayerColor&) {}, false, 1},
        {"a timer changes a colour once",
         [](engine::Scene& scene, engine::LayerColor& layer) {
             scene.scheduleOnce([&layer](float) { layer.setColor({200, 0, 0}); }, 0.05f);
         },
         false, 2},
        {"an action runs",
         [](engine::Scene&, engine::LayerColor& layer) {
             layer.runAction(engine::MoveBy::create(10, {100, 0}));
         },
         false, kFrames},
        {"a mouse moves", [](engine::Scene&, engine::LayerColor&) {}, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Director::resetInstance();
        engine::sdl::WindowOptions opt;
        opt.sound = false;
        opt.maxFrames = kFrames;
        uint64_t frame = 0;
        opt.afterFrame = [&] {
            if (++frame == 4 && c.pushEventAtFrame4) pushMouse(SDL_MOUSEMOTION, 10, 10);
            return true;
        };
        engine::sdl::RunStats stats;
        const int rc = engine::sdl::runWindow(
            opt,
            [&] {
                auto scene = engine::Scene::create();
                auto layer = engine::LayerColor::create({0, 80, 0, 255}, {300, 300});
                scene->addChild(layer);
                c.setUp(*scene, *layer);
                Director::getInstance().runWithScene(scene);
            },
            &stats);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(stats.frames, kFrames);
        EXPECT_EQ(Director::getInstance().getTotalFrames(), kFrames);
        EXPECT_EQ(stats.drawn, c.drawn);
    }
    Director::resetInstance();
}

// The window of that title, if open.
SDL_Window* windowTitled(const char* title) {
    for (Uint32 id = 1; id < 1000; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id); w && std::strcmp(SDL_GetWindowTitle(w), title) == 0)
            return w;
    return nullptr;
}

// A window made smaller under a running scene shows the scene scaled in one piece: strips that
// meet on whole pixels of the scene still meet in the window, with no line of black between
// them, and the bars beside the scene are black.
TEST(SdlApp, AResizedWindowShowsTheKeptSceneWithoutSeams) {
    Director::resetInstance();
    engine::sdl::WindowOptions opt;
    opt.sound = false;
    opt.resizable = true;
    opt.title = "seams";
    opt.maxFrames = 12;
    int seams = -1, bar = -1;
    uint64_t frame = 0;
    opt.afterFrame = [&] {
        SDL_Window* w = windowTitled("seams");
        if (!w) return false;
        if (++frame == 3) SDL_SetWindowSize(w, 1000, 600);  // 1364 x 768 scaled by 0.73, bars above and below
        if (frame == 10) {
            SDL_Surface* s = SDL_GetWindowSurface(w);
            if (!s || s->w != 1000) return false;
            seams = 0;
            SDL_LockSurface(s);
            for (int y = 250; y < 350; y += 7)
                for (int x = 80; x < 870; ++x) {  // the strips: 73 to 876
                    Uint8 r = 0, g = 0, b = 0;
                    SDL_GetRGB(
                        *reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch + 4 * x),
                        s->format, &r, &g, &b);
                    seams += r == 0 && g == 0 && b == 0;
                }
            Uint8 r = 1, g = 1, b = 1;
            SDL_GetRGB(*reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + 2 * s->pitch + 4 * 500),
                       s->format, &r, &g, &b);
            bar = r + g + b;
            SDL_UnlockSurface(s);
        }
        return true;
    };
    const int rc = engine::sdl::runWindow(opt, [&] {
        auto scene = engine::Scene::create();
        // Strips 7.3 points wide from x = 100 to 1200, red and green in turn, the whole height.
        for (int i = 0; i < 150; ++i) {
            auto strip = engine::LayerColor::create(
                i % 2 ? engine::Color4B{0, 200, 0, 255} : engine::Color4B{200, 0, 0, 255}, {7.3f, 768});
            strip->setPosition(100 + 7.3f * float(i), 0);
            scene->addChild(strip);
        }
        Director::getInstance().runWithScene(scene);
    });
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(seams, 0) << "black pixels between the strips";
    EXPECT_EQ(bar, 0) << "the bar above the scene";
    Director::resetInstance();
}

// After the window is resized under a running scene, a layer added to it (a dialog) takes the
// scene's size; the scene that follows takes the window's new one.
TEST(SdlApp, AfterAResizeDialogsTakeTheScenesSizeAndTheNextSceneTheWindows) {
    Director::resetInstance();
    engine::sdl::WindowOptions opt;
    opt.sound = false;
    opt.resizable = true;
    opt.title = "resized";
    opt.maxFrames = 14;
    float dialogWidth = 0, nextWidth = 0, madeBeforeWidth = 0;
    uint64_t frame = 0;
    opt.afterFrame = [&] {
        SDL_Window* w = windowTitled("resized");
        if (!w) return false;
        auto& director = Director::getInstance();
        if (++frame == 3) SDL_SetWindowSize(w, 1000, 750);  // 4:3
        if (frame == 6) {
            auto dialog = engine::Layer::create();
            dialogWidth = dialog->getContentSize().width;
            director.getRunningScene()->addChild(dialog);
            director.replaceScene(engine::Scene::create());
        }
        if (frame == 10) {
            nextWidth = director.getRunningScene()->getContentSize().width;
            // A scene made just before the window changes again, which it enters after: it keeps
            // the size it was made for, and so do its dialogs.
            director.replaceScene(engine::Scene::create());
            SDL_SetWindowSize(w, 1364, 768);
        }
        if (frame == 13) madeBeforeWidth = engine::Layer::create()->getContentSize().width;
        return true;
    };
    const int rc =
        engine::sdl::runWindow(opt, [&] { Director::getInstance().runWithScene(engine::Scene::create()); });
    ASSERT_EQ(rc, 0);
    EXPECT_FLOAT_EQ(dialogWidth, 1364);
    EXPECT_FLOAT_EQ(nextWidth, 1024);
    EXPECT_FLOAT_EQ(madeBeforeWidth, 1024);
    Director::resetInstance();
}

// Offscreen, at a wider size: the visible width grows, the height stays 768 points.
TEST(SdlApp, RendersTheRunningSceneToAPngOfTheRequestedSize) {
    Director::resetInstance();
    auto path = fs::temp_directory_path() / ("tuk_app_" + std::to_string(::getpid()) + ".png");
    EXPECT_FALSE(engine::sdl::renderRunningSceneToPng(64, 48, path.string()));  // nothing running
    Director::getInstance().setWindowSize(1920, 768);
    auto scene = engine::Scene::create();
    auto right = engine::LayerColor::create({255, 0, 0, 255}, {100, 100});
    right->setPosition(1820, 0);  // the right edge of a 1920-point-wide view
    scene->addChild(right);
    Director::getInstance().runWithScene(scene);
    ASSERT_TRUE(engine::sdl::renderRunningSceneToPng(1920, 768, path.string()));
    SDL_Surface* png = IMG_Load(path.string().c_str());
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->w, 1920);
    EXPECT_EQ(png->h, 768);
    // Converting to RGBA32 makes the read independent of the format the PNG was loaded in. The
    // pitch counts bytes, so it is divided by 4 to step rows in Uint32 units.
    auto pixel = [&](int x, int y) {
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_RGBA32, 0);
        Uint8 r = 0, g = 0, b = 0, a = 0;
        SDL_GetRGBA(static_cast<Uint32*>(rgba->pixels)[y * rgba->pitch / 4 + x], rgba->format, &r, &g, &b,
                    &a);
        SDL_FreeSurface(rgba);
        return engine::Color4B{r, g, b, a};
    };
    // Rows count from the top: 718 is 49 above the last row, 767, and so inside the 100-point-high
    // layer. Column 1810 is ten to the left of the layer's edge at 1820.
    EXPECT_EQ(pixel(1870, 718), (engine::Color4B{255, 0, 0, 255}));
    EXPECT_EQ(pixel(1810, 718), (engine::Color4B{0, 0, 0, 255}));
    SDL_FreeSurface(png);
    fs::remove(path);
    Director::resetInstance();
}

}  // namespace
