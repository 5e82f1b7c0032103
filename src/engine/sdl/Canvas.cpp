#include "engine/sdl/Canvas.h"

#include <SDL.h>
#include <SDL_image.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

#include "engine/LogText.h"
#include "engine/TextureCache.h"
#include "engine/sdl/Blend.h"

namespace engine::sdl {

namespace {

// Pixels decoded from a texture's file, kept in Texture2D::backendData. They belong to no
// renderer, so several canvases can draw the same texture.
struct DecodedImage {
    SDL_Surface* surface = nullptr;
    bool opaque = false;  // every pixel's alpha is 255: drawn untinted it needs no blending
    ~DecodedImage() {
        if (surface) SDL_FreeSurface(surface);
    }
};

// Whether every pixel of an RGBA32 surface has alpha 255. Stops at the first that has not, so
// an image with transparent corners is answered at once.
bool isOpaque(SDL_Surface* s) {
    if (SDL_MUSTLOCK(s)) return false;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch);
        for (int x = 0; x < s->w; ++x)
            if (row[4 * x + 3] != 255) return false;
    }
    return true;
}

std::shared_ptr<DecodedImage> decode(const std::string& path) {
    auto img = std::make_shared<DecodedImage>();
    // The file may have changed since its texture was made: asked again before decoding.
    std::string why;
    if (!path.empty() && !readPngHeader(path, &why)) {
        spdlog::error("image {} not decoded: {}", engine::Escaped(path), why);
        return img;
    }
    SDL_Surface* raw = path.empty() ? nullptr : IMG_Load(path.c_str());
    if (!raw) {
        spdlog::error("image {} could not be read: {}", engine::Escaped(path.empty() ? "(no path)" : path),
                      IMG_GetError());
        return img;
    }
    // PNGs with an alpha channel come out as RGBA32 already; only the others (grey, palette,
    // RGB) are converted. A copy of an image the size of a card sheet costs milliseconds.
    if (raw->format->format == SDL_PIXELFORMAT_RGBA32) {
        img->surface = raw;
    } else {
        img->surface = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(raw);
    }
    if (!img->surface) {
        spdlog::error("image {} could not be converted: {}", engine::Escaped(path), SDL_GetError());
        return img;
    }
    img->opaque = isOpaque(img->surface);
    return img;
}

// Luminance in every channel, alpha kept (RGBA32 in, RGBA32 out).
SDL_Surface* grayCopy(SDL_Surface* src) {
    SDL_Surface* out = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_RGBA32, 0);
    if (!out) return nullptr;
    SDL_LockSurface(out);
    for (int y = 0; y < out->h; ++y) {
        auto* row = static_cast<uint8_t*>(out->pixels) + y * out->pitch;
        for (int x = 0; x < out->w; ++x) {
            uint8_t* p = row + 4 * x;
            const auto l = uint8_t((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8);
            p[0] = p[1] = p[2] = l;
        }
    }
    SDL_UnlockSurface(out);
    return out;
}

SDL_Color toSdl(Color4B c) {
    return {c.r, c.g, c.b, c.a};
}

// Texts not drawn for this many frames give their textures back.
constexpr uint64_t kTextLifetime = 120;

// How textures are sampled when stretched: smoothly on a GPU; in software by the nearest texel,
// which is what the triangle filler does whatever the texture asks, so that blitted and filled
// quads look alike.
SDL_ScaleMode scaleModeFor(bool software) {
    return software ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
}

// A quad that is an upright pixel rectangle showing an upright part of its texture (whole
// texels), perhaps mirrored: what SDL's blitter draws, many times faster than its triangle
// filler.
struct AlignedQuad {
    SDL_Rect dst;  // pixels
    SDL_Rect src;  // texels
    bool flipX = false, flipY = false;
};

// The quad as an aligned one, if it is one. The pixel rectangle is cut where the triangle
// filler cuts it (corner coordinates truncated), so the two cover the same pixels.
std::optional<AlignedQuad> alignedQuad(const SDL_Vertex (&v)[4], int tw, int th) {
    constexpr float eps = 1e-3f;
    float x0 = v[0].position.x, x1 = x0, y0 = v[0].position.y, y1 = y0;
    for (const auto& c : v) {
        x0 = std::min(x0, c.position.x), x1 = std::max(x1, c.position.x);
        y0 = std::min(y0, c.position.y), y1 = std::max(y1, c.position.y);
    }
    // The texel coordinate of the left and right edges, and of the top and bottom ones.
    float u[2] = {0, 0}, w[2] = {0, 0};
    unsigned seen = 0;
    for (const auto& c : v) {
        const bool left = std::fabs(c.position.x - x0) < eps, right = std::fabs(c.position.x - x1) < eps;
        const bool top = std::fabs(c.position.y - y0) < eps, bottom = std::fabs(c.position.y - y1) < eps;
        if (left == right || top == bottom) return std::nullopt;  // turned, sheared or empty
        const int side = right ? 1 : 0, edge = bottom ? 1 : 0;
        const float cu = c.tex_coord.x * float(tw), cv = c.tex_coord.y * float(th);
        const unsigned corner = 1u << (side * 2 + edge);
        if (seen & corner) return std::nullopt;
        // The corner sharing this one's side (or edge) must show the same texture column (row).
        const unsigned sameSide = 1u << (side * 2 + (1 - edge)), sameEdge = 1u << ((1 - side) * 2 + edge);
        if ((seen & sameSide) && std::fabs(u[side] - cu) > eps) return std::nullopt;
        if ((seen & sameEdge) && std::fabs(w[edge] - cv) > eps) return std::nullopt;
        u[side] = cu, w[edge] = cv;
        seen |= corner;
    }
    auto whole = [](float t, int& out) {
        const float r = std::round(t);
        if (std::fabs(t - r) > eps) return false;
        out = int(r);
        return true;
    };
    int sx0 = 0, sx1 = 0, sy0 = 0, sy1 = 0;
    if (!whole(std::min(u[0], u[1]), sx0) || !whole(std::max(u[0], u[1]), sx1) ||
        !whole(std::min(w[0], w[1]), sy0) || !whole(std::max(w[0], w[1]), sy1))
        return std::nullopt;
    if (sx0 < 0 || sy0 < 0 || sx1 > tw || sy1 > th || sx1 <= sx0 || sy1 <= sy0) return std::nullopt;
    // Far outside the canvas the truncated coordinates would overflow; the filler takes those.
    if (!(std::fabs(x0) < 1e6f && std::fabs(x1) < 1e6f && std::fabs(y0) < 1e6f && std::fabs(y1) < 1e6f))
        return std::nullopt;
    AlignedQuad q;
    const int px0 = int(x0), px1 = int(x1), py0 = int(y0), py1 = int(y1);
    q.dst = {px0, py0, px1 - px0, py1 - py0};
    q.src = {sx0, sy0, sx1 - sx0, sy1 - sy0};
    q.flipX = u[0] > u[1];
    q.flipY = w[0] > w[1];
    return q;
}

}  // namespace

