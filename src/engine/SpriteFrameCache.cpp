/*
 * Turns the property list of a sprite sheet into frames and keeps them by name. Parsing uses free
 * functions that touch no cache state: parseSpriteSheet reads the metadata, then hands each frame
 * to parseFrame, and the first bad field throws SpriteSheetError, which the loading methods catch
 * and log. Loading resolves the path, reads the sheet, derives the texture's path, fetches the
 * texture and only then calls addFrames, so a failed load changes neither map. _frames and _sheets
 * share the same frame objects, which lets removal tell whose frame a name holds now.
 */
#include "engine/SpriteFrameCache.h"

#include <spdlog/spdlog.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>

#include "engine/BackgroundLoader.h"
#include "engine/FileUtils.h"
#include "engine/LogText.h"
#include "engine/MainQueue.h"
#include "engine/PropertyList.h"
#include "engine/TextureCache.h"

namespace engine {

namespace {

// Matches text such as "{{1,2},{3.5,4}}" against a pattern such as "{{n,n},{n,n}}", where n
// stands for a finite number; blanks may stand between tokens. Fills out with the numbers.
bool matchGeometry(std::string_view text, std::string_view pattern, float* out) {
    // out needs room for one float per n in the pattern. After a mismatch some of them may already
    // be written, so callers read it only on true.
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
    };
    for (char p : pattern) {
        skipBlanks();
        if (p == 'n') {
            double d = 0;
            // from_chars does not skip leading blanks, hence the skipBlanks call before each
            // token. It ignores the locale, so the decimal point is always a dot, and at the end
            // of the text it reports an error instead of a number.
            auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), d);
            // The finiteness test is needed because from_chars also accepts "inf" and "nan".
            if (ec != std::errc() || !std::isfinite(d) || std::fabs(d) > 1e7) return false;
            *out++ = float(d);
            // Resume at the first character the number did not use: in "{12,5}" the 12 ends at
            // index 3, where the comma is matched next.
            i = size_t(end - text.data());
        } else {
            if (i >= text.size() || text[i] != p) return false;
            ++i;
        }
    }
    // Trailing blanks are fine, but other text left after the pattern makes the match fail.
    skipBlanks();
    return i == text.size();
}

// Hands back a reference to what find points at, not a copy, so the result must not be kept beyond
// the dict.
const PlistValue& require(const PlistValue& dict, std::string_view key, const std::string& where) {
    const PlistValue* v = dict.find(key);
    if (!v) throw SpriteSheetError(where + ": missing \"" + std::string(key) + "\"");
    return *v;
}

std::string stringOf(const PlistValue& dict, std::string_view key, const std::string& where) {
    const PlistValue& v = require(dict, key, where);
    if (v.kind != PlistValue::Kind::String)
        throw SpriteSheetError(where + ": \"" + std::string(key) + "\" is not a string");
    return v.text;
}

// "{{2,4},{30,16}}" gives x 2, y 4, width 30, height 16. A negative origin passes here and is
// caught by addFrames, which knows the texture's bounds.
Rect rectOf(const PlistValue& dict, std::string_view key, const std::string& where) {
    float n[4];
    std::string s = stringOf(dict, key, where);
    if (!matchGeometry(s, "{{n,n},{n,n}}", n))
        throw SpriteSheetError(where + ": \"" + std::string(key) + "\" is not {{x,y},{w,h}}: " + s);
    if (n[2] < 0 || n[3] < 0)
        throw SpriteSheetError(where + ": \"" + std::string(key) + "\" has a negative size");
    return Rect(n[0], n[1], n[2], n[3]);
}

// Signs are accepted because offsets may be negative; parseFrame checks the pairs it uses as
// original sizes.
Vec2 pairOf(const PlistValue& dict, std::string_view key, const std::string& where) {
    float n[2];
    std::string s = stringOf(dict, key, where);
    if (!matchGeometry(s, "{n,n}", n))
        throw SpriteSheetError(where + ": \"" + std::string(key) + "\" is not {a,b}: " + s);
    return Vec2(n[0], n[1]);
}

// The same 1e7 limit as in matchGeometry, for layouts that store each number under its own key.
float numberOf(const PlistValue& dict, std::string_view key, const std::string& where) {
    const PlistValue& v = require(dict, key, where);
    if (!v.isNumber() || std::fabs(v.real) > 1e7)
        throw SpriteSheetError(where + ": \"" + std::string(key) + "\" is not a number in range");
    return float(v.real);
}

// Unlike the other readers, an absent key is no error and means false; a value of another kind
// still throws.
bool boolOf(const PlistValue& dict, std::string_view key, const std::string& where) {
    const PlistValue* v = dict.find(key);
    if (!v) return false;
    if (v->kind != PlistValue::Kind::Bool)
        throw SpriteSheetError(where + ": \"" + std::string(key) + "\" is not true or false");
    return v->boolean;
}

