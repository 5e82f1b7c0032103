#include "net/Connection.h"

#include <spdlog/spdlog.h>

namespace net {

Connection::Connection(Stream stream, std::string label)
    : _stream(std::move(stream)), _label(std::move(label)) {
    asio::error_code ec;
    _stream.Socket().set_option(asio::ip::tcp::no_delay(true), ec);
}

Connection::~Connection() {
    _stream.Close();
}

void Connection::Start(Handlers handlers) {
    _handlers = std::move(handlers);
    Handshake();
}

// Frames start once the stream's handshake is done (at once on plain TCP). A handshake that
// does not end in time is cut by the timer, which only the handshake's handler keeps alive.
void Connection::Handshake() {
    std::shared_ptr<asio::steady_timer> timer;
    if (_stream.IsTls()) {
        timer = std::make_shared<asio::steady_timer>(_stream.Socket().get_executor());
        timer->expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(_handshakeSeconds)));
        timer->async_wait([weak = weak_from_this()](const asio::error_code& ec) {
            auto self = weak.lock();
            if (ec || !self || !self->_handshaking) return;
            self->Shutdown("no TLS handshake within the handshake time", Cause::PEER);
        });
    }
    _stream.AsyncHandshake([self = shared_from_this(), timer](const asio::error_code& ec) {
        if (timer) timer->cancel();
        if (!self->_open) return;
        if (ec) {
            const std::string reason = self->_stream.HandshakeFault(ec);
            // A refused certificate is told by the client's owner, in its words.
            if (!self->_stream.CertificateRefused())
                spdlog::warn("net: {}: {}; closing the connection", self->_label, reason);
            self->Shutdown(reason, Cause::PEER);
            return;
        }
        self->_handshaking = false;
        self->ReadMore();
        self->WriteMore();  // what was sent during the handshake
    });
}

void Connection::Forget() {
    _handlers = {};
    _open = false;
    _stream.Close();
}

void Connection::ReadMore() {
    if (!_open) return;
    _stream.AsyncReadSome(asio::buffer(_in), [self = shared_from_this()](const asio::error_code& ec,
                                                                         size_t n) {
        if (!self->_open) return;
        if (ec) {
            // A TLS peer that closes without a TLS goodbye ends its stream "truncated".
            const bool closed = ec == asio::error::eof || ec == asio::ssl::error::stream_truncated;
            self->Shutdown(closed ? "the peer closed the connection" : ec.message(), Cause::PEER);
            return;
        }
        self->_reader.Feed({self->_in.data(), n});
        while (self->_open && !self->_closing) {
            auto next = self->_reader.Next();
            if (!next) break;
            if (auto* err = std::get_if<DecodeError>(&*next)) {
                spdlog::error("net: {}: a bad frame: {}; closing the connection", self->_label, err->reason);
                self->Shutdown("a bad frame: " + err->reason, Cause::BAD_FRAME);
                return;
            }
            ++self->_framesIn;
            if (self->_handlers.onMessage) self->_handlers.onMessage(std::get<Message>(*next));
        }
        self->ReadMore();
    });
}

void Connection::Send(const Message& message) {
    if (!_open || _closing) return;
    EncodeTo(message, _queued);
    ++_framesOut;
    if (_queued.size() + _writing.size() > kMaxQueuedBytes) {
        spdlog::error("net: {}: more than {} bytes wait to be written: the peer does not read; closing",
                      _label, kMaxQueuedBytes);
        Shutdown("the peer does not read", Cause::NOT_READING);
        return;
    }
    if (_writing.empty() && !_handshaking) WriteMore();
}

void Connection::WriteMore() {
    if (!_open) return;
    if (_queued.empty()) {
        if (_closing) Shutdown(_closeReason, Cause::LOCAL);
        return;
    }
    _writing.swap(_queued);
    _queued.clear();
    _stream.AsyncWrite(asio::buffer(_writing),
                       [self = shared_from_this()](const asio::error_code& ec, size_t) {
                           self->_writing.clear();
                           if (!self->_open) return;
                           if (ec) {
                               self->Shutdown(ec.message(), Cause::PEER);
                               return;
                           }
                           self->WriteMore();
                       });
}

void Connection::Close(const std::string& reason, bool now) {
    if (!_open) return;
    if (now || (_queued.empty() && _writing.empty())) {
        Shutdown(reason, Cause::LOCAL);
        return;
    }
    _closing = true;
    _closeReason = reason;
}

void Connection::Shutdown(const std::string& reason, Cause cause) {
    if (!_open) return;
    _open = false;
    _stream.Close();
    // The owner hears of it on the next turn of the loop, never inside the caller's stack: a
    // Send that finds the peer not reading may be deep in the owner's own code, which goes on
    // using what the close handler would free.
    asio::post(_stream.Socket().get_executor(), [self = shared_from_this(), reason, cause] {
        auto closed = std::move(self->_handlers.onClosed);
        self->_handlers = {};
        if (closed) closed(reason, cause);
    });
}

}  // namespace net
