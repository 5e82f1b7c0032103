#include "engine/sdl/Blend.h"

#include <SDL.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>

namespace engine::sdl {

namespace {

// x * y / 255 truncated, for x, y in 0..255: exact, without a division.
inline unsigned mulDiv255(unsigned x, unsigned y) {
    const unsigned p = x * y;
    return (p + 1 + (p >> 8)) >> 8;
}

// One pixel of the general sums.
inline void tintedOne(const uint8_t* s, uint8_t* d, unsigned tr, unsigned tg, unsigned tb, unsigned ta) {
    unsigned r = mulDiv255(s[0], tr), g = mulDiv255(s[1], tg), b = mulDiv255(s[2], tb);
    const unsigned a = mulDiv255(s[3], ta);
    // Times the alpha when not opaque; x * 255 / 255 is x, so it is done for every pixel.
    r = mulDiv255(r, a), g = mulDiv255(g, a), b = mulDiv255(b, a);
    const unsigned k = 255 - a;
    d[0] = uint8_t(r + mulDiv255(k, d[0]));
    d[1] = uint8_t(g + mulDiv255(k, d[1]));
    d[2] = uint8_t(b + mulDiv255(k, d[2]));
    d[3] = uint8_t(a + mulDiv255(k, d[3]));
}

#if defined(__SSE2__)
// mulDiv255 in eight 16-bit lanes (the products fit: 255 * 255 + 256 < 2^16).
inline __m128i mulDiv255x8(__m128i x, __m128i y) {
    const __m128i p = _mm_mullo_epi16(x, y);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(p, _mm_set1_epi16(1)), _mm_srli_epi16(p, 8)), 8);
}

// Two pixels of the general sums, widened to 16-bit lanes; tint16 holds the tint twice.
inline __m128i tintedTwo(__m128i s16, __m128i d16, __m128i tint16) {
    const __m128i t = mulDiv255x8(s16, tint16);  // colour and alpha tinted
    // Each pixel's alpha in its four lanes.
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(t, 0xff), 0xff);
    // The colour times the alpha; the alpha lane gets a * 255 / 255 = a.
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i factor =
        _mm_or_si128(_mm_andnot_si128(alphaLanes, a), _mm_and_si128(alphaLanes, _mm_set1_epi16(255)));
    const __m128i c = mulDiv255x8(t, factor);
    const __m128i k = _mm_sub_epi16(_mm_set1_epi16(255), a);
    return _mm_add_epi16(c, mulDiv255x8(k, d16));
}
#endif

}  // namespace

bool blendTinted(const SDL_Surface* src, const SDL_Rect& from, SDL_Surface* dst, int x, int y,
                 const SDL_Rect& clip, Color4B tint) {
    if (!src || !dst || src->format->format != SDL_PIXELFORMAT_RGBA32 ||
        dst->format->format != SDL_PIXELFORMAT_RGBA32 || SDL_MUSTLOCK(src) || SDL_MUSTLOCK(dst))
        return false;
    // The source rectangle inside its surface, then the target's inside the clip and the surface.
    int sx = from.x, sy = from.y, w = from.w, h = from.h;
    if (sx < 0) x -= sx, w += sx, sx = 0;
    if (sy < 0) y -= sy, h += sy, sy = 0;
    w = std::min(w, src->w - sx), h = std::min(h, src->h - sy);
    const int x0 = std::max({x, clip.x, 0}), y0 = std::max({y, clip.y, 0});
    const int x1 = std::min({x + w, clip.x + clip.w, dst->w}),
              y1 = std::min({y + h, clip.y + clip.h, dst->h});
    if (x1 <= x0 || y1 <= y0) return true;
    sx += x0 - x, sy += y0 - y;
    const unsigned tr = tint.r, tg = tint.g, tb = tint.b, ta = tint.a;
#if defined(__SSE2__)
    const __m128i tint16 =
        _mm_set_epi16(short(ta), short(tb), short(tg), short(tr), short(ta), short(tb), short(tg), short(tr));
    const __m128i zero = _mm_setzero_si128();
#endif
    for (int row = 0; row < y1 - y0; ++row) {
        const auto* s =
            static_cast<const uint8_t*>(src->pixels) + size_t(sy + row) * size_t(src->pitch) + 4 * size_t(sx);
        auto* d = static_cast<uint8_t*>(dst->pixels) + size_t(y0 + row) * size_t(dst->pitch) + 4 * size_t(x0);
        int i = 0;
#if defined(__SSE2__)
        for (; i + 4 <= x1 - x0; i += 4, s += 16, d += 16) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
            const __m128i lo = tintedTwo(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero), tint16);
            const __m128i hi = tintedTwo(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero), tint16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; i < x1 - x0; ++i, s += 4, d += 4) tintedOne(s, d, tr, tg, tb, ta);
    }
    return true;
}

}  // namespace engine::sdl
