#include "net/ClientSecret.h"

#include <fcntl.h>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <fmt/format.h>

#include <stdexcept>

#include "engine/UserDefault.h"
#include "net/Frames.h"

namespace net {

std::string NewSecret() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be started");
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[2 * sizeof bytes + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return hex;
}

std::string ProfileSecret(const std::string& host, uint16_t port) {
    auto& settings = engine::UserDefault::instance();
    const std::string key = fmt::format("net.secret.{}:{}", host, port);
    std::string secret = settings.getStringForKey(key);
    // One a person edited into something the link cannot carry is made again.
    if (secret.empty() || secret.size() > kMaxSecretBytes) {
        secret = NewSecret();
        settings.setStringForKey(key, secret);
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
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    if (::write(fd, prompt.data(), prompt.size()) < 0) {
        // The prompt could not be shown; the password is read all the same.
    }
    std::string line;
    char c;
    while (line.size() <= kMaxSecretBytes && ::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    if (terminal) tcsetattr(fd, TCSAFLUSH, &old);
    if (::write(fd, "\n", 1) < 0) {
        // As above: only the line break after the hidden input is lost.
    }
    ::close(fd);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace net
