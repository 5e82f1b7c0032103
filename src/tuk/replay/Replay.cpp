/*
 * Plays a transcript of JSON lines against a GameClient and answers with JSON lines. Run hands
 * each input line to Replay::Feed, where the first line that is not blank sets up the table and
 * the later ones change the user's state, raise server messages or make the user's moves. An
 * answer holds the signals raised, the requests sent and the client's state afterwards.
 * ReadTranscript takes the same format without a client and stops at the first bad line, while Run
 * reports a bad line and goes on. SetupLine, UserLine, GameLine and SceneLine write lines that
 * both readers accept.
 */
#include "tuk/replay/Replay.h"

#include <fmt/format.h>

#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>

#include "engine/JsonDepth.h"
#include "engine/LineReader.h"
#include "host/Traceback.h"
#include "tuk/replay/ReplayHost.h"
#include "wire/ByteArchive.h"
#include "wire/GameOpcode.h"

namespace tuk::replay {

namespace {

using Json = nlohmann::ordered_json;
// An input line as read (see ParseLine).
using Line = nlohmann::json;

// A line of the transcript that cannot be carried out.
struct BadLine : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The reference points into obj, so it is good only as long as the parsed line. A key whose value
// is null counts as present and then fails the caller's type check.
const Line& Field(const Line& obj, const char* name) {
    auto it = obj.find(name);
    if (it == obj.end()) throw BadLine(fmt::format("missing \"{}\"", name));
    return *it;
}

bool GetBool(const Line& obj, const char* name) {
    const Line& v = Field(obj, name);
    if (!v.is_boolean()) throw BadLine(fmt::format("\"{}\" is not true or false", name));
    return v.get<bool>();
}

bool GetBool(const Line& obj, const char* name, bool fallback) {
    // The fallback stands in for a missing key only; a key with a value of another type still
    // throws.
    return obj.contains(name) ? GetBool(obj, name) : fallback;
}

// Both bounds are inclusive. A number written with a fraction, such as 1.0, is a float to the JSON
// library and is refused.
int64_t GetInt(const Line& obj, const char* name, int64_t lo, int64_t hi) {
    const Line& v = Field(obj, name);
    if (!v.is_number_integer()) throw BadLine(fmt::format("\"{}\" is not an integer", name));
    // Unsigned values above the signed range count as out of range, not as negatives.
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
        throw BadLine(fmt::format("\"{}\" out of range", name));
    int64_t n = v.get<int64_t>();
    if (n < lo || n > hi) throw BadLine(fmt::format("\"{}\" is {}, not {} to {}", name, n, lo, hi));
    return n;
}

const std::string& GetString(const Line& obj, const char* name) {
    const Line& v = Field(obj, name);
    if (!v.is_string()) throw BadLine(fmt::format("\"{}\" is not a string", name));
    return v.get_ref<const std::string&>();
}

// A line as JSON: a parse_error when it is not JSON, a BadLine when it is nested deeper than
// any transcript line (copying such a value would exhaust the stack).
// Read into a sorted map, so a line of many keys reads in n log n (engine/JsonDepth.h).
Line ParseLine(std::string_view line) {
    bool tooDeep = false;
    Line j = engine::parseJsonWithinDepth<Line>(line, tooDeep, true);
    if (tooDeep) throw BadLine(fmt::format("nested deeper than {}", engine::kMaxJsonDepth));
    return j;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each pair of digits gives one byte, the high half first: "1f" is 1 * 16 + 15 = 31. An empty
// string gives an empty body. The length is checked before the buffer is allocated.
std::vector<uint8_t> ParseHex(const std::string& hex) {
    if (hex.size() % 2 != 0) throw BadLine("\"hex\" has an odd number of digits");
    if (hex.size() / 2 > host::PacketBody::kMaxSize) throw BadLine("\"hex\" is longer than a packet body");
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) throw BadLine("\"hex\" holds a character that is not a hex digit");
        bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return bytes;
}

// Keeps the order and any duplicates, and checks only that each item fits a byte, not that it is a
// real card.
CardVector GetCards(const Line& obj, const char* name) {
    const Line& v = Field(obj, name);
    if (!v.is_array()) throw BadLine(fmt::format("\"{}\" is not a list", name));
    // Checked before the loop, so at most CARD_VECTOR_CAPACITY cards are ever pushed.
    if (v.size() > CARD_VECTOR_CAPACITY)
        throw BadLine(fmt::format("\"{}\" holds more cards than a pack", name));
    CardVector cards;
    for (const Line& c : v) {
        // The JSON library holds signed and unsigned integers apart, so each is compared in its
        // own type. Both -1 and 300 are refused here; narrowed without the check, 300 would become
        // 44.
        if (!c.is_number_integer() ||
            (c.is_number_unsigned() ? c.get<uint64_t>() > 255
                                    : c.get<int64_t>() < 0 || c.get<int64_t>() > 255))
            throw BadLine(fmt::format("\"{}\" holds something that is not a card byte", name));
        cards.push_back(static_cast<CardByte>(c.get<int>()));
    }
    return cards;
}

Json CardsJson(const CardVector& cards) {
    // Made an array explicitly, because a default Json is null and an empty hand must come out as
    // [].
    Json a = Json::array();
    for (CardByte c : cards) a.push_back(c);
    return a;
}

Json ResultJson(const GameResult& r) {
    Json entries = Json::array();
    for (const auto& e : r.entries)
        entries.push_back(
            Json{{"chairId", e.chairId}, {"score", e.score}, {"rank", e.rank}, {"nickName", e.nickName}});
    return Json{{"entries", entries},
                {"bankerChairId", r.bankerChairId},
                {"black5ChairId", r.black5ChairId},
                {"mySelfChairId", r.mySelfChairId},
                {"leftChairId", r.leftChairId},
                {"endReason", r.endReason}};
}

ReplaySetup ParseSetup(const Line& j) {
    // The order of the tests matters: contains comes before j["kind"], since operator[] on a const
    // object may not be used with a missing key.
    if (!j.is_object() || !j.contains("kind") || j["kind"] != "setup")
        throw BadLine("the first line is not the setup");
    ReplaySetup setup;
    // The chair is the one required key besides "kind"; the flags default to false and the user
    // list to empty. 0xFFFF is accepted, the value the client uses for no chair.
    setup.myChair = static_cast<uint16_t>(GetInt(j, "myChair", 0, 0xFFFF));
    setup.playing = GetBool(j, "playing", false);
    setup.lookon = GetBool(j, "lookon", false);
    if (j.contains("users")) {
        const Line& users = j["users"];
        if (!users.is_array()) throw BadLine("\"users\" is not a list");
        for (const Line& u : users) {
            if (!u.is_object()) throw BadLine("a user is not an object");
            setup.users.push_back(
                {static_cast<uint16_t>(GetInt(u, "chair", 0, 0xFFFF)), GetString(u, "nick")});
        }
    }
    return setup;
}

}  // namespace

// The client's state as it stands in every full answer. The fields are listed by hand, so a new
// field of GameClient shows up only when it is added here; the circles, the played cards and the
// score table are not included.
Json ClientState(const GameClient& c) {
    Json hands = Json::array(), outs = Json::array(), ranking = Json::array(), visible = Json::array();
    for (int i = 0; i < 5; ++i) {
        hands.push_back(CardsJson(c._HandCards[i]));
        outs.push_back(CardsJson(c._OutCards[i]));
        // A chair without a ranking gives null, which keeps it apart from a ranking of 0.
        ranking.push_back(c._MapRanking[i] ? Json(*c._MapRanking[i]) : Json(nullptr));
        visible.push_back(c.IsCardVisible(static_cast<uint32_t>(i)));
    }
    return Json{{"scene", c.GetGameScene()},
                {"baseScore", c._BaseScore},
                {"readySeconds", c._ReadySeconds},
                {"dispatchSeconds", c._DispatchSeconds},
                {"showBlack5Seconds", c._ShowBlack5Seconds},
                {"outCardSeconds", c._OutCardSeconds},
                {"showStarBtn", c._ShowStarBtn},
                {"fulledCircle", c._FulledCircle},
                {"leftCardNum", c._LeftCardNum},
                {"delegated", c._Delegated},
                {"banker", c._BankerChairId},
                {"black5", c._Black5ChairId},
                {"turnOut", c._TurnOutChairId},
                {"turnWin", c._TurnWinChairId},
                {"turnFirst", c._TurnFirstChairId},
                {"sceneTimerPassed", c._SceneTimerPassed},
                {"handCards", hands},
                {"outCards", outs},
                {"ranking", ranking},
                {"visible", visible}};
}

namespace {

// An indent of -1 keeps the object on one line, as the output format needs. With the replace
// handler, bytes that are not valid UTF-8 become replacement characters; the default handler would
// throw.
std::string ErrorLine(int lineNo, const std::string& what) {
    return Json{{"line", lineNo}, {"error", what}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// Defined here, where ReplayHost's header is included, because destroying _host needs the complete
// type.
Replay::Replay() = default;
Replay::~Replay() = default;

void Replay::DefaultSetup() {
    _host = std::make_unique<ReplayHost>(ReplaySetup{});
}

// Returns an empty string on success, so a good setup line gets no answer.
std::string Replay::Setup(std::string_view line, int lineNo) {
    // Set before parsing, so a bad setup is not tried again with the next line: that line already
    // runs against the empty table.
    _setupSeen = true;
    try {
        _host = std::make_unique<ReplayHost>(ParseSetup(ParseLine(line)));
        return {};
    } catch (const std::exception& e) {
        // Carry on with an empty table, so the rest of the transcript still runs.
        DefaultSetup();
        return ErrorLine(lineNo, fmt::format("bad setup: {}", e.what()));
    }
}

// Answers one line: blank lines give nothing, the first other line goes to Setup, and the rest are
// parsed, carried out with recorders in place, and reported. A bad line gives an error object
// without signals or state, and the next line can still be fed.
std::string Replay::Feed(std::string_view line, int lineNo) {
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return {};
    if (!_setupSeen) return Setup(line, lineNo);

    Line j;
    try {
        // BadLine is itself a std::exception, so it must be caught first; otherwise a line nested
        // too deep would be reported as not JSON.
        j = ParseLine(line);
    } catch (const BadLine& e) {
        return ErrorLine(lineNo, e.what());
    } catch (const std::exception& e) {
        return ErrorLine(lineNo, fmt::format("not JSON: {}", e.what()));
    }

    // _host is set by now: Setup and Refuse, the two places that set _setupSeen, leave a table
    // behind even when they fail.
    GameClient& client = _host->Client();
    Json signals = Json::array();
    std::string trapped;
    bool hasError = false;
    // The recorders below point into this call's locals: they are removed on every way out.
    struct Unhook {
        // Declared after signals, trapped and hasError, the object is destroyed before them, so no
        // recorder outlives what it writes to.
        GameClient& client;
        ~Unhook() {
            for (int id = GameClient::SIG_EVENT_GAME_START; id <= GameClient::SIG_EVENT_FRAME_INIT; ++id)
                client.RegisterGameEventHandler(id, nullptr);
            host::SetErrorReporter(std::move(previous));
        }
        host::ErrorReporter previous;
    } unhook{client, {}};
    // Covers the ids 1 to 11 without a gap; an id added beyond SIG_EVENT_FRAME_INIT would not be
    // recorded or unhooked until both loops reach it.
    for (int id = GameClient::SIG_EVENT_GAME_START; id <= GameClient::SIG_EVENT_FRAME_INIT; ++id) {
        client.RegisterGameEventHandler(id, [&signals, id](const SignalArgs& args) {
            Json a = Json::array();
            for (size_t i = 0; i < args.size(); ++i) {
                const auto& v = args.at(i);
                // The variant is tested by its held type, so a flag comes out as true or false and
                // not as 1 or 0. The result record is written out at once instead of keeping its
                // pointer past the signal.
                if (auto* n = std::get_if<int>(&v))
                    a.push_back(*n);
                else if (auto* b = std::get_if<bool>(&v))
                    a.push_back(*b);
                else
                    a.push_back(ResultJson(*std::get<const GameResult*>(v)));
            }
            signals.push_back(Json{{"id", id}, {"args", a}});
        });
    }
    // The replay is the host here: the trap's reports come to it instead of the log.
    unhook.previous = host::SetErrorReporter([&](std::string_view what) {
        // A second report during the same line replaces the first, so the answer carries the last
        // one. hasError is kept separately, so even an empty report counts as an error.
        trapped = std::string(what);
        hasError = true;
    });

    // Stays null except for the two calls that report a value, GetSimpleOutCards and CanOutCards.
    Json result = nullptr;
    try {
        if (!j.is_object()) throw BadLine("a line is not an object");
        const std::string& kind = GetString(j, "kind");
        if (kind == "setup") {
            throw BadLine("a second setup");
        } else if (kind == "user") {
            // Both flags are required here, unlike in the setup line, where a missing one means
            // false.
            _host->SetUserState(GetBool(j, "playing"), GetBool(j, "lookon"));
        } else if (kind == "scene") {
            auto scene = static_cast<uint8_t>(GetInt(j, "scene", 0, 255));
            // A scene message has no code of its own, so the packet gets 0 and the scene number
            // travels beside it.
            auto packet = host::ServerPacket::FromBytes(0, ParseHex(GetString(j, "hex")));
            // The scene message is handled outside the client's trap; the host reports a failure.
            try {
                // Caught right here so that a failed scene message still gets a full answer with
                // the signals and the state it left behind. Left to the outer handlers, an
                // ArchiveError would give only a bare error line.
                client.RaiseGameScene(scene, packet);
            } catch (const std::exception& e) {
                trapped = fmt::format("scene message: {}", e.what());
                hasError = true;
            }
        } else if (kind == "game") {
            auto code = static_cast<uint16_t>(GetInt(j, "code", 0, 0xFFFF));
            auto packet = host::ServerPacket::FromBytes(code, ParseHex(GetString(j, "hex")));
            // A malformed body is trapped inside the client and arrives through the error
            // reporter, so this line too still gets its full answer.
            client.RaiseGamePacket(packet);
        } else if (kind == "call") {
            const std::string& op = GetString(j, "op");
            if (op == "SendOutCards") {
                // The returned flag is not reported; a play that was turned down shows as an empty
                // "sent" list.
                client.SendOutCards(GetCards(j, "cards"));
            } else if (op == "SendShowBlack5") {
                client.SendShowBlack5(GetBool(j, "show"));
            } else if (op == "SendGameDelegate") {
                client.SendGameDelegate(GetBool(j, "on"));
            } else if (op == "GetSimpleOutCards") {
                CardVector cards;
                int type = client.GetSimpleOutCards(cards);
                result = Json{{"type", type}, {"cards", CardsJson(cards)}};
            } else if (op == "CanOutCards") {
                result = client.CanOutCards(GetCards(j, "cards"));
            } else if (op == "AutoOutCard") {
                client.AutoOutCard();
            } else {
                throw BadLine(fmt::format("unknown call \"{}\"", op));
            }
        } else {
            throw BadLine(fmt::format("unknown kind \"{}\"", kind));
        }
    } catch (const BadLine& e) {
        // Drops whatever the host has collected, so a failed line's requests are not reported with
        // the next line.
        _host->TakeSent();
        return ErrorLine(lineNo, e.what());
    } catch (const host::ArchiveError& e) {
        // Exceptions other than these two types leave Feed, and the recorders are still removed on
        // the way.
        _host->TakeSent();
        return ErrorLine(lineNo, e.what());
    }
    Json sent = Json::array();
    for (const auto& p : _host->TakeSent())
        sent.push_back(Json{{"code", p.GetSubOpcode()}, {"hex", ToHex(p.GetBytes())}});

    // The state is taken after the line has been carried out, while the signal arguments were
    // recorded as each signal was raised.
    Json out = Json{{"line", lineNo},
                    {"signals", signals},
                    {"sent", sent},
                    {"result", result},
                    {"error", hasError ? Json(trapped) : Json(nullptr)},
                    {"state", ClientState(client)}};
    // Nicknames in a result come from packet bytes and may not be valid UTF-8, hence the replace
    // handler here as well.
    return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Answers for a line that was never parsed, such as one over the length limit. As the first line
// it takes the place of the setup: the table starts empty and later lines still run.
std::string Replay::Refuse(std::string_view why, int lineNo) {
    if (_setupSeen) return ErrorLine(lineNo, std::string(why));
    _setupSeen = true;
    DefaultSetup();
    return ErrorLine(lineNo, fmt::format("bad setup: {}", why));
}

// Feeds the input line by line until it ends, exceeds maxBytes, or the output fails. Blank lines
// count in the numbering, so "line" in an answer matches the line in the input.
RunEnd Run(std::istream& in, std::ostream& out, uint64_t maxBytes, size_t maxLine) {
    Replay replay;
    engine::LineReader reader(in, maxLine, maxBytes);
    std::string line;
    int lineNo = 0;
    for (;;) {
        const auto status = reader.next(line);
        if (status == engine::LineReader::Status::End) break;
        if (status == engine::LineReader::Status::TooMuch) {
            // The answers given so far are still delivered before the run stops.
            out.flush();
            return RunEnd::InputTooLong;
        }
        ++lineNo;
        // A line that is too long costs only itself: it is refused and the replay goes on with the
        // next one.
        std::string answer = status == engine::LineReader::Status::TooLong
                                 ? replay.Refuse("line longer than " + engine::describeBytes(maxLine), lineNo)
                                 : replay.Feed(line, lineNo);
        // A good setup and a blank line have no answer, so answers pair with input by their "line"
        // value and not by position.
        if (!answer.empty()) out << answer << '\n';
        // Nobody reads the answers: replaying more would only waste the input.
        if (!out) return RunEnd::OutputFailed;
    }
    out.flush();
    // Tested again because buffered answers may fail to be written only at the flush.
    if (!out) return RunEnd::OutputFailed;
    // Reaching the end does not set badbit, so bad() tells a read failure from a transcript that
    // simply ended.
    return in.bad() ? RunEnd::InputFailed : RunEnd::Done;
}

// Writes the keys ParseSetup reads. The plain dump() throws on a nickname that is not valid UTF-8.
std::string SetupLine(const ReplaySetup& setup) {
    Json users = Json::array();
    for (const auto& u : setup.users) users.push_back(Json{{"chair", u.chair}, {"nick", u.nick}});
    return Json{{"kind", "setup"},
                {"myChair", setup.myChair},
                {"playing", setup.playing},
                {"lookon", setup.lookon},
                {"users", users}}
        .dump();
}

// Writes both flags even when false, because the readers require them in a user line.
std::string UserLine(bool playing, bool lookon) {
    return Json{{"kind", "user"}, {"playing", playing}, {"lookon", lookon}}.dump();
}

// Built as text, since a number and hex digits need no JSON escaping; the doubled braces are
// literal ones to fmt. Code 7 with the single byte 10 gives {"kind":"game","code":7,"hex":"0a"}.
std::string GameLine(uint16_t code, std::span<const uint8_t> body) {
    return fmt::format(R"({{"kind":"game","code":{},"hex":"{}"}})", code, ToHex(body));
}

// The readers accept scenes from 0 to 255 only, though the parameter is an int.
std::string SceneLine(int scene, std::span<const uint8_t> body) {
    return fmt::format(R"({{"kind":"scene","scene":{},"hex":"{}"}})", scene, ToHex(body));
}

// The inverse of ParseHex, in lowercase: for 31, 31 >> 4 is 1 and 31 & 15 is 15, which gives "1f".
std::string ToHex(std::span<const uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

// --- a transcript read whole, for a table's replay

namespace {

// One line after the setup; false (nothing kept) for a line a table's replay passes over.
bool ReadMessage(const Line& j, TranscriptMessage& m) {
    // Fills only the fields that belong to the message's kind; line, round and play are left to
    // ReadTranscript, which does the counting.
    if (!j.is_object()) throw BadLine("a line is not an object");
    const std::string& kind = GetString(j, "kind");
    // A later setup is the same table after the client came back on a new link (its scene
    // message follows); a call is the user's own move, which the views make at a table.
    if (kind == "setup" || kind == "call") return false;
    if (kind == "user") {
        m.kind = TranscriptMessage::Kind::User;
        m.playing = GetBool(j, "playing");
        m.lookon = GetBool(j, "lookon");
    } else if (kind == "scene") {
        m.kind = TranscriptMessage::Kind::Scene;
        m.scene = static_cast<uint8_t>(GetInt(j, "scene", 0, 255));
        m.body = ParseHex(GetString(j, "hex"));
    } else if (kind == "game") {
        m.kind = TranscriptMessage::Kind::Game;
        m.code = static_cast<uint16_t>(GetInt(j, "code", 0, 0xFFFF));
        m.body = ParseHex(GetString(j, "hex"));
    } else {
        throw BadLine(fmt::format("unknown kind \"{}\"", kind));
    }
    return true;
}

}  // namespace

// Never throws for a bad line: it stops there, keeps the messages read before it, and puts the
// reason in stopped and the line number in stoppedLine. An empty stopped means the input was read
// to its end.
Transcript ReadTranscript(std::istream& in, uint64_t maxBytes, size_t maxLine) {
    Transcript t;
    engine::LineReader reader(in, maxLine, maxBytes);
    std::string line;
    int lineNo = 0;
    bool setupSeen = false;
    // Messages before the first game start keep round 0.
    int round = 0, play = 0;
    for (;;) {
        const auto status = reader.next(line);
        if (status == engine::LineReader::Status::End) break;
        // Counted before the status is looked at, so a stop at the size limit names the line it
        // happened on.
        ++lineNo;
        if (status == engine::LineReader::Status::TooMuch) {
            t.stoppedLine = lineNo;
            t.stopped = fmt::format("line {}: the transcript is longer than {}", lineNo,
                                    engine::describeBytes(maxBytes));
            break;
        }
        if (status == engine::LineReader::Status::TooLong) {
            t.stoppedLine = lineNo;
            t.stopped = fmt::format("line {}: longer than {}", lineNo, engine::describeBytes(maxLine));
            break;
        }
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        try {
            const Line j = ParseLine(line);
            if (!setupSeen) {
                // A bad setup ends the reading here, with no fallback to an empty table as in
                // Replay::Setup.
                t.setup = ParseSetup(j);
                setupSeen = true;
                continue;
            }
            TranscriptMessage m;
            if (!ReadMessage(j, m)) continue;
            // The counters move before they are stored, so a message carries the count that
            // includes itself. A start, two out-card messages and another start get round and play
            // 1/0, 1/1, 1/2 and 2/0; other messages take the values of the one before.
            if (m.kind == TranscriptMessage::Kind::Game && m.code == GameOpcode::SUB_S_GAME_START) {
                ++round;
                play = 0;
            }
            if (m.kind == TranscriptMessage::Kind::Game && m.code == GameOpcode::SUB_S_OUT_CARD) ++play;
            m.line = lineNo;
            m.round = round;
            m.play = play;
            t.messages.push_back(std::move(m));
        } catch (const BadLine& e) {
            // As in Feed, this handler has to precede the general one, which words its reason as a
            // JSON error.
            t.stoppedLine = lineNo;
            t.stopped = fmt::format("line {}: {}", lineNo, e.what());
            break;
        } catch (const std::exception& e) {
            t.stoppedLine = lineNo;
            t.stopped = fmt::format("line {}: not JSON: {}", lineNo, e.what());
            break;
        }
    }
    // A read failure can look like a normal end to the loop, so it is checked afterwards, and only
    // when no earlier reason was recorded. The line named is the one after the last that was read.
    if (t.stopped.empty() && in.bad()) {
        t.stoppedLine = lineNo + 1;
        t.stopped = fmt::format("line {}: the transcript could not be read", lineNo + 1);
    }
    return t;
}

}  // namespace tuk::replay
