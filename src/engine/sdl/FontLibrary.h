// Text drawing with SDL_ttf. The main font is the system's Chinese sans-serif as fontconfig
// names it; a second font (DejaVu Sans) draws the glyphs the main one lacks. A string is cut
// into runs by which font has each code point, and the runs are drawn side by side, so one
// label can mix Chinese, Latin and card suits. Fonts are opened once per pixel size.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Types.h"
#include "engine/sdl/SdlSystem.h"

struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

namespace engine::sdl {

// Decodes UTF-8; malformed sequences become U+FFFD, so text from files never reads past its end.
std::u32string decodeUtf8(std::string_view text);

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

    // Size in pixels of text drawn at a font size of pixelSize: the widest line by the number
    // of lines times the line height. Lines are separated by '\n'.
    Size measure(std::string_view utf8, int pixelSize);

    // Draws white text (colour it with a colour modulation when drawing) into a new RGBA32
    // surface that the caller frees with SDL_FreeSurface. Null for empty text or no font.
    SDL_Surface* render(std::string_view utf8, int pixelSize, TextAlign align = TextAlign::Left);

    // Cuts text into lines no wider than maxWidth pixels, breaking between CJK characters or
    // at spaces; explicit '\n' breaks stay. maxWidth <= 0 leaves the text as it is.
    std::string wrap(std::string_view utf8, int pixelSize, int maxWidth);

private:
    struct Run {
        TTF_Font* font;
        std::string utf8;
    };
    struct Faces {
        TTF_Font* main = nullptr;
        TTF_Font* fallback = nullptr;
    };
    Faces& faces(int pixelSize);
    std::vector<Run> runs(const std::u32string& line, const Faces& f) const;
    int lineWidth(const std::u32string& line, const Faces& f) const;
    int lineHeight(const Faces& f) const;

    SdlSystem _sdl;
    bool _ok = false;
    FontFile _main;
    FontFile _fallback;
    std::map<int, Faces> _faces;
};

}  // namespace engine::sdl
