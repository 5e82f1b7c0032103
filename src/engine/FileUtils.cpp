/*
 * Resolves file names against an ordered list of roots, reads whole files, and replaces files
 * through a temporary and a rename. One mutex guards the roots, the writable folder, the cache of
 * found names and the set of names already reported missing. The helpers ending in Locked expect
 * that mutex to be held: public methods take it once and then call them, since a second lock on
 * the same thread would hang. File contents are read and written with the mutex released.
 */
#include "engine/FileUtils.h"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/LogText.h"

namespace fs = std::filesystem;

namespace engine {

namespace {

// Roots and names are joined by plain concatenation, so a stored folder has to end in a slash:
// "res" becomes "res/", while "res/" stays as it is.
std::string withSlash(std::string_view folder) {
    std::string s(folder);
    if (s.empty() || s.back() != '/') s.push_back('/');
    return s;
}

// Only an absolute value of either variable counts; an unset, empty or relative one falls through
// to the next choice. XDG_DATA_HOME=/data gives "/data/tuk/".
std::string defaultWritablePath() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return withSlash(xdg) + "tuk/";
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return withSlash(home) + ".local/share/tuk/";
    return withSlash(fs::temp_directory_path().string()) + "tuk/";
}

// The error_code overload does not throw: a path that is missing or cannot be examined simply
// counts as no file, and so does a folder.
bool isRegularFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// A relative name, normalised; "escapes" is set when it climbs above its root.
fs::path normaliseRelative(std::string_view name, bool& escapes) {
    // This works on the text alone, without asking the disk. "a/../b" becomes "b" and "a/../../b"
    // becomes "../b", so after it a climb can only show as a leading "..".
    fs::path p = fs::path(name).lexically_normal();
    escapes = !p.empty() && *p.begin() == "..";
    return p;
}

}  // namespace

FileUtils& FileUtils::instance() {
    static FileUtils utils;
    return utils;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& roots) {
    std::lock_guard lock(_mutex);
    _searchPaths.clear();
    // The cache holds full paths under the old roots, so it has to go whenever the list changes.
    _found.clear();
    for (const auto& r : roots) _searchPaths.push_back(withSlash(r));
}

void FileUtils::addSearchPath(std::string_view root, bool front) {
    std::lock_guard lock(_mutex);
    _found.clear();
    auto r = withSlash(root);
    if (front)
        _searchPaths.insert(_searchPaths.begin(), std::move(r));
    else
        _searchPaths.push_back(std::move(r));
}

std::vector<std::string> FileUtils::searchPaths() const {
    std::lock_guard lock(_mutex);
    return _searchPaths;
}

bool FileUtils::setWritablePath(std::string_view folder) {
    if (folder.empty() || folder.find('\0') != std::string_view::npos) {
        spdlog::error("FileUtils: invalid writable folder name");
        return false;
    }
    std::error_code ec;
    // Made absolute once, so that what is written there stays there when the working folder changes.
    const fs::path absolute = fs::absolute(fs::path(folder), ec);
    // The return value is no use here, being false also for a folder that already exists; the
    // error code and the is_directory test decide.
    if (!ec) fs::create_directories(absolute, ec);
    if (ec || !fs::is_directory(absolute, ec)) {
        spdlog::error("FileUtils: cannot create writable folder {}: {}", engine::Escaped(folder),
                      ec.message());
        return false;
    }
    // The lock is taken only once the folder is known to exist, so the disk work blocks nobody and
    // a failure leaves the previous folder in place.
    std::lock_guard lock(_mutex);
    _writablePath = withSlash(absolute.string());
    return true;
}

// Caller holds _mutex. The default is worked out on first use and kept even if its folder cannot
// be created, so that error is logged once and later calls return the same path.
std::string FileUtils::writablePathLocked() const {
    if (_writablePath.empty()) {
        _writablePath = defaultWritablePath();
        std::error_code ec;
        fs::create_directories(_writablePath, ec);
        if (ec)
            spdlog::error("FileUtils: cannot create writable folder {}: {}", engine::Escaped(_writablePath),
                          ec.message());
    }
    return _writablePath;
}

std::string FileUtils::writablePath() const {
    std::lock_guard lock(_mutex);
    return writablePathLocked();
}

std::string FileUtils::lookupLocked(std::string_view name, bool& escapes) const {
    escapes = false;
    // A NUL inside the name would cut the path short when it reaches the system as a C string.
    if (name.empty() || name.find('\0') != std::string_view::npos) return {};
    // Absolute names use neither roots nor cache, so the disk is asked each time.
    if (name.front() == '/') return isRegularFile(fs::path(name)) ? std::string(name) : std::string();
    if (!_searchPaths.empty()) {
        if (auto it = _found.find(name); it != _found.end()) return it->second;  // asked so before
    }
    fs::path rel = normaliseRelative(name, escapes);
    if (escapes || rel.empty()) return {};
    // Without roots nothing is cached, so a change of the working folder takes effect at the next
    // call.
    if (_searchPaths.empty()) return isRegularFile(rel) ? rel.string() : std::string();
    // A name found once is found in the same root until the roots change or this program writes
    // a file (which may shadow it): the table asks for its sounds and images by name over and
    // over, and each miss of a root is a stat. Misses are never kept.
    const std::string key = rel.string();
    // Another spelling of a known file: after "img/a.png", asking for "./img/a.png" gets here, and
    // the new spelling is stored so that the first search catches it next time.
    if (auto it = _found.find(key); it != _found.end()) {
        if (name != key) _found.emplace(std::string(name), it->second);
        return it->second;
    }
    // With roots "/w/" and "/p/", the name "a/../b.png" has the key "b.png" and tries "/w/b.png",
    // then "/p/b.png". A hit is stored under both spellings.
    for (const auto& root : _searchPaths) {
        std::string candidate = root + key;
        if (isRegularFile(candidate)) {
            _found.emplace(key, candidate);
            if (name != key) _found.emplace(std::string(name), candidate);
            return candidate;
        }
    }
    return {};
}