// Every layout ends up in the same Frame fields, so nothing after this depends on the format. The
// where text puts the frame's name into each error.
SpriteSheet::Frame parseFrame(const std::string& name, const PlistValue& d, int format) {
    const std::string where = "frame \"" + name + "\"";
    if (!d.isDict()) throw SpriteSheetError(where + ": not a dict");
    if (format < 0) {  // no metadata: tell the layout by its keys
        // Decided separately for each frame, newest layout first; a dict with neither key is read
        // as format 0, whose missing keys then throw.
        format = d.find("textureRect") ? 3 : d.find("frame") ? 2 : 0;
    }
    SpriteSheet::Frame f;
    f.name = name;
    if (format == 0) {
        f.rect = Rect(numberOf(d, "x", where), numberOf(d, "y", where), numberOf(d, "width", where),
                      numberOf(d, "height", where));
        if (f.rect.size.width < 0 || f.rect.size.height < 0)
            throw SpriteSheetError(where + ": negative size");
        f.offset = Vec2(numberOf(d, "offsetX", where), numberOf(d, "offsetY", where));
        // Old tools wrote the original size negated.
        f.originalSize = Size(std::fabs(numberOf(d, "originalWidth", where)),
                              std::fabs(numberOf(d, "originalHeight", where)));
    } else if (format == 1 || format == 2) {
        f.rect = rectOf(d, "frame", where);
        f.offset = pairOf(d, "offset", where);
        Vec2 s = pairOf(d, "sourceSize", where);
        f.originalSize = Size(s.x, s.y);
        // Format 1 has no rotation: the && stops before boolOf, so a "rotated" key there is not
        // even checked for its kind.
        f.rotated = format == 2 && boolOf(d, "rotated", where);
    } else {
        f.rect = rectOf(d, "textureRect", where);
        f.offset = pairOf(d, "spriteOffset", where);
        Vec2 s = pairOf(d, "spriteSourceSize", where);
        f.originalSize = Size(s.x, s.y);
        f.rotated = boolOf(d, "textureRotated", where);
    }
    // Matters for formats 1 to 3 only, since format 0 took absolute values above. The fallback
    // below needs both sides zero: a 30x16 rect with original size {0,0} becomes 30x16, while
    // {0,16} stays as it is.
    if (f.originalSize.width < 0 || f.originalSize.height < 0)
        throw SpriteSheetError(where + ": negative original size");
    // An untrimmed frame may leave the original size out as zero.
    if (f.originalSize.width == 0 && f.originalSize.height == 0) f.originalSize = f.rect.size;
    return f;
}

}  // namespace

SpriteSheet parseSpriteSheet(std::string_view xml) {
    PlistValue root;
    // Converts the parser's exception so that callers have a single type to catch.
    try {
        root = parsePropertyList(xml);
    } catch (const PropertyListError& e) {
        throw SpriteSheetError(e.what());
    }
    if (!root.isDict()) throw SpriteSheetError("sprite sheet: the root is not a dict");
    SpriteSheet sheet;
    // Metadata is optional. Without it, or without its "format", sheet.format stays -1 and
    // parseFrame goes by the keys.
    if (const PlistValue* meta = root.find("metadata")) {
        if (!meta->isDict()) throw SpriteSheetError("sprite sheet: \"metadata\" is not a dict");
        if (const PlistValue* fmt = meta->find("format")) {
            // The range is checked on the wide integer before the cast to int below, so a huge
            // value cannot wrap into 0 to 3.
            if (fmt->kind != PlistValue::Kind::Integer || fmt->integer < 0 || fmt->integer > 3)
                throw SpriteSheetError("sprite sheet: unsupported format (0 to 3 are known)");
            sheet.format = int(fmt->integer);
        }
        // The first usable name wins. A name that is empty or not a string is passed over, not
        // rejected, and with none left texturePathFor falls back to the sheet's own name.
        for (const char* key : {"realTextureFileName", "textureFileName"}) {
            const PlistValue* v = meta->find(key);
            if (v && v->kind == PlistValue::Kind::String && !v->text.empty()) {
                sheet.textureFileName = v->text;
                break;
            }
        }
        if (meta->find("size")) {
            Vec2 s = pairOf(*meta, "size", "metadata");
            sheet.size = Size(s.x, s.y);
        }
    }
    const PlistValue* frames = root.find("frames");
    if (!frames || !frames->isDict()) throw SpriteSheetError("sprite sheet: no \"frames\" dict");
    sheet.frames.reserve(frames->dict.size());
    for (const auto& [name, value] : frames->dict) {
        if (name.empty()) throw SpriteSheetError("sprite sheet: a frame has an empty name");
        // A throw from here drops the whole sheet, including frames already parsed.
        sheet.frames.push_back(parseFrame(name, value, sheet.format));
    }
    return sheet;
}