struct Canvas::TextureInfo {
    std::weak_ptr<void> image;  // the DecodedImage, while it lives
    bool opaque = false;
    bool gray = false;  // a grey copy: its pixels are not the image's
    // The opaque middle of each part drawn so far: the largest rectangle inset alike from every
    // side that has no transparent pixel, empty when too little of the part is opaque.
    std::map<std::tuple<int, int, int, int>, SDL_Rect> middles;
};

namespace {

// Whether the rectangle r of an RGBA32 surface is opaque throughout.
bool opaqueRect(const SDL_Surface* s, const SDL_Rect& r) {
    for (int y = r.y; y < r.y + r.h; ++y) {
        const auto* row = static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch);
        for (int x = r.x; x < r.x + r.w; ++x)
            if (row[4 * x + 3] != 255) return false;
    }
    return true;
}

// The part's opaque middle (see TextureInfo::middles). Insets are tried by halving, a few scans
// of the part once per part.
SDL_Rect opaqueMiddle(const SDL_Surface* s, const SDL_Rect& part) {
    auto inset = [&](int d) { return SDL_Rect{part.x + d, part.y + d, part.w - 2 * d, part.h - 2 * d}; };
    int lo = 0, hi = std::min(part.w, part.h) / 4;  // worth it only if a quarter a side is left
    if (hi < 1 || !opaqueRect(s, inset(hi))) return {0, 0, 0, 0};
    while (lo < hi) {  // the smallest inset that is opaque: insets inside an opaque one are too
        const int mid = (lo + hi) / 2;
        if (opaqueRect(s, inset(mid)))
            hi = mid;
        else
            lo = mid + 1;
    }
    return inset(lo);
}

}  // namespace

std::unique_ptr<Canvas> Canvas::offscreen(int pixelWidth, int pixelHeight) {
    std::unique_ptr<Canvas> c(new Canvas);
    if (!c->_sdl.ok()) return nullptr;
    // At most 16384 a side and 64 megapixels (256 MB of RGBA).
    if (pixelWidth < 1 || pixelHeight < 1 || pixelWidth > 16384 || pixelHeight > 16384 ||
        int64_t(pixelWidth) * pixelHeight > (int64_t(1) << 26)) {
        spdlog::error("offscreen size {}x{} is out of range (1..16384 a side, 64 megapixels)", pixelWidth,
                      pixelHeight);
        return nullptr;
    }
    c->_target = SDL_CreateRGBSurfaceWithFormat(0, pixelWidth, pixelHeight, 32, SDL_PIXELFORMAT_RGBA32);
    if (!c->_target) {
        spdlog::error("offscreen surface {}x{}: {}", pixelWidth, pixelHeight, SDL_GetError());
        return nullptr;
    }
    c->_renderer = SDL_CreateSoftwareRenderer(c->_target);
    if (!c->_renderer) {
        spdlog::error("software renderer: {}", SDL_GetError());
        return nullptr;
    }
    c->_pixelWidth = pixelWidth;
    c->_pixelHeight = pixelHeight;
    c->_software = true;
    return c;
}

std::unique_ptr<Canvas> Canvas::forWindow(SDL_Window* window) {
    std::unique_ptr<Canvas> c(new Canvas);
    if (!c->_sdl.ok() || !window) return nullptr;
    c->_window = window;
    c->_bars = true;
    c->_renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!c->_renderer) {
        spdlog::info("no accelerated renderer ({}), drawing in software", SDL_GetError());
        c->_renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!c->_renderer) {
        spdlog::error("no renderer for the window: {}", SDL_GetError());
        return nullptr;
    }
    SDL_RendererInfo info{};
    c->_software = SDL_GetRendererInfo(c->_renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    SDL_GetRendererOutputSize(c->_renderer, &c->_pixelWidth, &c->_pixelHeight);
    return c;
}

Canvas::~Canvas() {
    // Textures die with their renderer; only the bookkeeping goes here.
    if (_renderer) SDL_DestroyRenderer(_renderer);
    if (_target) SDL_FreeSurface(_target);
}

void Canvas::readOutputSize() {
    if (_window && _fixedWidth > 0 && _fixedHeight > 0) {
        _pixelWidth = _fixedWidth;
        _pixelHeight = _fixedHeight;
    } else if (_window) {
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(_renderer, &w, &h) == 0 && w > 0 && h > 0) {
            _pixelWidth = w;
            _pixelHeight = h;
        }
    }
}

