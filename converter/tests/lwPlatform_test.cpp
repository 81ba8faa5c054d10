/*
 * Checks the platform layer on real files: text comparison that ignores case, the path of the
 * running executable, listing, deleting, reading and replacing files, and turning stray bytes into
 * UTF-8. The file tests work in temporary folders of their own, so modes, links and FIFOs behave
 * as the system has them. ReplaceFile gets the most attention: besides the content, its tests look
 * at the mode of the target and at the entries of the folder, because a temporary file left behind
 * would show there. Reading and replacing report failure by std::runtime_error, while DeleteFile
 * answers with false.
 */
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

// Gathers what the callback is given, which is the bare file name without its folder. The vector
// is captured by reference, so this relies on the callbacks being over when ForEachFolderFile
// returns.
std::vector<std::string> ListFolderFiles(const std::string& folder, std::string_view mask) {
    std::vector<std::string> names;
    lwplatform::ForEachFolderFile(folder, mask,
                                  [&names](const std::string& name) { names.push_back(name); });
    return names;
}

// Only the sign of a comparison counts, not its size. Each bracket is 0 or 1, so 32 gives 1 - 0 =
// 1, -7 gives 0 - 1 = -1, and 0 gives 0.
int Sign(int v) {
    return (v > 0) - (v < 0);
}

// Follows links, so a link gives the mode of its target. The mask drops the file type and keeps
// the permission, set-id and sticky bits. If stat fails, the test is marked as failed and the
// zeroed struct gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Takes in hidden entries as well, so a leftover temporary file shows whatever it is called. The
// order is not defined, so a folder with several entries has to be compared without regard to it.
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
    // Letters are compared in lower case: '_' is 95, below 'b' at 98 but above 'B' at 66, so "a_b"
    // comes before "ab". Bytes count as unsigned, which puts 0xC3 after 'z', and letters outside
    // ASCII keep their case. The tie-break matters only where the plain result is 0: "abc" against
    // "ABC" then gives 97 against 65.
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
    // Only ASCII letters are raised; the two bytes of the accented letter pass through unchanged.
    EXPECT_EQ(lwplatform::UpperCase("aBz.spx \xC3\xA9"), "ABZ.SPX \xC3\xA9");
}

TEST(ExecutablePath, IsThisTestProgram) {
    const std::string exe = lwplatform::ExecutablePath();
    EXPECT_EQ(exe, fs::canonical("/proc/self/exe").string());
    // Adding 1 keeps the slash: in "/opt/t/prog" the last slash is at 6, so 7 characters remain,
    // "/opt/t/".
    EXPECT_EQ(exe.substr(0, exe.rfind('/') + 1), lwtest::ExecutableFolder());
}

