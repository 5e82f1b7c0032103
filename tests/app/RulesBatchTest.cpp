// `tuk rules --batch` end to end: the program is run on a file of requests and its answers are
// compared line by line. Cards are bytes: 0x45 = 69 is the black five, 0x11 = 17 the ace of
// diamonds, 0x3D = 61 the king of hearts, 0x4C = 76 the queen of spades.
#include <gtest/gtest.h>

#include "RunTuk.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::string> RunBatch(const std::vector<std::string>& requests, int& exitCode) {
    // One file per test: ctest runs the tests of this file side by side.
    const std::string input = apptest::TempPath("rules_batch") + ".jsonl";
    {
        std::ofstream out(input);
        for (const auto& r : requests) out << r << '\n';
    }
    // The tests run in the build directory, where the tuk executable is.
    const std::string command = "./tuk rules --batch < " + input;
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::string> lines;
    if (!pipe) return lines;
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    const int status = pclose(pipe);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return lines;
}

TEST(RulesBatch, AnswersEveryLineInOrder) {
    struct Case {
        std::string request, answer;
    };
    const std::vector<Case> cases = {
        // Q♠ K♥ A♦ is a sequence (the ace above the king); the id comes back first.
        {R"({"id":7,"op":"type","cards":[76,61,17]})", R"({"id":7,"type":3})"},
        {R"({"op":"type","cards":[]})", R"({"type":0})"},
        // 5♥ beats the black five: a 5 beats a 5.
        {R"({"op":"compare","left":[69],"right":[53]})", R"({"beats":true})"},
        {R"({"op":"compare","left":[34],"right":[50]})", R"({"beats":false})"},
        // 4♦ 5♠ K♥ A♦ 5♣ by strength, strongest first, then by face value.
        {R"({"op":"sort","cards":[20,69,61,17,37],"sortType":0,"asc":false})",
         R"({"cards":[69,37,17,61,20]})"},
        {R"({"op":"sort","cards":[20,69,61,17,37],"sortType":1,"asc":false})",
         R"({"cards":[61,69,37,20,17]})"},
        {R"({"op":"sort","cards":[20,69,61,17,37],"sortType":1,"asc":true})",
         R"({"cards":[17,20,37,69,61]})"},
        {R"({"op":"logic","card":49})", R"({"value":10})"},
        {R"({"op":"sortValue","card":69,"sortType":0})", R"({"value":52})"},
        {R"({"op":"sortValue","card":77,"sortType":1})", R"({"value":52})"},
        // 5♠ 5♣ 5♥ make a triplet; A♦ K♥ 4♦ stay single.
        {R"({"op":"split","cards":[20,69,61,17,37,53]})",
         R"({"singles":[17,61,20],"pairs":[],"triplets":[[69,53,37]],"quads":[]})"},
        // Leading Q♠ K♥ A♦ 7♣: A♦ K♥ Q♠ first, then 7♣.
        {R"({"op":"candidates","prev":[],"hand":[76,61,17,39]})", R"({"candidates":[[17,61,76],[39]]})"},
        // Answering 9♠ with 10♦ 10♣ J♥ 3♠ 3♣ 3♦: J♥ (weight 7), 10♣ (21), the three 3s.
        {R"({"op":"candidates","prev":[73],"hand":[26,42,59,67,35,19]})",
         R"({"candidates":[[59],[42],[67,35,19]]})"},
        {R"({"op":"search","prev":[73],"hand":[26,42,59,67,35,19]})", R"({"found":true,"cards":[59]})"},
        // Without a reset each search gives the next answer of that list, then starts over.
        {R"({"op":"search","prev":[73],"hand":[26,42,59,67,35,19],"reset":false})",
         R"({"found":true,"cards":[42]})"},
        {R"({"op":"search","prev":[73],"hand":[26,42,59,67,35,19],"reset":false})",
         R"({"found":true,"cards":[67,35,19]})"},
        {R"({"op":"search","prev":[73],"hand":[26,42,59,67,35,19],"reset":false})",
         R"({"found":true,"cards":[59]})"},
        {R"({"op":"search","prev":[73],"hand":[26,42,59,67,35,19],"reset":true})",
         R"({"found":true,"cards":[59]})"},
        {R"({"op":"search","prev":[73],"hand":[26,42,59,67,35,19],"reset":false})",
         R"({"found":true,"cards":[42]})"},
        {R"({"op":"search","prev":[73],"hand":[1],"reset":1})",
         R"({"error":"field reset is not true or false"})"},
        {R"({"op":"search","prev":[66],"hand":[49,29,41]})", R"({"found":false,"cards":[]})"},
        {R"({"op":"weight","cards":[17],"hand":[77,60,17,37],"cardType":1})", R"({"weight":40})"},
        {R"({"op":"weight","cards":[17],"hand":[77,60,17,37],"cardType":9})", R"({"weight":0})"},
        {R"({"op":"remove","cards":[69,37,20],"remove":[69,51]})", R"({"cards":[37,20]})"},
        // Malformed lines are answered and the batch goes on.
        {R"(not json)", R"({"error":"not JSON"})"},
        {R"([1,2])", R"({"error":"request is not a JSON object"})"},
        {R"({"id":"a","op":"shuffle"})", R"({"id":"a","error":"unknown op: shuffle"})"},
        {R"({"op":"type"})", R"({"error":"missing field: cards"})"},
        {R"({"op":"sort","cards":[1]})", R"({"error":"missing field: sortType"})"},
        {R"({"op":"logic","card":256})", R"({"error":"card out of range 0..255 in card: 256"})"},
        {R"({"op":"type","cards":[-1]})", R"({"error":"card out of range 0..255 in cards: -1"})"},
        // Past the signed range: reported as given, not as the value it is clamped to.
        {R"({"op":"logic","card":18446744073709551615})",
         R"({"error":"card out of range 0..255 in card: 18446744073709551615"})"},
        {R"({"op":"type","cards":[-9223372036854775808]})",
         R"({"error":"card out of range 0..255 in cards: -9223372036854775808"})"},
        {R"({"op":"type","cards":[2.5]})", R"({"error":"field cards holds a card that is not an integer"})"},
    };
    std::vector<std::string> requests;
    for (const Case& c : cases) requests.push_back(c.request);
    // 53 cards are more than a pack.
    std::string many = R"({"op":"type","cards":[)";
    for (int i = 0; i < 53; ++i) many += (i ? ",17" : "17");
    requests.push_back(many + "]}");

    int exitCode = -1;
    const std::vector<std::string> answers = RunBatch(requests, exitCode);
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(answers.size(), requests.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(answers[i], cases[i].answer) << cases[i].request;
    EXPECT_EQ(answers.back(), R"({"error":"more cards than a pack in cards"})");
}

// Copying or writing a value recurses once per level: a deeply nested id must be refused, not
// echoed off the end of the stack, and the lines after it still answered.
TEST(RulesBatch, RefusesRequestsNestedTooDeeply) {
    auto nested = [](int lists) {
        return R"({"id":)" + std::string(lists, '[') + std::string(lists, ']') +
               R"(,"op":"type","cards":[]})";
    };
    // The request itself is one level: 63 lists inside it are the most that is answered.
    const std::vector<std::string> requests = {nested(100000), nested(64), nested(63),
                                               R"({"op":"logic","card":49})"};
    int exitCode = -1;
    const std::vector<std::string> answers = RunBatch(requests, exitCode);
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(answers.size(), requests.size());
    EXPECT_EQ(answers[0], R"({"error":"nested deeper than 64"})");
    EXPECT_EQ(answers[1], R"({"error":"nested deeper than 64"})");
    EXPECT_EQ(answers[2], R"({"id":)" + std::string(63, '[') + std::string(63, ']') + R"(,"type":0})");
    EXPECT_EQ(answers[3], R"({"value":10})");
}

// A request of 4 MiB is far longer than any real one and still answered; one byte more is
// refused with one answer, and the line after it answered as usual. The near-bound request holds
// some 700,000 objects: read in time proportional to its length (a parse that rescans its list
// at every object takes hours on it).
TEST(RulesBatch, AnswersRequestsUpToTheLineBoundAndRefusesLongerOnes) {
    const size_t bound = size_t(4) << 20;
    auto padded = [](size_t length) {
        std::string r = R"({"op":"logic","card":49,"pad":[)";
        const std::string tail = "]}";
        while (r.size() + 5 + tail.size() <= length) r += "{},";
        r += "{}";
        r.append(length - r.size() - tail.size(), ' ');
        return r + tail;
    };
    const std::vector<std::string> requests = {padded(bound), padded(bound + 1), padded(bound * 2),
                                               R"({"op":"logic","card":50})"};
    ASSERT_EQ(requests[0].size(), bound);
    int exitCode = -1;
    const std::vector<std::string> answers = RunBatch(requests, exitCode);
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(answers.size(), requests.size());
    EXPECT_EQ(answers[0], R"({"value":10})");
    EXPECT_EQ(answers[1], R"({"error":"request longer than 4 MiB"})");
    EXPECT_EQ(answers[2], R"({"error":"request longer than 4 MiB"})");
    EXPECT_EQ(answers[3], R"({"value":11})");
}

// A request of many keys: sorted on reading, looked up by halves.
TEST(RulesBatch, AnswersARequestOfManyKeys) {
    std::string request = R"({"op":"logic","card":49)";
    for (int i = 0; i < 300000; ++i) request += ",\"k" + std::to_string(i) + "\":0";
    request += "}";
    int exitCode = -1;
    const std::vector<std::string> answers = RunBatch({request}, exitCode);
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], R"({"value":10})");
}

using apptest::Outcome;

// Runs a shell command in the build directory.
Outcome Shell(const std::string& command) {
    return apptest::RunShell(command);
}

// A batch that could not read its questions or write its answers has failed: a non-zero exit
// and one line on standard error.
TEST(RulesBatch, FailsWhenItsInputCannotBeReadOrItsAnswersCannotBeWritten) {
    struct Case {
        std::string redirections, message;
    };
    const std::string request = apptest::TempPath("rules_batch_one_request") + ".jsonl";
    std::ofstream(request) << R"({"op":"logic","card":49})" << '\n';
    const Case cases[] = {
        {"< " + testing::TempDir(), "tuk rules: cannot read standard input\n"},
        {"<&-", "tuk rules: cannot read standard input\n"},
        {"< /dev/null > /dev/full", ""},  // no question, no answer to write: nothing failed
        {"< " + request + " > /dev/full", "tuk rules: cannot write the answers to standard output\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redirections);
        const Outcome run = Shell("./tuk rules --batch " + c.redirections);
        EXPECT_EQ(run.exitCode, c.message.empty() ? 0 : 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