void Canvas::beginFrame(Color4B clear) {
    drawNoted();  // a frame not ended is drawn as it would have been
    readOutputSize();
    useFrameTexture();
    _clips.clear();
    _clipOn = false;
    SDL_RenderSetClipRect(_renderer, nullptr);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);  // fills blend unless opaque
    _clearColor = clear;
    _clearPending = true;
    _partialNow = false;
    // Pixels kept for certain between frames: an offscreen canvas's, a software window's
    // frame texture.
    const bool kept =
        _target || (_window && _frameTexture && SDL_GetRenderTarget(_renderer) == _frameTexture);
    _noting = _partialRedraw && _software && kept && !_tracing && !_gathering;
    if (!_noting) _lastKept = false;  // even a frame that draws nothing clears what was kept
    // A GPU's back buffer, or a kept scene's frame drawn whole, is cleared at once; a software
    // canvas otherwise clears when it first draws (or skips the clear, below), and drawn in parts
    // only inside the parts.
    if (!_software || (_window && _fixedWidth > 0 && !_noting)) clearNow();
    // A canvas narrower than 4:3 keeps its bars clear of what reaches past the design's height.
    const ScreenFit f = fit();
    if (f.barHeight > 0) pushClip(Rect(0, 0, f.visible.width, f.visible.height));
}

void Canvas::clearNow() {
    if (!_clearPending) return;
    _clearPending = false;
    SDL_Rect clip;
    const bool clipped = SDL_RenderIsClipEnabled(_renderer);
    if (clipped) SDL_RenderGetClipRect(_renderer, &clip);
    if (clipped) SDL_RenderSetClipRect(_renderer, nullptr);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_renderer, _clearColor.r, _clearColor.g, _clearColor.b, _clearColor.a);
    if (_partialNow) {
        // Only what is drawn again is cleared: elsewhere the last frame's pixels are this one's.
        for (const PixelRect& r : _damage.rects) {
            const SDL_Rect px{r.x, r.y, r.w, r.h};
            SDL_RenderFillRect(_renderer, &px);
        }
    } else {
        SDL_RenderClear(_renderer);
    }
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
    if (clipped) SDL_RenderSetClipRect(_renderer, &clip);
}

void Canvas::clearUnlessCovered(const SDL_Rect& opaque) {
    if (!_clearPending) return;
    const bool covers = !_clipOn && opaque.x <= 0 && opaque.y <= 0 && opaque.x + opaque.w >= _pixelWidth &&
                        opaque.y + opaque.h >= _pixelHeight;
    if (covers)
        _clearPending = false;  // every pixel of the clear would be painted over unblended
    else
        clearNow();
}

void Canvas::beginTrace() {
    readOutputSize();
    _clips.clear();
    _tracing = true;
    _trace = 0xcbf29ce484222325ull;
    fold(uint64_t(uint32_t(_pixelWidth)) << 32 | uint32_t(_pixelHeight));
}

uint64_t Canvas::endTrace() {
    _tracing = false;
    _clips.clear();
    return _trace;
}

void Canvas::endFrame() {
    drawNoted();
    clearNow();  // a frame that drew nothing shows the clear
    ++_frame;
    for (auto it = _texts.begin(); it != _texts.end();) {
        if (_frame - it->second.lastUsed > kTextLifetime) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            _serials.erase(it->second.texture);
            it = _texts.erase(it);
        } else {
            ++it;
        }
    }
    dropScaledCopies(nullptr);
    for (auto* cache : {&_textures, &_grayTextures}) {
        for (auto it = cache->begin(); it != cache->end();) {
            if (it->second.owner.expired()) {
                dropScaledCopies(it->second.texture);
                SDL_DestroyTexture(it->second.texture);
                _serials.erase(it->second.texture);
                it = cache->erase(it);
            } else {
                ++it;
            }
        }
    }
}

void Canvas::useFrameTexture() {
    if (!_window) return;
    // In software the frame is also kept at the window's own size, so that the next one need
    // draw only what changed (a GPU's back buffer keeps nothing).
    const bool fixed = _fixedWidth > 0 && _fixedHeight > 0;
    const bool kept = fixed || (_software && _partialRedraw);
    // At the window's own size, in the window's format: drawn as it was drawn into the window,
    // and shown by a plain copy.
    Uint32 format = SDL_PIXELFORMAT_RGBA32;
    if (!fixed && SDL_GetWindowPixelFormat(_window) != SDL_PIXELFORMAT_UNKNOWN)
        format = SDL_GetWindowPixelFormat(_window);
    if (kept && (!_frameTexture || _frameWidth != _pixelWidth || _frameHeight != _pixelHeight ||
                 _frameFormat != format)) {
        if (_frameTexture) SDL_DestroyTexture(_frameTexture);
        _frameTexture =
            SDL_CreateTexture(_renderer, format, SDL_TEXTUREACCESS_TARGET, _pixelWidth, _pixelHeight);
        if (!_frameTexture && format != SDL_PIXELFORMAT_RGBA32)
            _frameTexture = SDL_CreateTexture(_renderer, format = SDL_PIXELFORMAT_RGBA32,
                                              SDL_TEXTUREACCESS_TARGET, _pixelWidth, _pixelHeight);
        _frameWidth = _pixelWidth, _frameHeight = _pixelHeight, _frameFormat = format;
        _lastKept = false;
        if (!_frameTexture) spdlog::warn("no texture for the scene's frame: {}", SDL_GetError());
    }
    SDL_SetRenderTarget(_renderer, kept ? _frameTexture : nullptr);
}

