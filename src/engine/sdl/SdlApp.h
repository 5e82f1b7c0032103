// How the program runs on SDL: in a window with a real-time frame loop, or offscreen, drawing
// the running scene into a PNG without any display. Either way the engine's director is the one
// clock: the window loop ticks it with the real time between frames, the offscreen render with
// whatever the caller ticks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine::sdl {

struct WindowOptions {
    int width = 1364;  // window size in screen units; the design shows 768 high in it
    int height = 768;
    std::string title = "Tuk";
    // A resized window keeps the running scene whole: it is drawn at the size it was laid out
    // for, scaled to fit and centred, with bars where the shapes differ; what is built after
    // the resize (the next scene) is laid out for the new size.
    bool resizable = false;
    bool fullscreen = false;  // the desktop's size, without borders
    bool sound = true;        // install SDL_mixer as the audio engine (null engine if no device)
    uint64_t maxFrames = 0;   // stop after this many frames (ticks); 0 runs until quit
    // Called after each frame, drawn or not; false ends the loop.
    std::function<bool()> afterFrame;
};

struct RunStats {
    uint64_t frames = 0;      // ticks of the director
    uint64_t drawn = 0;       // frames drawn and shown: those whose picture changed or had to be shown
    double seconds = 0;       // real time spent in the loop
    bool software = false;    // drawn by the software renderer
    uint64_t statsShown = 0;  // frames drawn with the frame rate in the bottom-left corner
};

// Opens a window and runs the frame loop until the window closes, the director's scene ends or
// maxFrames have passed. `start` runs once, after the director knows the window size, to set up
// the first scene. Frames follow the display's refresh rate (60 a second when it is not known),
// asleep between them. Each frame: input (mouse as touches, Escape / back key as the back key),
// Director::tick(real dt), then drawing and present only when something is to be seen: the
// picture changed (an action, a timer, a message), the scene was replaced, or an event came
// (input, a resize, an exposed window). An idle window costs a tick and a trace a frame. Returns 0 after a
// normal end, 1 when no window or renderer could be made (logged).
int runWindow(const WindowOptions& options, const std::function<void()>& start, RunStats* stats = nullptr);

// A window driven frame by frame by its caller instead of a real-time loop: the scripted mode in
// a real window. Each frame() pumps the window's events (input is the caller's, so they are
// dropped), draws the running scene and shows it.
class ScriptedWindow {
public:
    // Null, logged, when no window or renderer could be made.
    static std::unique_ptr<ScriptedWindow> open(const WindowOptions& options);
    ~ScriptedWindow();
    void frame();
    // Draws the running scene and writes it as a PNG at the window's pixel size. False, logged,
    // when there is nothing to draw, the file cannot be written, or every pixel came out alike.
    bool shot(const std::string& path);
    int pixelWidth() const;
    int pixelHeight() const;

private:
    struct Parts;
    explicit ScriptedWindow(std::unique_ptr<Parts> parts);
    bool draw();
    std::unique_ptr<Parts> _parts;
};

// Draws the director's running scene at widthPixels x heightPixels into a PNG. The director's
// window size is set to that size first (so call it before building the scene if layouts should
// fit it). Returns false, logged, when there is no running scene or the file cannot be written.
// nodesDrawn, if given, receives how many nodes drew something; textsNotDrawn how many texts the
// fonts refused (SceneRenderer::textsNotDrawn).
bool renderRunningSceneToPng(int widthPixels, int heightPixels, const std::string& path,
                             size_t* nodesDrawn = nullptr, size_t* textsNotDrawn = nullptr);

}  // namespace engine::sdl
