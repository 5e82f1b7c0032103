#include <gtest/gtest.h>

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

TEST(UserDefault, ADamagedFileIsLoggedAndReplacedByTheNextFlush) {
    test::TempDir dir;
    for (const char* bad : {"{\"sound-bg\": 3", "[1,2]", "\x89PNG"}) {
        SCOPED_TRACE(bad);
        dir.write(UserDefault::kFileName, bad);
        test::LogCapture log;
        UserDefault ud(dir.path());
        EXPECT_EQ(log.errorsMentioning("UserDefault"), 1u);
        EXPECT_EQ(ud.getIntegerForKey("sound-bg", 50), 50);
        ud.setIntegerForKey("sound-bg", 10);
        ASSERT_TRUE(ud.flush());
        EXPECT_EQ(UserDefault(dir.path()).getIntegerForKey("sound-bg", 50), 10);
    }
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
