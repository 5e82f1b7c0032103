/*
 * Checks how the shared FileUtils instance finds, reads and writes files, and how the free
 * function readWholeFile copes with odd sizes, using real files in a temporary folder. Tests write
 * into folders below it, ask for them by relative or absolute name, and compare the resolved path
 * or the bytes. The instance lives as long as the process, so the fixture resets it on both sides
 * of each test and then sets two search roots whose order decides which copy of a name is found.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ResourceTestSupport.h"
#include "engine/FileUtils.h"

namespace {

using engine::FileUtils;

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileUtils::instance().reset();
        FileUtils::instance().setSearchPaths({dir.sub("first"), dir.sub("second")});
    }
    void TearDown() override { FileUtils::instance().reset(); }
    // gtest builds a new fixture for each test, and this member is destroyed only after TearDown,
    // so the reset there runs while the object still exists.
    test::TempDir dir;
};

TEST_F(FileUtilsTest, TheFirstRootThatHoldsAFileWins) {
    dir.write("first/both.txt", "first");
    dir.write("second/both.txt", "second");
    dir.write("second/only2.txt", "second only");
    dir.write("first/sub/deep.txt", "deep");
    // The dotted names stay inside the root: "sub/../both.txt" goes down one folder and up one, so
    // it means first/both.txt.
    struct Case {
        const char* name;
        const char* contents;
    } cases[] = {{"both.txt", "first"},
                 {"only2.txt", "second only"},
                 {"sub/deep.txt", "deep"},
                 {"sub/../both.txt", "first"},
                 {"./sub/deep.txt", "deep"}};
    auto& fu = FileUtils::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(fu.isFileExist(c.name));
        EXPECT_EQ(fu.getStringFromFile(c.name), c.contents);
    }
    EXPECT_EQ(fu.fullPathForFilename("only2.txt"), dir.sub("second") + "/only2.txt");
}

TEST_F(FileUtilsTest, ARootAddedAtTheFrontShadowsTheOthers) {
    dir.write("first/a.txt", "package");
    dir.write("override/a.txt", "download");
    // With true the new root goes ahead of the two from SetUp, so the copy in first is no longer
    // reached.
    FileUtils::instance().addSearchPath(dir.sub("override"), true);
    EXPECT_EQ(FileUtils::instance().getStringFromFile("a.txt"), "download");
    EXPECT_EQ(FileUtils::instance().searchPaths().front(), dir.sub("override") + "/");
}

TEST_F(FileUtilsTest, AMissingFileIsLoggedOnceAndYieldsNothing) {
    test::LogCapture log;
    auto& fu = FileUtils::instance();
    EXPECT_EQ(fu.fullPathForFilename("nope.png"), "");
    EXPECT_EQ(fu.fullPathForFilename("nope.png"), "");
    EXPECT_TRUE(fu.getDataFromFile("nope.png").empty());
    EXPECT_FALSE(fu.isFileExist("nope.png"));
    // Four look-ups of the same name, by three different methods, leave a single error.
    EXPECT_EQ(log.errorsMentioning("nope.png"), 1u);
    EXPECT_EQ(fu.fullPathForFilename(""), "");
    // The length of 3 keeps the NUL byte in the name; built from the bare literal, the string
    // would end after "a".
    EXPECT_EQ(fu.fullPathForFilename(std::string("a\0b", 3)), "");
}

TEST_F(FileUtilsTest, ARelativeNameCannotClimbOutOfItsRoot) {
    // The file really exists one level above both roots, so the empty results below come from the
    // refusal and not from a missing file.
    dir.write("secret.txt", "outside the roots");
    test::LogCapture log;
    auto& fu = FileUtils::instance();
    // The second name goes down one folder and up two, which ends one above the root.
    for (const char* name : {"../secret.txt", "sub/../../secret.txt", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fu.fullPathForFilename(name), "");
        EXPECT_FALSE(fu.isFileExist(name));
    }
    // Three names are each asked for twice, and each name is logged once.
    EXPECT_EQ(log.errorsMentioning("leaves its search root"), 3u);
    EXPECT_FALSE(fu.writeStringToFile("x", "../escaped.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.sub("escaped.txt")));
}

TEST_F(FileUtilsTest, AbsolutePathsPassThroughWhenTheFileExists) {
    auto full = dir.write("elsewhere/x.txt", "abs");
    auto& fu = FileUtils::instance();
    // The elsewhere folder is not a search root, so only the absolute path can lead here.
    EXPECT_EQ(fu.fullPathForFilename(full), full);
    EXPECT_EQ(fu.getStringFromFile(full), "abs");
    EXPECT_EQ(fu.fullPathForFilename(dir.sub("elsewhere/missing.txt")), "");
    // A folder is not a file.
    EXPECT_EQ(fu.fullPathForFilename(dir.sub("elsewhere")), "");
}

TEST_F(FileUtilsTest, TheWritableFolderIsCreatedAndReceivesRelativeWrites) {
    auto& fu = FileUtils::instance();
    auto folder = dir.sub("w/nested");
    ASSERT_TRUE(fu.setWritablePath(folder));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(fu.writablePath(), folder + "/");

    ASSERT_TRUE(fu.writeStringToFile("one", "cfg/a.txt"));
    // The length is 3 + 1 + 5 = 9 bytes; the NUL must survive both the write and the read.
    ASSERT_TRUE(fu.writeStringToFile(std::string("two\0bytes", 9), "cfg/a.txt"));
    EXPECT_EQ(fu.getStringFromFile(folder + "/cfg/a.txt"), std::string("two\0bytes", 9));
    // The replacement leaves no temporary behind.
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder + "/cfg")) ++entries;
    EXPECT_EQ(entries, 1u);

    // A file in a folder that is not there cannot be the writable folder.
    dir.write("plainfile", "");
    test::LogCapture log;
    // A plain file stands where a parent folder would be needed. The failed call must leave the
    // earlier folder in force.
    EXPECT_FALSE(fu.setWritablePath(dir.sub("plainfile/sub")));
    EXPECT_EQ(fu.writablePath(), folder + "/");
}

TEST_F(FileUtilsTest, AWholeFileIsReadWhateverItsSize) {
    // Sizes around the first read (the size the file tells, and one byte more) and a file that
    // tells no size at all, as the kernel's own files do.
    std::string big;
    // Running numbers make the blocks differ, so a block lost, repeated or swapped would change
    // the text.
    for (int i = 0; big.size() < 300000; ++i) big += std::to_string(i) + (i % 17 ? "," : "\n");
    struct Case {
        const char* name;
        std::string contents;
    } cases[] = {{"empty.txt", ""}, {"one.txt", "x"}, {"nul.bin", std::string("a\0b", 3)}, {"big.txt", big}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, c.contents);
        // Old contents must be replaced even when the file is empty, and cleared when the read
        // fails, as with none below.
        std::string read = "stale";
        ASSERT_TRUE(engine::readWholeFile(path, read));
        EXPECT_EQ(read, c.contents);
    }
    // Several blocks of a file of no size: the mappings of this process, each in many lines.
    std::string maps;
    ASSERT_TRUE(engine::readWholeFile("/proc/self/smaps", maps));
    EXPECT_GT(maps.size(), 3 * 4096u);
    EXPECT_EQ(maps.back(), '\n');
    EXPECT_NE(maps.find("\nVmFlags:"), std::string::npos);

    std::string none = "stale";
    EXPECT_FALSE(engine::readWholeFile(dir.sub("missing.txt"), none));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(engine::readWholeFile(dir.sub("."), none));  // a folder
}

}  // namespace
