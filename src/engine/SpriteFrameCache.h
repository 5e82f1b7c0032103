// Named sprite frames, loaded from sprite sheets: an XML property list that names the frames of
// one texture (see docs/formats.md, "Sprite sheets"). Views look frames up by name; the cache
// remembers which sheet added which frame so a sheet can be unloaded again. A malformed sheet is
// rejected whole and logged; a frame that does not fit inside its texture is rejected alone.
//
// Main thread only; the asynchronous variant reads the sheet and its texture in the background
// and adds the frames on a later MainQueue drain.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/SpriteFrame.h"

namespace engine {

class SpriteSheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A sheet as its file describes it, before its texture is known.
struct SpriteSheet {
    struct Frame {
        std::string name;
        Rect rect;  // in texture pixels, origin top-left, unrotated size
        bool rotated = false;
        Vec2 offset;
        Size originalSize;
    };
    std::string textureFileName;  // relative to the sheet's folder; empty when the file names none
    int format = -1;              // metadata "format"; -1 when absent
    Size size;                    // metadata "size"; zero when absent
    std::vector<Frame> frames;    // in file order
};

// Parses the XML of a sheet. Throws SpriteSheetError (with the reason) for a document that is
// not a property list, lacks "frames", has an unsupported format, or a frame with missing or
// malformed geometry.
SpriteSheet parseSpriteSheet(std::string_view xml);

class SpriteFrameCache {
public:
    static SpriteFrameCache& instance();

    // Loads a sheet and its texture and adds its frames. True when the sheet was loaded now or
    // before; false, logged, when the sheet or its texture is missing or malformed.
    bool addSpriteFramesWithFile(std::string_view plistPath);

    // The same in the background; callback (may be empty) gets the outcome on a later drain.
    void addSpriteFramesWithFileAsync(std::string_view plistPath, std::function<void(bool)> callback);

    // Adds or replaces one frame by hand (belongs to no sheet).
    void addSpriteFrame(std::shared_ptr<SpriteFrame> frame, std::string_view name);

    // The frame of that name, or null.
    std::shared_ptr<SpriteFrame> getSpriteFrameByName(std::string_view name) const;

    bool isSpriteFramesWithFileLoaded(std::string_view plistPath) const;
    // Removes the frames the sheet added, except those another sheet has replaced since.
    void removeSpriteFramesFromFile(std::string_view plistPath);
    void removeSpriteFrameByName(std::string_view name);
    void removeAll();
    size_t frameCount() const { return _frames.size(); }

private:
    struct Loaded {
        std::vector<std::shared_ptr<SpriteFrame>> frames;
    };

    // Reads and parses a sheet by full path; throws SpriteSheetError.
    static SpriteSheet readSheet(const std::string& fullPath);
    // The texture's full name for a sheet: its folder plus the texture name. Empty, logged, when
    // the name is unusable.
    static std::string texturePathFor(const std::string& plistFullPath, const SpriteSheet& sheet);
    void addFrames(const std::string& plistFullPath, const SpriteSheet& sheet,
                   const std::shared_ptr<Texture2D>& texture);
    std::string sheetKey(std::string_view plistPath) const;

    std::map<std::string, std::shared_ptr<SpriteFrame>, std::less<>> _frames;
    std::map<std::string, Loaded, std::less<>> _sheets;  // by full path of the sheet
};

}  // namespace engine
