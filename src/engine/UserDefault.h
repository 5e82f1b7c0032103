// The app's persistent key-value settings (volumes, last choices). Values live in memory and
// are written to one JSON file in the writable folder by flush(), atomically, so a crash never
// leaves half a file. Only a regular file of at most kMaxFileBytes is read, without ever waiting
// on it. A damaged or foreign one (not a JSON object, nested too deeply, too large, a folder, a
// FIFO, a device) is logged and set aside as <file>.damaged-<n> (the first free n), and the
// settings start empty: the next save never writes over it. A value of the wrong type reads as
// the caller's default.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace engine {

class UserDefault {
public:
    static constexpr const char* kFileName = "UserDefault.json";
    // Settings are a few hundred bytes; a file past this is no settings file.
    static constexpr uint64_t kMaxFileBytes = uint64_t(1) << 20;  // 1 MiB

    // The process-wide settings, read from the writable folder FileUtils has at first use.
    static UserDefault& instance();
    // Flushes and drops the process-wide settings; the next instance() reads the file afresh.
    static void resetInstance();

    // Settings stored in <folder>/UserDefault.json, read at once. A relative folder is taken
    // from the working folder now, once.
    explicit UserDefault(std::string folder);
    ~UserDefault();
    UserDefault(const UserDefault&) = delete;
    UserDefault& operator=(const UserDefault&) = delete;

    int getIntegerForKey(std::string_view key, int defaultValue = 0) const;
    float getFloatForKey(std::string_view key, float defaultValue = 0.f) const;
    double getDoubleForKey(std::string_view key, double defaultValue = 0.0) const;
    bool getBoolForKey(std::string_view key, bool defaultValue = false) const;
    std::string getStringForKey(std::string_view key, std::string_view defaultValue = {}) const;

    void setIntegerForKey(std::string_view key, int value);
    void setFloatForKey(std::string_view key, float value);
    void setDoubleForKey(std::string_view key, double value);
    void setBoolForKey(std::string_view key, bool value);
    void setStringForKey(std::string_view key, std::string_view value);
    void deleteValueForKey(std::string_view key);
    bool hasKey(std::string_view key) const;

    // Writes the settings if they changed since the last write. Returns false, logged, when the
    // file cannot be written (the values stay in memory and a later flush tries again).
    bool flush();

    const std::string& filePath() const { return _filePath; }
    // Where a damaged file found on reading was set aside, or "".
    const std::string& damagedFilePath() const { return _aside; }

private:
    const nlohmann::json* find(std::string_view key) const;
    void set(std::string_view key, nlohmann::json value);
    // Sets the file aside as damaged for `why`, logged.
    void damaged(const std::string& why);

    std::string _filePath;
    nlohmann::json _values = nlohmann::json::object();
    bool _dirty = false;
    std::string _aside;
    bool _damagedInPlace = false;  // damaged, and could not be set aside
};

}  // namespace engine
