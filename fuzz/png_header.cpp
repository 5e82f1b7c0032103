// Image headers come from package files: any bytes are either a sane size within the engine's
// bound on a side or refused.
#include <cstddef>
#include <cstdint>

#include "engine/TextureCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (auto h = engine::parsePngHeader(data, size))
        if (h->width <= 0 || h->height <= 0 || h->width > engine::kMaxImageSide ||
            h->height > engine::kMaxImageSide)
            __builtin_trap();
    return 0;
}