void Canvas::present() {
    drawNoted();
    clearNow();
    // A kept scene's frame, drawn at its own size, is scaled into the window in one piece; a frame
    // kept at the window's size is copied.
    if (_window && SDL_GetRenderTarget(_renderer) && _frameTexture) {
        SDL_SetRenderTarget(_renderer, nullptr);
        SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
        if (_fixedWidth > 0 && _fixedHeight > 0) SDL_RenderClear(_renderer);  // the bars; else it covers all
        SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
        SDL_SetTextureBlendMode(_frameTexture, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(_renderer, _frameTexture, nullptr, nullptr);
    }
    if (_window) SDL_RenderPresent(_renderer);
}

void Canvas::gatherImages() {
    _gathering = true;
    _gathered.clear();
}

size_t Canvas::decodeGathered() {
    _gathering = false;
    std::vector<Texture2D*> todo;
    todo.swap(_gathered);
    // The largest first: the card sheets set how long the whole takes.
    std::stable_sort(todo.begin(), todo.end(), [](const Texture2D* a, const Texture2D* b) {
        return int64_t(a->pixelsWide) * a->pixelsHigh > int64_t(b->pixelsWide) * b->pixelsHigh;
    });
    std::vector<std::shared_ptr<DecodedImage>> decoded(todo.size());
    std::atomic<size_t> next{0};
    // Decoding touches nothing of the canvas's or the texture's: each worker only fills its slots.
    auto work = [&] {
        for (size_t i = next++; i < todo.size(); i = next++) decoded[i] = decode(todo[i]->path);
    };
    // A few helpers (the machine is shared with the game's other threads); if no thread can be
    // started, this one decodes them all.
    const size_t helpers = std::min<size_t>(todo.size() > 0 ? todo.size() - 1 : 0, kDecodeHelpers);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < helpers; ++k) {
        try {
            threads.emplace_back([&work] {
                work();
                SDL_TLSCleanup();  // SDL keeps an error text per thread; it would outlive this one
            });
        } catch (const std::system_error& e) {
            spdlog::warn("decoding images: no helper thread ({})", e.what());
            break;
        }
    }
    work();
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < todo.size(); ++i) todo[i]->backendData = decoded[i];
    return todo.size();
}

SDL_Texture* Canvas::texture(Texture2D& tex, Size* pixelSize, bool gray) {
    if (_gathering) {
        if (!tex.backendData && std::find(_gathered.begin(), _gathered.end(), &tex) == _gathered.end())
            _gathered.push_back(&tex);
        return nullptr;
    }
    if (!tex.backendData && _tracing) {
        // Decoding is the drawing pass's work; this trace matches no other.
        fold(0x9e3779b97f4a7c15ull + ++_unsureTraces);
        return nullptr;
    }
    if (!tex.backendData) {
        tex.backendData = decode(tex.path);
        ++_lateDecodes;
    }
    auto* img = static_cast<DecodedImage*>(tex.backendData.get());
    if (!img->surface) return nullptr;
    if (pixelSize) *pixelSize = {float(img->surface->w), float(img->surface->h)};
    auto& cache = gray ? _grayTextures : _textures;
    auto& entry = cache[img];
    // The same address may come back for a newer image once the old one is gone.
    if (entry.texture && entry.owner.lock() != tex.backendData) {
        SDL_DestroyTexture(entry.texture);
        _serials.erase(entry.texture);
        entry.texture = nullptr;
    }
    if (!entry.texture) {
        SDL_Surface* source = img->surface;
        if (gray) source = grayCopy(img->surface);
        entry.texture = source ? SDL_CreateTextureFromSurface(_renderer, source) : nullptr;
        if (entry.texture) remember(entry.texture);
        if (gray && source) SDL_FreeSurface(source);
        if (!entry.texture) {
            spdlog::error("texture for {}: {}", engine::Escaped(tex.path), SDL_GetError());
            cache.erase(img);
            return nullptr;
        }
        entry.owner = tex.backendData;
        // Grey copies keep the alpha, so what is known of the image's alpha holds for them too.
        entry.info = std::make_shared<TextureInfo>();
        entry.info->image = tex.backendData;
        entry.info->opaque = img->opaque;
        entry.info->gray = gray;
        SDL_SetTextureUserData(entry.texture, entry.info.get());
        SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(entry.texture, scaleModeFor(_software));
    }
    return entry.texture;
}

int Canvas::gridCellsFor(float texelExtent, float pixelArea) {
    const double load = double(std::max(texelExtent, 0.f)) * double(std::max(pixelArea, 0.f));
    if (!(load > kTexturedQuadBudget)) return 1;
    return int(std::min(std::ceil(load / kTexturedQuadBudget), 1e6));
}

void Canvas::drawQuad(SDL_Texture* tex, const Corner (&corners)[4], Color4B tint) {
    if (tint.a == 0 || _gathering) return;
    if (_tracing) {
        auto bits = [](float f) { return uint64_t(std::bit_cast<uint32_t>(f)); };
        fold(reinterpret_cast<uintptr_t>(tex));
        fold(uint64_t(tint.r) | uint64_t(tint.g) << 8 | uint64_t(tint.b) << 16 | uint64_t(tint.a) << 24);
        for (const Corner& c : corners) {
            const Vec2 p = toPixels(c.at);
            fold(bits(p.x) << 32 | bits(p.y));
            fold(bits(c.u) << 32 | bits(c.v));
        }
        if (!_clips.empty()) {
            const Rect& r = _clips.back();
            fold(bits(r.origin.x) << 32 | bits(r.origin.y));
            fold(bits(r.size.width) << 32 | bits(r.size.height));
        }
        return;
    }
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        Vec2 p = toPixels(corners[i].at);
        v[i].position = {p.x, p.y};
        v[i].color = toSdl(tint);
        v[i].tex_coord = {corners[i].u, corners[i].v};
    }
    // A mirrored quad (negative scale) winds the other way; SDL's software path mistakes some
    // of those for turned ones, so hand it the same quad with its corners in the usual order.
    const float cross = (v[1].position.x - v[0].position.x) * (v[3].position.y - v[0].position.y) -
                        (v[1].position.y - v[0].position.y) * (v[3].position.x - v[0].position.x);
    if (cross > 0) std::swap(v[0], v[1]), std::swap(v[2], v[3]);
    if (_noting) {
        note(tex, v, tint);
        return;
    }
    _lastKept = false;  // drawn outside the frame's records: the next frame compares with nothing
    drawVertices(tex, v, tint);
}