std::string FileUtils::lookup(std::string_view name) const {
    std::lock_guard lock(_mutex);
    bool escapes = false;
    return lookupLocked(name, escapes);
}

std::string FileUtils::fullPathForFilename(std::string_view name) const {
    std::lock_guard lock(_mutex);
    bool escapes = false;
    std::string full = lookupLocked(name, escapes);
    // Names are remembered as they were asked, so two spellings of one missing file are each
    // logged once. They stay remembered until reset().
    if (full.empty() && _reportedMissing.find(name) == _reportedMissing.end()) {
        _reportedMissing.emplace(name);
        if (escapes)
            spdlog::error("FileUtils: refused {}: it leaves its search root", engine::Escaped(name));
        else if (name.empty())
            spdlog::error("FileUtils: empty file name");
        else
            spdlog::error("FileUtils: file not found: {}", engine::Escaped(name));
    }
    return full;
}

bool readWholeFile(const std::string& fullPath, std::string& out) {
    out.clear();
    const int fd = ::open(fullPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The whole file in one read where its size is known (one byte more, to meet its end at
    // once); a file that tells no size (or grows meanwhile) is read on in growing blocks.
    struct stat st {};
    size_t used = 0;
    size_t block = ::fstat(fd, &st) == 0 && st.st_size > 0 ? size_t(st.st_size) + 1 : 4096;
    bool ok = true;
    for (;;) {
        if (out.size() < used + block) out.resize(used + block);
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0) {
            // A signal interrupted the call before it read anything, so it is simply repeated.
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        used += size_t(n);
        // A full buffer doubles at the next turn: 4096 bytes, then 8192, then 16384.
        if (used == out.size()) block = used;
    }
    ::close(fd);
    // Cuts off the unused tail of the buffer, or everything after a failed read.
    out.resize(ok ? used : 0);
    return ok;
}

std::string FileUtils::getStringFromFile(std::string_view name) const {
    std::string full = fullPathForFilename(name);
    std::string out;
    if (full.empty()) return out;
    if (!readWholeFile(full, out)) {
        spdlog::error("FileUtils: cannot read {}", engine::Escaped(full));
        out.clear();
    }
    return out;
}

std::vector<uint8_t> FileUtils::getDataFromFile(std::string_view name) const {
    std::string s = getStringFromFile(name);
    return std::vector<uint8_t>(s.begin(), s.end());
}

bool FileUtils::writeStringToFile(std::string_view data, std::string_view path) const {
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        spdlog::error("FileUtils: invalid file name to write");
        return false;
    }
    fs::path target;
    if (path.front() == '/') {
        target = fs::path(path);
    } else {
        bool escapes = false;
        fs::path rel = normaliseRelative(path, escapes);
        if (escapes || rel.empty()) {
            spdlog::error("FileUtils: refused to write {}: it leaves the writable folder",
                          engine::Escaped(path));
            return false;
        }
        // writablePath() locks _mutex itself, so it must be called before the block below takes
        // the lock.
        target = fs::path(writablePath()) / rel;
    }
    {
        std::lock_guard lock(_mutex);
        _found.clear();
    }
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    if (ec) {
        spdlog::error("FileUtils: cannot create folder for {}: {}", engine::Escaped(target.string()),
                      ec.message());
        return false;
    }
    // Unique per process and call, so two writers of one file never share a temporary.
    static std::atomic<unsigned> counter{0};
    fs::path tmp = target;
    // Gives a name such as "settings.json.tmp4711.0" in the target's own folder; a rename cannot
    // cross file systems.
    tmp += ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter++);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(data.data(), std::streamsize(data.size()));
        // Buffered data may fail only when it is pushed out, so flush before testing the stream.
        // The enclosing block then closes it ahead of the rename.
        out.flush();
        if (!out) {
            spdlog::error("FileUtils: cannot write {}", engine::Escaped(tmp.string()));
            out.close();
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, target, ec);
    if (ec) {
        spdlog::error("FileUtils: cannot replace {}: {}", engine::Escaped(target.string()), ec.message());
        // Reuses ec, which is why the rename's error is logged first.
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

void FileUtils::reset() {
    std::lock_guard lock(_mutex);
    _searchPaths.clear();
    _writablePath.clear();
    _reportedMissing.clear();
    _found.clear();
}

}  // namespace engine
