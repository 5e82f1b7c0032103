#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/Director.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/SkeletonData.h"
#include "engine/SkeletonNode.h"
#include "engine/Sprite.h"
#include "engine/sdl/Canvas.h"
#include "engine/sdl/SceneRenderer.h"

namespace {

namespace fs = std::filesystem;
using engine::Color4B;
using engine::Rect;
using engine::Size;
using engine::sdl::Canvas;

// An 8 x 4 image: left half red, right half green; top row of the right half blue.
std::shared_ptr<engine::Texture2D> makeImage(const fs::path& path) {
    auto c = Canvas::offscreen(8, 4);
    // On a 4-pixel-high canvas one pixel is 192 design points.
    c->beginFrame({0, 255, 0, 255});
    c->fillRect({}, Rect(0, 0, 768, 768), {255, 0, 0, 255});
    c->fillRect({}, Rect(768, 576, 768, 192), {0, 0, 255, 255});
    EXPECT_TRUE(c->savePng(path.string()));
    auto t = std::make_shared<engine::Texture2D>();
    t->path = path.string();
    t->pixelsWide = 8;
    t->pixelsHigh = 4;
    return t;
}

class SceneRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::resetInstance();
        dir = fs::temp_directory_path() / ("tuk_scene_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        image = makeImage(dir / "img.png");
        canvas = Canvas::offscreen(200, 768);
        ASSERT_TRUE(canvas);
        scene = engine::Scene::create();
    }
    void TearDown() override {
        scene.reset();
        engine::Director::resetInstance();
        fs::remove_all(dir);
    }
    size_t render() {
        canvas->beginFrame({0, 0, 0, 255});
        engine::sdl::SceneRenderer r(*canvas);
        return r.draw(*scene);
    }
    // Design point (x, y) as a pixel of the 200 x 768 canvas.
    Color4B at(float x, float y) { return canvas->readPixel(int(x), int(767 - y)); }

    fs::path dir;
    std::shared_ptr<engine::Texture2D> image;
    std::unique_ptr<Canvas> canvas;
    std::shared_ptr<engine::Scene> scene;
};

// A grey layer with a sprite centred at (100, 100), scaled 10x: 80 x 40 design points.
TEST_F(SceneRendererTest, DrawsColourLayerAndSpriteAtAnchorPositionAndScale) {
    auto layer = engine::LayerColor::create({60, 60, 60, 255}, Size(200, 50));
    scene->addChild(layer);
    auto sprite = engine::Sprite::createWithTexture(image);
    sprite->setPosition(100, 100);
    sprite->setScale(10);
    scene->addChild(sprite);
    EXPECT_EQ(render(), 2u);
    EXPECT_EQ(at(10, 10), (Color4B{60, 60, 60, 255}));
    EXPECT_EQ(at(10, 60), (Color4B{0, 0, 0, 255}));
    EXPECT_EQ(at(70, 100), (Color4B{255, 0, 0, 255}));   // left half
    EXPECT_EQ(at(130, 90), (Color4B{0, 255, 0, 255}));   // right half
    EXPECT_EQ(at(130, 115), (Color4B{0, 0, 255, 255}));  // its top row
    EXPECT_EQ(at(55, 100), (Color4B{0, 0, 0, 255}));     // outside: 60..140
    EXPECT_EQ(at(100, 125), (Color4B{0, 0, 0, 255}));    // above: 80..120
}

