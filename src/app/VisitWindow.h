// A visit in a window, whatever its link: `tuk play` (the embedded hall) and `tuk connect` (a
// `tuk server`) both open the window so. The visit is made once the window is up (the director
// knows its size then), started, given its after-frame after each frame, and the loop ends when
// the visit is finished or the window closes.
#pragma once

#include <functional>
#include <memory>

namespace tuk::table {
class Visit;
}

namespace app {

struct VisitWindow {
    int width = 1364;
    int height = 768;
    bool fullscreen = false;
};

// Runs the window; `make` builds the visit (null: nothing is run). `done` is told of the visit
// after the loop, before the visit and the director go. The window's code: non-zero when no
// window could be opened.
int RunVisitWindow(const VisitWindow& window, const std::function<std::unique_ptr<tuk::table::Visit>()>& make,
                   const std::function<void(tuk::table::Visit&)>& done = {});

}  // namespace app
