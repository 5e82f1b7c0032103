// A client's account secrets. By default a person never types one: the client makes a random
// secret the first time it logs in to a server (host:port) and keeps it in its profile (the
// settings of engine::UserDefault, key "net.secrets": the last kMaxKeptSecrets servers, the
// least recently used dropped first), so that later runs from the same profile prove the
// nickname. A password a person can remember elsewhere replaces it (`--password`). A swarm's
// clients make theirs in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace net {

inline constexpr size_t kMaxKeptSecrets = 64;

// 32 random bytes from the system's source, as 64 hexadecimal digits.
std::string NewSecret();

// The secret this profile keeps for the server, made and kept (flushed at once) the first time:
// `first` when given (the secret another server of the same hall took), else a random one.
std::string ProfileSecret(const std::string& host, uint16_t port, const std::string& first = {});

// Reads a password from the terminal with echo off (never shown, never in the process list);
// "" when there is no terminal or nothing was typed.
std::string AskPassword(const std::string& prompt);

}  // namespace net
