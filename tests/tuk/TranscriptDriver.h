// Drives the game client through the replay, line by line, the way a recorded transcript does,
// and hands back each answer as JSON. Bodies are built with the message structs of GameOpcode.
#pragma once

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tuk/replay/Replay.h"
#include "wire/ByteArchive.h"
#include "wire/ClientPacket.h"
#include "wire/GameOpcode.h"

namespace tuktest {

using Json = nlohmann::ordered_json;

template <typename Msg>
std::vector<uint8_t> Body(const Msg& msg) {
    auto p = tuk::GameWire::ClientMessage(0, msg);
    auto b = p.GetBytes();
    return {b.begin(), b.end()};
}

inline std::vector<uint8_t> SceneBody(const tuk::SceneMessage& msg, int scene) {
    host::ClientPacket p(0, 0, 0);
    host::ByteArchive ar(p, host::ByteArchive::ENCODE_GB2312);
    msg.Write(ar, scene);
    auto b = p.GetBytes();
    return {b.begin(), b.end()};
}

inline std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t drop) {
    bytes.resize(bytes.size() > drop ? bytes.size() - drop : 0);
    return bytes;
}

class Transcript {
public:
    // Users sit in chairs 0 to 4 under the names p0 ... p4, except those in `empty`.
    explicit Transcript(int myChair = 0, bool playing = true, bool lookon = false,
                        std::vector<int> empty = {}) {
        tuk::replay::ReplaySetup setup{
            .myChair = static_cast<uint16_t>(myChair), .playing = playing, .lookon = lookon, .users = {}};
        for (uint16_t c = 0; c < 5; ++c)
            if (std::find(empty.begin(), empty.end(), c) == empty.end())
                setup.users.push_back({c, fmt::format("p{}", c)});
        std::string answer = Raw(tuk::replay::SetupLine(setup));
        if (!answer.empty()) throw std::runtime_error("setup refused: " + answer);
    }

    std::string Raw(const std::string& line) { return _replay.Feed(line, ++_line); }
    Json Line(const std::string& line) {
        std::string answer = Raw(line);
        last = answer.empty() ? Json() : Json::parse(answer);
        return last;
    }
    Json Game(uint16_t code, const std::vector<uint8_t>& body = {}) {
        return Line(tuk::replay::GameLine(code, body));
    }
    template <typename Msg>
    Json Send(uint16_t code, const Msg& msg) {
        return Game(code, Body(msg));
    }
    Json Scene(int scene, const std::vector<uint8_t>& body) {
        return Line(tuk::replay::SceneLine(scene, body));
    }
    Json Scene(int scene, const tuk::SceneMessage& msg) { return Scene(scene, SceneBody(msg, scene)); }
    Json Call(const std::string& op, Json args = Json::object()) {
        args["kind"] = "call";
        args["op"] = op;
        return Line(args.dump());
    }
    Json User(bool playing, bool lookon) { return Line(tuk::replay::UserLine(playing, lookon)); }

    const Json& State() const { return last.at("state"); }
    // The ids of the signals raised by the last line, in order.
    std::vector<int> SignalIds() const {
        std::vector<int> ids;
        for (const auto& s : last.at("signals")) ids.push_back(s.at("id").get<int>());
        return ids;
    }

    Json last;

private:
    tuk::replay::Replay _replay;
    int _line = 0;
};

}  // namespace tuktest
