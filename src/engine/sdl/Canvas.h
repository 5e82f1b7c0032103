// Where the backend draws: an SDL renderer over either a window or an RGBA surface in memory
// (offscreen, no display needed). The canvas maps design coordinates (points of the fixed
// 768-high design, y up, origin bottom-left) to its pixels, owns the GPU or software copies
// of the textures it has drawn, and caches drawn text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/AffineTransform.h"
#include "engine/ScreenFit.h"
#include "engine/Texture2D.h"
#include "engine/Types.h"
#include "engine/sdl/Damage.h"
#include "engine/sdl/FontLibrary.h"
#include "engine/sdl/SdlSystem.h"

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Vertex;
struct SDL_Window;

namespace engine::sdl {

inline constexpr float kDesignHeight = 768.f;

// One corner of a textured quad: where it lands in design space and which texture point
// (0..1, v down) it shows.
struct Corner {
    Vec2 at;
    float u = 0, v = 0;
};

class Canvas {
public:
    // An RGBA32 surface of the given pixel size drawn by the software renderer. Null (logged)
    // if SDL refuses.
    static std::unique_ptr<Canvas> offscreen(int pixelWidth, int pixelHeight);
    // The renderer of a window: accelerated if the driver allows, software otherwise.
    static std::unique_ptr<Canvas> forWindow(SDL_Window* window);

    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    SDL_Renderer* renderer() const { return _renderer; }
    // A window's canvas follows the window's drawable size, unless a fixed drawing size is set:
    // the scene is then drawn at that size into a texture of its own, which present() scales
    // into the window with bars, in one piece (a scene laid out before the window was resized):
    // images that meet on whole pixels of the scene meet in the window too, with no line
    // between them. 0 x 0 follows the window again.
    void setFixedSize(int pixelWidth, int pixelHeight) {
        _fixedWidth = pixelWidth;
        _fixedHeight = pixelHeight;
    }
    int pixelWidth() const { return _pixelWidth; }
    int pixelHeight() const { return _pixelHeight; }
    // How the design fits the canvas (engine/ScreenFit.h): 768 points high, as wide as the
    // aspect ratio makes it; with bars, a canvas narrower than 4:3 shows 1024 x 768 between bars
    // above and below, as a window does (a window's canvas has them from the start).
    void setBars(bool on) { _bars = on; }
    ScreenFit fit() const {
        return _bars ? ScreenFit::of(float(_pixelWidth), float(_pixelHeight))
                     : ScreenFit::heightOnly(float(_pixelWidth), float(_pixelHeight));
    }
    // Pixels per design point.
    float scale() const { return fit().scale; }
    // The visible part of the design.
    Size visibleSize() const { return fit().visible; }
    Vec2 toPixels(Vec2 design) const { return fit().toPixels(design, float(_pixelHeight)); }
    Vec2 toDesign(Vec2 pixel) const { return fit().toDesign(pixel, float(_pixelHeight)); }

    // Starts a frame: re-reads the output size (windows resize) and clears. In software the
    // clear waits for the first drawing, and is left out when that is an opaque image or fill
    // covering the whole canvas (the table's background): it would be painted over at once.
    void beginFrame(Color4B clear = {0, 0, 0, 255});
    // Ends a frame: drops text and textures not used for a while.
    void endFrame();

    // Redrawing only what changed (engine/sdl/Damage.h), on a canvas whose pixels stay from one
    // frame to the next (offscreen, or a window drawn in software, which keeps its frame in a
    // texture and shows it by a copy): between beginFrame() and endFrame() each quad is noted
    // instead of drawn, and the frame is drawn when it ends (or is read: savePng, readPixel):
    // only in the rectangles where its quads differ from the last frame's, every quad clipped
    // to them, in order; wholly when everything changed (the first frame, a new size or clear
    // colour, a new scene, more than half of the canvas). The pixels are those of drawing the
    // whole frame. On by default; off, every frame is drawn whole as it is drawn.
    void setPartialRedraw(bool on) { _partialRedraw = on; }
    bool partialRedraw() const { return _partialRedraw; }
    // What the last frame that was drawn drew again.
    const Damage& lastDamage() const { return _damage; }
    // How many live textures have a number of their own (what two frames' quads compare).
    size_t texturesNumbered() const { return _serials.size(); }
    // Shows the frame in the window (no-op offscreen).
    void present();

    // The texture's pixels, decoded from its file on first use; null if the file cannot be read
    // (logged once per texture). pixelSize receives the decoded size. gray: a grey-scale copy
    // (the look of a disabled button that has no image of its own for it).
    SDL_Texture* texture(Texture2D& tex, Size* pixelSize = nullptr, bool gray = false);

