// The checks of TLS files a program makes before it serves or connects, so that a person hears
// at once, in one line, what is wrong with them (docs/network.md, "TLS").
#pragma once

#include <string>

namespace net {

// "" when the certificate (a PEM chain) and the key (PEM) can be read and are a pair; else why
// not. Nothing of the key is ever told.
std::string CheckServerTls(const std::string& certFile, const std::string& keyFile);
// "" when the CA file (PEM certificates a client trusts in place of the system's) can be read.
std::string CheckCaFile(const std::string& caFile);

}  // namespace net
