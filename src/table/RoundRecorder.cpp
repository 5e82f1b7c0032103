/*
 * Turns the messages a hall's server sends into one file per finished round. OnMessage, called
 * through the hall's server tap, remembers the newest scene message for each chair, has Begin pick
 * a seat at a whole-table game start, collects the lines meant for that seat, and hands them to
 * Write at the game end. State is kept per table, and a round whose seat is kInvalidChairId is
 * idle: its messages are not collected until a later start finds a seat.
 */
#include "table/RoundRecorder.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>

#include "engine/LogText.h"
#include "local/LocalHall.h"
#include "tuk/replay/Replay.h"
#include "wire/GameOpcode.h"

namespace tuk::table {

namespace {

constexpr size_t kMaxNickChars = 16;

}  // namespace

RoundRecorder::RoundRecorder(const LocalHall& hall, Options options)
    : _hall(hall), _options(std::move(options)) {}

void RoundRecorder::Attach(LocalHall& hall, Options options) {
    auto recorder = std::make_shared<RoundRecorder>(hall, std::move(options));
    hall.SetServerTap([recorder](TableId table, ChairId to, int scene, const ServerPacket& packet) {
        recorder->OnMessage(table, to, scene, packet);
    });
}

std::string RoundRecorder::SafeNick(std::string_view nick) {
    std::string out;
    bool gap = false;
    for (char ch : nick) {
        const auto c = static_cast<unsigned char>(ch);
        const bool safe =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!safe) {
            // A run of anything else (a slash, a dot, a letter of another script) is one underscore.
            gap = !out.empty();
            continue;
        }
        // The gap becomes an underscore only once a kept character follows, so a trailing run
        // leaves nothing, and only if that character still fits after it: "a..b" gives "a_b",
        // while a gap after 15 characters is dropped and the next character becomes the sixteenth.
        if (gap && out.size() + 1 < kMaxNickChars) out.push_back('_');
        gap = false;
        if (out.size() >= kMaxNickChars) break;
        out.push_back(ch);
    }
    return out.empty() ? "player" : out;
}

std::string RoundRecorder::FileName(std::time_t start, std::string_view room, TableId table,
                                    const std::vector<std::string>& nicks) {
    std::tm utc{};
    gmtime_r(&start, &utc);
    std::string players;
    for (const auto& n : nicks) {
        if (!players.empty()) players.push_back('-');
        players += SafeNick(n);
    }
    return fmt::format("{:04}-{:02}-{:02}T{:02}-{:02}-{:02}_{}-t{}_{}.jsonl", utc.tm_year + 1900,
                       utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, SafeNick(room),
                       table, players);
}

void RoundRecorder::Begin(TableId table, Round& round) {
    // Drops the lines of a round that never reached its end. Each early return below leaves the
    // seat invalid, which keeps OnMessage from collecting for this table.
    round = Round{};
    if (*_options.failed) return;
    const std::vector<UserId> chairs = _hall.GetChairs(table);
    replay::ReplaySetup setup;
    for (ChairId c = 0; c < chairs.size(); ++c) {
        if (chairs[c] == 0) continue;
        const GameUserInfo* u = _hall.FindUser(chairs[c]);
        const std::string nick = u ? u->nickName : std::string();
        setup.users.push_back({c, nick});
        round.nicks.push_back(nick);
        // The loop goes on after the seat is found, because the setup and the file name need the
        // nickname from every occupied chair. With no isPerson set, no seat is chosen and nothing
        // is recorded.
        if (round.seat == kInvalidChairId && _options.isPerson && _options.isPerson(chairs[c]))
            round.seat = c;
    }
    if (round.seat == kInvalidChairId) return;
    setup.myChair = round.seat;
    setup.playing = true;
    round.start = _options.clock();
    round.lines.push_back(replay::SetupLine(setup));
    // The scene goes in ahead of the start message, which OnMessage appends once this returns, so
    // the file reads setup, scene, start.
    auto scenes = _scenes.find(table);
    if (scenes != _scenes.end() && round.seat < scenes->second.size() && !scenes->second[round.seat].empty())
        round.lines.push_back(scenes->second[round.seat]);
}

void RoundRecorder::OnMessage(TableId table, ChairId to, int scene, const ServerPacket& packet) {
    if (scene >= 0) {
        // Kept for the next round's start; within a round it is what the seat was told.
        if (to < 5) _scenes[table][to] = replay::SceneLine(scene, packet.GetBytes());
    }
    Round& round = _rounds[table];
    if (scene < 0 && to == kInvalidChairId && packet.GetSubOpcode() == GameOpcode::SUB_S_GAME_START)
        Begin(table, round);
    if (round.seat == kInvalidChairId) return;
    // With seat 2 recorded, a message to chair 2 or to the whole table passes and one to chair 3
    // is dropped, so other hands stay out of the file.
    if (to != kInvalidChairId && to != round.seat) return;
    round.lines.push_back(scene >= 0 ? replay::SceneLine(scene, packet.GetBytes())
                                     : replay::GameLine(packet.GetSubOpcode(), packet.GetBytes()));
    if (scene < 0 && packet.GetSubOpcode() == GameOpcode::SUB_S_GAME_END) Write(table, round);
}

void RoundRecorder::Write(TableId table, Round& round) {
    namespace fs = std::filesystem;
    const fs::path dir(_options.dir);
    std::string name = FileName(round.start, _options.room, table, round.nicks);
    // Two rounds of one table within a second: the second gets a number of its own.
    for (int n = 2; fs::exists(dir / name) && n < 100; ++n)
        name = FileName(round.start, _options.room, table, round.nicks)
                   .insert(name.find(".jsonl"), fmt::format("-{}", n));
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::ofstream out(dir / name, std::ios::binary);
    for (const auto& line : round.lines) out << line << '\n';
    // Closed before the check below, so that a failure to flush the last buffered lines also shows
    // in the stream's state.
    out.close();
    round = Round{};
    if (!out || ec) {
        if (!*_options.failed)
            spdlog::error(
                "RoundRecorder: the round of table {} cannot be written to {}{}: no more rounds are recorded",
                table, engine::Escaped((dir / name).string()), ec ? ": " + ec.message() : "");
        *_options.failed = true;
        return;
    }
    ++_written;
}

}  // namespace tuk::table
