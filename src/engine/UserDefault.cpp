#include "engine/UserDefault.h"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/FileUtils.h"
#include "engine/JsonDepth.h"
#include "engine/LineReader.h"
#include "engine/LogText.h"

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

namespace {

// Reads the settings file, or says why it is damaged. Only a regular file is read: it is opened
// without waiting (a FIFO in its place would block the open or the read for ever), checked
// after the open (so what is read is what was checked) and read up to the size bound (a link to
// /dev/zero would grow without end). `missing` is set when there is no file at all.
bool readSettings(const std::string& path, std::string& text, bool& missing, std::string& why) {
    missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        missing = errno == ENOENT;
        why = std::strerror(errno);
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "it is not a regular file";
        return false;
    }
    if (uint64_t(st.st_size) > UserDefault::kMaxFileBytes) {
        why = "it is larger than " + describeBytes(UserDefault::kMaxFileBytes);
        return false;
    }
    text.clear();
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, size_t(n));
        // The file may grow after the check.
        if (text.size() > UserDefault::kMaxFileBytes) {
            why = "it is larger than " + describeBytes(UserDefault::kMaxFileBytes);
            return false;
        }
    }
    return true;
}

}  // namespace

UserDefault::UserDefault(std::string folder) {
    // Made absolute once: a relative folder is where the program started, for reading and
    // writing alike, whatever the working or writable folder becomes later.
    std::error_code ec;
    if (!folder.empty() && folder.front() != '/') {
        const auto absolute = std::filesystem::absolute(folder, ec);
        if (!ec) folder = absolute.string();
    }
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    _filePath = folder + kFileName;
    std::string text, why;
    bool missing = false;
    if (!readSettings(_filePath, text, missing, why)) {
        if (!missing) damaged(why);
        return;
    }
    bool tooDeep = false;
    auto parsed = parseJsonWithinDepth<nlohmann::json>(text, tooDeep);
    if (tooDeep) {
        damaged(fmt::format("it is nested deeper than {}", kMaxJsonDepth));
        return;
    }
    if (parsed.is_discarded() || !parsed.is_object()) {
        damaged("it is not a JSON object");
        return;
    }
    _values = std::move(parsed);
}

void UserDefault::damaged(const std::string& why) {
    _aside.clear();
    std::error_code ec;
    for (int n = 1; n < 1000 && _aside.empty(); ++n) {
        const std::string candidate = _filePath + ".damaged-" + std::to_string(n);
        if (std::filesystem::symlink_status(candidate, ec).type() != std::filesystem::file_type::not_found)
            continue;
        std::filesystem::rename(_filePath, candidate, ec);
        if (ec) break;
        _aside = candidate;
    }
    if (_aside.empty()) {
        // Kept in place and never written over: flush tries again to set it aside first.
        _damagedInPlace = true;
        spdlog::error(
            "UserDefault: {} is damaged ({}) and cannot be set aside ({}); starting with empty "
            "settings, which are not saved over it",
            engine::Escaped(_filePath), engine::Escaped(why),
            ec ? ec.message() : std::string("no free name"));
        return;
    }
    _damagedInPlace = false;
    spdlog::error("UserDefault: {} is damaged ({}); set aside as {}, starting with empty settings",
                  engine::Escaped(_filePath), engine::Escaped(why), engine::Escaped(_aside));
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
    if (_damagedInPlace) {
        damaged("found on reading");
        if (_damagedInPlace) return false;
    }
    // Invalid UTF-8 in a stored string is replaced rather than aborting the write.
    std::string text = _values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!FileUtils::instance().writeStringToFile(text, _filePath)) {
        spdlog::error("UserDefault: settings not saved to {}", engine::Escaped(_filePath));
        return false;
    }
    _dirty = false;
    return true;
}

}  // namespace engine
