/*
 * Holds one io_context and runs its ready handlers on the thread that calls Poll.
 */
#include "net/ClientLoop.h"

#include <asio.hpp>

namespace net {

ClientLoop::ClientLoop() : _io(std::make_unique<asio::io_context>(1)) {}

ClientLoop::~ClientLoop() = default;

size_t ClientLoop::Poll() {
    // An io_context that ran out of work stays stopped, and poll would run nothing until a
    // restart.
    if (_io->stopped()) _io->restart();
    return _io->poll();
}

asio::io_context& ClientLoop::Context() {
    return *_io;
}

}  // namespace net
