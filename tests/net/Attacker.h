// A hostile client on a plain socket to 127.0.0.1: it writes frames made by net::Encode and never
// reads what the server sends. Writes never block (what the kernel does not take waits for the
// next Pump), so a test polls the server on the same thread; its receive buffer is kept small, so
// that little of the server's output hides in the kernel on this side.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "net/Frames.h"

namespace nettest {

class Attacker {
public:
    explicit Attacker(uint16_t port, int receiveBuffer = 4096) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Before connecting, so that the window the server sees is this small from the start.
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        _connected = ::connect(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::fcntl(_fd, F_SETFL, ::fcntl(_fd, F_GETFL) | O_NONBLOCK);
    }
    ~Attacker() {
        if (_fd >= 0) ::close(_fd);
    }
    Attacker(const Attacker&) = delete;
    Attacker& operator=(const Attacker&) = delete;

    bool Connected() const { return _connected; }
    void Queue(const net::Message& m, int times = 1) {
        for (int i = 0; i < times; ++i) net::EncodeTo(m, _pending);
    }
    // Writes what the kernel takes of the queue; false once the server has closed the connection.
    bool Pump() {
        while (!_closed && _sent < _pending.size()) {
            const ssize_t n = ::send(_fd, _pending.data() + _sent, _pending.size() - _sent, MSG_NOSIGNAL);
            if (n > 0) {
                _sent += static_cast<size_t>(n);
                _written += static_cast<uint64_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            _closed = true;
        }
        if (_sent == _pending.size()) {
            _pending.clear();
            _sent = 0;
        }
        if (!_closed) {
            // A reset or a close from the server shows without reading: the socket's error, or
            // an end of stream once the kernel's buffer is drained (not here: it is never read).
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(_fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err != 0) _closed = true;
        }
        return !_closed;
    }
    // Reads what is there (never waits) and yields the messages it completes: for an attacker
    // that reads its welcome before it stops reading.
    std::vector<net::Message> Read() {
        std::vector<net::Message> out;
        uint8_t buf[4096];
        ssize_t n;
        while ((n = ::recv(_fd, buf, sizeof buf, MSG_DONTWAIT)) > 0)
            _reader.Feed({buf, static_cast<size_t>(n)});
        while (auto next = _reader.Next())
            if (auto* m = std::get_if<net::Message>(&*next)) out.push_back(std::move(*m));
        return out;
    }
    size_t Pending() const { return _pending.size() - _sent; }
    bool Closed() const { return _closed; }
    uint64_t Written() const { return _written; }
    // The bytes of the server's output the kernel holds for this socket, unread.
    size_t Unread() const {
        int n = 0;
        return ::ioctl(_fd, FIONREAD, &n) == 0 && n > 0 ? static_cast<size_t>(n) : 0;
    }
    // The receive buffer the kernel gave the socket (it may double what was asked).
    size_t ReceiveBuffer() const {
        int n = 0;
        socklen_t len = sizeof n;
        return ::getsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &n, &len) == 0 ? static_cast<size_t>(n) : 0;
    }

private:
    int _fd = -1;
    bool _connected = false;
    bool _closed = false;
    std::vector<uint8_t> _pending;
    net::FrameReader _reader;
    size_t _sent = 0;
    uint64_t _written = 0;
};

}  // namespace nettest
