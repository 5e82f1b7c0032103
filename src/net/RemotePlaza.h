// The hall's controller (thePlazaController) of a client of `tuk server`: the room-creation
// dialog's request goes to the server, which checks it by the rules the embedded plaza follows,
// takes the room cards and makes the game box, or refuses with the text to show. Until the answer
// comes the request is pending and a second one is refused with a message box, as the embedded
// plaza does; a box made closes the dialog, and the server then puts the user in it.
#pragma once

#include <functional>
#include <string_view>

#include "host/PlazaController.h"
#include "net/RemoteSession.h"

namespace net {

class RemotePlaza final : public host::PlazaController {
public:
    explicit RemotePlaza(RemoteSession& session) : _session(session) {}
    // While this says so (the user is on the way into a room) a request is not sent: the server
    // takes a box request only in the hall.
    void SetBusy(std::function<bool()> busy) { _busy = std::move(busy); }

    void tryCreateGameBox(int gameId, int boxRound, int baseScore, std::string_view options, int duration,
                          int payRule) override;
    // The server's answer (the owner's session observer hands it on).
    void OnAnswer(const BoxAnswer& answer);
    bool IsPending() const { return _pending; }
    // The number of the last box made, 0 before any.
    uint32_t LastBox() const { return _lastBox; }

private:
    RemoteSession& _session;
    bool _pending = false;
    uint32_t _lastBox = 0;
    std::function<bool()> _busy;
};

}  // namespace net
