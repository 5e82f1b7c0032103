// Text drawing with SDL_ttf. The main font is the system's Chinese sans-serif as fontconfig
// names it; a second font (DejaVu Sans) draws the glyphs the main one lacks. A caller may put a
// font file of its own in front of both. A string is cut into runs by the first font of that
// chain that has each code point, and the runs are drawn side by side, so one label can mix
// Chinese, Latin and card suits. Fonts are opened once per file and pixel size.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/Types.h"
#include "engine/Utf8.h"
#include "engine/sdl/SdlSystem.h"

struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

namespace engine::sdl {

// Decodes UTF-8; malformed sequences become U+FFFD, so text from files never reads past its end.
inline std::u32string decodeUtf8(std::string_view text) {
    return utf8::decode(text);
}

enum class TextAlign { Left, Center, Right };

class FontLibrary {
public:
    struct FontFile {
        std::string path;
        int index = 0;  // face index inside a .ttc collection
    };

    // Finds the fonts through fontconfig. A missing font is logged; text then measures as
    // empty and draws nothing.
    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // One library for the process, made on first use.
    static FontLibrary& shared();

    bool ok() const { return _main.path.size() && _ok; }
    const FontFile& mainFont() const { return _main; }
    const FontFile& fallbackFont() const { return _fallback; }

    // fontFile, in the calls below: the full path of a font file to draw with first (empty: the
    // system fonts only). One that cannot be opened is logged once and left out.

    // Size in pixels of text drawn at a font size of pixelSize: the widest line by the number
    // of lines times the line height. Lines are separated by '\n'.
    Size measure(std::string_view utf8, int pixelSize, const std::string& fontFile = {});

    // Draws white text (colour it with a colour modulation when drawing) into a new RGBA32
    // surface that the caller frees with SDL_FreeSurface. Null for empty text or no font.
    SDL_Surface* render(std::string_view utf8, int pixelSize, TextAlign align = TextAlign::Left,
                        const std::string& fontFile = {});

    // Cuts text into lines no wider than maxWidth pixels, joined by '\n', by the engine's line
    // breaker (engine/LineBreaker.h) on the glyphs' advances. maxWidth <= 0 leaves the text as
    // it is.
    std::string wrap(std::string_view utf8, int pixelSize, int maxWidth, const std::string& fontFile = {});

    // The font file that text in fontFile would be drawn with first: fontFile itself if it
    // opens, else the main font.
    std::string primaryFont(const std::string& fontFile);

private:
    struct Run {
        TTF_Font* font;
        std::string utf8;
    };
    // The fonts tried in order for each code point; the first sets the line metrics.
    struct Faces {
        std::vector<TTF_Font*> chain;
        mutable std::map<char32_t, int> advances;  // widths of single code points, asked once
        TTF_Font* primary() const { return chain.empty() ? nullptr : chain.front(); }
    };
    Faces& faces(int pixelSize, const std::string& fontFile = {});
    TTF_Font* open(const FontFile& file, int pixelSize);
    std::vector<Run> runs(const std::u32string& line, const Faces& f) const;
    int lineWidth(const std::u32string& line, const Faces& f) const;
    int advance(char32_t cp, const Faces& f) const;
    int lineHeight(const Faces& f) const;

    SdlSystem _sdl;
    bool _ok = false;
    FontFile _main;
    FontFile _fallback;
    std::map<std::pair<std::string, int>, Faces> _faces;
    std::map<std::tuple<std::string, int, int>, TTF_Font*> _opened;  // by path, index, size
    std::map<std::string, bool> _usable;                             // named font files that open
};

}  // namespace engine::sdl