// Children below zero go under their parent; hidden subtrees draw nothing; opacity cascades.
TEST_F(SceneRendererTest, HonoursZOrderVisibilityAndCascadedOpacity) {
    auto parent = engine::LayerColor::create({255, 0, 0, 255}, Size(100, 100));
    scene->addChild(parent);
    auto under = engine::LayerColor::create({0, 0, 255, 255}, Size(150, 50));
    parent->addChild(under, -1);
    auto over = engine::LayerColor::create({0, 255, 0, 255}, Size(50, 150));
    parent->addChild(over, 1);
    auto hidden = engine::LayerColor::create({255, 255, 255, 255}, Size(200, 200));
    hidden->setVisible(false);
    hidden->addChild(engine::LayerColor::create({255, 255, 0, 255}, Size(200, 200)));
    scene->addChild(hidden);
    render();
    EXPECT_EQ(at(75, 25), (Color4B{255, 0, 0, 255}));   // parent over the negative-z child
    EXPECT_EQ(at(125, 25), (Color4B{0, 0, 255, 255}));  // that child where the parent is not
    EXPECT_EQ(at(25, 25), (Color4B{0, 255, 0, 255}));   // positive z above the parent
    EXPECT_EQ(at(150, 150), (Color4B{0, 0, 0, 255}));   // hidden and its child

    parent->setCascadeOpacityEnabled(true);
    parent->setOpacity(128);
    render();
    Color4B over50 = at(25, 125);  // the green child alone, at half opacity over black
    EXPECT_NEAR(over50.g, 128, 3);
    EXPECT_EQ(over50.r, 0);
}

// A rotated frame stored a quarter turn clockwise in its sheet is drawn upright; flipping swaps.
TEST_F(SceneRendererTest, DrawsRotatedTrimmedAndFlippedFrames) {
    // The whole 8 x 4 image read as a 4 x 8 frame that the sheet stores turned clockwise.
    auto frame = std::make_shared<engine::SpriteFrame>();
    frame->texture = image;
    frame->rect = Rect(0, 0, 4, 8);
    frame->rotated = true;
    frame->originalSize = Size(4, 8);
    auto sprite = engine::Sprite::createWithSpriteFrame(frame);
    sprite->setAnchorPoint({0, 0});
    sprite->setScale(10);  // 40 x 80 at the origin
    scene->addChild(sprite);
    render();
    // Turning the stored image back a quarter counter-clockwise puts its right (green) half on
    // top, its left (red) half at the bottom and its top row (blue on the right) in the left
    // column, at the top.
    EXPECT_EQ(at(25, 70), (Color4B{0, 255, 0, 255}));
    EXPECT_EQ(at(25, 10), (Color4B{255, 0, 0, 255}));
    EXPECT_EQ(at(5, 70), (Color4B{0, 0, 255, 255}));
    EXPECT_EQ(at(5, 10), (Color4B{255, 0, 0, 255}));

    sprite->setFlippedY(true);
    render();
    EXPECT_EQ(at(25, 70), (Color4B{255, 0, 0, 255}));
    EXPECT_EQ(at(25, 10), (Color4B{0, 255, 0, 255}));
    EXPECT_EQ(at(5, 10), (Color4B{0, 0, 255, 255}));
}

// A trimmed frame keeps its place in the untrimmed box through the offset.
TEST_F(SceneRendererTest, PlacesTrimmedFramesByTheirOffset) {
    auto frame = std::make_shared<engine::SpriteFrame>();
    frame->texture = image;
    frame->rect = Rect(4, 0, 4, 4);  // the green half only
    frame->originalSize = Size(8, 8);
    frame->offset = {2, -2};  // its centre right of and below the box's centre
    auto sprite = engine::Sprite::createWithSpriteFrame(frame);
    sprite->setAnchorPoint({0, 0});
    sprite->setScale(10);  // box 80 x 80; the trimmed image fills x 40..80, y 0..40
    scene->addChild(sprite);
    render();
    EXPECT_EQ(at(60, 10), (Color4B{0, 255, 0, 255}));
    EXPECT_EQ(at(30, 10), (Color4B{0, 0, 0, 255}));
    EXPECT_EQ(at(60, 50), (Color4B{0, 0, 0, 255}));
}

TEST_F(SceneRendererTest, MissingImagesDrawThePlaceholder) {
    auto sprite = engine::Sprite::create("no/such/image.png");
    sprite->setContentSize(Size(40, 40));
    sprite->setAnchorPoint({0, 0});
    scene->addChild(sprite);
    auto broken = std::make_shared<engine::Texture2D>();
    broken->path = (dir / "gone.png").string();
    broken->pixelsWide = broken->pixelsHigh = 10;
    auto s2 = engine::Sprite::createWithTexture(broken);
    s2->setAnchorPoint({0, 0});
    s2->setPosition(100, 0);
    scene->addChild(s2);
    EXPECT_EQ(render(), 2u);
    // Checks of magenta and grey, never black.
    Color4B a = at(5, 5), b = at(105, 5);
    EXPECT_TRUE(a.r > 100 && a.g < 200) << int(a.r) << "," << int(a.g);
    EXPECT_TRUE(b.r > 100 && b.g < 200);
}

