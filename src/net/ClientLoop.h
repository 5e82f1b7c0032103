// One socket loop for many client sessions in one program. By default each RemoteSession has an
// io_context of its own (a few descriptors and a poll of its own each frame); a program that runs
// hundreds of sessions (tuk swarm) gives them one ClientLoop instead and polls it once a step:
// one descriptor set, one wait, and each session's Poll then only applies what arrived.
//
//   auto loop = std::make_shared<net::ClientLoop>();
//   net::RemoteSession a(options, loop), b(options, loop);
//   loop->Poll();  a.Poll();  b.Poll();
#pragma once

#include <cstddef>
#include <memory>

namespace asio {
class io_context;
}

namespace net {

class ClientLoop {
public:
    ClientLoop();
    ~ClientLoop();
    ClientLoop(const ClientLoop&) = delete;
    ClientLoop& operator=(const ClientLoop&) = delete;

    // Runs what is ready without waiting; returns the handlers run.
    size_t Poll();
    asio::io_context& Context();

private:
    std::unique_ptr<asio::io_context> _io;
};

}  // namespace net
