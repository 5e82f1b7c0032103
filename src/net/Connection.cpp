#include "net/Connection.h"

#include <spdlog/spdlog.h>

#include <fmt/format.h>
#include <sys/ioctl.h>
#ifdef __linux__
#include <linux/sockios.h>
#endif

#include <algorithm>

namespace net {

namespace {

std::chrono::steady_clock::duration Seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

Connection::Connection(Stream stream, std::string label, Limits limits)
    : _stream(std::move(stream)),
      _label(std::move(label)),
      _limits(limits),
      _watch(_stream.Socket().get_executor()),
      _budget(limits.framesPerTick) {
    asio::error_code ec;
    _stream.Socket().set_option(asio::ip::tcp::no_delay(true), ec);
}

Connection::~Connection() {
    _stream.Close();
}

void Connection::Start(Handlers handlers) {
    _handlers = std::move(handlers);
    _lastIn = _lastOut = Clock::now();
    Handshake();
    Watch();
}

// Frames start once the stream's handshake is done (at once on plain TCP). A handshake that
// does not end in time is cut by the timer, which only the handshake's handler keeps alive.
void Connection::Handshake() {
    std::shared_ptr<asio::steady_timer> timer;
    if (_stream.IsTls()) {
        timer = std::make_shared<asio::steady_timer>(_stream.Socket().get_executor());
        timer->expires_after(Seconds(_handshakeSeconds));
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
        self->_lastIn = Clock::now();
        self->ReadMore();
        self->WriteMore();  // what was sent during the handshake
    });
}

void Connection::Forget() {
    _handlers = {};
    _open = false;
    _watch.cancel();
    _stream.Close();
}

void Connection::ReadMore() {
    if (!_open || _closing || _reading) return;
    if (_limits.framesPerTick && _budget == 0) {
        _held = true;  // the peer waits in the kernel's buffers until the next tick
        return;
    }
    _reading = true;
    _stream.AsyncReadSome(
        asio::buffer(_in), [self = shared_from_this()](const asio::error_code& ec, size_t n) {
            self->_reading = false;
            if (!self->_open) return;
            if (ec) {
                // A TLS peer that closes without a TLS goodbye ends its stream "truncated".
                const bool closed = ec == asio::error::eof || ec == asio::ssl::error::stream_truncated;
                self->Shutdown(closed ? "the peer closed the connection" : ec.message(), Cause::PEER);
                return;
            }
            self->_lastIn = Clock::now();
            // A closing link takes nothing more in: what arrives is dropped, and no read follows.
            if (self->_closing) return;
            self->_reader.Feed({self->_in.data(), n});
            self->Dispatch();
            self->ReadMore();
        });
}

// Hands on the frames the reader holds, as far as the budget goes.
void Connection::Dispatch() {
    while (_open && !_closing) {
        if (_limits.framesPerTick && _budget == 0) {
            _held = true;
            return;
        }
        auto next = _reader.Next();
        if (!next) return;
        if (auto* err = std::get_if<DecodeError>(&*next)) {
            spdlog::error("net: {}: a bad frame: {}; closing the connection", _label, err->reason);
            Shutdown("a bad frame: " + err->reason, Cause::BAD_FRAME);
            return;
        }
        ++_framesIn;
        if (_limits.framesPerTick) --_budget;
        auto& m = std::get<Message>(*next);
        if (std::holds_alternative<Heartbeat>(m)) continue;
        if (_handlers.onMessage) _handlers.onMessage(m);
    }
}

void Connection::Tick() {
    if (!_open || _closing || !_limits.framesPerTick) return;  // a closing link reads no more
    if (!_held) {
        _overTicks = 0;
        _budget = _limits.framesPerTick;
        return;
    }
    if (_limits.overBudgetTicks && ++_overTicks >= _limits.overBudgetTicks) {
        spdlog::warn("net: {}: over its budget of {} frames a tick for {} ticks in a row; closing", _label,
                     _limits.framesPerTick, _overTicks);
        Shutdown(fmt::format("over its budget of {} frames a tick for {} ticks", _limits.framesPerTick,
                             _overTicks),
                 Cause::OVER_BUDGET);
        return;
    }
    _budget = _limits.framesPerTick;
    _held = false;
    // After the owner's tick, not inside it: what the reader holds first, then the socket.
    asio::post(_stream.Socket().get_executor(), [self = shared_from_this()] {
        self->Dispatch();
        self->ReadMore();
    });
}

size_t Connection::InKernel() {
#ifdef SIOCOUTQ
    int n = 0;
    if (_open && ::ioctl(_stream.Socket().native_handle(), SIOCOUTQ, &n) == 0 && n > 0)
        return static_cast<size_t>(n);
#endif
    return 0;
}

size_t Connection::HeldBytes() const {
    return _queued.size() + _writing.size() + _inKernel;
}

void Connection::Send(const Message& message) {
    if (!_open || _closing) return;
    const size_t before = _queued.size();
    EncodeTo(message, _queued);
    _bytesOut += _queued.size() - before;
    ++_framesOut;
    _lastOut = Clock::now();
    if (_limits.maxQueuedBytes && HeldBytes() > _limits.maxQueuedBytes) {
        _inKernel = InKernel();  // the count kept may be over what the kernel holds: ask
        if (HeldBytes() > _limits.maxQueuedBytes) {
            spdlog::error(
                "net: {}: more than {} bytes are held for it (queued, in flight and in the kernel): the peer "
                "does not read; closing",
                _label, _limits.maxQueuedBytes);
            Shutdown("the peer does not read", Cause::NOT_READING);
            return;
        }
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
                       [self = shared_from_this()](const asio::error_code& ec, size_t n) {
                           self->_writing.clear();
                           if (!self->_open) return;
                           if (ec) {
                               self->Shutdown(ec.message(), Cause::PEER);
                               return;
                           }
                           // What the kernel holds grows by this write at most; the exact count is
                           // asked for only when the bound could be passed (Send), not on every write.
                           self->_inKernel += n;
                           self->WriteMore();
                       });
}

void Connection::Close(const std::string& reason, bool now) {
    if (!_open) return;
    if (now || (_queued.empty() && _writing.empty())) {
        Shutdown(reason, Cause::LOCAL);
        return;
    }
    if (_closing) return;
    _closing = true;
    _closeReason = reason;
    _cutAt = Clock::now() + Seconds(_limits.drainSeconds);
    _watch.cancel();  // set again for the drain time
    _watching = false;
    Watch();
}

// One timer for the link's clocks: the heartbeat, the idle time and a closing link's drain time.
void Connection::Watch() {
    if (_watching || !_open) return;
    double period = 1.0;
    bool any = false;
    for (double s : {_limits.heartbeatSeconds, _limits.idleSeconds, _closing ? _limits.drainSeconds : 0.0})
        if (s > 0) {
            period = std::min(period, s / 4);
            any = true;
        }
    if (!any) return;
    _watching = true;
    _watch.expires_after(Seconds(std::max(period, 0.002)));
    _watch.async_wait([self = shared_from_this()](const asio::error_code& ec) {
        if (ec) return;
        self->_watching = false;
        if (!self->_open) return;
        const auto now = Clock::now();
        const Limits& l = self->_limits;
        if (self->_closing && now >= self->_cutAt) {
            spdlog::info("net: {}: still closing after {} s; cut", self->_label, l.drainSeconds);
            self->Shutdown(self->_closeReason, Cause::LOCAL);
            return;
        }
        // A link held back by its budget is not read: its silence is this end's.
        if (l.idleSeconds > 0 && !self->_held && !self->_closing &&
            now - self->_lastIn > Seconds(l.idleSeconds)) {
            spdlog::info("net: {}: nothing arrived for {} s; closing", self->_label, l.idleSeconds);
            self->Shutdown(fmt::format("nothing arrived for {} s", l.idleSeconds), Cause::SILENT);
            return;
        }
        if (l.heartbeatSeconds > 0 && !self->_closing && now - self->_lastOut >= Seconds(l.heartbeatSeconds))
            self->Send(Heartbeat{});
        self->Watch();
    });
}

void Connection::Shutdown(const std::string& reason, Cause cause) {
    if (!_open) return;
    _open = false;
    _watch.cancel();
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
