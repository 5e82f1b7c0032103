// The byte stream under a Connection: a plain TCP socket, or TLS over one (Asio's SSL stream on
// OpenSSL). It has the few calls a connection makes: read some, write all, the TLS handshake as a
// step before the first frame, close. A plain stream's handshake is done at once.
//
// TLS contexts are made once for an end and shared by its streams: the server's holds its
// certificate and key; a client's trusts the system's certificate store or one CA file, and each
// client stream checks the server's certificate against the host name it dialled (and names that
// host in SNI). Both speak TLS 1.2 at least, without compression.
//
// Internal to src/net: the only code that includes Asio.
#pragma once

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <functional>
#include <memory>
#include <string>

namespace net {

// A context for the server's end: throws std::runtime_error with a line saying why when the
// certificate or the key cannot be read, or they are not a pair. Nothing of the key is logged.
std::shared_ptr<asio::ssl::context> ServerTlsContext(const std::string& certFile, const std::string& keyFile);
// A context for clients: the system's certificate store, or `caFile` alone when one is given.
// Throws std::runtime_error when the CA file cannot be read.
std::shared_ptr<asio::ssl::context> ClientTlsContext(const std::string& caFile);

class Stream {
public:
    using ReadHandler = std::function<void(const asio::error_code&, size_t)>;
    using HandshakeHandler = std::function<void(const asio::error_code&)>;

    // Plain TCP (not explicit: a socket is a plain stream wherever a stream is wanted).
    Stream(asio::ip::tcp::socket socket);
    // The server's end of TLS.
    Stream(asio::ip::tcp::socket socket, std::shared_ptr<asio::ssl::context> server);
    // A client's end of TLS to `host` (a name or an address), checked against it.
    Stream(asio::ip::tcp::socket socket, std::shared_ptr<asio::ssl::context> client, const std::string& host);
    Stream(Stream&&) noexcept;
    Stream& operator=(Stream&&) noexcept;
    ~Stream();

    bool IsTls() const { return _tls != nullptr; }
    asio::ip::tcp::socket& Socket();

    // Before the first read or write; runs `done` (at once, inside the call, for a plain stream).
    void AsyncHandshake(HandshakeHandler done);
    void AsyncReadSome(asio::mutable_buffer buffer, ReadHandler done);
    void AsyncWrite(asio::const_buffer buffer, ReadHandler done);
    // Shuts the socket down and closes it; what is pending ends with an error.
    void Close();

    // Why a handshake that ended with `ec` failed, in one line: for a client whose check of the
    // server's certificate refused it, "the server's certificate is not valid for HOST: WHY".
    std::string HandshakeFault(const asio::error_code& ec) const;
    // True when the handshake failed on the check of the server's certificate.
    bool CertificateRefused() const;

private:
    struct Tls;
    asio::ip::tcp::socket _plain;
    std::unique_ptr<Tls> _tls;
    // A plain stream's last read took all the socket held. (Its reads keep a pointer to the
    // stream: it does not move while one is under way.)
    bool _drained = false;
};

}  // namespace net