void Canvas::drawVertices(SDL_Texture* tex, const SDL_Vertex (&v)[4], Color4B tint) {
    if (_software && drawAligned(tex, v, tint)) return;
    clearNow();
    // An opaque fill needs no blending, and in software that is several times faster.
    const bool opaqueFill = !tex && tint.a == 255;
    if (opaqueFill) SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
    int cells = 1;
    if (tex && _software) {
        int tw = 0, th = 0;
        SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
        float extent = 0;
        for (const auto& c : v)
            extent = std::max(
                {extent, std::fabs(c.tex_coord.x) * float(tw), std::fabs(c.tex_coord.y) * float(th)});
        const float cross = (v[1].position.x - v[0].position.x) * (v[3].position.y - v[0].position.y) -
                            (v[1].position.y - v[0].position.y) * (v[3].position.x - v[0].position.x);
        cells = gridCellsFor(extent, std::fabs(cross));
    }
    if (cells == 1) {
        static const int indices[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(_renderer, tex, v, 4, indices, 6);
    } else {
        drawQuadGrid(tex, v, cells);
    }
    if (opaqueFill) SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
}

bool Canvas::drawAligned(SDL_Texture* tex, const SDL_Vertex (&v)[4], Color4B tint) {
    int tw = 1, th = 1;
    if (tex && SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) != 0) return false;
    const auto q = alignedQuad(v, tw, th);
    if (!q) return false;
    if (q->dst.w <= 0 || q->dst.h <= 0) return true;  // covers no pixel centre row or column
    if (!tex) {
        // An opaque fill needs no blending, and in software that is several times faster.
        const bool opaque = tint.a == 255;
        if (opaque)
            clearUnlessCovered(q->dst);
        else
            clearNow();
        if (opaque) SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(_renderer, tint.r, tint.g, tint.b, tint.a);
        SDL_RenderFillRect(_renderer, &q->dst);
        if (opaque) SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
        return true;
    }
    // An opaque image drawn opaque is copied; the blender would give the same pixels slower.
    // (Only images decoded here carry the info: text and the placeholder are blended.)
    auto* info = static_cast<TextureInfo*>(SDL_GetTextureUserData(tex));
    const bool copy = tint.a == 255 && info && info->opaque;
    if (copy)
        clearUnlessCovered(q->dst);
    else
        clearNow();
    if (copy) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(tex, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(tex, tint.a);
    const int flip = (q->flipX ? SDL_FLIP_HORIZONTAL : 0) | (q->flipY ? SDL_FLIP_VERTICAL : 0);
    const bool ownSize = q->dst.w == q->src.w && q->dst.h == q->src.h;
    // A blended stretch is SDL's slowest blit; offscreen, the image stretched to that size is
    // kept, and blended at its own size from then on. So is an opaque one wholly inside the
    // scene's clip and the canvas, untinted (blended, its opaque pixels are copied): where SDL
    // cuts a stretch it samples it differently, elsewhere as the kept copy does.
    const bool keptOpaque =
        copy && !flip && !ownSize && keepsOpaqueStretch(q->dst, tint, _clipOn ? &_sceneClip : nullptr);
    const bool fromKept = !copy || keptOpaque;
    ScaledCopy* scaled =
        fromKept && !flip && !ownSize && info ? scaledCopy(tex, *info, q->src, q->dst) : nullptr;
    const bool tinted = tint.r != 255 || tint.g != 255 || tint.b != 255 || tint.a != 255;
    if (fromKept && !flip && (scaled || (!copy && tinted && ownSize && info && !info->gray)) &&
        blendDirect(scaled ? *scaled->info : *info, scaled ? SDL_Rect{0, 0, q->dst.w, q->dst.h} : q->src,
                    q->dst, tint)) {
        // Tinted or stretched, SDL would blend through its general blitter: the same sums, here.
    } else if (flip) {
        SDL_RenderCopyEx(_renderer, tex, &q->src, &q->dst, 0, nullptr, SDL_RendererFlip(flip));
    } else if (copy || !info || tint.a != 255 || !ownSize || !copyOpaqueMiddle(tex, *info, q->src, q->dst)) {
        SDL_RenderCopy(_renderer, tex, &q->src, &q->dst);
    }
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    if (copy) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    return true;
}

bool Canvas::blendDirect(const TextureInfo& info, const SDL_Rect& src, const SDL_Rect& dst, Color4B tint) {
    if (!_target) return false;
    const auto image = std::static_pointer_cast<DecodedImage>(info.image.lock());
    if (!image || !image->surface) return false;
    SDL_Rect clip{0, 0, _target->w, _target->h};
    if (SDL_RenderIsClipEnabled(_renderer)) SDL_RenderGetClipRect(_renderer, &clip);
    SDL_RenderFlush(_renderer);  // what SDL has queued lies below
    return blendTinted(image->surface, src, _target, dst.x, dst.y, clip, tint);
}

Canvas::ScaledCopy* Canvas::scaledCopy(SDL_Texture* tex, TextureInfo& info, const SDL_Rect& src,
                                       const SDL_Rect& dst) {
    if (info.gray || !_target) return nullptr;  // blended only by blendDirect
    const ScaledKey key{tex, src.x, src.y, src.w, src.h, dst.w, dst.h};
    auto it = _scaled.find(key);
    if (it == _scaled.end()) {
        const auto image = std::static_pointer_cast<DecodedImage>(info.image.lock());
        if (!image || !image->surface) return nullptr;
        // Stretched unblended the way SDL stretches before it blends a stretch, so the pixels
        // blended later are the ones SDL would have blended.
        auto pixels = std::make_shared<DecodedImage>();
        pixels->surface = SDL_CreateRGBSurfaceWithFormat(0, dst.w, dst.h, 32, SDL_PIXELFORMAT_RGBA32);
        if (!pixels->surface) return nullptr;
        SDL_BlendMode was = SDL_BLENDMODE_BLEND;
        SDL_GetSurfaceBlendMode(image->surface, &was);
        SDL_SetSurfaceBlendMode(image->surface, SDL_BLENDMODE_NONE);
        SDL_Rect from = src, to{0, 0, dst.w, dst.h};
        const bool stretched = SDL_BlitScaled(image->surface, &from, pixels->surface, &to) == 0;
        SDL_SetSurfaceBlendMode(image->surface, was);
        SDL_Texture* t = stretched ? SDL_CreateTextureFromSurface(_renderer, pixels->surface) : nullptr;
        if (!t) return nullptr;
        ScaledCopy copy;
        copy.texture = t;
        copy.pixels = pixels;
        copy.info = std::make_shared<TextureInfo>();
        copy.info->image = pixels;
        copy.info->opaque = info.opaque;
        SDL_SetTextureUserData(t, copy.info.get());
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        it = _scaled.emplace(key, std::move(copy)).first;
    }
    it->second.lastUsed = _frame;
    return &it->second;
}

void Canvas::dropScaledCopies(SDL_Texture* of) {
    for (auto it = _scaled.begin(); it != _scaled.end();) {
        // A copy not drawn in the last frame goes (a stretch that animates makes one a frame).
        if (std::get<0>(it->first) == of || _frame - it->second.lastUsed > 1) {
            SDL_DestroyTexture(it->second.texture);
            it = _scaled.erase(it);
        } else {
            ++it;
        }
    }
}

bool Canvas::copyOpaqueMiddle(SDL_Texture* tex, TextureInfo& info, const SDL_Rect& src, const SDL_Rect& dst) {
    auto key = std::make_tuple(src.x, src.y, src.w, src.h);
    auto it = info.middles.find(key);
    if (it == info.middles.end()) {
        const auto image = std::static_pointer_cast<DecodedImage>(info.image.lock());
        if (!image || !image->surface || SDL_MUSTLOCK(image->surface)) return false;
        it = info.middles.emplace(key, opaqueMiddle(image->surface, src)).first;
    }
    const SDL_Rect& in = it->second;
    if (in.w <= 0 || in.h <= 0) return false;
    // Blending an opaque pixel gives the pixel itself (tinted as asked), so the pieces add up
    // to the pixels of blending the whole.
    auto piece = [&](int x, int y, int w, int h) {
        if (w <= 0 || h <= 0) return;
        const SDL_Rect from{x, y, w, h}, to{dst.x + (x - src.x), dst.y + (y - src.y), w, h};
        SDL_RenderCopy(_renderer, tex, &from, &to);
    };
    piece(src.x, src.y, src.w, in.y - src.y);                         // above
    piece(src.x, in.y + in.h, src.w, src.y + src.h - (in.y + in.h));  // below
    piece(src.x, in.y, in.x - src.x, in.h);                           // left
    piece(in.x + in.w, in.y, src.x + src.w - (in.x + in.w), in.h);    // right
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
    piece(in.x, in.y, in.w, in.h);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    return true;
}

// The quad cut into a grid of at least `cells` smaller quads, about square in pixels. Every grid
// point is computed once and shared by the cells around it, so neighbours meet exactly, with no
// crack and no overlap, just as the two triangles of one quad do. The corners form a
// parallelogram, so interpolating position and texture point alike maps the image unchanged.
void Canvas::drawQuadGrid(SDL_Texture* tex, const SDL_Vertex (&v)[4], int cells) {
    auto len = [](const SDL_FPoint& a, const SDL_FPoint& b) { return std::hypot(b.x - a.x, b.y - a.y); };
    const float across = std::max(len(v[0].position, v[1].position), 1e-3f);
    const float up = std::max(len(v[0].position, v[3].position), 1e-3f);
    const int cols = std::max(1, int(std::ceil(std::sqrt(double(cells) * across / up))));
    const int rows = std::max(1, int(std::ceil(double(cells) / cols)));
    std::vector<SDL_Vertex> grid;
    grid.reserve(size_t(cols + 1) * size_t(rows + 1));
    auto mix = [](float a, float b, float t) { return a + (b - a) * t; };
    for (int r = 0; r <= rows; ++r) {
        const float t = r == rows ? 1.f : float(r) / float(rows);
        for (int c = 0; c <= cols; ++c) {
            const float s = c == cols ? 1.f : float(c) / float(cols);
            // Along the edge 0-1 by s, then from there towards the edge 3-2 by t.
            SDL_Vertex p = v[0];
            p.position.x =
                mix(mix(v[0].position.x, v[1].position.x, s), mix(v[3].position.x, v[2].position.x, s), t);
            p.position.y =
                mix(mix(v[0].position.y, v[1].position.y, s), mix(v[3].position.y, v[2].position.y, s), t);
            p.tex_coord.x = mix(mix(v[0].tex_coord.x, v[1].tex_coord.x, s),
                                mix(v[3].tex_coord.x, v[2].tex_coord.x, s), t);
            p.tex_coord.y = mix(mix(v[0].tex_coord.y, v[1].tex_coord.y, s),
                                mix(v[3].tex_coord.y, v[2].tex_coord.y, s), t);
            grid.push_back(p);
        }
    }
    std::vector<int> indices;
    indices.reserve(size_t(cols) * size_t(rows) * 6);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int a = r * (cols + 1) + c, b = a + 1, d = a + cols + 1, e = d + 1;  // a b below, d e above
            indices.insert(indices.end(), {a, b, e, a, e, d});
        }
    SDL_RenderGeometry(_renderer, tex, grid.data(), int(grid.size()), indices.data(), int(indices.size()));
}

