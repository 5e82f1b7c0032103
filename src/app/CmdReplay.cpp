// tuk replay FILE: replays a recorded transcript through a fresh game client and prints one JSON
// line per input line (see tuk/replay/Replay.h for the format).
#include <fstream>
#include <iostream>

#include "app/Commands.h"
#include "tuk/replay/Replay.h"

namespace {

static app::Command cmd("replay", [](CLI::App& cli) {
    auto* sub = cli.add_subcommand("replay", "Replay a transcript of game messages through the game client");
    auto file = std::make_shared<std::string>();
    sub->add_option("FILE", *file, "the transcript, JSON lines")->required();
    sub->callback([file] {
        std::ifstream in(*file);
        if (!in) {
            std::cerr << "tuk replay: cannot read " << *file << "\n";
            app::exitCode() = 1;
            return;
        }
        tuk::replay::Run(in, std::cout);
        if (in.bad()) {
            std::cerr << "tuk replay: error reading " << *file << "\n";
            app::exitCode() = 1;
        }
    });
});

}  // namespace