TEST(ForEachFolderFile, MaskWildcardsIgnoreCase) {
    lwtest::TempDir dir;
    for (const char* name : {"a.SPX", "b.spx", "c.txt", "noext", "a.spx.bak"}) {
        lwtest::WriteFile(dir / name, "x");
    }
    // The mask has to cover the whole name, so a.spx.bak is not taken although it contains ".spx".
    EXPECT_THAT(ListFolderFiles(dir.path(), "*.spx"), UnorderedElementsAre("a.SPX", "b.spx"));
    EXPECT_THAT(ListFolderFiles(dir.path(), "?.TXT"), ElementsAre("c.txt"));
    // Here the mask stands for every name, even noext, which has no dot to match.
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
    // The file cannot be read by its owner, which must not matter, since deleting does not need
    // its content.
    fs::permissions(writable, fs::perms::owner_write);

    EXPECT_FALSE(lwplatform::DeleteFile(readOnly));
    EXPECT_TRUE(lwtest::FileExists(readOnly));
    EXPECT_TRUE(lwplatform::DeleteFile(writable));
    EXPECT_FALSE(lwtest::FileExists(writable));

    // A missing file and a folder give false and no exception. The folder stays although it is
    // empty and could be removed.
    EXPECT_FALSE(lwplatform::DeleteFile(dir / "missing"));
    fs::create_directory(dir / "folder");
    EXPECT_FALSE(lwplatform::DeleteFile(dir / "folder"));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

TEST(ReadFileBytes, GivesTheBytesUndecoded) {
    lwtest::TempDir dir;
    // The length is given because the literal holds a null at offset 7, where a plain C string
    // would end. The bytes after it include one that is not valid UTF-8 and a carriage return, and
    // all 12 must come back unchanged.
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
    // The mask can only be read by setting a new one, so it is put back at once. With a mask of
    // 022 the new file should have 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(ModeOf(target), 0666u & ~mask)
        << "a new file gets the usual mode, not the temp file's";

    // Owner read and write with group read make 0640, which differs from the 0644 of the common
    // mask, so a replacement that fell back to the default mode would be noticed.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    lwplatform::ReplaceFile(target, std::string("second\0", 7));
    EXPECT_EQ(lwtest::ReadFile(target), std::string("second\0", 7));
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_THAT(Entries(dir.path()), ElementsAre("out.lwinv"));

    // Read-only is refused by its mode bits, also for root.
    fs::permissions(target, fs::perms::owner_read);
    try {
        lwplatform::ReplaceFile(target, "third");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("read-only"));
    }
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
    // A file inside shows that the folder was neither emptied nor swapped for a new one.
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
        // The limit lives in the try block so that it is gone before the checks below read files
        // and write output; the message is carried out of the block for that reason. The 65536
        // bytes are sixteen times the limit, so the write has to fail.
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

// The link keeps working: the file it points to is replaced, in its own folder.
TEST(ReplaceFile, LinkToAFileIsReplacedThroughTheLink) {
    lwtest::TempDir dir;
    fs::create_directory(dir / "shared");
    fs::create_directory(dir / "Data");
    lwtest::WriteFile(dir / "shared/mac.lwinv", "earlier");
    fs::permissions(dir / "shared/mac.lwinv", fs::perms::owner_read | fs::perms::owner_write);
    // The target is relative and counts from the link's own folder, so it means
    // Data/../shared/mac.lwinv. Resolved against the working directory it would not be found.
    fs::create_symlink("../shared/mac.lwinv", dir / "Data/mac.lwinv");

    lwplatform::ReplaceFile(dir / "Data/mac.lwinv", "new");

    EXPECT_TRUE(fs::is_symlink(dir / "Data/mac.lwinv"));
    EXPECT_EQ(fs::read_symlink(dir / "Data/mac.lwinv"), "../shared/mac.lwinv");
    EXPECT_EQ(lwtest::ReadFile(dir / "shared/mac.lwinv"), "new");
    EXPECT_EQ(ModeOf(dir / "shared/mac.lwinv"), 0600u);
    // Both folders are checked, since a temporary file could be left beside the link as well as
    // beside its target.
    EXPECT_THAT(Entries(dir / "shared"), ElementsAre("mac.lwinv"));
    EXPECT_THAT(Entries(dir / "Data"), ElementsAre("mac.lwinv"));
}

// Renaming over such an entry would silently drop it; writing into it could block or land on a
// device. Only the test's own FIFO is used: the tests run as root.
TEST(ReplaceFile, EntriesThatAreNotRegularFilesAreRefusedAndKept) {
    lwtest::TempDir dir;
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    fs::create_symlink(dir / "pipe", dir / "topipe.lwinv");
    fs::create_symlink(dir / "gone", dir / "dangling.lwinv");
    ASSERT_EQ(mkfifo((dir / "fifo.lwinv").c_str(), 0644), 0);

    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"topipe.lwinv", "not a regular file"},
        {"fifo.lwinv", "not a regular file"},
        {"dangling.lwinv", "symbolic link to nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            lwplatform::ReplaceFile(dir / c.name, "x");
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(dir / c.name));
            EXPECT_THAT(error.what(), HasSubstr(c.reason));
        }
    }
    // symlink_status looks at the entry itself without following it, so these checks tell whether
    // the FIFO or link is still the same kind of entry.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "pipe")));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "fifo.lwinv")));
    EXPECT_TRUE(fs::is_symlink(dir / "topipe.lwinv"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.lwinv"));
    // A plain open for writing would have created this file through the dangling link.
    EXPECT_FALSE(lwtest::FileExists(dir / "gone"));
    EXPECT_THAT(Entries(dir.path()),
                UnorderedElementsAre("pipe", "topipe.lwinv", "dangling.lwinv", "fifo.lwinv"));
}

TEST(Utf8OrLatin1, KeepsValidSequencesAndReadsOtherBytesAsLatin1) {
    // The choice is made sequence by sequence, not for the whole text: 0xE9 becomes C3 A9 while
    // the valid pairs around it stay. An overlong form, a surrogate or a sequence cut short is
    // read one byte at a time, so C0 AF gives C3 80 C2 AF. EF BF BE is well-formed but stands for
    // U+FFFE, which XML does not allow, and is treated in the same way.
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"plain", "plain"},
        {"Aper\xC3\xA7u", "Aper\xC3\xA7u"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\xC3\xA7\xE9\xC3\xA7", "\xC3\xA7\xC3\xA9\xC3\xA7"},
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},  // overlong
        {"\xEF\xBF\xBE", "\xC3\xAF\xC2\xBF\xC2\xBE"},
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},  // a surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xE2\x82", "\xC3\xA2\xC2\x82"},  // cut short
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lwplatform::Utf8OrLatin1(c.in), c.out) << c.in;
    }
}

}  // namespace
