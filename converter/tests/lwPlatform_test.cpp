#include "platform/lwPlatform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "TestSupport.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

namespace {

std::vector<std::string> ListFolderFiles(const std::string& folder, std::string_view mask) {
    std::vector<std::string> names;
    lwplatform::ForEachFolderFile(folder, mask,
                                  [&names](const std::string& name) { names.push_back(name); });
    return names;
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(CompareText, IgnoresCaseAndBreaksTiesByBytes) {
    struct Case {
        const char* a;
        const char* b;
        int plain;
        int withTieBreak;
    };
    const Case cases[] = {
        {"abc", "ABC", 0, 1},   {"ABC", "abc", 0, -1},         {"a.spx", "B.SPX", -1, -1},
        {"B", "a", 1, 1},       {"ab", "ABC", -1, -1},         {"", "", 0, 0},
        {"a_b", "ab", -1, -1},  {"caf\xC3\xA9", "cafz", 1, 1}, {"\xC3\xA9", "\xC3\x89", 1, 1},
        {"same", "same", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(Sign(lwplatform::CompareText(c.a, c.b)), c.plain);
        EXPECT_EQ(Sign(lwplatform::CompareText(c.a, c.b, true)), c.withTieBreak);
        EXPECT_EQ(lwplatform::SameText(c.a, c.b), c.plain == 0);
    }
    EXPECT_EQ(lwplatform::UpperCase("aBz.spx \xC3\xA9"), "ABZ.SPX \xC3\xA9");
}

TEST(ExecutablePath, IsThisTestProgram) {
    const std::string exe = lwplatform::ExecutablePath();
    EXPECT_EQ(exe, fs::canonical("/proc/self/exe").string());
    EXPECT_EQ(exe.substr(0, exe.rfind('/') + 1), lwtest::ExecutableFolder());
}

TEST(ForEachFolderFile, MaskWildcardsIgnoreCase) {
    lwtest::TempDir dir;
    for (const char* name : {"a.SPX", "b.spx", "c.txt", "noext", "a.spx.bak"}) {
        lwtest::WriteFile(dir / name, "x");
    }
    EXPECT_THAT(ListFolderFiles(dir.path(), "*.spx"), UnorderedElementsAre("a.SPX", "b.spx"));
    EXPECT_THAT(ListFolderFiles(dir.path(), "?.TXT"), ElementsAre("c.txt"));
    EXPECT_THAT(ListFolderFiles(dir.path(), "*.*"),
                UnorderedElementsAre("a.SPX", "b.spx", "c.txt", "noext", "a.spx.bak"));
    EXPECT_THAT(ListFolderFiles(dir.path(), "*.s*x"), UnorderedElementsAre("a.SPX", "b.spx"));
    EXPECT_TRUE(ListFolderFiles(dir.path(), "*.doc").empty());
}

TEST(DeleteFile, RefusesReadOnlyAndDeletesOtherwise) {
    lwtest::TempDir dir;
    const std::string readOnly = dir / "ro.spx";
    const std::string writable = dir / "rw.spx";
    lwtest::WriteFile(readOnly, "x");
    lwtest::WriteFile(writable, "x");
    // Only the owner-write bit counts: group and others may write, and root is refused too.
    fs::permissions(readOnly,
                    fs::perms::owner_read | fs::perms::group_write | fs::perms::others_write);
    fs::permissions(writable, fs::perms::owner_write);

    EXPECT_FALSE(lwplatform::DeleteFile(readOnly));
    EXPECT_TRUE(lwtest::FileExists(readOnly));
    EXPECT_TRUE(lwplatform::DeleteFile(writable));
    EXPECT_FALSE(lwtest::FileExists(writable));

    EXPECT_FALSE(lwplatform::DeleteFile(dir / "missing"));
    fs::create_directory(dir / "folder");
    EXPECT_FALSE(lwplatform::DeleteFile(dir / "folder"));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

TEST(ReadFileBytes, GivesTheBytesUndecoded) {
    lwtest::TempDir dir;
    const std::string bytes("<?xml?>\0\xFF\xC3\xA9\r\n", 12);
    lwtest::WriteFile(dir / "p.spx", bytes);
    EXPECT_EQ(lwplatform::ReadFileBytes(dir / "p.spx"), bytes);
    lwtest::WriteFile(dir / "empty", "");
    EXPECT_EQ(lwplatform::ReadFileBytes(dir / "empty"), "");
}

TEST(ReadFileBytes, FailureNamesThePathAndTheReason) {
    lwtest::TempDir dir;
    try {
        lwplatform::ReadFileBytes(dir / "missing.spx");
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr(dir / "missing.spx"));
        EXPECT_THAT(error.what(), HasSubstr("No such file or directory"));
    }
    EXPECT_THROW(lwplatform::ReadFileBytes(dir.path()), std::runtime_error);  // a folder
}

TEST(ReplaceFile, WritesAndReplacesKeepingTheMode) {
    lwtest::TempDir dir;
    const std::string target = dir / "out.lwinv";
    lwplatform::ReplaceFile(target, "first");
    EXPECT_EQ(lwtest::ReadFile(target), "first");
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(ModeOf(target), 0666u & ~mask)
        << "a new file gets the usual mode, not the temp file's";

    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    lwplatform::ReplaceFile(target, std::string("second\0", 7));
    EXPECT_EQ(lwtest::ReadFile(target), std::string("second\0", 7));
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_THAT(Entries(dir.path()), ElementsAre("out.lwinv"));

    // Read-only is refused by its mode bits, also for root.
    fs::permissions(target, fs::perms::owner_read);
    EXPECT_THROW(lwplatform::ReplaceFile(target, "third"), std::runtime_error);
    EXPECT_EQ(lwtest::ReadFile(target), std::string("second\0", 7));
    EXPECT_THAT(Entries(dir.path()), ElementsAre("out.lwinv"));
}

TEST(ReplaceFile, MissingFolderIsReportedAndNotCreated) {
    lwtest::TempDir dir;
    const std::string target = dir / "Data/out.lwinv";
    try {
        lwplatform::ReplaceFile(target, "x");
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr(target));
        EXPECT_THAT(error.what(), HasSubstr("No such file or directory"));
    }
    EXPECT_FALSE(lwtest::FileExists(dir / "Data"));
}

TEST(ReplaceFile, TargetThatIsAFolderStaysAndNoTempFileIsLeft) {
    lwtest::TempDir dir;
    fs::create_directory(dir / "out.lwinv");
    lwtest::WriteFile(dir / "out.lwinv/inside", "kept");
    EXPECT_THROW(lwplatform::ReplaceFile(dir / "out.lwinv", "x"), std::runtime_error);
    EXPECT_EQ(lwtest::ReadFile(dir / "out.lwinv/inside"), "kept");
    EXPECT_THAT(Entries(dir.path()), ElementsAre("out.lwinv"));
}

// A file-size limit makes the write itself fail part-way, whoever runs the test.
TEST(ReplaceFile, FailedWriteKeepsTheEarlierFile) {
    lwtest::TempDir dir;
    const std::string target = dir / "out.lwinv";
    lwtest::WriteFile(target, "earlier");

    std::string message;
    try {
        const lwtest::FileSizeLimit limit(4096);
        lwplatform::ReplaceFile(target, std::string(65536, 'n'));
    } catch (const std::runtime_error& error) {
        message = error.what();
    }

    EXPECT_THAT(message, HasSubstr(target));
    EXPECT_THAT(message, HasSubstr("File too large"));
    EXPECT_EQ(lwtest::ReadFile(target), "earlier");
    EXPECT_THAT(Entries(dir.path()), ElementsAre("out.lwinv"));
}

}  // namespace
