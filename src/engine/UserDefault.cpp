#include "engine/UserDefault.h"

#include <spdlog/spdlog.h>

#include <climits>
#include <cmath>
#include <filesystem>

#include "engine/FileUtils.h"
#include "engine/JsonDepth.h"

namespace engine {

namespace {
std::unique_ptr<UserDefault>& current() {
    // The settings may flush when the program ends; what flushing uses must be destroyed after
    // them, so it is made before them.
    static const bool dependenciesFirst = (FileUtils::instance(), spdlog::default_logger(), true);
    (void)dependenciesFirst;
    static std::unique_ptr<UserDefault> settings;
    return settings;
}
}  // namespace

UserDefault& UserDefault::instance() {
    auto& settings = current();
    if (!settings) settings = std::make_unique<UserDefault>(FileUtils::instance().writablePath());
    return *settings;
}

void UserDefault::resetInstance() {
    auto& settings = current();
    if (settings) settings->flush();
    settings.reset();
}

UserDefault::UserDefault(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    _filePath = folder + kFileName;
    std::error_code ec;
    if (!std::filesystem::exists(_filePath, ec)) return;
    std::string text;
    if (!readWholeFile(_filePath, text)) {
        spdlog::error("UserDefault: cannot read {}", _filePath);
        return;
    }
    bool tooDeep = false;
    auto parsed = parseJsonWithinDepth<nlohmann::json>(text, tooDeep);
    if (parsed.is_discarded() || !parsed.is_object()) {
        spdlog::error("UserDefault: {} is not a JSON object; starting with empty settings", _filePath);
        return;
    }
    if (tooDeep) {
        spdlog::error("UserDefault: {} is nested deeper than {}; starting with empty settings", _filePath,
                      kMaxJsonDepth);
        return;
    }
    _values = std::move(parsed);
}

UserDefault::~UserDefault() {
    if (_dirty) flush();
}

const nlohmann::json* UserDefault::find(std::string_view key) const {
    auto it = _values.find(key);
    return it == _values.end() ? nullptr : &*it;
}

void UserDefault::set(std::string_view key, nlohmann::json value) {
    auto& slot = _values[std::string(key)];
    if (slot != value) {
        slot = std::move(value);
        _dirty = true;
    }
}

int UserDefault::getIntegerForKey(std::string_view key, int defaultValue) const {
    const auto* v = find(key);
    if (!v || !v->is_number()) return defaultValue;
    if (v->is_number_integer()) {
        if (v->is_number_unsigned()) {
            auto u = v->get<uint64_t>();
            return u <= uint64_t(INT_MAX) ? int(u) : defaultValue;
        }
        auto i = v->get<int64_t>();
        return i >= INT_MIN && i <= INT_MAX ? int(i) : defaultValue;
    }
    double d = v->get<double>();
    if (!std::isfinite(d) || d < double(INT_MIN) || d > double(INT_MAX)) return defaultValue;
    return int(d);
}

double UserDefault::getDoubleForKey(std::string_view key, double defaultValue) const {
    const auto* v = find(key);
    return v && v->is_number() ? v->get<double>() : defaultValue;
}

float UserDefault::getFloatForKey(std::string_view key, float defaultValue) const {
    return float(getDoubleForKey(key, defaultValue));
}

bool UserDefault::getBoolForKey(std::string_view key, bool defaultValue) const {
    const auto* v = find(key);
    return v && v->is_boolean() ? v->get<bool>() : defaultValue;
}

std::string UserDefault::getStringForKey(std::string_view key, std::string_view defaultValue) const {
    const auto* v = find(key);
    return v && v->is_string() ? v->get<std::string>() : std::string(defaultValue);
}

void UserDefault::setIntegerForKey(std::string_view key, int value) {
    set(key, value);
}
void UserDefault::setFloatForKey(std::string_view key, float value) {
    setDoubleForKey(key, double(value));
}
void UserDefault::setDoubleForKey(std::string_view key, double value) {
    // JSON has no NaN or infinity; such a value would come back as something else.
    if (!std::isfinite(value)) {
        spdlog::error("UserDefault: non-finite value for {} not stored", key);
        return;
    }
    set(key, value);
}
void UserDefault::setBoolForKey(std::string_view key, bool value) {
    set(key, value);
}
void UserDefault::setStringForKey(std::string_view key, std::string_view value) {
    set(key, std::string(value));
}

void UserDefault::deleteValueForKey(std::string_view key) {
    auto it = _values.find(key);
    if (it == _values.end()) return;
    _values.erase(it);
    _dirty = true;
}

bool UserDefault::hasKey(std::string_view key) const {
    return find(key) != nullptr;
}

bool UserDefault::flush() {
    if (!_dirty) return true;
    // Invalid UTF-8 in a stored string is replaced rather than aborting the write.
    std::string text = _values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!FileUtils::instance().writeStringToFile(text, _filePath)) {
        spdlog::error("UserDefault: settings not saved to {}", _filePath);
        return false;
    }
    _dirty = false;
    return true;
}

}  // namespace engine
