/*
 * Keeps one client's messages as transcript lines, holding the round in progress apart from the
 * last finished one. Message collects from a game start and moves the result to the finished set
 * at the game end, so Lines and Save still give the earlier round while a new one is under way.
 * Outside a round, only the latest scene is kept.
 */
#include "table/RoundTape.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>

#include "engine/LogText.h"
#include "host/GameFrame.h"
#include "table/RoundRecorder.h"
#include "wire/GameOpcode.h"

namespace tuk::table {

replay::ReplaySetup SetupOf(const host::FramePort& port) {
    auto me = port.GetMyself();
    // With no user on the link, the setup falls back to chair 0, not playing.
    replay::ReplaySetup setup{.myChair = me ? me->GetChairId() : host::ChairId{0},
                              .playing = me && me->InPlay(),
                              .lookon = port.IsAllowedLookon(),
                              .users = {}};
    if (auto table = port.GetTable())
        for (host::ChairId c = 0; c < table->GetChairCount(); ++c)
            if (auto u = table->GetChair(c)) setup.users.push_back({c, u->GetNickName()});
    return setup;
}

void RoundTape::Message(int scene, const host::ServerPacket& packet,
                        const std::function<replay::ReplaySetup()>& setup) {
    if (scene >= 0) {
        _lastScene = replay::SceneLine(scene, packet.GetBytes());
        if (_started) _round.push_back(_lastScene);
        return;
    }
    const uint16_t code = packet.GetSubOpcode();
    if (code == GameOpcode::SUB_S_GAME_START) {
        const replay::ReplaySetup s = setup();
        _setup = replay::SetupLine(s);
        _nicks.clear();
        for (const auto& u : s.users) _nicks.push_back(u.nick);
        // Copied now because a scene arriving mid-round overwrites _lastScene and is also added to
        // _round; taking it at the end would put that later scene before the start.
        _scene = _lastScene;
        _round.clear();
        _start = std::time(nullptr);
        _started = true;
    }
    if (!_started) return;
    // A game start falls through to here and becomes the first line of _round.
    _round.push_back(replay::GameLine(code, packet.GetBytes()));
    if (code == GameOpcode::SUB_S_GAME_END) {
        _done = {_setup};
        if (!_scene.empty()) _done.push_back(_scene);
        _done.insert(_done.end(), _round.begin(), _round.end());
        _doneNicks = _nicks;
        _doneStart = _start;
        _whole = true;
        _started = false;
        _round.clear();
    }
}

std::vector<std::string> RoundTape::Lines() const {
    return _whole ? _done : std::vector<std::string>{};
}

std::string RoundTape::Save(const std::string& dir, std::string_view room, uint16_t table) const {
    namespace fs = std::filesystem;
    if (!_whole) {
        spdlog::info("RoundTape: no whole round to save yet");
        return {};
    }
    // Named from the finished round's own start and nicknames, so saving it again with the same
    // arguments rewrites the same file.
    const fs::path path = fs::path(dir) / RoundRecorder::FileName(_doneStart, room, table, _doneNicks);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    for (const auto& line : _done) out << line << '\n';
    out.close();
    if (ec || !out) {
        spdlog::error("RoundTape: the round cannot be written to {}", engine::Escaped(path.string()));
        return {};
    }
    return path.string();
}

}  // namespace tuk::table