void Canvas::fillRect(const AffineTransform& m, Rect r, Color4B color) {
    float x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    Corner c[4] = {{m.apply({x0, y0}), 0, 1},
                   {m.apply({x1, y0}), 1, 1},
                   {m.apply({x1, y1}), 1, 0},
                   {m.apply({x0, y1}), 0, 0}};
    drawQuad(nullptr, c, color);
}

void Canvas::drawPlaceholder(const AffineTransform& m, Rect r, uint8_t opacity) {
    if (!_checker) {
        // 2x2 checks, stretched over the box: unmistakable, and needs no file.
        const uint32_t px[4] = {0xFFFF00FFu, 0xFF808080u, 0xFF808080u, 0xFFFF00FFu};
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(px), 2, 2, 32, 8,
                                                            SDL_PIXELFORMAT_ARGB8888);
        if (s) {
            _checker = SDL_CreateTextureFromSurface(_renderer, s);
            if (_checker) remember(_checker);
            SDL_FreeSurface(s);
        }
        if (!_checker) return;
        SDL_SetTextureBlendMode(_checker, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(_checker, SDL_ScaleModeNearest);
    }
    float x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    Corner c[4] = {{m.apply({x0, y0}), 0, 1},
                   {m.apply({x1, y0}), 1, 1},
                   {m.apply({x1, y1}), 1, 0},
                   {m.apply({x0, y1}), 0, 0}};
    drawQuad(_checker, c, {255, 255, 255, opacity});
}

