// The app's persistent key-value settings (volumes, last choices). Values live in memory and
// are written to one JSON file in the writable folder by flush(), atomically, so a crash never
// leaves half a file. A damaged or foreign file is logged and read as empty settings; a value of
// the wrong type reads as the caller's default.
//
// Main thread only.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace engine {

class UserDefault {
public:
    static constexpr const char* kFileName = "UserDefault.json";

    // The process-wide settings, read from the writable folder FileUtils has at first use.
    static UserDefault& instance();
    // Flushes and drops the process-wide settings; the next instance() reads the file afresh.
    static void resetInstance();

    // Settings stored in <folder>/UserDefault.json, read at once.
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

private:
    const nlohmann::json* find(std::string_view key) const;
    void set(std::string_view key, nlohmann::json value);

    std::string _filePath;
    nlohmann::json _values = nlohmann::json::object();
    bool _dirty = false;
};

}  // namespace engine
