#include "net/Connection.h"

#include <spdlog/spdlog.h>

namespace net {

Connection::Connection(asio::ip::tcp::socket socket, std::string label)
    : _socket(std::move(socket)), _label(std::move(label)) {
    asio::error_code ec;
    _socket.set_option(asio::ip::tcp::no_delay(true), ec);
}

Connection::~Connection() {
    asio::error_code ec;
    _socket.close(ec);
}

void Connection::Start(Handlers handlers) {
    _handlers = std::move(handlers);
    ReadMore();
}

void Connection::Forget() {
    _handlers = {};
    _open = false;
    asio::error_code ec;
    _socket.close(ec);
}

void Connection::ReadMore() {
    if (!_open) return;
    _socket.async_read_some(asio::buffer(_in), [self = shared_from_this()](const asio::error_code& ec,
                                                                           size_t n) {
        if (!self->_open) return;
        if (ec) {
            self->Shutdown(ec == asio::error::eof ? "the peer closed the connection" : ec.message(), Cause::PEER);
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
    if (_writing.empty()) WriteMore();
}

void Connection::WriteMore() {
    if (!_open) return;
    if (_queued.empty()) {
        if (_closing) Shutdown(_closeReason, Cause::LOCAL);
        return;
    }
    _writing.swap(_queued);
    _queued.clear();
    asio::async_write(_socket, asio::buffer(_writing),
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
    asio::error_code ec;
    _socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    _socket.close(ec);
    // The owner hears of it on the next turn of the loop, never inside the caller's stack: a
    // Send that finds the peer not reading may be deep in the owner's own code, which goes on
    // using what the close handler would free.
    asio::post(_socket.get_executor(), [self = shared_from_this(), reason, cause] {
        auto closed = std::move(self->_handlers.onClosed);
        self->_handlers = {};
        if (closed) closed(reason, cause);
    });
}

}  // namespace net
