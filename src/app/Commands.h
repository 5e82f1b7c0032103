// Subcommands of the tuk executable. Each command lives in its own Cmd*.cpp and registers
// itself with a static Command object, so adding a command touches no other file.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

namespace app {

struct Command {
    // setup adds the subcommand (with its options and callback) to the application.
    Command(std::string name, std::function<void(CLI::App&)> setup);
};

struct CommandEntry {
    std::string name;
    std::function<void(CLI::App&)> setup;
};

std::vector<CommandEntry>& commands();

// The window's options of `tuk play` and `tuk connect`: --width, --height (pixels) and --fullscreen.
inline void AddWindowOptions(CLI::App& sub, int& width, int& height, bool& fullscreen) {
    sub.add_option("--width", width, "Window width in pixels")
        ->check(CLI::Range(320, 16384))
        ->capture_default_str();
    sub.add_option("--height", height, "Window height in pixels")
        ->check(CLI::Range(240, 16384))
        ->capture_default_str();
    sub.add_flag("--fullscreen", fullscreen, "Fill the screen");
}

// Exit code that a subcommand's callback sets; main returns it.
int& exitCode();

}  // namespace app
