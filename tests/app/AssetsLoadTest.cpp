// Every file the client and the room-creation add-in load by name (tools/asset-list.txt) is in
// the package and loads through the engine: sheets into the frame cache, images into the
// texture cache, sounds decoded by the mixer, layouts and timelines through the layout loader
// (with every image they name found), the skeleton through its cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/LayoutLoader.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/SkeletonCache.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "engine/sdl/SdlAudio.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSourceRoot = fs::path(TUK_TEST_DATA).parent_path().parent_path();

std::vector<std::string> assetList() {
    std::ifstream in(kSourceRoot / "tools" / "asset-list.txt");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') out.push_back(line);
    }
    return out;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class PackageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::resetInstance();
        engine::FileUtils::instance().setSearchPaths({TUK_RES_DIR});
        engine::SpriteFrameCache::instance().removeAll();
        engine::TextureCache::instance().removeAllTextures();
        // What a layout asks for and does not get is a packaging fault here, not a placeholder.
        engine::ResourceHooks::texture = [this](const std::string& file) {
            auto t = engine::TextureCache::instance().addImage(file);
            if (!t) missing.insert(file);
            return t;
        };
        engine::ResourceHooks::spriteFrame = [this](const std::string& name) {
            auto f = engine::SpriteFrameCache::instance().getSpriteFrameByName(name);
            if (!f) missing.insert(name);
            return f;
        };
        engine::ResourceHooks::readText = [](const std::string& file) -> std::optional<std::string> {
            auto& files = engine::FileUtils::instance();
            if (files.lookup(file).empty()) return std::nullopt;
            return files.getStringFromFile(file);
        };
    }
    void TearDown() override {
        engine::Director::resetInstance();
        engine::ResourceHooks::reset();
        engine::SpriteFrameCache::instance().removeAll();
        engine::SkeletonCache::instance().removeAll();
        engine::TextureCache::instance().removeAllTextures();
        engine::FileUtils::instance().reset();
    }
    std::set<std::string> missing;
};

TEST_F(PackageFiles, EveryNamedFileLoadsThroughTheEngine) {
    const auto files = assetList();
    ASSERT_GT(files.size(), 80u);
    auto audio = engine::sdl::SdlAudio::open();
    ASSERT_TRUE(audio) << "no audio device under the dummy driver";
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        ASSERT_FALSE(engine::FileUtils::instance().lookup(f).empty()) << "not in the package";
        missing.clear();
        if (endsWith(f, ".plist")) {
            const size_t before = engine::SpriteFrameCache::instance().frameCount();
            EXPECT_TRUE(engine::SpriteFrameCache::instance().addSpriteFramesWithFile(f));
            EXPECT_GE(engine::SpriteFrameCache::instance().frameCount(), before + 53);
        } else if (endsWith(f, ".png") || endsWith(f, ".btn")) {
            auto t = engine::TextureCache::instance().addImage(f);
            ASSERT_TRUE(t);
            EXPECT_GT(t->pixelsWide, 0);
            EXPECT_GT(t->pixelsHigh, 0);
        } else if (endsWith(f, ".mp3")) {
            audio->preloadEffect(f);
            EXPECT_TRUE(audio->isCached(f)) << "not decoded";
            audio->unloadEffect(f);
        } else if (endsWith(f, ".csb")) {
            std::shared_ptr<engine::Node> root;
            EXPECT_NO_THROW(root = engine::LayoutLoader::createNode(f, {1364, 768}));
            EXPECT_TRUE(root);
            EXPECT_NO_THROW(engine::LayoutLoader::createTimeline(f));
            EXPECT_TRUE(missing.empty()) << "missing image " << *missing.begin();
        } else if (endsWith(f, ".json")) {
            auto data = engine::SkeletonCache::instance().load(f);
            ASSERT_TRUE(data);
            EXPECT_FALSE(data->animations.empty());
            for (const auto& slot : data->slots) {
                if (!slot.attachment.empty()) {
                    EXPECT_FALSE(engine::FileUtils::instance().lookup(slot.attachment).empty())
                        << slot.attachment;
                }
            }
        } else {
            ADD_FAILURE() << "no loader for this kind of file";
        }
    }
    audio.reset();
}

// The list is the one place that names the package's files: every layout and animation in the
// package is on it.
TEST_F(PackageFiles, EveryLayoutAndAnimationIsListed) {
    const auto list = assetList();
    const std::set<std::string> listed(list.begin(), list.end());
    const fs::path res = TUK_RES_DIR;
    size_t seen = 0;
    for (const char* dir : {"ui", "animation"}) {
        for (const auto& e : fs::recursive_directory_iterator(res / dir)) {
            if (!e.is_regular_file()) continue;
            const std::string rel = fs::relative(e.path(), res).generic_string();
            if (rel == "ui/sample.csb") continue;  // the engine's own sample, not the client's
            ++seen;
            EXPECT_TRUE(listed.count(rel)) << rel << " is not in tools/asset-list.txt";
        }
    }
    EXPECT_EQ(seen, 15u + 6u + 1u);  // the table's and the hall's layouts, six animations, the skeleton
}

}  // namespace
