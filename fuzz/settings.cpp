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
        // In memory where the system offers it: a disk's file system flushes every replaced file,
        // and that, not the settings, would take the fuzzer's time.
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        path = base / ("tuk_fuzz_settings_" + std::to_string(::getpid()));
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
    // "#pad" and a byte d: the rest of the input, grown with zero bytes (a sparse file, cheap to
    // make) to kMaxFileBytes - 128 + d bytes: a file on either side of the size bound, made here
    // rather than kept as a seed of a megabyte. Past the bound it is set aside unread.
    const std::string path = dir + engine::UserDefault::kFileName;
    bool pastBound = false;
    std::string_view contents(reinterpret_cast<const char*>(data), size);
    std::uint64_t length = size;
    if (size >= 5 && contents.substr(0, 4) == "#pad") {
        length = engine::UserDefault::kMaxFileBytes - 128 + data[4];
        contents.remove_prefix(5);
        if (contents.size() > length) contents = contents.substr(0, length);
        pastBound = length > engine::UserDefault::kMaxFileBytes;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (length > contents.size()) std::filesystem::resize_file(path, length);
    {
        engine::UserDefault settings(dir);
        Check(!pastBound || !settings.damagedFilePath().empty(), "a file past the bound was read");
        // A damaged file is kept, byte for byte, under a name of its own; removed here so that
        // every input finds the first name free.
        if (!settings.damagedFilePath().empty()) {
            std::ifstream aside(settings.damagedFilePath(), std::ios::binary);
            std::string kept(contents.size(), '\0');
            aside.read(kept.data(), static_cast<std::streamsize>(kept.size()));
            std::error_code ec;
            Check(aside && kept == contents &&
                      std::filesystem::file_size(settings.damagedFilePath(), ec) == length,
                  "a damaged file was not kept");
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
