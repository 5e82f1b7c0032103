/*
 * Builds the TLS contexts that streams share, and lets a caller test the files behind them
 * beforehand. ServerTlsContext and ClientTlsContext both pass a new context through Harden, then
 * load their files and throw with a readable line on failure. The two Check functions run the same
 * builders, discard the context and turn the exception into a string, empty when all went well.
 * Server contexts are new on each call, while client contexts are cached by CA file name.
 */
#include "net/Tls.h"

#include <fmt/format.h>

#include <openssl/ssl.h>

#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

#include "net/Stream.h"

namespace net {

namespace {

// TLS 1.2 at least (1.3 when both ends have it), never compressed.
void Harden(asio::ssl::context& ctx) {
    ctx.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                    asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                    asio::ssl::context::no_tlsv1_1 | asio::ssl::context::no_compression |
                    asio::ssl::context::single_dh_use);
    SSL_CTX_set_min_proto_version(ctx.native_handle(), TLS1_2_VERSION);
}

// The peek forces a real read, so a file that opens but is empty fails here too, and the caller
// can name the file in its own words before OpenSSL sees it.
bool Readable(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return in.good() && in.peek() != std::ifstream::traits_type::eof();
}

}  // namespace

std::shared_ptr<asio::ssl::context> ServerTlsContext(const std::string& certFile,
                                                     const std::string& keyFile) {
    if (!Readable(certFile))
        throw std::runtime_error(fmt::format("the certificate {} cannot be read", certFile));
    if (!Readable(keyFile)) throw std::runtime_error(fmt::format("the key {} cannot be read", keyFile));
    auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
    Harden(*ctx);
    // A key locked by a passphrase is refused, not asked for on the terminal.
    ctx->set_password_callback([](size_t, asio::ssl::context::password_purpose) { return std::string(); });
    asio::error_code ec;
    // The certificate goes in before the key, because OpenSSL compares a key with the certificate
    // already loaded; in the other order it drops a mismatched key without an error.
    ctx->use_certificate_chain_file(certFile, ec);
    if (ec)
        throw std::runtime_error(
            fmt::format("the certificate {} is not a PEM certificate: {}", certFile, ec.message()));
    // Refused also when the key is not the certificate's.
    ctx->use_private_key_file(keyFile, asio::ssl::context::pem, ec);
    if (ec)
        throw std::runtime_error(fmt::format("the key {} cannot be used with the certificate {}: {}", keyFile,
                                             certFile, ec.message()));
    return ctx;
}

std::shared_ptr<asio::ssl::context> ClientTlsContext(const std::string& caFile) {
    // Made once for each CA file (the system's store is read once), shared by the clients.
    static std::mutex mutex;
    // Weak pointers, so the cache keeps no context alive: each client stream holds a shared one,
    // and after the last is gone the next call reads the files again.
    static std::map<std::string, std::weak_ptr<asio::ssl::context>> made;
    std::lock_guard<std::mutex> lock(mutex);
    // For a new name, made[caFile] adds an empty entry whose lock() gives null. If loading throws
    // below, that entry stays empty and the next call tries again. The mutex is held throughout,
    // so two threads cannot build the same context twice.
    if (auto ctx = made[caFile].lock()) return ctx;
    auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    Harden(*ctx);
    // Streams set their own verify callback but keep this mode; without it a client's handshake
    // would go on even when the callback refuses the certificate.
    ctx->set_verify_mode(asio::ssl::verify_peer);
    asio::error_code ec;
    if (caFile.empty()) {
        ctx->set_default_verify_paths(ec);
        if (ec) throw std::runtime_error("the system's certificate store cannot be read: " + ec.message());
    } else {
        if (!Readable(caFile)) throw std::runtime_error(fmt::format("the CA file {} cannot be read", caFile));
        ctx->load_verify_file(caFile, ec);
        if (ec)
            throw std::runtime_error(
                fmt::format("the CA file {} holds no PEM certificate: {}", caFile, ec.message()));
    }
    made[caFile] = ctx;
    return ctx;
}

std::string CheckServerTls(const std::string& certFile, const std::string& keyFile) {
    try {
        ServerTlsContext(certFile, keyFile);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// An empty name returns at once, so trouble with the system's store shows only when a client
// context is made. While a stream still holds the context for this file, the check gets that one
// and does not read the file again.
std::string CheckCaFile(const std::string& caFile) {
    if (caFile.empty()) return {};
    try {
        ClientTlsContext(caFile);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace net
