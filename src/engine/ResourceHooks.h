// How the scene graph reaches resources without owning any cache. Sprites, widgets and the layout
// loader ask these hooks for textures by file name, sprite frames by name and text files by name;
// the resource layer (texture cache, frame cache, file search roots) installs them at start-up.
// Left empty, textures and frames are "not found" and text files are read straight from disk, which
// is what headless tests of the scene graph want.
//
// A missing image is never fatal: the caller logs it and draws a placeholder, a texture with an
// empty path that the backend shows as a plain box.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

namespace engine {

struct ResourceHooks {
    // A texture for an image file name, or nullptr when there is none.
    static std::function<std::shared_ptr<Texture2D>(const std::string& file)> texture;
    // A sprite frame by its name in the frame cache, or nullptr.
    static std::function<std::shared_ptr<SpriteFrame>(const std::string& name)> spriteFrame;
    // The whole contents of a text file, or nullopt when it cannot be found or read.
    static std::function<std::optional<std::string>(const std::string& file)> readText;

    // Through the hooks, with the defaults described above.
    static std::shared_ptr<Texture2D> findTexture(const std::string& file);
    static std::shared_ptr<SpriteFrame> findSpriteFrame(const std::string& name);
    static std::optional<std::string> readTextFile(const std::string& file);
    // The default reader: the path as given, straight from disk.
    static std::optional<std::string> readTextFileDefault(const std::string& path);

    // The stand-in for missing images (empty path, 32 x 32).
    static std::shared_ptr<Texture2D> placeholderTexture();
    static bool isPlaceholder(const Texture2D* t) { return !t || t->path.empty(); }

    // Points the hooks at the engine's caches: textures through TextureCache, frames through
    // SpriteFrameCache, text files through FileUtils' search roots. Programs call this once at
    // start-up; headless tests of the scene graph may leave the hooks empty.
    static void useEngineCaches();

    // Back to the defaults (tests).
    static void reset();
};

}  // namespace engine
