/*
 * Resolves an image name to a full path, checks the file's PNG header and hands out one shared
 * texture per path, without decoding a pixel. A request goes from FileUtils to the map, and on a
 * miss through readPngHeader and parsePngHeader to insert, where entries are made. The
 * asynchronous route reads on the loader's thread but returns through MainQueue before touching
 * the map, so the map needs no lock while callers keep to the main thread.
 */
#include "engine/TextureCache.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cstring>
#include <fstream>

#include "engine/BackgroundLoader.h"
#include "engine/FileUtils.h"
#include "engine/LogText.h"
#include "engine/MainQueue.h"

namespace engine {

namespace {

// The CRC-32 that PNG uses, low bit first. Entry n is what eight steps make of byte n: for n =
// 128, seven plain shifts leave 1 and the eighth step gives 0xEDB88320. The table is a local
// static, so it is built once even if two threads get here together.
uint32_t crc32(const uint8_t* data, size_t size) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// High byte first, whatever the machine's own order: 00 00 06 AC gives 6 * 256 + 172 = 1708.
// Casting before the shift keeps a top byte of 0x80 or more out of an int's sign bit.
uint32_t readBE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool validDepth(uint8_t colourType, uint8_t depth) {
    switch (colourType) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

// The first bytes of a file, enough for the header; fewer if the file is shorter.
bool readHead(const std::string& fullPath, std::string& out) {
    std::ifstream in(fullPath, std::ios::binary);
    if (!in) return false;
    out.resize(kPngHeaderBytes);
    in.read(out.data(), std::streamsize(out.size()));
    // A short read sets eofbit and failbit but not badbit, so a 20-byte file succeeds here with 20
    // bytes and parsePngHeader names the reason.
    out.resize(size_t(in.gcount()));
    return !in.bad();
}

}  // namespace

std::optional<PngHeader> readPngHeader(const std::string& fullPath, std::string* error) {
    std::string head;
    if (!readHead(fullPath, head)) {
        if (error) *error = "cannot read the file";
        return std::nullopt;
    }
    return parsePngHeader(reinterpret_cast<const uint8_t*>(head.data()), head.size(), error);
}

std::optional<PngHeader> parsePngHeader(const uint8_t* data, size_t size, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<PngHeader> {
        if (error) *error = why;
        return std::nullopt;
    };
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Tested before the full length, so 20 bytes of text are reported as not a PNG, and a PNG cut
    // at 20 bytes as too short.
    if (!data || size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0)
        return fail("not a PNG file (bad signature)");
    if (size < kPngHeaderBytes) return fail("PNG file too short for its header");
    const uint8_t* chunk = data + 8;
    if (readBE32(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0)
        return fail("PNG file does not start with a 13-byte IHDR chunk");
    // The CRC covers type and data, 4 + 13 = 17 bytes, and follows them at chunk offset 4 + 17 =
    // 21. It ends at file offset 8 + 21 + 4 = 33, so the length check above covers these reads.
    if (crc32(chunk + 4, 17) != readBE32(chunk + 21)) return fail("PNG header CRC mismatch");
    const uint8_t* ihdr = chunk + 8;
    uint32_t w = readBE32(ihdr), h = readBE32(ihdr + 4);
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return fail("PNG size out of range");
    // Refused here, before any decoding: a small file may declare pixels by the gigabyte.
    if (w > uint32_t(kMaxImageSide) || h > uint32_t(kMaxImageSide)) {
        if (error) *error = fmt::format("PNG size {} x {} is larger than {} on a side", w, h, kMaxImageSide);
        return std::nullopt;
    }
    PngHeader header{int(w), int(h), ihdr[8], ihdr[9]};
    if (!validDepth(header.colourType, header.bitDepth)) return fail("PNG colour type and bit depth invalid");
    if (ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] > 1)
        return fail("PNG compression, filter or interlace invalid");
    return header;
}

TextureCache& TextureCache::instance() {
    static TextureCache cache;
    return cache;
}

// Keeps a texture already stored under the path. Two asynchronous requests for one new file may
// both read it; the second to arrive then gets the first one's texture and its own header is
// dropped.
std::shared_ptr<Texture2D> TextureCache::insert(const std::string& fullPath, const PngHeader& header) {
    auto& slot = _textures[fullPath];
    if (!slot) {
        slot = std::make_shared<Texture2D>();
        slot->path = fullPath;
        slot->pixelsWide = header.width;
        slot->pixelsHigh = header.height;
    }
    return slot;
}

// A path that is already a key is used as it stands, without asking FileUtils.
std::string TextureCache::keyFor(std::string_view path) const {
    if (_textures.find(path) != _textures.end()) return std::string(path);
    return FileUtils::instance().lookup(path);
}

std::shared_ptr<Texture2D> TextureCache::addImage(std::string_view path) {
    std::string full = FileUtils::instance().fullPathForFilename(path);
    if (full.empty()) return nullptr;
    if (auto it = _textures.find(full); it != _textures.end()) return it->second;
    std::string error;
    auto header = readPngHeader(full, &error);
    // A failure is not remembered: the next request reads the file again.
    if (!header) {
        spdlog::error("TextureCache: {}: {}", engine::Escaped(full), engine::Escaped(error));
        return nullptr;
    }
    return insert(full, *header);
}

void TextureCache::addImageAsync(std::string_view path, Callback callback) {
    std::string full = FileUtils::instance().fullPathForFilename(path);
    auto& queue = MainQueue::instance();
    if (full.empty()) {
        queue.post([callback = std::move(callback)] {
            if (callback) callback(nullptr);
        });
        return;
    }
    if (auto it = _textures.find(full); it != _textures.end()) {
        // The captured tex keeps the texture alive for the callback even if the cache drops it
        // before the queue is drained.
        queue.post([callback = std::move(callback), tex = it->second] {
            if (callback) callback(tex);
        });
        return;
    }
    // Owns its path, since the caller's view may be gone by the time this runs, and leaves the map
    // to the inner main-thread step.
    BackgroundLoader::instance().post([full = std::move(full), callback = std::move(callback)]() mutable {
        std::string error;
        auto header = readPngHeader(full, &error);
        MainQueue::instance().post(
            [full = std::move(full), header, error = std::move(error), callback = std::move(callback)] {
                std::shared_ptr<Texture2D> tex;
                if (header)
                    tex = TextureCache::instance().insert(full, *header);
                else
                    spdlog::error("TextureCache: {}: {}", engine::Escaped(full), engine::Escaped(error));
                if (callback) callback(tex);
            });
    });
}

std::shared_ptr<Texture2D> TextureCache::getTextureForKey(std::string_view path) const {
    auto it = _textures.find(keyFor(path));
    return it == _textures.end() ? nullptr : it->second;
}

bool TextureCache::removeTexture(const std::shared_ptr<Texture2D>& texture) {
    if (!texture) return false;
    auto it = _textures.find(texture->path);
    // The path alone is not enough: after a removal and a reload the key holds a new object, which
    // an old pointer must not drop.
    if (it == _textures.end() || it->second != texture) return false;
    _textures.erase(it);
    return true;
}

bool TextureCache::removeTextureForKey(std::string_view path) {
    auto it = _textures.find(keyFor(path));
    if (it == _textures.end()) return false;
    _textures.erase(it);
    return true;
}

size_t TextureCache::removeUnusedTextures() {
    // A count of 1 is the map's own pointer; a texture still captured by a queued callback counts
    // at least 2 and stays.
    return std::erase_if(_textures, [](const auto& entry) { return entry.second.use_count() == 1; });
}

void TextureCache::removeAllTextures() {
    _textures.clear();
}

}  // namespace engine
