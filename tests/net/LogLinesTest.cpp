// Text that came over the link reaches the server's log escaped: whatever a client puts in its
// game box's options (a line break, an ESC steering the terminal) or its nickname, each log
// line stays one line that says only what the server said.
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NetFixture.h"
#include "local/BoxRules.h"

namespace {

// Every line logged while it lives, as the server's log file would show it.
class LogLines : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> lines;

protected:
    void sink_it_(const spdlog::details::log_msg& m) override {
        spdlog::memory_buf_t out;
        formatter_->format(m, out);
        lines.emplace_back(out.data(), out.size());
    }
    void flush_() override {}
};

struct CapturedLog {
    CapturedLog() : sink(std::make_shared<LogLines>()) { spdlog::default_logger()->sinks().push_back(sink); }
    ~CapturedLog() { spdlog::default_logger()->sinks().pop_back(); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;
    std::shared_ptr<LogLines> sink;
};

struct LoggedOutsideText : nettest::NetFixture {};

// A frame as a hostile client would send it: the text in it exactly as given, where a client of
// ours would have cleaned it. The frame is encoded with a placeholder of the same length, which
// is then overwritten.
std::vector<uint8_t> RawCreateBox(const std::string& options) {
    const std::string placeholder(options.size(), 'Z');
    std::vector<uint8_t> frame =
        net::Encode(net::CreateBox{host::local::kBoxGameId, 4, 3, placeholder, 0, 0});
    const std::string bytes(frame.begin(), frame.end());
    const size_t at = bytes.find(placeholder);
    if (at == std::string::npos)
        ADD_FAILURE() << "no placeholder in the frame";
    else
        std::copy(options.begin(), options.end(), frame.begin() + static_cast<std::ptrdiff_t>(at));
    return frame;
}

TEST_F(LoggedOutsideText, BoxOptionsAndNicknamesReachTheServersLogAsOneLineEach) {
    const std::string forged = "[2027-01-01 00:00:00.000] [error] net: forged";
    const std::string options = "黑五\n" + forged + "\x1b[2J\r";
    const std::string badNick = "eve\xe2\x80\xae";  // ends in a direction override: refused
    CapturedLog log;
    Start();
    nettest::RawSocket refused(port);
    ASSERT_TRUE(refused.Connected());
    refused.Write(net::Encode(net::Hello{net::kProtocolVersion, badNick, {}, "a secret of its own"}));
    ASSERT_TRUE(Until([&] { return !refused.Pump(); }, 20));

    nettest::RawSocket raw(port);
    ASSERT_TRUE(raw.Connected());
    raw.Write(net::Encode(net::Hello{net::kProtocolVersion, "eve", {}, "a secret of its own"}));
    raw.Write(RawCreateBox(options));
    uint32_t number = 0;
    ASSERT_TRUE(Until(
        [&] {
            raw.Pump();
            while (auto next = raw.reader.Next())
                if (auto* m = std::get_if<net::Message>(&*next))
                    if (auto* a = std::get_if<net::BoxAnswer>(m)) number = a->box;
            return number != 0 && server->BoxCount() == 1;
        },
        20));
    // The server keeps the options as they came: only its log lines escape them.
    const host::local::LocalHall* box = server->BoxHall(number);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->GetConfig().boxOptions, options);

    size_t boxLines = 0, nickLines = 0;
    for (const std::string& line : log.sink->lines) {
        SCOPED_TRACE(line);
        ASSERT_FALSE(line.empty());
        // One line: its own line break at the end, no other, and no control character.
        EXPECT_EQ(line.find_first_of("\n\r"), line.size() - 1);
        EXPECT_EQ(line.find('\x1b'), std::string::npos);
        EXPECT_EQ(line.find("\xe2\x80\xae"), std::string::npos);
        if (line.find("rounds, base score 3") != std::string::npos) {
            ++boxLines;
            EXPECT_NE(line.find("\"黑五\\n" + forged + "\\x1b[2J\\r\""), std::string::npos);
        }
        if (line.find("refused") != std::string::npos && line.find("eve") != std::string::npos) {
            ++nickLines;
            EXPECT_NE(line.find("(eve\\u{202e})"), std::string::npos);
        }
    }
    EXPECT_EQ(boxLines, 1u);
    EXPECT_EQ(nickLines, 1u);
    server.reset();
}

}  // namespace