SDL_Texture* Canvas::text(const std::string& utf8, int pixelSize, TextAlign align, int* w, int* h,
                          const std::string& fontFile) {
    if (_gathering) return nullptr;
    auto key = std::make_tuple(utf8, pixelSize, int(align), fontFile);
    auto it = _texts.find(key);
    if (it == _texts.end()) {
        TextEntry e;
        if (SDL_Surface* s = fonts().render(utf8, pixelSize, align, fontFile)) {
            e.texture = SDL_CreateTextureFromSurface(_renderer, s);
            if (e.texture) remember(e.texture);
            e.w = s->w;
            e.h = s->h;
            // The pixels are kept with the texture: tinted, the text is blended from them.
            auto pixels = std::make_shared<DecodedImage>();
            pixels->surface = s;
            if (e.texture) {
                SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(e.texture, scaleModeFor(_software));
                e.pixels = pixels;
                e.info = std::make_shared<TextureInfo>();
                e.info->image = pixels;
                SDL_SetTextureUserData(e.texture, e.info.get());
            }
        }
        it = _texts.emplace(std::move(key), e).first;
    }
    it->second.lastUsed = _frame;
    if (w) *w = it->second.w;
    if (h) *h = it->second.h;
    return it->second.texture;
}

void Canvas::pushClip(Rect design) {
    Vec2 a = toPixels(design.origin);
    Vec2 b = toPixels({design.origin.x + design.size.width, design.origin.y + design.size.height});
    Rect px(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    if (!_clips.empty()) {
        const Rect& o = _clips.back();
        float x0 = std::max(px.origin.x, o.origin.x), y0 = std::max(px.origin.y, o.origin.y);
        float x1 = std::min(px.origin.x + px.size.width, o.origin.x + o.size.width);
        float y1 = std::min(px.origin.y + px.size.height, o.origin.y + o.size.height);
        px = Rect(x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0));
    }
    _clips.push_back(px);
    applyClip();
}

void Canvas::popClip() {
    if (!_clips.empty()) _clips.pop_back();
    applyClip();
}

bool Canvas::clipPixels(SDL_Rect& px) const {
    if (_clips.empty()) return false;
    const Rect& r = _clips.back();
    px = {int(std::lround(r.origin.x)), int(std::lround(r.origin.y)), int(std::lround(r.size.width)),
          int(std::lround(r.size.height))};
    // SDL treats an empty clip rectangle as no clipping; keep "nothing visible" meaning that.
    if (px.w <= 0 || px.h <= 0) px = {-2, -2, 1, 1};
    return true;
}

void Canvas::applyClip() {
    if (_noting) return;  // each noted quad keeps its clip, set when it is drawn
    SDL_Rect px;
    _clipOn = clipPixels(px);
    _sceneClip = {px.x, px.y, px.w, px.h};
    SDL_RenderSetClipRect(_renderer, _clipOn ? &px : nullptr);
}

bool Canvas::keepsOpaqueStretch(const SDL_Rect& dst, Color4B tint, const PixelRect* clip) const {
    if (!_target || tint.r != 255 || tint.g != 255 || tint.b != 255 || tint.a != 255) return false;
    // Past the canvas's edges SDL samples the stretch as the kept copy does; a clip cuts it
    // elsewhere. A copy kept is at most a few canvases large.
    const int64_t canvas = int64_t(_pixelWidth) * _pixelHeight;
    return dst.w > 0 && dst.h > 0 && int64_t(dst.w) * dst.h <= 4 * canvas &&
           (!clip || contains(*clip, {dst.x, dst.y, dst.w, dst.h}));
}

uint64_t Canvas::serialOf(SDL_Texture* tex) {
    const auto it = _serials.find(tex);
    if (it != _serials.end()) return it->second;
    remember(tex);  // not made here: from now on it has a number of its own
    return _lastSerial;
}

