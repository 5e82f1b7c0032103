// tuk replay FILE: replays a recorded transcript through a fresh game client and prints one JSON
// line per input line (see tuk/replay/Replay.h for the format). With --sample-round SEED it
// prints a transcript of one scripted round instead, to replay or to start a bug report from.
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/Commands.h"
#include "tuk/replay/Replay.h"
#include "tuk/replay/SampleRound.h"

const app::Command kReplay("replay", [](CLI::App& cli) {
    auto* sub = cli.add_subcommand("replay", "Replay a transcript of game messages through the game client");
    auto file = std::make_shared<std::string>();
    auto seed = std::make_shared<uint32_t>(0);
    auto* fileOpt = sub->add_option("FILE", *file, "the transcript, JSON lines");
    auto* sampleOpt =
        sub->add_option("--sample-round", *seed, "print the transcript of a scripted round of this seed");
    sampleOpt->excludes(fileOpt);
    sub->callback([file, seed, sampleOpt] {
        if (*sampleOpt) {
            tuk::replay::SampleRoundOptions o;
            o.seed = *seed;
            o.viewer = 0;
            o.banker = static_cast<uint16_t>(*seed % 5);
            std::cout << tuk::replay::SetupLine(
                             {.myChair = 0,
                              .playing = true,
                              .lookon = false,
                              .users = {{0, "me"}, {1, "east"}, {2, "north"}, {3, "west"}, {4, "south"}}})
                      << "\n";
            for (const auto& m : tuk::replay::ScriptRound(o))
                std::cout << tuk::replay::TranscriptLine(m) << "\n";
            return;
        }
        if (file->empty()) {
            std::cerr << "tuk replay: FILE is required\n";
            app::exitCode() = 2;
            return;
        }
        std::error_code ec;
        std::ifstream in;
        // A folder opens as a stream that reads nothing; it is no transcript either.
        const bool folder = std::filesystem::is_directory(*file, ec);
        if (!folder) in.open(*file);
        if (folder || !in) {
            std::cerr << "tuk replay: cannot read " << *file << "\n";
            app::exitCode() = 1;
            return;
        }
        // A file known too long is refused before a line of it is replayed; a device or a pipe
        // is stopped where it passes the bound.
        const auto size =
            std::filesystem::is_regular_file(*file, ec) ? std::filesystem::file_size(*file, ec) : 0;
        const std::string tooLong = fmt::format("tuk replay: {} is longer than {}\n", *file,
                                                engine::describeBytes(engine::kMaxFileBytes));
        if (!ec && size > engine::kMaxFileBytes) {
            std::cerr << tooLong;
            app::exitCode() = 1;
            return;
        }
        switch (tuk::replay::Run(in, std::cout)) {
            case tuk::replay::RunEnd::Done:
                return;
            case tuk::replay::RunEnd::InputTooLong:
                std::cerr << tooLong;
                break;
            case tuk::replay::RunEnd::InputFailed:
                std::cerr << "tuk replay: error reading " << *file << "\n";
                break;
            case tuk::replay::RunEnd::OutputFailed:
                std::cerr << "tuk replay: cannot write the answers to standard output\n";
                break;
        }
        app::exitCode() = 1;
    });
});
