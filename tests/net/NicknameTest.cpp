// A nickname as the server takes it: one normal form for the same letters however they were
// typed, and a refusal for names that hide what they are (control and format characters), say
// nothing (spaces only) or pass for a bot.
#include <gtest/gtest.h>

#include "net/Nickname.h"

namespace {

TEST(NetNickname, OneNormalFormAndTheRefusals) {
    struct Case {
        const char* name;
        std::string in;
        std::string nick;     // the normal form; "" when refused
        std::string refusal;  // part of the reason logged
    };
    const Case cases[] = {
        {"plain", "alice", "alice", ""},
        {"trimmed", "  bob ", "bob", ""},
        {"composed stays", "caf\xc3\xa9", "caf\xc3\xa9", ""},
        {"decomposed is composed", "cafe\xcc\x81", "caf\xc3\xa9", ""},
        {"hangul jamo composed", "\xe1\x84\x80\xe1\x85\xa1", "\xea\xb0\x80", ""},
        {"a space inside", "ann lee", "ann lee", ""},
        {"chinese", "小明", "小明", ""},
        {"a bot's name near", "Bot", "Bot", ""},
        {"a bot's name with letters", "Bot1x", "Bot1x", ""},
        {"empty", "", "", "empty"},
        {"only ascii spaces", "    ", "", "empty"},
        {"only ideographic spaces", "\xe3\x80\x80\xe3\x80\x80", "", "spaces only"},
        {"no-break space only", "\xc2\xa0", "", "spaces only"},
        {"zero-width space",
         "a\xe2\x80\x8b"
         "b",
         "", "control or format"},
        {"zero-width joiner",
         "a\xe2\x80\x8d"
         "b",
         "", "control or format"},
        {"right-to-left override",
         "\xe2\x80\xae"
         "ecila",
         "", "control or format"},
        {"right-to-left mark", "alice\xe2\x80\x8f", "", "control or format"},
        {"byte order mark",
         "\xef\xbb\xbf"
         "alice",
         "", "control or format"},
        {"a C1 control is dropped as it is cleaned",
         "a\xc2\x85"
         "b",
         "ab", ""},
        {"line separator",
         "a\xe2\x80\xa8"
         "b",
         "", "control or format"},
        {"private use", "a\xee\x80\x80", "", "control or format"},
        {"a bot's name", "Bot1", "", "bot"},
        {"a bot's name in small letters", "bot27", "", "bot"},
        {"a bot's name in capitals", "BOT3", "", "bot"},
    };
    for (const Case& c : cases) {
        const net::NickCheck got = net::CheckNick(c.in);
        EXPECT_EQ(got.nick, c.nick) << c.name;
        if (c.refusal.empty()) {
            EXPECT_EQ(got.refusal, "") << c.name;
        } else {
            EXPECT_NE(got.refusal, "") << c.name;
            EXPECT_NE(got.why.find(c.refusal), std::string::npos) << c.name << ": " << got.why;
        }
    }
}

TEST(NetNickname, TheNormalFormFitsTheLimit) {
    // 16 decomposed letters of 3 bytes each are cut to 32 bytes and composed: still one form.
    std::string in;
    for (int i = 0; i < 16; ++i) in += "e\xcc\x81";
    const net::NickCheck got = net::CheckNick(in);
    ASSERT_NE(got.nick, "");
    EXPECT_LE(got.nick.size(), 32u);
    EXPECT_EQ(net::CheckNick(got.nick).nick, got.nick) << "the form of a form is itself";
    EXPECT_EQ(got.nick.find("\xcc\x81"), std::string::npos) << "no combining mark left alone";
}

}  // namespace
