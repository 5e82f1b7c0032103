// Skeleton files are read from the package: any bytes give valid data or a SkeletonFormatError,
// and valid data evaluates at any time without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/SkeletonData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto skeleton =
            engine::parseSkeletonData(std::string_view(reinterpret_cast<const char*>(data), size));
        engine::SkeletonPose pose;
        for (int a = -1; a < int(skeleton.animations.size()); ++a)
            for (float t : {-1.f, 0.f, 0.25f, 1.f, 1e6f}) engine::evaluatePose(skeleton, a, t, pose);
    } catch (const engine::SkeletonFormatError&) {
    }
    return 0;
}
