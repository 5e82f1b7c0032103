/*
 * Opens a window with the given settings and lets two callbacks share one visit pointer: the
 * start-up one fills it, and the per-frame one advances it and says whether to go on.
 */
#include "app/VisitWindow.h"

#include "engine/Director.h"
#include "engine/sdl/SdlApp.h"
#include "table/Visit.h"

namespace app {

int RunVisitWindow(const VisitWindow& window, const std::function<std::unique_ptr<tuk::table::Visit>()>& make,
                   const std::function<void(tuk::table::Visit&)>& done) {
    std::unique_ptr<tuk::table::Visit> table;
    engine::sdl::WindowOptions w;
    w.width = window.width;
    w.height = window.height;
    w.title = "Tuk";
    w.resizable = true;
    w.fullscreen = window.fullscreen;
    w.afterFrame = [&] {
        // With no visit made, false ends the loop at the first frame.
        if (!table) return false;
        table->AfterFrame();
        return !table->Finished();
    };
    const int code = engine::sdl::runWindow(w, [&] {
        table = make();
        if (table) table->Start();
    });
    if (code == 0 && table && done) done(*table);
    table.reset();
    if (code == 0) engine::Director::resetInstance();
    return code;
}

}  // namespace app