// A node mirrored by a negative scale shows its image mirrored, like a flip.
TEST_F(SceneRendererTest, NegativeScaleMirrors) {
    auto sprite = engine::Sprite::createWithTexture(image);
    sprite->setAnchorPoint({0, 0});
    sprite->setPosition(80, 0);
    sprite->setScale(-10, 10);  // 80 x 40, from x = 0 to 80, mirrored
    scene->addChild(sprite);
    render();
    EXPECT_EQ(at(10, 10), (Color4B{0, 255, 0, 255}));
    EXPECT_EQ(at(70, 10), (Color4B{255, 0, 0, 255}));
    EXPECT_EQ(at(10, 35), (Color4B{0, 0, 255, 255}));
    sprite->setScale(10, -10);   // upside down: from y = -40 to 0 ...
    sprite->setPosition(0, 40);  // ... moved up to 0..40
    render();
    EXPECT_EQ(at(10, 10), (Color4B{255, 0, 0, 255}));
    EXPECT_EQ(at(70, 5), (Color4B{0, 0, 255, 255}));
    EXPECT_EQ(at(70, 35), (Color4B{0, 255, 0, 255}));

    // A rotated frame mirrored upside down matches the flipped one of the test above.
    auto frame = std::make_shared<engine::SpriteFrame>();
    frame->texture = image;
    frame->rect = Rect(0, 0, 4, 8);
    frame->rotated = true;
    frame->originalSize = Size(4, 8);
    sprite->setSpriteFrame(frame);
    sprite->setPosition(0, 80);
    render();
    EXPECT_EQ(at(25, 70), (Color4B{255, 0, 0, 255}));
    EXPECT_EQ(at(25, 10), (Color4B{0, 255, 0, 255}));
    EXPECT_EQ(at(5, 10), (Color4B{0, 0, 255, 255}));
}

// A sprite given another content size stretches its image over it. (Probes stay a texel away
// from the colour edges: the software renderer's linear stretch is off by half a texel.)
TEST_F(SceneRendererTest, SpriteStretchesToItsContentSize) {
    auto sprite = engine::Sprite::createWithTexture(image);
    sprite->setAnchorPoint({0, 0});
    sprite->setContentSize(Size(160, 80));  // 20 points per texel
    scene->addChild(sprite);
    render();
    EXPECT_EQ(at(40, 20), (Color4B{255, 0, 0, 255}));
    EXPECT_EQ(at(120, 20), (Color4B{0, 255, 0, 255}));
    EXPECT_EQ(at(140, 75), (Color4B{0, 0, 255, 255}));
    EXPECT_EQ(at(140, 50), (Color4B{0, 255, 0, 255}));
    EXPECT_EQ(at(165, 20), (Color4B{0, 0, 0, 255}));
}

