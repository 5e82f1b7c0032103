/*
 * Fills one map, from resolved full path to immutable shared data, by two routes. load reads and
 * parses on the calling thread. loadAsync runs the same parseFile on the loader's thread, then
 * touches the map only in a task posted to the main queue, so the map needs no lock. A failed load
 * stores nothing, so entries are never null and a later request tries the file again.
 */
#include "engine/SkeletonCache.h"

#include <spdlog/spdlog.h>

#include <filesystem>

#include "engine/BackgroundLoader.h"
#include "engine/FileUtils.h"
#include "engine/LogText.h"
#include "engine/MainQueue.h"

namespace engine {

SkeletonCache& SkeletonCache::instance() {
    static SkeletonCache cache;
    return cache;
}

// Touches no cache state, which lets both threads call it. Failure text goes out through error,
// leaving the logging to the caller.
std::shared_ptr<const SkeletonData> SkeletonCache::parseFile(const std::string& fullPath,
                                                             std::string& error) {
    std::string json;
    if (!readWholeFile(fullPath, json)) {
        error = "cannot read the file";
        return nullptr;
    }
    try {
        // The stem is the fallback name: "anim/hero.json" gives "hero" when the file names no
        // skeleton.
        return std::make_shared<const SkeletonData>(
            parseSkeletonData(json, std::filesystem::path(fullPath).stem().string()));
    } catch (const SkeletonFormatError& e) {
        error = e.what();
        return nullptr;
    }
}

std::shared_ptr<const SkeletonData> SkeletonCache::load(std::string_view path) {
    std::string full = FileUtils::instance().fullPathForFilename(path);
    if (full.empty()) return nullptr;
    if (auto it = _data.find(full); it != _data.end()) return it->second;
    std::string error;
    auto data = parseFile(full, error);
    if (!data) {
        spdlog::error("SkeletonCache: {}: {}", engine::Escaped(full), engine::Escaped(error));
        return nullptr;
    }
    _data[full] = data;
    return data;
}

void SkeletonCache::loadAsync(std::string_view path, Callback callback) {
    std::string full = FileUtils::instance().fullPathForFilename(path);
    std::shared_ptr<const SkeletonData> cached;
    if (!full.empty())
        if (auto it = _data.find(full); it != _data.end()) cached = it->second;
    if (full.empty() || cached) {
        // Posted even though the answer is known, so the callback never runs inside the loadAsync
        // call. An unresolved path takes this route too, with null.
        MainQueue::instance().post([callback = std::move(callback), cached] {
            if (callback) callback(cached);
        });
        return;
    }
    // mutable lets the task move full and callback on into the main queue's task. Two requests for
    // one uncached file may both parse it.
    BackgroundLoader::instance().post([full = std::move(full), callback = std::move(callback)]() mutable {
        std::string error;
        auto data = parseFile(full, error);
        MainQueue::instance().post(
            [full = std::move(full), data, error = std::move(error), callback = std::move(callback)] {
                auto result = data;
                if (result) {
                    // A load of the same file that finished first wins, so every user shares one copy.
                    auto& slot = SkeletonCache::instance()._data[full];
                    // operator[] creates a missing entry as null, so null here means no other load
                    // has filled it.
                    if (!slot) slot = result;
                    result = slot;
                } else {
                    spdlog::error("SkeletonCache: {}: {}", engine::Escaped(full), engine::Escaped(error));
                }
                // Called after the entry is stored, so the callback can already get the skeleton
                // from the cache.
                if (callback) callback(result);
            });
    });
}

std::string SkeletonCache::keyFor(std::string_view path) const {
    if (_data.find(path) != _data.end()) return std::string(path);
    return FileUtils::instance().lookup(path);
}

std::shared_ptr<const SkeletonData> SkeletonCache::get(std::string_view path) const {
    auto it = _data.find(keyFor(path));
    return it == _data.end() ? nullptr : it->second;
}

// Walks the map in path order: if two files carry the same skeleton name, the lower path wins.
std::shared_ptr<const SkeletonData> SkeletonCache::findByName(std::string_view skeletonName) const {
    for (const auto& [path, data] : _data)
        if (data->name == skeletonName) return data;
    return nullptr;
}

bool SkeletonCache::remove(std::string_view path) {
    auto it = _data.find(keyFor(path));
    if (it == _data.end()) return false;
    // Drops only the cache's reference; nodes already holding the data keep it alive.
    _data.erase(it);
    return true;
}

}  // namespace engine