SpriteFrameCache& SpriteFrameCache::instance() {
    static SpriteFrameCache cache;
    return cache;
}

// Static and free of cache members, because the asynchronous load runs it on the background side
// while the maps belong to the main thread.
SpriteSheet SpriteFrameCache::readSheet(const std::string& fullPath) {
    std::string xml;
    if (!readWholeFile(fullPath, xml)) throw SpriteSheetError("cannot read the file");
    return parseSpriteSheet(xml);
}

std::string SpriteFrameCache::texturePathFor(const std::string& plistFullPath, const SpriteSheet& sheet) {
    namespace fs = std::filesystem;
    fs::path plist(plistFullPath);
    // No texture named: "ui/a.plist" uses "ui/a.png".
    if (sheet.textureFileName.empty()) return fs::path(plist).replace_extension(".png").string();
    // Normalising folds inner ".." parts textually, so a path that climbs out must begin with ".."
    // and testing the first part is enough: "x/../b.png" becomes "b.png", while "x/../../b.png"
    // becomes "../b.png" and is refused.
    fs::path name = fs::path(sheet.textureFileName).lexically_normal();
    // The texture lives beside the sheet (or below it); a sheet does not reach elsewhere.
    if (name.is_absolute() || name.empty() || *name.begin() == ".." ||
        sheet.textureFileName.find('\0') != std::string::npos) {
        spdlog::error("SpriteFrameCache: {}: texture name \"{}\" must stay in the sheet's folder",
                      engine::Escaped(plistFullPath), engine::Escaped(sheet.textureFileName));
        return {};
    }
    return (plist.parent_path() / name).string();
}

// Expects a loaded texture and a sheet that is not yet in _sheets; both loading paths check this
// first.
void SpriteFrameCache::addFrames(const std::string& plistFullPath, const SpriteSheet& sheet,
                                 const std::shared_ptr<Texture2D>& texture) {
    const float texW = float(texture->pixelsWide), texH = float(texture->pixelsHigh);
    if (sheet.size != Size() && sheet.size != texture->contentSize())
        spdlog::warn("SpriteFrameCache: {}: metadata size {}x{} differs from the texture's {}x{}",
                     engine::Escaped(plistFullPath), sheet.size.width, sheet.size.height, texW, texH);
    Loaded loaded;
    for (const auto& f : sheet.frames) {
        // A rotated frame occupies its rectangle turned by 90 degrees.
        float w = f.rotated ? f.rect.size.height : f.rect.size.width;
        // In a 64x32 texture, a 30x16 rect at (40,0) fits when rotated, as it covers 16x30 and
        // ends at x 56; unrotated it would end at x 70 and be skipped. Ending exactly on the edge
        // is allowed.
        float h = f.rotated ? f.rect.size.width : f.rect.size.height;
        if (f.rect.origin.x < 0 || f.rect.origin.y < 0 || f.rect.origin.x + w > texW ||
            f.rect.origin.y + h > texH) {
            spdlog::error("SpriteFrameCache: {}: frame \"{}\" lies outside its {}x{} texture; skipped",
                          engine::Escaped(plistFullPath), engine::Escaped(f.name), texW, texH);
            continue;
        }
        auto frame = std::make_shared<SpriteFrame>();
        frame->name = f.name;
        frame->texture = texture;
        // The rect keeps its unrotated size; only the bounds test swaps the sides.
        frame->rect = f.rect;
        frame->rotated = f.rotated;
        frame->offset = f.offset;
        frame->originalSize = f.originalSize;
        // A frame of the same name is replaced in the lookup map, but the sheet that added it
        // still holds its own object.
        _frames[f.name] = frame;
        loaded.frames.push_back(std::move(frame));
    }
    // Recorded even when frames were skipped, so loading the sheet again returns true without
    // another attempt.
    _sheets[plistFullPath] = std::move(loaded);
}

bool SpriteFrameCache::addSpriteFramesWithFile(std::string_view plistPath) {
    std::string full = FileUtils::instance().fullPathForFilename(plistPath);
    if (full.empty()) return false;
    // Keyed by the resolved path, so different spellings that resolve to one file count as one
    // sheet.
    if (_sheets.count(full)) return true;
    SpriteSheet sheet;
    try {
        sheet = readSheet(full);
    } catch (const SpriteSheetError& e) {
        spdlog::error("SpriteFrameCache: {}: {}", engine::Escaped(full), engine::Escaped(e.what()));
        return false;
    }
    std::string texPath = texturePathFor(full, sheet);
    if (texPath.empty()) return false;
    auto texture = TextureCache::instance().addImage(texPath);
    if (!texture) {
        spdlog::error("SpriteFrameCache: {}: its texture could not be loaded", engine::Escaped(full));
        return false;
    }
    addFrames(full, sheet, texture);
    return true;
}

