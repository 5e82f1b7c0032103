// Textures by file, loaded once and shared. The engine only needs a texture's size (from the
// PNG header); pixels are the rendering backend's business. Textures are keyed by the full path
// FileUtils resolves, so two names for one file give one texture. A missing or damaged image, or
// one larger than kMaxImageSide on a side, is logged and answered with null (a sprite then shows
// the placeholder).
//
// Main thread only, except that addImageAsync reads the file on the background loader's thread;
// its callback runs on a later MainQueue drain, never inside the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Texture2D.h"

namespace engine {

struct PngHeader {
    int width = 0;
    int height = 0;
    uint8_t bitDepth = 0;
    uint8_t colourType = 0;
};

// Bytes a PNG needs for its signature and IHDR chunk.
inline constexpr size_t kPngHeaderBytes = 33;

// The longest side of an image the engine takes: an image twice the size of the widest screen
// this program draws, and far larger than any of its package's images (the table, 1708 x 768).
// A decoded image takes 4 bytes a pixel: 256 MiB at the most.
inline constexpr int kMaxImageSide = 8192;

// Reads and checks a PNG's signature and IHDR chunk (length, type, size, depth and colour
// type, CRC, sides of at most kMaxImageSide). On failure returns nothing and, if error is given,
// says why.
std::optional<PngHeader> parsePngHeader(const uint8_t* data, size_t size, std::string* error = nullptr);

// The header of a PNG file by its full path, read and checked as above: what a decoder asks
// first, so that it never decodes an image the engine refuses.
std::optional<PngHeader> readPngHeader(const std::string& fullPath, std::string* error = nullptr);

class TextureCache {
public:
    using Callback = std::function<void(std::shared_ptr<Texture2D>)>;

    static TextureCache& instance();

    // The texture of an image file, loaded now if not cached. Null when the file is missing or
    // is not a valid PNG (logged).
    std::shared_ptr<Texture2D> addImage(std::string_view path);

    // Loads in the background; callback (may be empty) gets the texture or null, on a later
    // drain of the MainQueue, also when the texture is already cached.
    void addImageAsync(std::string_view path, Callback callback);

    // The cached texture for a file name or full path, or null; loads nothing, logs nothing.
    std::shared_ptr<Texture2D> getTextureForKey(std::string_view path) const;

    bool removeTexture(const std::shared_ptr<Texture2D>& texture);
    bool removeTextureForKey(std::string_view path);
    // Drops the textures nobody but the cache holds; returns how many.
    size_t removeUnusedTextures();
    void removeAllTextures();
    size_t textureCount() const { return _textures.size(); }

private:
    std::shared_ptr<Texture2D> insert(const std::string& fullPath, const PngHeader& header);
    std::string keyFor(std::string_view path) const;

    std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> _textures;
};

}  // namespace engine
