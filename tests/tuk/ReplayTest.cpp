// The replay's own contract: what it answers for lines it cannot carry out, and that it goes on.
#include <gtest/gtest.h>

#include <sstream>

#include "TranscriptDriver.h"
#include "engine/LineReader.h"

namespace {

using tuktest::Json;

TEST(Replay, BadLinesAreAnsweredWithTheirNumberAndAnErrorAndReplayGoesOn) {
    std::istringstream in(
        R"({"kind":"setup","myChair":0,"playing":true,"lookon":false,"users":[{"chair":0,"nick":"me"}]})"
        "\n"
        "not json\n"
        "[1,2]\n"
        R"({"kind":"dance"})"
        "\n"
        "\n"
        R"({"kind":"game","code":100,"hex":"0"})"
        "\n"
        R"({"kind":"game","code":100,"hex":"zz00"})"
        "\n"
        R"({"kind":"game","code":70000,"hex":""})"
        "\n"
        R"({"kind":"scene","hex":""})"
        "\n"
        R"({"kind":"call","op":"Fly"})"
        "\n"
        R"({"kind":"call","op":"CanOutCards","cards":[1,2,300]})"
        "\n"
        R"({"kind":"user","playing":1,"lookon":false})"
        "\n"
        R"({"kind":"setup","myChair":1})"
        "\n"
        R"({"kind":"game","code":100,"hex":"0300"})"
        "\n");
    std::ostringstream out;
    tuk::replay::Run(in, out);
    std::vector<Json> lines;
    std::istringstream answers(out.str());
    for (std::string l; std::getline(answers, l);) lines.push_back(Json::parse(l));
    ASSERT_EQ(lines.size(), 12u);  // the setup and the blank line answer nothing
    const std::vector<int> numbers = {2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13};
    for (size_t i = 0; i < numbers.size(); ++i) {
        SCOPED_TRACE(lines[i].dump());
        EXPECT_EQ(lines[i]["line"], numbers[i]);
        EXPECT_TRUE(lines[i]["error"].is_string());
        EXPECT_EQ(lines[i].size(), 2u);  // only "line" and "error"
    }
    EXPECT_EQ(lines[11]["line"], 14);
    EXPECT_TRUE(lines[11]["error"].is_null());
    EXPECT_EQ(lines[11]["state"]["banker"], 3);
    // The field order of an answer is part of the contract.
    std::vector<std::string> keys;
    for (auto it = lines[11].begin(); it != lines[11].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"line", "signals", "sent", "result", "error", "state"}));
}

TEST(Replay, ABadSetupIsReportedAndAnEmptyTableTakesItsPlace) {
    std::istringstream in(R"({"kind":"setup","myChair":"zero"})"
                          "\n"
                          R"({"kind":"game","code":100,"hex":"0100"})"
                          "\n");
    std::ostringstream out;
    tuk::replay::Run(in, out);
    std::istringstream answers(out.str());
    std::string first, second;
    std::getline(answers, first);
    std::getline(answers, second);
    EXPECT_EQ(Json::parse(first)["line"], 1);
    EXPECT_TRUE(Json::parse(first)["error"].is_string());
    Json s = Json::parse(second);
    EXPECT_TRUE(s["error"].is_null());
    EXPECT_EQ(s["state"]["banker"], 1);
}