void SpriteFrameCache::addSpriteFramesWithFileAsync(std::string_view plistPath,
                                                    std::function<void(bool)> callback) {
    // Calling an empty std::function would throw, so every outcome goes through this check.
    auto finish = [](std::function<void(bool)>& cb, bool ok) {
        if (cb) cb(ok);
    };
    std::string full = FileUtils::instance().fullPathForFilename(plistPath);
    if (full.empty() || _sheets.count(full)) {
        // The outcome is already known, but it is still posted, so the callback does not run
        // before this method returns.
        MainQueue::instance().post(
            [callback = std::move(callback), ok = !full.empty(), finish]() mutable { finish(callback, ok); });
        return;
    }
    // The lambdas capture no this and reach the cache through instance(). They are mutable because
    // the callback is moved from one stage to the next.
    BackgroundLoader::instance().post([full, callback = std::move(callback), finish]() mutable {
        // Shared so that the later stages pass the parsed sheet along without copying its frames.
        auto sheet = std::make_shared<SpriteSheet>();
        std::string error;
        try {
            *sheet = readSheet(full);
        } catch (const SpriteSheetError& e) {
            // The message travels to the main queue as text and is logged there; an empty string
            // means the sheet was parsed.
            error = e.what();
        }
        MainQueue::instance().post([full, sheet, error, callback = std::move(callback), finish]() mutable {
            if (!error.empty()) {
                spdlog::error("SpriteFrameCache: {}: {}", engine::Escaped(full), engine::Escaped(error));
                return finish(callback, false);
            }
            std::string texPath = texturePathFor(full, *sheet);
            if (texPath.empty()) return finish(callback, false);
            TextureCache::instance().addImageAsync(texPath, [full, sheet, callback = std::move(callback),
                                                             finish](std::shared_ptr<Texture2D> tex) mutable {
                auto& cache = SpriteFrameCache::instance();
                if (!tex) {
                    spdlog::error("SpriteFrameCache: {}: its texture could not be loaded",
                                  engine::Escaped(full));
                    return finish(callback, false);
                }
                // Another load of the same sheet may have finished first; keep its frames.
                if (!cache._sheets.count(full)) cache.addFrames(full, *sheet, tex);
                // Also true when the other load won, since the sheet is in the cache either way.
                finish(callback, true);
            });
        });
    });
}

void SpriteFrameCache::addSpriteFrame(std::shared_ptr<SpriteFrame> frame, std::string_view name) {
    if (!frame || name.empty()) {
        spdlog::error("SpriteFrameCache: addSpriteFrame needs a frame and a name");
        return;
    }
    // The key is the name argument; frame->name is left alone and may differ. Because _sheets is
    // not touched, unloading a sheet leaves this frame in place.
    _frames[std::string(name)] = std::move(frame);
}

// The caller shares ownership, so a frame in use outlives its removal from the cache.
std::shared_ptr<SpriteFrame> SpriteFrameCache::getSpriteFrameByName(std::string_view name) const {
    auto it = _frames.find(name);
    return it == _frames.end() ? nullptr : it->second;
}

// A path that is already a key is used directly; only other spellings are resolved through
// FileUtils.
std::string SpriteFrameCache::sheetKey(std::string_view plistPath) const {
    if (_sheets.find(plistPath) != _sheets.end()) return std::string(plistPath);
    return FileUtils::instance().lookup(plistPath);
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(std::string_view plistPath) const {
    return _sheets.find(sheetKey(plistPath)) != _sheets.end();
}

void SpriteFrameCache::removeSpriteFramesFromFile(std::string_view plistPath) {
    auto it = _sheets.find(sheetKey(plistPath));
    if (it == _sheets.end()) return;
    for (const auto& frame : it->second.frames) {
        auto f = _frames.find(frame->name);
        // Compares objects, not names. If sheets A and B both define "ok" and B came later,
        // removing A leaves B's frame; removing B instead erases "ok" and does not bring A's back.
        if (f != _frames.end() && f->second == frame) _frames.erase(f);
    }
    // Erased last, because the loop reads the frame list stored in this entry.
    _sheets.erase(it);
}

// The sheet's record stays, so the sheet still counts as loaded; adding it again restores the
// frame only after removeSpriteFramesFromFile.
void SpriteFrameCache::removeSpriteFrameByName(std::string_view name) {
    auto it = _frames.find(name);
    if (it != _frames.end()) _frames.erase(it);
}

// Drops the cache's references only; sprites that hold a frame keep it and its texture alive.
void SpriteFrameCache::removeAll() {
    _frames.clear();
    _sheets.clear();
}

}  // namespace engine