    // Images in bulk. The first frame of a scene needs all its images, and a card sheet alone
    // takes milliseconds to decode. While gathering, texture() decodes nothing but notes each
    // image not yet decoded and answers null, text() renders nothing and nothing is drawn:
    // a drawing pass then lists what the next one will need. decodeGathered() ends gathering and
    // decodes the noted images several at once, on helper threads; returns how many.
    void gatherImages();
    size_t decodeGathered();
    static constexpr size_t kDecodeHelpers = 3;
    // How many images texture() has decoded one at a time, while drawing (none gathered first).
    uint64_t lateDecodes() const { return _lateDecodes; }

    // Tracing: a pass between beginTrace() and endTrace() draws nothing and folds what it would
    // draw (each quad's texture, corners, texture points, tint and clip, and the canvas's size)
    // into one number. Two passes with the same number draw the same picture, so a window need
    // not draw a frame whose trace is that of the frame it shows. An image not decoded yet is not
    // decoded by a trace: the pass answers a number no other gives, and the next drawing pass
    // decodes it. Texts are made (and cached) as when drawing.
    void beginTrace();
    uint64_t endTrace();
    bool tracing() const { return _tracing; }

    // A quad given by four corners in order (for example bottom-left, bottom-right, top-right,
    // top-left), textured and tinted, or filled with the tint when tex is null.
    //
    // On a software renderer an upright quad showing an upright part of the texture in whole
    // texels (nearly every quad of the table) is blitted instead, and shows the texture's own
    // texels; only other quads reach the triangle filler.
    //
    // SDL's software triangle filler works in 32-bit integers: a textured triangle goes wrong
    // (texels from the wrong place, or a crash) once the texel coordinates it reaches times the
    // pixels it covers pass about 2^28, which an image of 960 x 600 drawn at its own size
    // already does. On a software renderer a quad over the budget below is therefore drawn as a
    // grid of smaller quads, each well inside the limit.
    void drawQuad(SDL_Texture* tex, const Corner (&corners)[4], Color4B tint);
    // The largest texel coordinate a quad reaches times its area in pixels that one quad may
    // carry (a quarter of the filler's limit for a whole quad).
    static constexpr double kTexturedQuadBudget = double(1 << 27);
    // How many grid cells a quad needs under that budget (1: it is drawn whole).
    static int gridCellsFor(float texelExtent, float pixelArea);
    void fillRect(const AffineTransform& m, Rect local, Color4B color);
    // The stand-in for an image that could not be loaded: a grey and magenta checked box.
    void drawPlaceholder(const AffineTransform& m, Rect local, uint8_t opacity);

    // A texture of white text at the given pixel size (colour it with the tint); cached.
    // fontFile as for FontLibrary.
    SDL_Texture* text(const std::string& utf8, int pixelSize, TextAlign align, int* w, int* h,
                      const std::string& fontFile = {});

    // Clipping to a design rectangle (axis-aligned bounds), nested clips intersect.
    void pushClip(Rect design);
    void popClip();

    // Writes what has been drawn so far as a PNG. Call before present().
    bool savePng(const std::string& path);
    // The pixel at (x, y), top-left origin, of what has been drawn so far.
    Color4B readPixel(int x, int y);

