/*
 * Makes, keeps and reads the secrets a client logs in with. ProfileSecret looks the server up in a
 * JSON list held in the settings, falls back to the given secret or a random one from NewSecret,
 * and writes the list back with that server in front. AskPassword is separate: it talks to the
 * controlling terminal directly and stores nothing.
 */
#include "net/ClientSecret.h"

#include <fcntl.h>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/UserDefault.h"
#include "net/Frames.h"

namespace net {

namespace {

constexpr const char* kSecretsKey = "net.secrets";

}  // namespace

std::string NewSecret() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be started");
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[2 * sizeof bytes + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return hex;
}

std::string ProfileSecret(const std::string& host, uint16_t port, const std::string& first) {
    auto& settings = engine::UserDefault::instance();
    const std::string server = fmt::format("{}:{}", host, port);
    // [[server, secret], ...], the last used first.
    nlohmann::json kept = nlohmann::json::parse(settings.getStringForKey(kSecretsKey, "[]"), nullptr, false);
    // Text that does not parse gives a discarded value, not an exception, so it too ends up as an
    // empty list.
    if (!kept.is_array()) kept = nlohmann::json::array();
    std::string secret;
    // Collects the other servers' entries, leaving one place for this server: at a limit of 64,
    // the first 63 are kept and the oldest fall off.
    nlohmann::json mine = nlohmann::json::array();
    for (const auto& entry : kept) {
        const bool pair =
            entry.is_array() && entry.size() == 2 && entry[0].is_string() && entry[1].is_string();
        if (!pair) continue;
        const auto& value = entry[1].get_ref<const std::string&>();
        // One edited into something the link cannot carry is made again.
        if (entry[0] == server && secret.empty() && !value.empty() && value.size() <= kMaxSecretBytes)
            secret = value;
        else if (entry[0] != server && mine.size() + 1 < kMaxKeptSecrets)
            mine.push_back(entry);
    }
    if (secret.empty()) secret = first.empty() || first.size() > kMaxSecretBytes ? NewSecret() : first;
    mine.insert(mine.begin(), nlohmann::json::array({server, secret}));
    const std::string text = mine.dump();
    // A mere change of order counts as a difference, so the last-used order is saved too.
    if (text != settings.getStringForKey(kSecretsKey)) {
        settings.setStringForKey(kSecretsKey, text);
        settings.flush();
    }
    return secret;
}

std::string AskPassword(const std::string& prompt) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    termios old{};
    const bool terminal = tcgetattr(fd, &old) == 0;
    if (terminal) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ICANON;
        // Flushing drops anything typed before echo went off.
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    if (::write(fd, prompt.data(), prompt.size()) < 0) {
        // The prompt could not be shown; the password is read all the same.
    }
    // Reading may go one byte past the limit, so an overlong password comes back too long instead
    // of silently cut to fit.
    std::string line;
    char c;
    while (line.size() <= kMaxSecretBytes && ::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    // Restores echo and discards what is left unread of an overlong line.
    if (terminal) tcsetattr(fd, TCSAFLUSH, &old);
    if (::write(fd, "\n", 1) < 0) {
        // As above: only the line break after the hidden input is lost.
    }
    ::close(fd);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace net
