// Sprite sheets are read from the package: any bytes give a sheet or a SpriteSheetError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/SpriteFrameCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto sheet = engine::parseSpriteSheet(std::string_view(reinterpret_cast<const char*>(data), size));
        for (const auto& f : sheet.frames)
            if (f.rect.size.width < 0 || f.rect.size.height < 0) __builtin_trap();
    } catch (const engine::SpriteSheetError&) {
    }
    return 0;
}
