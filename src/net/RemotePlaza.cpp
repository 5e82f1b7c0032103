/*
 * Lets one game box request at a time through to the session: the pending flag set on sending
 * holds back the next until OnAnswer() clears it.
 */
#include "net/RemotePlaza.h"

#include <spdlog/spdlog.h>

#include "host/MessageBoxLayer.h"
#include "local/BoxRules.h"

namespace net {

void RemotePlaza::tryCreateGameBox(int gameId, int boxRound, int baseScore, std::string_view options,
                                   int duration, int payRule) {
    // Tested before the pending flag is set, so a request dropped here does not block the next
    // one.
    if (_busy && _busy()) {
        spdlog::info("RemotePlaza: the user is entering a room; the game box request is not sent");
        return;
    }
    if (_pending) {
        spdlog::info("RemotePlaza: a game box request is pending; another one refused");
        host::MessageBoxLayer::show(std::string(host::local::STRING_PLAZA_REQUEST_PENDING));
        return;
    }
    _pending = true;
    _session.CreateBox({gameId, boxRound, baseScore, std::string(options), duration, payRule});
}

void RemotePlaza::OnAnswer(const BoxAnswer& answer) {
    _pending = false;
    // Box number 0 is a refusal: the dialog is not closed, and the answer's text is shown.
    if (answer.box == 0) {
        host::MessageBoxLayer::show(answer.text);
        return;
    }
    _lastBox = answer.box;
    spdlog::info("RemotePlaza: game box {} made", answer.box);
    host::CloseGameBoxDialog();
}

}  // namespace net
