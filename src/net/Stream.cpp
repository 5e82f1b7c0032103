#include "net/Stream.h"

#include <fmt/format.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>

#include <cerrno>

namespace net {

struct Stream::Tls {
    Tls(asio::ip::tcp::socket socket, std::shared_ptr<asio::ssl::context> c)
        : context(std::move(c)), stream(std::move(socket), *context) {}
    std::shared_ptr<asio::ssl::context> context;  // outlives the stream made on it
    asio::ssl::stream<asio::ip::tcp::socket> stream;
    asio::ssl::stream_base::handshake_type role = asio::ssl::stream_base::server;
    std::string host;   // a client's: the name its server's certificate must carry
    std::string fault;  // why the check of the server's certificate refused it
};

Stream::Stream(asio::ip::tcp::socket socket) : _plain(std::move(socket)) {}

Stream::Stream(asio::ip::tcp::socket socket, std::shared_ptr<asio::ssl::context> server)
    : _plain(socket.get_executor()), _tls(std::make_unique<Tls>(std::move(socket), std::move(server))) {}

Stream::Stream(asio::ip::tcp::socket socket, std::shared_ptr<asio::ssl::context> client,
               const std::string& host)
    : _plain(socket.get_executor()), _tls(std::make_unique<Tls>(std::move(socket), std::move(client))) {
    _tls->role = asio::ssl::stream_base::client;
    _tls->host = host;
    asio::error_code ec;
    asio::ip::make_address(host, ec);
    // SNI names a host, never an address.
    if (ec) SSL_set_tlsext_host_name(_tls->stream.native_handle(), host.c_str());
    // The context asks for the peer's certificate; this says why one is refused, and checks its name.
    Tls* t = _tls.get();  // the callback runs inside the handshake of this stream
    _tls->stream.set_verify_callback([t](bool preverified, asio::ssl::verify_context& ctx) {
        if (!preverified) {
            if (t->fault.empty()) {
                const int err = X509_STORE_CTX_get_error(ctx.native_handle());
                t->fault = fmt::format("the server's certificate is not valid for {}: {}", t->host,
                                       X509_verify_cert_error_string(err));
            }
            return false;
        }
        if (!asio::ssl::host_name_verification(t->host)(true, ctx)) {
            t->fault = fmt::format(
                "the server's certificate is not valid for {}: it is made out to another name", t->host);
            return false;
        }
        return true;
    });
}

Stream::Stream(Stream&&) noexcept = default;
Stream& Stream::operator=(Stream&&) noexcept = default;
Stream::~Stream() = default;

asio::ip::tcp::socket& Stream::Socket() {
    return _tls ? _tls->stream.next_layer() : _plain;
}

void Stream::AsyncHandshake(HandshakeHandler done) {
    if (!_tls) return done({});  // at once: a plain connection starts as it always has
    _tls->stream.async_handshake(_tls->role, std::move(done));
}

void Stream::AsyncReadSome(asio::mutable_buffer buffer, ReadHandler done) {
    if (_tls) return _tls->stream.async_read_some(buffer, std::move(done));
    if (!_drained) {
        _plain.async_read_some(buffer,
                               [this, buffer, done = std::move(done)](const asio::error_code& ec, size_t n) {
                                   _drained = !ec && n < buffer.size();
                                   done(ec, n);
                               });
        return;
    }
    // The last read left the socket empty: a read started now would find nothing (Asio tries one
    // at once), so wait until the socket has something, then take it without waiting.
    _plain.async_wait(asio::socket_base::wait_read, [this, buffer, done = std::move(done)](
                                                        const asio::error_code& ec) mutable {
        if (ec) return done(ec, 0);
        const ssize_t n = ::recv(_plain.native_handle(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return AsyncReadSome(buffer, std::move(done));  // woken for nothing
        if (n <= 0)
            return done(n == 0 ? asio::error::eof : asio::error_code(errno, asio::system_category()), 0);
        _drained = static_cast<size_t>(n) < buffer.size();
        done({}, static_cast<size_t>(n));
    });
}

void Stream::AsyncWrite(asio::const_buffer buffer, ReadHandler done) {
    if (_tls)
        asio::async_write(_tls->stream, buffer, std::move(done));
    else
        asio::async_write(_plain, buffer, std::move(done));
}

void Stream::Close() {
    // No TLS close_notify: it would wait on the peer. The peer reads the end of the stream.
    asio::error_code ec;
    Socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    Socket().close(ec);
}

bool Stream::CertificateRefused() const {
    return _tls && !_tls->fault.empty();
}

std::string Stream::HandshakeFault(const asio::error_code& ec) const {
    if (CertificateRefused()) return _tls->fault;
    if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated)
        return "the TLS handshake failed: the peer closed the connection";
    return "the TLS handshake failed: " + ec.message();
}

}  // namespace net