void Canvas::note(SDL_Texture* tex, const SDL_Vertex (&v)[4], Color4B tint) {
    QuadRecord q;
    q.texture = tex ? serialOf(tex) : 0;
    q.tint = uint32_t(tint.r) | uint32_t(tint.g) << 8 | uint32_t(tint.b) << 16 | uint32_t(tint.a) << 24;
    for (int i = 0; i < 4; ++i) {
        q.position[2 * i] = v[i].position.x, q.position[2 * i + 1] = v[i].position.y;
        q.texel[2 * i] = v[i].tex_coord.x, q.texel[2 * i + 1] = v[i].tex_coord.y;
    }
    SDL_Rect clip;
    q.clipped = clipPixels(clip);
    if (q.clipped) q.clip = {clip.x, clip.y, clip.w, clip.h};
    q.bounds = quadBounds(q.position, _pixelWidth, _pixelHeight, q.clipped ? &q.clip : nullptr);
    // Fills, image parts at their own size and stretches blended from a kept stretched copy are
    // drawn alike however they are cut (drawAligned's choices); SDL's own stretches and the
    // triangle filler may sample differently once cut.
    int tw = 1, th = 1;
    if (!tex || SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) == 0) {
        if (const auto a = alignedQuad(v, tw, th); a && !tex) {
            q.exact = true;
        } else if (a && !a->flipX && !a->flipY) {
            const auto* info = static_cast<const TextureInfo*>(SDL_GetTextureUserData(tex));
            const bool copy = tint.a == 255 && info && info->opaque;
            const bool fromKept = !copy || keepsOpaqueStretch(a->dst, tint, q.clipped ? &q.clip : nullptr);
            q.exact = (a->dst.w == a->src.w && a->dst.h == a->src.h) ||
                      (_target && fromKept && info && !info->gray && !info->image.expired());
        }
    }
    q.seal();
    _records.push_back(q);
    _notedTextures.push_back(tex);
}

void Canvas::drawNoted() {
    if (!_noting) return;
    _noting = false;
    const bool comparable = _lastKept && _lastWidth == _pixelWidth && _lastHeight == _pixelHeight &&
                            _lastClear.r == _clearColor.r && _lastClear.g == _clearColor.g &&
                            _lastClear.b == _clearColor.b && _lastClear.a == _clearColor.a;
    _damage = comparable ? findDamage(_lastRecords, _records, _pixelWidth, _pixelHeight) : Damage{true, {}};
    _partialNow = !_damage.whole;
    for (size_t k = 0; k < _records.size(); ++k) {
        const QuadRecord& q = _records[k];
        SDL_Vertex v[4];
        for (int i = 0; i < 4; ++i) {
            v[i].position = {q.position[2 * i], q.position[2 * i + 1]};
            v[i].tex_coord = {q.texel[2 * i], q.texel[2 * i + 1]};
            v[i].color = {uint8_t(q.tint), uint8_t(q.tint >> 8), uint8_t(q.tint >> 16),
                          uint8_t(q.tint >> 24)};
        }
        const Color4B tint{v[0].color.r, v[0].color.g, v[0].color.b, v[0].color.a};
        const SDL_Rect own{q.clip.x, q.clip.y, q.clip.w, q.clip.h};
        _clipOn = q.clipped;
        _sceneClip = q.clip;
        if (!_partialNow) {
            SDL_RenderSetClipRect(_renderer, q.clipped ? &own : nullptr);
            drawVertices(_notedTextures[k], v, tint);
            continue;
        }
        for (const PixelRect& r : _damage.rects) {
            if (!overlaps(r, q.bounds)) continue;
            const PixelRect c = q.clipped ? intersect(q.clip, r) : r;
            if (c.empty()) continue;
            const SDL_Rect px{c.x, c.y, c.w, c.h};
            SDL_RenderSetClipRect(_renderer, &px);
            drawVertices(_notedTextures[k], v, tint);
        }
    }
    // Drawn only in parts, the frame is finished at once: whatever is drawn after it (a frame
    // read before its end, then drawn on) lands on the whole of it.
    if (_partialNow) clearNow();
    _partialNow = false;
    _lastRecords.swap(_records);
    _records.clear();
    _notedTextures.clear();
    _lastKept = true;
    _lastWidth = _pixelWidth, _lastHeight = _pixelHeight;
    _lastClear = _clearColor;
    applyClip();
}

SDL_Surface* Canvas::snapshot() {
    drawNoted();
    clearNow();
    SDL_RenderFlush(_renderer);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, _pixelWidth, _pixelHeight, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    if (_target) {
        SDL_BlitSurface(_target, nullptr, s, nullptr);
    } else if (SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) != 0) {
        spdlog::error("reading the frame back: {}", SDL_GetError());
        SDL_FreeSurface(s);
        return nullptr;
    }
    return s;
}

bool Canvas::savePng(const std::string& path) {
    drawNoted();
    clearNow();
    SDL_RenderFlush(_renderer);
    SDL_Surface* s = _target;
    if (!_target) s = snapshot();
    if (!s) return false;
    bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    if (!ok) spdlog::error("writing {}: {}", engine::Escaped(path), IMG_GetError());
    if (s != _target) SDL_FreeSurface(s);
    return ok;
}

Color4B Canvas::readPixel(int x, int y) {
    if (x < 0 || y < 0 || x >= _pixelWidth || y >= _pixelHeight) return {0, 0, 0, 0};
    drawNoted();
    clearNow();
    SDL_RenderFlush(_renderer);
    SDL_Surface* s = _target ? _target : snapshot();
    if (!s) return {0, 0, 0, 0};
    uint32_t px = 0;
    SDL_LockSurface(s);
    std::memcpy(&px, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
    SDL_UnlockSurface(s);
    Color4B c;
    SDL_GetRGBA(px, s->format, &c.r, &c.g, &c.b, &c.a);
    if (s != _target) SDL_FreeSurface(s);
    return c;
}

}  // namespace engine::sdl