    FontLibrary& fonts() { return FontLibrary::shared(); }

private:
    struct TextureInfo;  // what the blitter knows of an image's alpha (the texture's user data)
    Canvas() = default;
    bool _bars = false;
    int _fixedWidth = 0, _fixedHeight = 0;
    void applyClip();
    // Draws into the kept scene's texture when a fixed size is set, or in software (the frame
    // kept for the next), into the window otherwise.
    void useFrameTexture();
    SDL_Texture* _frameTexture = nullptr;
    int _frameWidth = 0, _frameHeight = 0;
    uint32_t _frameFormat = 0;
    // The clear of beginFrame, if it is still to be done.
    void clearNow();
    // Before drawing the pixel rectangle opaque unblended: the clear is dropped if the
    // rectangle covers the whole canvas, done first otherwise.
    void clearUnlessCovered(const SDL_Rect& opaque);
    void readOutputSize();
    void fold(uint64_t v) { _trace = (_trace ^ v) * 0x100000001b3ull; }
    // A quad in pixels, the corners in the order the software path expects: drawn at once.
    void drawVertices(SDL_Texture* tex, const SDL_Vertex (&v)[4], Color4B tint);
    // Partial redraw: notes the quad of this frame; draws the frame's quads noted so far (a
    // no-op when none are being noted).
    void note(SDL_Texture* tex, const SDL_Vertex (&v)[4], Color4B tint);
    void drawNoted();
    // The clip the stack sets in pixels, as SDL is given it; false when nothing clips.
    bool clipPixels(SDL_Rect& out) const;
    // A number for the texture that no other texture of this canvas had (textures die and their
    // addresses come back).
    void remember(SDL_Texture* tex) { _serials[tex] = ++_lastSerial; }
    uint64_t serialOf(SDL_Texture* tex);
    void drawQuadGrid(SDL_Texture* tex, const SDL_Vertex (&v)[4], int cells);
    // In software, an upright rectangle showing an upright part of the texture (whole texels) is
    // drawn by SDL's blitter (a copy, a stretch or a fill) instead of its triangle filler, which
    // costs about ten times more a pixel. False, drawing nothing, for any other quad.
    bool drawAligned(SDL_Texture* tex, const SDL_Vertex (&v)[4], Color4B tint);
    // Whether an opaque image stretched into dst is drawn from a kept stretched copy, as a
    // blended stretch is: untinted, offscreen, wholly inside the scene's clip and the canvas.
    bool keepsOpaqueStretch(const SDL_Rect& dst, Color4B tint, const PixelRect* clip) const;
    // A part of an image drawn at its own size, untinted in alpha: its opaque middle (a card's
    // face) is copied, only the band around it (the rounded corners) blended.
    bool copyOpaqueMiddle(SDL_Texture* tex, TextureInfo& info, const SDL_Rect& src, const SDL_Rect& dst);
    SDL_Surface* snapshot();  // a copy of the frame as RGBA32, for readPixel and savePng
    // A part of an image stretched to a pixel size, kept while it is drawn every frame.
    struct ScaledCopy {
        SDL_Texture* texture = nullptr;
        std::shared_ptr<void> pixels;  // its DecodedImage
        std::shared_ptr<TextureInfo> info;
        uint64_t lastUsed = 0;
    };
    using ScaledKey = std::tuple<SDL_Texture*, int, int, int, int, int, int>;  // image, part, size
    ScaledCopy* scaledCopy(SDL_Texture* tex, TextureInfo& info, const SDL_Rect& src, const SDL_Rect& dst);
    // An image part at its own size blended onto an offscreen canvas's pixels by blendTinted;
    // false (nothing drawn) when the canvas or the image's pixels are not at hand.
    bool blendDirect(const TextureInfo& info, const SDL_Rect& src, const SDL_Rect& dst, Color4B tint);
    // Drops the copies of that texture, and those not drawn in the last frame.
    void dropScaledCopies(SDL_Texture* of);
    std::map<ScaledKey, ScaledCopy> _scaled;

    SdlSystem _sdl;
    SDL_Renderer* _renderer = nullptr;
    SDL_Surface* _target = nullptr;  // offscreen only
    SDL_Window* _window = nullptr;
    int _pixelWidth = 0, _pixelHeight = 0;
    bool _software = false;  // drawn by SDL's software renderer
    bool _clearPending = false;
    Color4B _clearColor{0, 0, 0, 255};
    uint64_t _frame = 0;
    bool _gathering = false;
    std::vector<Texture2D*> _gathered;  // alive for the drawing pass that noted them
    uint64_t _lateDecodes = 0;
    bool _tracing = false;
    uint64_t _trace = 0;
    uint64_t _unsureTraces = 0;  // traces that met an image not decoded yet

    struct TexEntry {
        std::weak_ptr<void> owner;
        SDL_Texture* texture = nullptr;
        std::shared_ptr<TextureInfo> info;
    };
    std::unordered_map<const void*, TexEntry> _textures;  // keyed by the decoded image
    std::unordered_map<const void*, TexEntry> _grayTextures;
    struct TextEntry {
        SDL_Texture* texture = nullptr;
        std::shared_ptr<void> pixels;  // a DecodedImage
        std::shared_ptr<TextureInfo> info;
        int w = 0, h = 0;
        uint64_t lastUsed = 0;
    };
    std::map<std::tuple<std::string, int, int, std::string>, TextEntry> _texts;
    SDL_Texture* _checker = nullptr;
    std::vector<Rect> _clips;  // in pixels
    bool _clipOn = false;      // a clip of the scene's applies to what is drawn now
    PixelRect _sceneClip;      // which, in pixels

    bool _partialRedraw = true;
    bool _noting = false;      // this frame's quads are noted, to be drawn when it ends
    bool _partialNow = false;  // the frame being drawn is drawn only inside _damage's rectangles
    std::vector<QuadRecord> _records, _lastRecords;
    std::vector<SDL_Texture*> _notedTextures;  // each record's texture
    bool _lastKept = false;  // the pixels are those of drawing _lastRecords, and nothing else
    int _lastWidth = 0, _lastHeight = 0;
    Color4B _lastClear{0, 0, 0, 255};
    Damage _damage{true, {}};
    std::unordered_map<const SDL_Texture*, uint64_t> _serials;
    uint64_t _lastSerial = 0;
};

}  // namespace engine::sdl
