// Loaded skeletal animation data by file, shared by every node that plays it. Data is keyed by
// the full path of its file and can also be found by the skeleton's name (the file's "name",
// or its base name without extension). A missing or malformed file is logged and gives null.
//
// Main thread only; loadAsync reads and parses on the background loader's thread and
// completes on a later MainQueue drain.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/SkeletonData.h"

namespace engine {

class SkeletonCache {
public:
    using Callback = std::function<void(std::shared_ptr<const SkeletonData>)>;

    static SkeletonCache& instance();

    // The data of a file, loaded now if not cached; null (logged) on failure.
    std::shared_ptr<const SkeletonData> load(std::string_view path);
    // The same in the background; callback (may be empty) gets the data or null on a later
    // drain, also when the data is already cached.
    void loadAsync(std::string_view path, Callback callback);

    // Cached data by file name or full path, or by skeleton name; null when not loaded.
    std::shared_ptr<const SkeletonData> get(std::string_view path) const;
    std::shared_ptr<const SkeletonData> findByName(std::string_view skeletonName) const;

    bool remove(std::string_view path);
    void removeAll() { _data.clear(); }
    size_t size() const { return _data.size(); }

private:
    static std::shared_ptr<const SkeletonData> parseFile(const std::string& fullPath, std::string& error);
    std::string keyFor(std::string_view path) const;

    std::map<std::string, std::shared_ptr<const SkeletonData>, std::less<>> _data;
};

}  // namespace engine
