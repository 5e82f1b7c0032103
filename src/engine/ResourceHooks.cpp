/*
 * Answers requests for textures, sprite frames and text files through three replaceable function
 * objects. Each lookup turns away an empty name, then calls its hook if one is set; with no hook,
 * images come back null while text falls back to a direct disk read. The hooks are static, so
 * installing or resetting them changes the answer for every caller at once.
 */
#include "engine/ResourceHooks.h"

#include "engine/FileUtils.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"

#include <spdlog/spdlog.h>

namespace engine {

std::function<std::shared_ptr<Texture2D>(const std::string&)> ResourceHooks::texture;
std::function<std::shared_ptr<SpriteFrame>(const std::string&)> ResourceHooks::spriteFrame;
std::function<std::optional<std::string>(const std::string&)> ResourceHooks::readText;

std::shared_ptr<Texture2D> ResourceHooks::findTexture(const std::string& file) {
    if (file.empty() || !texture) return nullptr;
    return texture(file);
}

std::shared_ptr<SpriteFrame> ResourceHooks::findSpriteFrame(const std::string& name) {
    if (name.empty() || !spriteFrame) return nullptr;
    return spriteFrame(name);
}

std::optional<std::string> ResourceHooks::readTextFile(const std::string& file) {
    if (file.empty()) return std::nullopt;
    if (readText) return readText(file);
    return readTextFileDefault(file);
}

std::optional<std::string> ResourceHooks::readTextFileDefault(const std::string& file) {
    std::string text;
    if (!readWholeFile(file, text)) return std::nullopt;
    return text;
}

std::shared_ptr<Texture2D> ResourceHooks::placeholderTexture() {
    // Built on the first call and shared by all callers, so a change to it shows everywhere. Its
    // path must stay empty, because isPlaceholder() goes by that.
    static const auto placeholder = [] {
        auto t = std::make_shared<Texture2D>();
        t->pixelsWide = 32;
        t->pixelsHigh = 32;
        return t;
    }();
    return placeholder;
}

void ResourceHooks::useEngineCaches() {
    texture = [](const std::string& file) { return TextureCache::instance().addImage(file); };
    spriteFrame = [](const std::string& name) {
        return SpriteFrameCache::instance().getSpriteFrameByName(name);
    };
    readText = [](const std::string& file) -> std::optional<std::string> {
        auto& files = FileUtils::instance();
        // Checking the path first keeps a file that is not found (nullopt) apart from one that is
        // found but empty.
        if (files.fullPathForFilename(file).empty()) return std::nullopt;
        return files.getStringFromFile(file);
    };
}

void ResourceHooks::reset() {
    texture = nullptr;
    spriteFrame = nullptr;
    readText = nullptr;
}

}  // namespace engine
