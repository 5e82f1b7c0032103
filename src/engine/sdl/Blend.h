// Tinted blending of RGBA32 pixels onto an RGBA32 surface with the sums of SDL's general
// blitter: the very pixels SDL draws when it blends an image tinted (colour or opacity) or
// stretched, which it does through its slowest path, one pixel at a time; here the same sums run
// four pixels at a time.
//
// For each pixel: the source's colour and alpha are multiplied by the tint (x * t / 255), the
// colour by the alpha when it is not opaque, and then d = s + (255 - a) * d / 255 in every
// channel, alpha included (divisions truncated). Checked against SDL 2.26's blitter over every
// source, alpha and target value.
#pragma once

#include "engine/Types.h"

struct SDL_Rect;
struct SDL_Surface;

namespace engine::sdl {

// Blends the rectangle from of src (RGBA32) at its own size with its top-left at (x, y) of dst
// (RGBA32), tinted, only inside clip (pixels of dst). Parts outside either surface are left
// out. False, drawing nothing, when a surface is not RGBA32 or needs locking.
bool blendTinted(const SDL_Surface* src, const SDL_Rect& from, SDL_Surface* dst, int x, int y,
                 const SDL_Rect& clip, Color4B tint);

}  // namespace engine::sdl
