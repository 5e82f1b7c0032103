// Arbitrary bytes as the settings file in the writable folder (a user may edit it, a disk may
// damage it): reading it never fails, the volumes read back in range, and what is set and flushed
// afterwards is what the next start reads. A file that cannot be read is set aside unchanged.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

#include "engine/UserDefault.h"
#include "tuk/models/GameSound.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// One folder for the whole run, removed at exit.
struct Folder {
    std::filesystem::path path;
    Folder() {
        path = std::filesystem::temp_directory_path() / ("tuk_fuzz_settings_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = (spdlog::set_level(spdlog::level::off), true);
    (void)quiet;
    static Folder folder;
    const std::string dir = folder.path.string() + "/";
    std::ofstream(dir + engine::UserDefault::kFileName, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    {
        engine::UserDefault settings(dir);
        // A damaged file is kept, byte for byte, under a name of its own; removed here so that
        // every input finds the first name free.
        if (!settings.damagedFilePath().empty()) {
            std::ifstream aside(settings.damagedFilePath(), std::ios::binary);
            const std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
            Check(kept == std::string_view(reinterpret_cast<const char*>(data), size), "a damaged file was not kept");
            std::filesystem::remove(settings.damagedFilePath());
        }
        for (const char* key : {tuk::GameSound::SOUND_BG_KEY, tuk::GameSound::SOUND_EF_KEY}) {
            (void)settings.getIntegerForKey(key, 50);
            (void)settings.getDoubleForKey(key);
            (void)settings.getFloatForKey(key);
            (void)settings.getBoolForKey(key);
            (void)settings.getStringForKey(key);
        }
        for (float v : {tuk::GameSound::GetMusicVolume(settings), tuk::GameSound::GetEffectsVolume(settings)})
            Check(v >= 0.f && v <= 1.f, "a volume out of range");
        settings.setIntegerForKey(tuk::GameSound::SOUND_BG_KEY, 30);
        settings.setStringForKey("nick",
                                 std::string(reinterpret_cast<const char*>(data), size > 8 ? 8 : size));
        Check(settings.flush(), "the settings were not written");
    }
    engine::UserDefault again(dir);
    Check(again.getIntegerForKey(tuk::GameSound::SOUND_BG_KEY, -1) == 30,
          "a flushed value did not come back");
    Check(again.hasKey("nick"), "a flushed text did not come back");
    return 0;
}