// A skeleton draws each slot's image centred on its bone under the bone's world transform and
// the node's, tinted by the slot's colour and the node's opacity. Here a root bone turned a
// quarter counter-clockwise carries an arm 20 points out along it, scaled 20x: the 8 x 4 image
// stands 80 wide and 160 high around (100, 320) with its right (green) half on top and its top
// row (blue on the right) down the left side.
TEST_F(SceneRendererTest, DrawsSkeletonSlotsUnderTheirBonesTurnedAQuarter) {
    engine::ResourceHooks::texture = [this](const std::string& file) {
        return file == "img.png" ? image : nullptr;
    };
    auto data = std::make_shared<const engine::SkeletonData>(engine::parseSkeletonData(R"({
      "name": "quarter",
      "bones": [ { "name": "root", "rotation": 90 },
                 { "name": "arm", "parent": "root", "x": 20, "scaleX": 20, "scaleY": 20 } ],
      "slots": [ { "name": "picture", "bone": "arm", "attachment": "img.png", "color": [255, 128, 255, 255] } ]
    })"));
    auto node = engine::SkeletonNode::createWithData(data);
    node->setPosition(100, 300);
    scene->addChild(node);
    auto missing = engine::SkeletonNode::create("not/loaded.json");
    scene->addChild(missing);
    // The skeleton without data draws nothing.
    EXPECT_EQ(render(), 1u);
    EXPECT_EQ(at(120, 280), (Color4B{255, 0, 0, 255}));  // left half, now at the bottom
    EXPECT_EQ(at(120, 360), (Color4B{0, 128, 0, 255}));  // right half on top, green halved by the slot
    EXPECT_EQ(at(70, 360), (Color4B{0, 0, 255, 255}));   // the top row, on the left ...
    EXPECT_EQ(at(70, 280), (Color4B{255, 0, 0, 255}));   // ... red in its left half
    EXPECT_EQ(at(100, 410), (Color4B{0, 0, 0, 255}));    // above: 240..400
    EXPECT_EQ(at(150, 320), (Color4B{0, 0, 0, 255}));    // right of it: 60..140
    EXPECT_EQ(at(100, 230), (Color4B{0, 0, 0, 255}));    // below

    node->setOpacity(128);
    render();
    const Color4B red = at(120, 280);
    EXPECT_NEAR(red.r, 128, 3);
    EXPECT_EQ(red.g, 0);
    engine::ResourceHooks::reset();
}

// A trace draws nothing and tells whether a drawing pass would draw another picture: every change
// that shows changes it, undoing the change gives the same number again.
TEST_F(SceneRendererTest, ATraceChangesExactlyWithWhatWouldBeDrawn) {
    auto layer = engine::LayerColor::create({60, 60, 60, 255}, Size(200, 50));
    scene->addChild(layer);
    auto sprite = engine::Sprite::createWithTexture(image);
    sprite->setPosition(100, 100);
    sprite->setScale(10);
    scene->addChild(sprite);
    engine::sdl::SceneRenderer r(*canvas);
    auto trace = [&] {
        canvas->beginTrace();
        r.draw(*scene);
        return canvas->endTrace();
    };
    canvas->beginFrame({0, 0, 0, 255});
    r.draw(*scene);  // decodes the image
    const uint64_t still = trace();
    EXPECT_EQ(trace(), still);

    fs::copy_file(dir / "img.png", dir / "same.png");
    auto same = std::make_shared<engine::Texture2D>(*image);
    same->path = (dir / "same.png").string();
    same->backendData.reset();
    struct Case {
        const char* what;
        std::function<void()> change, undo;
    } cases[] = {
        {"moved", [&] { sprite->setPosition(101, 100); }, [&] { sprite->setPosition(100, 100); }},
        {"coloured",
         [&] {
             layer->setColor({61, 60, 60});
         },
         [&] {
             layer->setColor({60, 60, 60});
         }},
        {"faded", [&] { layer->setOpacity(254); }, [&] { layer->setOpacity(255); }},
        {"hidden", [&] { sprite->setVisible(false); }, [&] { sprite->setVisible(true); }},
        {"flipped", [&] { sprite->setFlippedX(true); }, [&] { sprite->setFlippedX(false); }},
        {"another image",
         [&] {
             sprite->setTexture(same);
             r.draw(*scene);
         },
         [&] { sprite->setTexture(image); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_NE(trace(), still);
        c.undo();
        EXPECT_EQ(trace(), still);
    }

    // Nothing is drawn by a trace.
    layer->setColor({200, 0, 0});
    trace();
    EXPECT_EQ(at(10, 10), (Color4B{60, 60, 60, 255}));
    layer->setColor({60, 60, 60});

    // An image not decoded yet: no trace equals another until a drawing pass has decoded it.
    auto fresh = std::make_shared<engine::Texture2D>(*image);
    fresh->backendData.reset();
    sprite->setTexture(fresh);
    const uint64_t first = trace();
    EXPECT_NE(trace(), first);
    r.draw(*scene);
    const uint64_t decoded = trace();
    EXPECT_EQ(trace(), decoded);
}

}  // namespace
