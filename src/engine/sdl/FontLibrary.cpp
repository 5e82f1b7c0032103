/*
 * Turns UTF-8 text into measured, wrapped and drawn lines, using a chain of fonts tried in order:
 * the font file named by the caller, a main font with Chinese glyphs, then a fallback for symbols.
 * The constructor finds the last two through fontconfig, and faces() opens the chain for a pixel
 * size and keeps it. Measuring and drawing cut each line into runs of one font with the same code,
 * so the surface made from measure() fits what render() puts on it. Wrapping works from cached
 * glyph steps instead.
 */
#include "engine/sdl/FontLibrary.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>

#include "engine/LineBreaker.h"
#include "engine/LogText.h"

namespace engine::sdl {

namespace {

// Starts with one empty line, so back() is valid from the first character and the result is never
// empty. "a\r\nb" gives "a" and "b", and a trailing newline gives an empty last line that still
// takes up height.
std::vector<std::u32string> splitLines(std::u32string_view text) {
    std::vector<std::u32string> lines(1);
    for (char32_t cp : text) {
        if (cp == U'\n') {
            lines.emplace_back();
        } else if (cp != U'\r') {
            lines.back().push_back(cp);
        }
    }
    return lines;
}

// The first font fontconfig ranks for the pattern that really has the code point `needed`:
// the best match alone may be a Latin font when the language tag is not understood.
std::optional<FontLibrary::FontFile> findFont(FcConfig* cfg, const char* pattern, FcChar32 needed) {
    std::optional<FontLibrary::FontFile> found;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (!pat) return found;
    FcConfigSubstitute(cfg, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    // FcFalse leaves the list untrimmed, so a font that adds no new characters over better-ranked
    // ones stays a candidate.
    FcFontSet* set = FcFontSort(cfg, pat, FcFalse, nullptr, &result);
    for (int i = 0; set && i < set->nfont && !found; ++i) {
        FcPattern* font = set->fonts[i];
        FcCharSet* charset = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch ||
            !FcCharSetHasChar(charset, needed))
            continue;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        // The file name belongs to the font set, so it is copied here before the set is destroyed.
        found = FontLibrary::FontFile{reinterpret_cast<const char*>(file), index};
    }
    if (set) FcFontSetDestroy(set);
    FcPatternDestroy(pat);
    return found;
}

// Longest side of a drawn text: beyond this a label is a runaway string, not something to show.
constexpr float kMaxTextPixels = 8192;
}  // namespace

FontLibrary::FontLibrary() {
    if (!_sdl.ok()) return;
    FcConfig* cfg = FcInitLoadConfigAndFonts();
    if (!cfg) {
        spdlog::error("fontconfig could not load its configuration");
        return;
    }
    if (auto f = findFont(cfg, "sans-serif:lang=zh-cn", 0x4E2D)) {  // 中
        _main = *f;
    } else {
        spdlog::error("no font with Chinese glyphs found (install fonts-wqy-zenhei)");
    }
    // Missing symbols are tolerated: the fallback stays empty without an error, and faces() skips
    // it.
    if (auto f = findFont(cfg, "DejaVu Sans", 0x2660)) _fallback = *f;  // ♠
    FcConfigDestroy(cfg);
    // Opens the chain once as a trial, since a path from fontconfig does not prove that SDL_ttf
    // can load the file.
    _ok = !_main.path.empty() && faces(16).primary() != nullptr;
    if (_main.path.size() && !_ok) spdlog::error("font {} could not be opened", engine::Escaped(_main.path));
}

// Runs before the members are destroyed, so the fonts close while _sdl still exists. Failed opens
// are stored as null and skipped.
FontLibrary::~FontLibrary() {
    for (auto& [key, font] : _opened)
        if (font) TTF_CloseFont(font);
}

FontLibrary& FontLibrary::shared() {
    static FontLibrary library;
    return library;
}

// Caches by file, index and size. A failure is cached too, so the same font and size are not
// retried or logged again on each draw.
TTF_Font* FontLibrary::open(const FontFile& file, int pixelSize) {
    auto key = std::make_tuple(file.path, file.index, pixelSize);
    auto it = _opened.find(key);
    if (it != _opened.end()) return it->second;
    TTF_Font* font = TTF_OpenFontIndex(file.path.c_str(), pixelSize, file.index);
    if (!font) spdlog::error("font {} could not be opened: {}", engine::Escaped(file.path), TTF_GetError());
    _opened.emplace(std::move(key), font);
    return font;
}

FontLibrary::Faces& FontLibrary::faces(int pixelSize, const std::string& fontFile) {
    // Clamped before the key is built, so sizes 600 and 512 share one entry.
    pixelSize = std::clamp(pixelSize, 1, 512);
    auto key = std::make_pair(fontFile, pixelSize);
    auto it = _faces.find(key);
    if (it != _faces.end()) return it->second;
    Faces f;
    if (!fontFile.empty()) {
        // A named font that does not open is left out for good, and said once.
        auto known = _usable.find(fontFile);
        if (known == _usable.end() || known->second) {
            TTF_Font* named = open({fontFile, 0}, pixelSize);
            _usable[fontFile] = named != nullptr;
            if (named) f.chain.push_back(named);
        }
    }
    if (!_main.path.empty())
        if (TTF_Font* m = open(_main, pixelSize)) f.chain.push_back(m);
    if (!_fallback.path.empty())
        if (TTF_Font* fb = open(_fallback, pixelSize)) f.chain.push_back(fb);
    return _faces.emplace(std::move(key), std::move(f)).first->second;
}

// The order of the conditions matters: faces() fills _usable for this font before it is read. A
// non-null primary alone proves little, as it may be the main font standing in for a named one
// that did not open.
std::string FontLibrary::primaryFont(const std::string& fontFile) {
    if (!fontFile.empty() && faces(16, fontFile).primary() && _usable[fontFile]) return fontFile;
    return _main.path;
}

// Each character goes to the first font of the chain that has it, or to the primary font when none
// does. Neighbours with the same font join one run, so SDL_ttf lays them out together.
std::vector<FontLibrary::Run> FontLibrary::runs(const std::u32string& line, const Faces& f) const {
    std::vector<Run> out;
    for (char32_t cp : line) {
        TTF_Font* font = f.primary();
        for (TTF_Font* candidate : f.chain) {
            if (TTF_GlyphIsProvided32(candidate, cp)) {
                font = candidate;
                break;
            }
        }
        if (out.empty() || out.back().font != font) out.push_back({font, {}});
        utf8::append(out.back().utf8, cp);
    }
    return out;
}

// A run that cannot be measured adds nothing to the width.
int FontLibrary::lineWidth(const std::u32string& line, const Faces& f) const {
    int total = 0;
    for (const Run& r : runs(line, f)) {
        int w = 0, h = 0;
        if (TTF_SizeUTF8(r.font, r.utf8.c_str(), &w, &h) == 0) total += w;
    }
    return total;
}

int FontLibrary::lineHeight(const Faces& f) const {
    return TTF_FontLineSkip(f.primary());
}

Size FontLibrary::measure(std::string_view utf8, int pixelSize, const std::string& fontFile) {
    if (!ok() || utf8.empty()) return {};
    const Faces& f = faces(pixelSize, fontFile);
    if (!f.primary()) return {};
    auto lines = splitLines(utf8::decode(utf8));
    int width = 0;
    for (const auto& line : lines) width = std::max(width, lineWidth(line, f));
    // The last line needs only the font height, not a full skip: with height 20 and skip 22, three
    // lines take 20 + 2 * 22 = 64 pixels.
    int height = TTF_FontHeight(f.primary()) + int(lines.size() - 1) * lineHeight(f);
    return {float(width), float(height)};
}

// Returns a new surface the caller must free, or null when there is nothing to draw, the text is
// too large or the surface cannot be made. The glyphs are white on transparent.
SDL_Surface* FontLibrary::render(std::string_view utf8, int pixelSize, TextAlign align,
                                 const std::string& fontFile) {
    Size size = measure(utf8, pixelSize, fontFile);
    // Also catches text made only of newlines, which has height but no width. Past this point the
    // primary font is known to exist, because measure() returns an empty size without one.
    if (size.width < 1 || size.height < 1) return nullptr;
    if (size.width > kMaxTextPixels || size.height > kMaxTextPixels) {
        spdlog::error("text of {} bytes is too large to draw ({} x {} pixels)", utf8.size(), size.width,
                      size.height);
        return nullptr;
    }
    const Faces& f = faces(pixelSize, fontFile);
    SDL_Surface* out =
        SDL_CreateRGBSurfaceWithFormat(0, int(size.width), int(size.height), 32, SDL_PIXELFORMAT_RGBA32);
    if (!out) {
        spdlog::error("text surface {}x{}: {}", size.width, size.height, SDL_GetError());
        return nullptr;
    }
    SDL_FillRect(out, nullptr, 0);
    const SDL_Color white{255, 255, 255, 255};
    // Distance from a line's top to its baseline. With 20 here, a run whose font has ascent 15 is
    // placed 5 pixels lower.
    const int ascent = TTF_FontAscent(f.primary());
    int y = 0;
    for (const auto& line : splitLines(utf8::decode(utf8))) {
        int width = lineWidth(line, f);
        int x = align == TextAlign::Left    ? 0
                : align == TextAlign::Right ? int(size.width) - width
                                            : (int(size.width) - width) / 2;
        for (const Run& r : runs(line, f)) {
            int w = 0, h = 0;
            TTF_SizeUTF8(r.font, r.utf8.c_str(), &w, &h);
            // A run of spaces has no pixels and SDL_ttf refuses to draw it; it still advances.
            if (SDL_Surface* glyphs = TTF_RenderUTF8_Blended(r.font, r.utf8.c_str(), white)) {
                // Copies colour and alpha as they are. Blending onto the transparent surface would
                // darken the soft edges of the glyphs.
                SDL_SetSurfaceBlendMode(glyphs, SDL_BLENDMODE_NONE);
                // Runs of the other fonts share the first font's baseline.
                SDL_Rect at{x, y + ascent - TTF_FontAscent(r.font), glyphs->w, glyphs->h};
                SDL_BlitSurface(glyphs, nullptr, out, &at);
                SDL_FreeSurface(glyphs);
            }
            // Steps by the measured width, not the glyph surface's, to agree with lineWidth().
            x += w;
        }
        y += lineHeight(f);
    }
    return out;
}

// The cache lives in the Faces, so a step holds for one font chain and size. A glyph without
// metrics is cached as 0.
int FontLibrary::advance(char32_t cp, const Faces& f) const {
    auto it = f.advances.find(cp);
    if (it != f.advances.end()) return it->second;
    // The pen's step of the glyph in the font of the chain that draws it (as runs() picks).
    TTF_Font* font = f.primary();
    for (TTF_Font* candidate : f.chain) {
        if (TTF_GlyphIsProvided32(candidate, cp)) {
            font = candidate;
            break;
        }
    }
    int minx = 0, maxx = 0, miny = 0, maxy = 0, step = 0;
    if (!font || TTF_GlyphMetrics32(font, cp, &minx, &maxx, &miny, &maxy, &step) != 0) step = 0;
    return f.advances.emplace(cp, step).first->second;
}

// Text comes back unchanged when maxWidth is zero or negative, or when no font is usable. Widths
// are sums of single glyph steps, so kerning is not counted.
std::string FontLibrary::wrap(std::string_view utf8, int pixelSize, int maxWidth,
                              const std::string& fontFile) {
    if (maxWidth <= 0 || !ok()) return std::string(utf8);
    const Faces& f = faces(pixelSize, fontFile);
    if (!f.primary()) return std::string(utf8);
    std::string out;
    for (const std::string& line :
         breakLines(utf8, float(maxWidth), [&](char32_t cp) { return float(advance(cp, f)); })) {
        out += line;
        out.push_back('\n');
    }
    // Drops only the newline added after the last line; an empty last line keeps the one before
    // it.
    if (!out.empty()) out.pop_back();
    return out;
}

}  // namespace engine::sdl
