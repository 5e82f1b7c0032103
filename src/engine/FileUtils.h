// Where the engine finds its files. A relative file name is looked up in an ordered list of
// search roots and the first root that holds it wins, so copies placed in the writable folder
// can shadow the installed package. The writable folder is the one place the program writes to
// (settings, downloaded copies). A file that cannot be found is logged once and answered with
// an empty result; it is never fatal.
//
// Thread-safe: background loaders resolve and read files from worker threads.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class FileUtils {
public:
    static FileUtils& instance();

    // Search roots, earliest first. Each is stored with a trailing '/'. With no roots at all a
    // relative name is looked up in the current directory.
    void setSearchPaths(const std::vector<std::string>& roots);
    void addSearchPath(std::string_view root, bool front = false);
    std::vector<std::string> searchPaths() const;

    // The writable folder, created (with its parents) if missing. Returns false, logged, when
    // it cannot be created; the previous folder is kept then. Until one is set the default is
    // $XDG_DATA_HOME/tuk/ (or ~/.local/share/tuk/), created on first use. A relative folder is
    // taken from the working folder at the call.
    bool setWritablePath(std::string_view folder);
    std::string writablePath() const;  // with a trailing '/'

    // Full path of a file: an absolute name passes through if the file exists; a relative one is
    // looked up root by root. A missing file (or a relative name that climbs out of its root
    // with "..") is logged as an error the first time it is asked for and yields "".
    std::string fullPathForFilename(std::string_view name) const;

    // Like fullPathForFilename but silent: for callers that only probe.
    std::string lookup(std::string_view name) const;
    bool isFileExist(std::string_view name) const { return !lookup(name).empty(); }

    // Whole file contents by name (resolved as above). Empty, logged, when the file is missing
    // or unreadable.
    std::vector<uint8_t> getDataFromFile(std::string_view name) const;
    std::string getStringFromFile(std::string_view name) const;

    // Writes a file, replacing it atomically (a temporary beside it, then a rename), creating
    // missing parent folders. A relative path is taken inside the writable folder. Returns false,
    // logged, on failure.
    bool writeStringToFile(std::string_view data, std::string_view path) const;

    // Back to the start-up state: no roots, default writable folder, no missing-file memory.
    void reset();

private:
    std::string lookupLocked(std::string_view name, bool& escapes) const;
    std::string writablePathLocked() const;

    mutable std::mutex _mutex;
    std::vector<std::string> _searchPaths;
    mutable std::string _writablePath;
    mutable std::set<std::string, std::less<>> _reportedMissing;
    // Names found, by their normalised relative form and by the form they were asked in, and
    // where (see lookupLocked). Looked up by string_view: asking again builds no string.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    mutable std::unordered_map<std::string, std::string, NameHash, std::equal_to<>> _found;
};

// Reads a whole file by its full path, touching no shared state: the worker threads' reader. One
// read of the size the file tells, so a layout read every round costs a call, not a loop over its
// characters. Returns false (and leaves out empty) when the file cannot be opened or read.
bool readWholeFile(const std::string& fullPath, std::string& out);

}  // namespace engine
