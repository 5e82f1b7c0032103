// The error trap: runs a call and, if it throws, hands the error's message to the host's error
// reporter (which logs it with the call stack) instead of letting it escape. Start-up and the
// handling of each game message run under it.
#pragma once

#include <string>
#include <utility>

#include "host/Traceback.h"

namespace tuk {

// True when fn returned normally; false, with the message in *message, when it threw.
template <class F>
bool TrapError(F&& fn, std::string* message = nullptr) {
    std::string what;
    try {
        std::forward<F>(fn)();
        return true;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "unknown error";
    }
    host::TracebackHandler(what);
    if (message) *message = std::move(what);
    return false;
}

}  // namespace tuk
