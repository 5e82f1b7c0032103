// The scripted mode's named keys without a window, routed as the window's keys are: Escape asks
// to leave, Space raises a hint, Return plays the raised cards, Backspace passes (on a turn the
// user could beat and on one the user cannot). A headless `tuk play --script -` is driven line by
// line, each next line chosen from the answers, as a person at the table would.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <set>
#include <string>

namespace {

using Json = nlohmann::json;

// One headless table session; every answer is awaited at most ten seconds, and the process is
// ended by its id when the session goes.
class Session {
public:
    explicit Session(int seed) {
        ::signal(SIGPIPE, SIG_IGN);  // a session that ended is an empty answer, not the test's end
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        _pid = ::fork();
        if (_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            std::FILE* err = std::freopen("/dev/null", "w", stderr);
            (void)err;
            ::close(in[1]);
            ::close(out[0]);
            const std::string s = std::to_string(seed);
            // The tests run in the build directory, where the tuk executable is.
            ::execl("./tuk", "tuk", "play", "--headless", "--script", "-", "--seed", s.c_str(), "--room",
                    "ordinary", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        _to = in[1];
        _from = out[0];
    }
    ~Session() {
        if (_to >= 0) ::close(_to);
        if (_from >= 0) ::close(_from);
        if (_pid > 0) {
            ::kill(_pid, SIGTERM);
            ::waitpid(_pid, nullptr, 0);
        }
    }

    // The answer to one line, or null when none came.
    Json Send(const Json& command) {
        const std::string line = command.dump() + "\n";
        if (_to < 0 || ::write(_to, line.data(), line.size()) != ssize_t(line.size())) return Json();
        std::string answer;
        for (char c = 0; c != '\n';) {
            pollfd p{_from, POLLIN, 0};
            if (::poll(&p, 1, 10000) != 1 || ::read(_from, &c, 1) != 1) return Json();
            if (c != '\n') answer += c;
        }
        return Json::parse(answer, nullptr, false);
    }
    bool Shown(const std::string& node) {
        return Send({{"until", node}, {"prop", "shown"}, {"is", true}, {"max", 0}}).value("ok", false);
    }
    Json State() { return Send({{"state", true}})["state"]; }
    void Key(const char* name) { ASSERT_EQ(Send({{"key", name}}).value("ok", false), true) << name; }
    void Tick(double seconds) { Send({{"tick", seconds}}); }

private:
    pid_t _pid = -1;
    int _to = -1, _from = -1;
};

TEST(ScriptKeys, EscapeAsksToLeaveTheTable) {
    Session s(1);
    ASSERT_EQ(s.Send(Json::parse(R"({"until":"ready_btn","prop":"shown","is":true,"max":10})"))["ok"], true);
    EXPECT_FALSE(s.Shown("msgbox_ok_btn"));
    s.Key("Escape");
    EXPECT_TRUE(s.Shown("msgbox_ok_btn")) << "no question on leaving";
    EXPECT_TRUE(s.Shown("msgbox_cancel_btn"));
}

TEST(ScriptKeys, SpaceRaisesAHintReturnPlaysItAndBackspacePassesAlsoWhenTheUserCannotBeat) {
    Session s(1);
    ASSERT_EQ(s.Send(Json::parse(R"({"until":"ready_btn","prop":"shown","is":true,"max":10})"))["ok"], true);
    s.Send({{"tap", "ready_btn"}});
    std::set<std::string> seen;
    // A round lasts well under four minutes of the table's time.
    for (int look = 0; look < 2400 && seen.size() < 3; ++look) {
        const Json st = s.State();
        ASSERT_TRUE(st.is_object());
        const int me = st["myChair"];
        if (s.Shown("show_black5_btn")) s.Send({{"tap", "hide_black5_btn"}});
        const bool cannotBeat = s.Shown("no_big_cards_btn");
        const bool canPlay = !cannotBeat && s.Shown("out_card_btn");
        if (cannotBeat || (canPlay && s.Shown("pass_btn") && !seen.count("pass"))) {
            SCOPED_TRACE(cannotBeat ? "a turn the user cannot beat" : "a turn the user could beat");
            ASSERT_EQ(st["turnOut"], me);
            s.Key("Backspace");
            s.Tick(0.3);
            EXPECT_NE(s.State()["turnOut"], me) << "the turn did not pass on";
            EXPECT_FALSE(s.Shown(cannotBeat ? "no_big_cards_btn" : "pass_btn"));
            seen.insert(cannotBeat ? "cannot beat" : "pass");
        } else if (canPlay) {
            const size_t held = st["handCards"][me].size();
            s.Key("Space");
            const Json raised = s.Send({{"dump", "hand_cards"}})["scene"]["raised"];
            ASSERT_GT(raised.size(), 0u) << "no hint raised";
            s.Key("Return");
            s.Tick(0.3);
            const Json after = s.State();
            EXPECT_EQ(after["handCards"][me].size(), held - raised.size());
            EXPECT_EQ(after["outCards"][me].size(), raised.size());
            seen.insert("play");
        }
        s.Tick(0.1);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"cannot beat", "pass", "play"}));
}

}  // namespace