// Copying a value recurses once per level: a line nested deeper than any transcript needs is
// answered with an error, in the setup as after it, and the replay goes on.
TEST(Replay, LinesNestedTooDeeplyAreRefused) {
    auto deep = [](const std::string& before, int lists, const std::string& after) {
        return before + std::string(lists, '[') + std::string(lists, ']') + after + "\n";
    };
    std::istringstream in(deep(R"({"x":)", 100000, R"(,"kind":"setup","myChair":0})") +
                          deep(R"({"x":)", 100000, R"(,"kind":"game","code":100,"hex":"0100"})") +
                          deep(R"({"x":)", 63, R"(,"kind":"game","code":100,"hex":"0200"})") +
                          deep(R"({"x":)", 64, R"(,"kind":"game","code":100,"hex":"0300"})"));
    std::ostringstream out;
    tuk::replay::Run(in, out);
    std::vector<Json> lines;
    std::istringstream answers(out.str());
    for (std::string l; std::getline(answers, l);) lines.push_back(Json::parse(l));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["line"], 1);
    EXPECT_EQ(lines[0]["error"], "bad setup: nested deeper than 64");
    EXPECT_EQ(lines[1]["line"], 2);
    EXPECT_EQ(lines[1]["error"], "nested deeper than 64");
    // 63 lists in the line's object are 64 levels: carried out.
    EXPECT_EQ(lines[2]["line"], 3);
    EXPECT_TRUE(lines[2]["error"].is_null());
    EXPECT_EQ(lines[2]["state"]["banker"], 2);
    EXPECT_EQ(lines[3]["line"], 4);
    EXPECT_EQ(lines[3]["error"], "nested deeper than 64");
}

// A setup naming 170,000 users (3.9 MB) is far larger than any table and still read, in time proportional
// to its length (a parse that rescans its list at every object takes minutes on it).
TEST(Replay, ALargeSetupIsRead) {
    std::string setup = R"({"kind":"setup","myChair":0,"users":[)";
    for (int i = 0; i < 170000; ++i) setup += std::string(i ? "," : "") + R"({"chair":1,"nick":"n"})";
    setup += "]}\n";
    std::istringstream in(setup + R"({"kind":"game","code":100,"hex":"0200"})"
                                  "\n");
    std::ostringstream out;
    EXPECT_EQ(tuk::replay::Run(in, out), tuk::replay::RunEnd::Done);
    const Json answer = Json::parse(out.str());
    EXPECT_EQ(answer["line"], 2);
    EXPECT_TRUE(answer["error"].is_null());
    EXPECT_EQ(answer["state"]["banker"], 2);
}

// Lines past the line bound are refused without being read, in the setup as after it, and the
// replay goes on; a transcript past the whole bound stops the replay where it passes it.
TEST(Replay, LinesAndTranscriptsPastTheirBoundsAreRefused) {
    const std::string tooLong = std::string(engine::kMaxLineBytes + 1, ' ') + "\n";
    const std::string game = R"({"kind":"game","code":100,"hex":"0200"})"
                             "\n";
    std::istringstream in(tooLong + game + tooLong + game);
    std::ostringstream out;
    EXPECT_EQ(tuk::replay::Run(in, out), tuk::replay::RunEnd::Done);
    std::vector<Json> lines;
    std::istringstream answers(out.str());
    for (std::string l; std::getline(answers, l);) lines.push_back(Json::parse(l));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], Json::parse(R"({"line":1,"error":"bad setup: line longer than 4 MiB"})"));
    EXPECT_TRUE(lines[1]["error"].is_null());
    EXPECT_EQ(lines[2], Json::parse(R"({"line":3,"error":"line longer than 4 MiB"})"));
    EXPECT_EQ(lines[3]["state"]["banker"], 2);

    std::istringstream twoLines(std::string(R"({"kind":"setup","myChair":0})") + "\n" + game);
    std::ostringstream none;
    EXPECT_EQ(tuk::replay::Run(twoLines, none, 30), tuk::replay::RunEnd::InputTooLong);
    EXPECT_EQ(none.str(), "");
}

TEST(Replay, TheTrapsErrorIsReportedAgainstItsLineOnly) {
    tuktest::Transcript t;
    t.Game(104, {0x09, 0x00});
    ASSERT_TRUE(t.last["error"].is_string());
    EXPECT_NE(t.last["error"].get<std::string>().find("SUB_S_OUT_CARD"), std::string::npos);
    t.Game(106, {0x01, 0x00, 0x01});
    EXPECT_TRUE(t.last["error"].is_null());
    EXPECT_EQ(t.last["signals"], Json::parse(R"([{"id":9,"args":[1,true]}])"));
}

}  // namespace
