// A texture as the engine knows it: the file it came from and its size in pixels. The engine
// itself never decodes pixels; a rendering backend attaches its own decoded copy to backendData
// the first time it draws the texture.
#pragma once

#include <memory>
#include <string>

#include "engine/Types.h"

namespace engine {

struct Texture2D {
    std::string path;  // full path the texture was loaded from (its key in the texture cache)
    int pixelsWide = 0;
    int pixelsHigh = 0;
    std::shared_ptr<void> backendData;  // opaque, owned by the rendering backend

    Size contentSize() const { return {float(pixelsWide), float(pixelsHigh)}; }
};

}  // namespace engine
