#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "ResourceTestSupport.h"
#include "engine/FileUtils.h"
#include "engine/UserDefault.h"

namespace {

using engine::UserDefault;

TEST(UserDefault, ANewInstanceOnTheSameFolderReadsBackWhatWasFlushed) {
    test::TempDir dir;
    {
        UserDefault ud(dir.path());
        ud.setIntegerForKey("sound-bg", 30);
        ud.setFloatForKey("scale", 0.75f);
        ud.setDoubleForKey("ratio", 1.0 / 3.0);
        ud.setBoolForKey("muted", true);
        ud.setStringForKey("nick", "小明");
        ud.setIntegerForKey("gone", 1);
        ud.deleteValueForKey("gone");
        ASSERT_TRUE(ud.flush());
    }
    UserDefault again(dir.path());
    EXPECT_EQ(again.getIntegerForKey("sound-bg", 50), 30);
    EXPECT_FLOAT_EQ(again.getFloatForKey("scale"), 0.75f);
    EXPECT_DOUBLE_EQ(again.getDoubleForKey("ratio"), 1.0 / 3.0);
    EXPECT_TRUE(again.getBoolForKey("muted"));
    EXPECT_EQ(again.getStringForKey("nick"), "小明");
    EXPECT_FALSE(again.hasKey("gone"));
    // Absent keys answer the caller's default.
    EXPECT_EQ(again.getIntegerForKey("sound-ef", 100), 100);
    EXPECT_EQ(again.getStringForKey("none", "dflt"), "dflt");
}

TEST(UserDefault, ValuesOfAnotherTypeReadAsTheDefault) {
    test::TempDir dir;
    dir.write(UserDefault::kFileName,
              R"({"s":"12","b":true,"big":99999999999,"neg":-7,"f":2.9,"arr":[1],"n":null})");
    UserDefault ud(dir.path());
    struct Case {
        const char* key;
        int expected;
    } ints[] = {{"s", -1}, {"b", -1}, {"big", -1}, {"neg", -7}, {"f", 2}, {"arr", -1}, {"n", -1}};
    for (const auto& c : ints) EXPECT_EQ(ud.getIntegerForKey(c.key, -1), c.expected) << c.key;
    EXPECT_FALSE(ud.getBoolForKey("s", false));
    EXPECT_EQ(ud.getStringForKey("b", "x"), "x");
    EXPECT_FLOAT_EQ(ud.getFloatForKey("s", 4.f), 4.f);
}

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A damaged file is kept: set aside under the first free name before the next flush writes the
// settings anew.
TEST(UserDefault, ADamagedFileIsLoggedSetAsideAndReplacedByTheNextFlush) {
    test::TempDir dir;
    int n = 0;
    for (const char* bad : {"{\"sound-bg\": 3", "[1,2]", "\x89PNG"}) {
        SCOPED_TRACE(bad);
        dir.write(UserDefault::kFileName, bad);
        test::LogCapture log;
        UserDefault ud(dir.path());
        EXPECT_EQ(log.errorsMentioning("UserDefault"), 1u);
        EXPECT_EQ(log.errorsMentioning(".damaged-" + std::to_string(++n)), 1u);
        EXPECT_EQ(ud.damagedFilePath(), ud.filePath() + ".damaged-" + std::to_string(n));
        EXPECT_EQ(contentsOf(ud.damagedFilePath()), bad);
        EXPECT_EQ(ud.getIntegerForKey("sound-bg", 50), 50);
        ud.setIntegerForKey("sound-bg", 10);
        ASSERT_TRUE(ud.flush());
        EXPECT_EQ(UserDefault(dir.path()).getIntegerForKey("sound-bg", 50), 10);
        EXPECT_EQ(contentsOf(ud.damagedFilePath()), bad);
    }
}

// Only a regular file is read, and only up to the bound: anything else in its place is damaged
// settings, set aside at once, and reading it neither stops nor hangs the program.
TEST(UserDefault, WhatIsNoRegularFileOfSettingsIsSetAsideUnread) {
    struct Case {
        const char* why;
        std::function<void(const std::string& path)> make;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"a FIFO that nobody writes", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a link to an endless device",
         [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
        {"a file past the bound",
         [](const std::string& p) {
             std::ofstream(p) << R"({"sound-bg":3,"pad":")" << std::string(UserDefault::kMaxFileBytes, ' ')
                              << "\"}";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::TempDir dir;
        const std::string path = dir.path() + UserDefault::kFileName;
        c.make(path);
        test::LogCapture log;
        UserDefault ud(dir.path());
        EXPECT_EQ(log.errorsMentioning("damaged"), 1u);
        EXPECT_EQ(ud.damagedFilePath(), path + ".damaged-1");
        std::error_code ec;
        EXPECT_NE(std::filesystem::symlink_status(ud.damagedFilePath(), ec).type(),
                  std::filesystem::file_type::not_found);
        EXPECT_EQ(ud.getIntegerForKey("sound-bg", 50), 50);
        ud.setIntegerForKey("sound-bg", 10);
        ASSERT_TRUE(ud.flush());
        EXPECT_EQ(UserDefault(dir.path()).getIntegerForKey("sound-bg", 50), 10);
    }
}

// Up to the bound, a file is read whole, in time proportional to its length (a parse that
// rescans its list at every object takes minutes on this one).
TEST(UserDefault, AFileJustWithinTheBoundIsRead) {
    test::TempDir dir;
    std::string text = R"({"sound-bg":3,"list":[)";
    while (text.size() + 7 <= UserDefault::kMaxFileBytes) text += "{},";
    text += "{}]}";
    ASSERT_LE(text.size(), UserDefault::kMaxFileBytes);
    dir.write(UserDefault::kFileName, text);
    test::LogCapture log;
    UserDefault ud(dir.path());
    EXPECT_EQ(log.errorsMentioning("UserDefault"), 0u);
    EXPECT_EQ(ud.getIntegerForKey("sound-bg", 50), 3);
    EXPECT_TRUE(ud.damagedFilePath().empty());
}

// A relative folder is read and written in the same place, wherever the writable folder is.
TEST(UserDefault, ARelativeFolderIsReadAndWrittenInOnePlace) {
    test::TempDir dir, writable;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    auto& fu = engine::FileUtils::instance();
    fu.reset();
    ASSERT_TRUE(fu.setWritablePath(writable.path()));
    {
        UserDefault ud("settings");
        EXPECT_EQ(ud.filePath(), dir.sub("settings") + "/" + UserDefault::kFileName);
        ud.setIntegerForKey("sound-bg", 10);
        EXPECT_TRUE(ud.flush());
    }
    EXPECT_EQ(UserDefault("settings").getIntegerForKey("sound-bg", 50), 10);
    // A relative writable folder is made absolute when it is set.
    ASSERT_TRUE(fu.setWritablePath("writable"));
    EXPECT_EQ(fu.writablePath(), dir.sub("writable") + "/");
    std::filesystem::current_path(before);
    EXPECT_EQ(fu.writablePath(), dir.sub("writable") + "/");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.sub("settings") + "/" + UserDefault::kFileName));
    EXPECT_EQ(UserDefault(dir.sub("settings")).getIntegerForKey("sound-bg", 50), 10);
    fu.reset();
}

// Writing a value recurses once per level: a file nested far deeper than any settings are is
// damaged, not a value to write back off the end of the stack at the next flush.
TEST(UserDefault, AFileNestedTooDeeplyIsLoggedAndReadAsEmpty) {
    test::TempDir dir;
    const int lists = 200000;
    dir.write(UserDefault::kFileName,
              R"({"deep":)" + std::string(lists, '[') + std::string(lists, ']') + R"(,"sound-bg":3})");
    test::LogCapture log;
    UserDefault ud(dir.path());
    EXPECT_EQ(log.errorsMentioning("UserDefault"), 1u);
    EXPECT_FALSE(ud.hasKey("deep"));
    EXPECT_EQ(ud.getIntegerForKey("sound-bg", 50), 50);
    ud.setIntegerForKey("sound-bg", 10);
    ASSERT_TRUE(ud.flush());
    EXPECT_EQ(UserDefault(dir.path()).getIntegerForKey("sound-bg", 50), 10);
}

TEST(UserDefault, SettingsNestedWithinTheBoundAreKept) {
    test::TempDir dir;
    // The settings object and 63 lists in it: 64 levels.
    dir.write(UserDefault::kFileName,
              R"({"deep":)" + std::string(63, '[') + std::string(63, ']') + R"(,"sound-bg":3})");
    test::LogCapture log;
    UserDefault ud(dir.path());
    EXPECT_EQ(log.errorsMentioning("UserDefault"), 0u);
    EXPECT_TRUE(ud.hasKey("deep"));
    EXPECT_EQ(ud.getIntegerForKey("sound-bg", 50), 3);
}

TEST(UserDefault, TheProcessSettingsLiveInTheWritableFolderAndSurviveAReset) {
    test::TempDir dir;
    auto& fu = engine::FileUtils::instance();
    fu.reset();
    ASSERT_TRUE(fu.setWritablePath(dir.sub("writable")));
    UserDefault::resetInstance();
    UserDefault::instance().setIntegerForKey("sound-ef", 40);
    UserDefault::resetInstance();  // flushes, as leaving the program does
    EXPECT_EQ(UserDefault::instance().filePath(), dir.sub("writable") + "/" + UserDefault::kFileName);
    EXPECT_EQ(UserDefault::instance().getIntegerForKey("sound-ef", 100), 40);
    UserDefault::resetInstance();
    fu.reset();
}

}  // namespace
