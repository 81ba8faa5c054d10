/*
 * Exercises the folder helpers, the extension rules, the folder listing and the driver that ties
 * them together, with stub converters in place of real ones. The stubs record their arguments in
 * the file-wide gCalls, which the Driver fixture empties before its tests, so a test can tell what
 * a converter was given and whether it ran at all. Driver tests either pass made-up paths straight
 * to ConvertFile or put real files into the Files folder beside the test executable and scan it.
 * That folder has a fixed place, so tests that fill or remove it must not run at the same time.
 */
#include "lwFileConversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAre;

namespace {

// Converters are plain functions, so what they see is kept here.
struct ConverterCall {
    std::string fileName;
    std::string outputFolder;
    // The error text as the driver passed it in; anything but empty would mean that text from an
    // earlier call leaked into this one.
    std::string errorMessageOnEntry;
};
std::vector<ConverterCall> gCalls;

bool SucceedingConverter(const std::string& FileName, const std::string& OutputFolder,
                         std::string& OutputFileName, std::string& ErrorMessage) {
    gCalls.push_back({FileName, OutputFolder, ErrorMessage});
    OutputFileName = OutputFolder + fs::path(FileName).stem().string() + ".lwinv";
    return true;
}

bool FailingConverter(const std::string& FileName, const std::string& OutputFolder,
                      std::string& OutputFileName, std::string& ErrorMessage) {
    // Recorded before ErrorMessage is overwritten, so that errorMessageOnEntry holds the caller's
    // text and not the stub's.
    gCalls.push_back({FileName, OutputFolder, ErrorMessage});
    OutputFileName = "scribbled";  // must not reach the caller
    ErrorMessage = "Cannot read \"" + FileName + "\"";
    return false;
}

// Converters are not to throw; one that runs out of memory still may.
bool ExhaustedConverter(const std::string& FileName, const std::string& OutputFolder,
                        std::string& /*OutputFileName*/, std::string& ErrorMessage) {
    gCalls.push_back({FileName, OutputFolder, ErrorMessage});
    throw std::bad_alloc();
}

// What a converter does whose document is in place when a later step fails.
bool WritesThenFailsConverter(const std::string& FileName, const std::string& OutputFolder,
                              std::string& /*OutputFileName*/, std::string& ErrorMessage) {
    gCalls.push_back({FileName, OutputFolder, ErrorMessage});
    // The content is the profile's own path, so reading the document back shows which profile it
    // came from.
    lwtest::WriteFile(OutputFolder + fs::path(FileName).stem().string() + ".lwinv", FileName);
    ErrorMessage = "Cannot flush the folder";
    return false;
}

// Tells the driver which document a profile leads to before its converter runs. It has to build
// the same path as the stubs do. The folder must end in its separator, as the name is simply
// appended: "/d/Data/" with either mac.SPX or mac.spx gives "/d/Data/mac.lwinv".
std::string StemDocument(const std::string& FileName, const std::string& OutputFolder) {
    return OutputFolder + fs::path(FileName).stem().string() + ".lwinv";
}

// The ASSERT macros return from the function they stand in, so the helper has to return void, and
// a failure ends the helper but not the test that called it.
void MakeFifo(const std::string& path) {
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

// Binding is what creates the folder entry. The entry stays after the descriptor is closed, so the
// test has a socket in the folder without keeping one open.
void MakeSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, because the copy below takes size() + 1 bytes to bring the terminating null
    // along.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The result is kept and checked only after close, since a failing assertion returns at once
    // and would leave the descriptor open.
    const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(fd);
    ASSERT_EQ(bound, 0) << path;
}

// A path that already ends in a slash is left alone, so the helper can be applied to its own
// result without doubling the separator, and the root folder stays "/".
TEST(FolderHelpers, AppendBackslashAddsOneSeparator) {
    EXPECT_EQ(AppendBackslash("/tmp/Files"), "/tmp/Files/");
    EXPECT_EQ(AppendBackslash("/tmp/Files/"), "/tmp/Files/");
    EXPECT_EQ(AppendBackslash("/"), "/");
    EXPECT_EQ(AppendBackslash("C:\\Files\\"), "C:\\Files\\/");  // a backslash is a name character
}

TEST(FolderHelpers, ProgramFolderIsTheExecutablesFolder) {
    EXPECT_EQ(GetProgramFolder(true), lwtest::ExecutableFolder());
    EXPECT_EQ(GetProgramFolder(false), lwtest::ExecutableFolder());
}

TEST(RuleList, FindRuleByExtension) {
    TlwFileConversionRuleList rules;
    // The rule is filled in through the reference that Add returns, and its address is compared
    // further down, so FindRule has to give a pointer to the stored rule and not to a copy.
    TlwFileConversionRuleItem& spx = rules.Add();
    spx.Extension = ".SPX";
    spx.Converter = SucceedingConverter;

    struct Case {
        const char* name;
        bool found;
    };
    // A name matches when it ends in the rule's extension, case aside. "/home/u/Files/x.y.spx"
    // matches by its last dot, while "a.SPX.bak" ends in ".bak" and does not. A ".spx" in a
    // folder's name makes no match, and a name without an extension, even an empty one, finds
    // nothing.
    const Case cases[] = {
        {"a.spx", true},
        {"a.Spx", true},
        {"a.SPX", true},
        {"/home/u/Files/x.y.spx", true},
        {"with space \"'\\.spx", true},
        {"a.SPX.bak", false},
        {"a.txt", false},
        {"noext", false},
        {"a.", false},
        {"/home/u/dir.spx/noext", false},
        {"vol:dir.spx:noext", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rules.FindRule(c.name), c.found ? &spx : nullptr);
    }
}

TEST(RuleList, KeepsRulesInOrderAndTheFirstMatchWins) {
    TlwFileConversionRuleList rules;
    // Both of the first two rules match "a.SPX". The earlier one must win although the later one
    // is the same letter for letter, so the order of Add calls decides.
    rules.Add() = {".spx", FailingConverter};
    rules.Add() = {".SPX", SucceedingConverter};
    rules.Add() = {".txt", SucceedingConverter};

    ASSERT_EQ(rules.Count(), 3);
    EXPECT_EQ(rules.GetItem(2).Extension, ".txt");
    EXPECT_EQ(rules.FindRule("a.SPX"), &rules.GetItem(0));
    EXPECT_EQ(rules.FindRule("a.SPX")->Converter, FailingConverter);
    // With three rules the valid indexes are 0 to 2; one past the end and a negative index both
    // throw instead of reading outside the list.
    EXPECT_THROW(rules.GetItem(3), std::out_of_range);
    EXPECT_THROW(rules.GetItem(-1), std::out_of_range);
}

// Three entries count: b.SPX, noext and tofile.spx, whose target is a regular file. The rest drop
// out for a leading dot, for being a folder, pipe or socket, or for being a link that leads to a
// folder or to nothing. inner.spx shows that subfolders are not searched.
TEST(FindFolderFiles, ListsRegularFilesAndLinksToFilesOnly) {
    lwtest::TempDir dir;
    lwtest::WriteFile(dir / "b.SPX", "x");
    lwtest::WriteFile(dir / "noext", "x");
    lwtest::WriteFile(dir / ".hidden.spx", "x");
    fs::create_directory(dir / "sub.spx");
    lwtest::WriteFile(dir / "sub.spx/inner.spx", "x");
    MakeFifo(dir / "pipe.spx");
    MakeSocket(dir / "sock.spx");
    fs::create_symlink(dir / "b.SPX", dir / "tofile.spx");
    fs::create_symlink(dir / "sub.spx", dir / "todir.spx");
    fs::create_symlink(dir / "gone", dir / "dangling.spx");

    // The folder without its separator; entries already in the list stay first.
    const std::string folder = dir.path().substr(0, dir.path().size() - 1);
    std::vector<std::string> list{"earlier"};
    // The result is the number of paths added, 3, and not the size of the list, which is 4 with
    // the earlier entry. The mask "*.*" takes noext too, although that name has no dot.
    EXPECT_EQ(FindFolderFiles(folder, "*.*", list), 3);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], "earlier");
    EXPECT_THAT(std::vector<std::string>(list.begin() + 1, list.end()),
                UnorderedElementsAre(dir / "b.SPX", dir / "noext", dir / "tofile.spx"));
}

// A folder that cannot be opened looks to the caller just like an empty one: the count is 0, the
// list stays as it was and nothing is thrown.
TEST(FindFolderFiles, FolderThatCannotBeListedGivesNothing) {
    lwtest::TempDir dir;
    lwtest::WriteFile(dir / "plain", "x");
    std::vector<std::string> list;
    EXPECT_EQ(FindFolderFiles(dir / "missing", "*.*", list), 0);
    EXPECT_EQ(FindFolderFiles(dir / "plain", "*.*", list), 0);  // a file, not a folder
    EXPECT_TRUE(list.empty());
}

// Root reads a folder whatever its mode bits say, so as root the listing runs in a child that
// has given up root.
TEST(FindFolderFiles, UnreadableFolderGivesNothing) {
    lwtest::TempDir dir;
    const std::string locked = dir / "locked";
    fs::create_directory(locked);
    lwtest::WriteFile(locked + "/a.spx", "x");
    // Others need the execute bit on the outer folder so that the child, running as another user,
    // can pass through it. Without that bit the listing would fail before it reached the locked
    // folder, and the test would prove nothing about it.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
    // The mode is taken away only after a.spx is in place, since an ordinary user could not create
    // the file afterwards.
    fs::permissions(locked, fs::perms::none);
    const auto listsNothing = [&locked] {
        std::vector<std::string> list;
        return FindFolderFiles(locked, "*.*", list) == 0 && list.empty();
    };

    if (geteuid() != 0) {
        EXPECT_TRUE(listsNothing());
    } else {
        // The child cannot report through the test macros of this process, so its answer comes
        // back as an exit status, 0 for an empty listing.
        const int status = lwtest::RunAsNobody([&] { return listsNothing() ? 0 : 1; });
        if (status == -1 || status == 125) {
            // Skipping returns from the test at once, so the line at the end that restores the
            // mode would not be reached.
            fs::permissions(locked, fs::perms::owner_all);
            GTEST_SKIP() << "cannot change user to nobody";
        }
        EXPECT_EQ(status, 0);
    }
    // Gives the owner access again, so that an ordinary user can empty and remove the folder.
    fs::permissions(locked, fs::perms::owner_all);
}

// A new fixture object, and with it a new driver, is made for each test, so rules, file list and
// last error do not carry over. gCalls outlives the fixture and has to be cleared by hand.
class Driver : public ::testing::Test {
  protected:
    void SetUp() override { gCalls.clear(); }
    const std::string exeFolder = lwtest::ExecutableFolder();
    TlwSorvelt driver;
};

// Both folders follow from where the executable lies and end in a slash, so a file name can be
// appended directly.
TEST_F(Driver, FoldersAreBesideTheProgram) {
    EXPECT_EQ(driver.InputFolder(), exeFolder + "Files/");
    EXPECT_EQ(driver.OutputFolder(), exeFolder + "Data/");
}

TEST_F(Driver, ScanSortsByNameWithoutRegardToCase) {
    lwtest::ScratchFolder files(exeFolder, "Files");
    // Byte order would put the capitals first.
    for (const char* name :
         {"b.SPX", "A.spx", "c.txt", "a.spx", ".hidden", "Zeta.spx", "alpha.spx", "Beta.spx"}) {
        lwtest::WriteFile(files / name, "x");
    }
    fs::create_directory(files / "sub");
    lwtest::WriteFile(files / "sub/0.spx", "x");

    ASSERT_TRUE(driver.ScanInputFolder());
    // Eight names were written, but .hidden is not listed, and neither are the folder sub and the
    // file in it, which leaves 7.
    ASSERT_EQ(driver.FileCount(), 7);
    std::vector<std::string> listed;
    for (int i = 0; i < driver.FileCount(); ++i) {
        listed.push_back(driver.InputFiles(i));
    }
    // A.spx and a.spx are equal once case is ignored, and the tie goes by bytes: 'A' is 65 and 'a'
    // is 97. a.spx comes before alpha.spx because '.' is 46 and so lies below a letter of either
    // case; b.SPX comes before Beta.spx for the same reason.
    EXPECT_THAT(listed,
                ElementsAre(files / "A.spx", files / "a.spx", files / "alpha.spx", files / "b.SPX",
                            files / "Beta.spx", files / "c.txt", files / "Zeta.spx"));
    EXPECT_THROW(driver.InputFiles(7), std::out_of_range);

    // A second scan lists anew instead of appending.
    fs::remove(files / "c.txt");
    ASSERT_TRUE(driver.ScanInputFolder());
    EXPECT_EQ(driver.FileCount(), 6);
}

TEST_F(Driver, MissingInputFolderIsAnEmptyList) {
    // Removed first, so that the folder is absent whatever was there before. Its absence counts as
    // a successful scan with nothing to do and sets no error.
    lwtest::RemoveAll(exeFolder + "Files");
    EXPECT_TRUE(driver.ScanInputFolder());
    EXPECT_EQ(driver.FileCount(), 0);
    EXPECT_EQ(driver.LastError(), "");
}

TEST_F(Driver, ConvertsByRuleAndRefusesUnknownTypes) {
    driver.Rules().Add() = {".SPX", SucceedingConverter};
    // No file is created under these paths. The driver chooses the converter by name alone, and
    // the stub does not open anything.
    const std::string in = exeFolder + "Files/";

    std::string out = "untouched";
    EXPECT_TRUE(driver.ConvertFile(in + "A.spx", out));
    EXPECT_EQ(out, driver.OutputFolder() + "A.lwinv");
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].fileName, in + "A.spx");
    EXPECT_EQ(gCalls[0].outputFolder, driver.OutputFolder());

    for (const char* name : {"c.txt", "README", "a.SPX.bak"}) {
        SCOPED_TRACE(name);
        out = "untouched";
        EXPECT_FALSE(driver.ConvertFile(in + name, out));
        EXPECT_EQ(out, "untouched");
        EXPECT_EQ(driver.LastError(), "Unknown file type.");
    }
    // Still the one call for A.spx: the three refused names never reached a converter.
    EXPECT_EQ(gCalls.size(), 1u);
}

TEST_F(Driver, ConverterFailureReachesLastErrorAndOutlivesLaterSuccess) {
    driver.Rules().Add() = {".bad", FailingConverter};
    driver.Rules().Add() = {".spx", SucceedingConverter};

    std::string out = "untouched";
    EXPECT_FALSE(driver.ConvertFile("/p/x.bad", out));
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(driver.LastError(), "Cannot read \"/p/x.bad\"");

    // A success leaves the earlier error text in place. LastError therefore tells of the latest
    // failure and not of the latest call, and a caller has to go by the return value to know how a
    // call ended.
    EXPECT_TRUE(driver.ConvertFile("/p/y.spx", out));
    EXPECT_EQ(driver.LastError(), "Cannot read \"/p/x.bad\"");

    // Each converter call gets a fresh, empty error text.
    EXPECT_FALSE(driver.ConvertFile("/p/z.bad", out));
    EXPECT_EQ(driver.LastError(), "Cannot read \"/p/z.bad\"");
    ASSERT_EQ(gCalls.size(), 3u);
    for (const ConverterCall& call : gCalls) {
        EXPECT_EQ(call.errorMessageOnEntry, "");
    }
}

// mac.SPX and mac.spx may stand side by side here; the second must not replace the first's
// document, and a profile that failed reserves no document.
TEST_F(Driver, ADocumentIsWrittenFromOneProfilePerRun) {
    // The third member of a rule names the document in advance, which lets the driver refuse a
    // profile before its converter runs. mac.bad, mac.SPX and mac.spx all lead to the same
    // mac.lwinv.
    driver.Rules().Add() = {".bad", FailingConverter, StemDocument};
    driver.Rules().Add() = {".spx", SucceedingConverter, StemDocument};
    const std::string in = exeFolder + "Files/";
    const std::string document = driver.OutputFolder() + "mac.lwinv";

    std::string out;
    EXPECT_FALSE(driver.ConvertFile(in + "mac.bad", out));
    EXPECT_TRUE(driver.ConvertFile(in + "mac.SPX", out));
    out = "untouched";
    EXPECT_FALSE(driver.ConvertFile(in + "mac.spx", out));
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(driver.LastError(), "Document \"" + document +
                                      "\" was already written in this run from \"" + in +
                                      "mac.SPX\".");
    EXPECT_EQ(gCalls.size(), 2u) << "refused before the converter ran";
    EXPECT_TRUE(driver.ConvertFile(in + "other.spx", out));

    // The record of written documents belongs to the driver object, so a run lasts as long as one
    // TlwSorvelt, and a new one accepts mac.spx again.
    TlwSorvelt nextRun;
    nextRun.Rules().Add() = {".spx", SucceedingConverter, StemDocument};
    EXPECT_TRUE(nextRun.ConvertFile(in + "mac.spx", out));
}

TEST_F(Driver, ADocumentWrittenByAFailedConversionIsKeptToo) {
    lwtest::ScratchFolder data(exeFolder, "Data");
    driver.Rules().Add() = {".late", WritesThenFailsConverter, StemDocument};
    driver.Rules().Add() = {".spx", SucceedingConverter, StemDocument};
    std::string out;
    // This converter reports failure but leaves mac.lwinv on disk, and that claims the name for
    // the run. FailingConverter writes nothing, so its failure claims nothing; the return value
    // alone does not decide.
    EXPECT_FALSE(driver.ConvertFile("/p/mac.late", out));
    EXPECT_FALSE(driver.ConvertFile("/p/mac.spx", out));
    EXPECT_THAT(driver.LastError(), ::testing::HasSubstr("from \"/p/mac.late\""));
    EXPECT_EQ(lwtest::ReadFile(data / "mac.lwinv"), "/p/mac.late");
}

TEST_F(Driver, ExhaustedMemoryFailsThatFileAlone) {
    driver.Rules().Add() = {".big", ExhaustedConverter};
    driver.Rules().Add() = {".spx", SucceedingConverter};
    std::string out = "untouched";
    // The exception must not leave ConvertFile. It becomes an ordinary failure with a fixed text,
    // the output name stays untouched, and the same driver goes on to convert the next file.
    EXPECT_FALSE(driver.ConvertFile("/p/a.big", out));
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(driver.LastError(), "Out of memory.");
    EXPECT_TRUE(driver.ConvertFile("/p/b.spx", out));
}

TEST_F(Driver, OddNamesAreListedAndConvertedLikeAnyOther) {
    lwtest::ScratchFolder files(exeFolder, "Files");
    // Given in the order the scan must return, so that the paths can be compared one by one. The
    // first bytes rise from 'b' through 'c', 'q' and 'w' to 0xFF, which comes last only if bytes
    // are compared as unsigned values.
    const std::vector<std::string> names{
        "back\\slash.SPX",
        "caf\xC3\xA9.spx",  // UTF-8
        "quote\"'.spx",    "with space.spx",
        "\xFF\xFE.spx",  // not valid UTF-8
    };
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        lwtest::WriteFile(files / name, "x");
        paths.push_back(files / name);
    }
    driver.Rules().Add() = {".spx", SucceedingConverter};

    ASSERT_TRUE(driver.ScanInputFolder());
    std::vector<std::string> listed;
    for (int i = 0; i < driver.FileCount(); ++i) {
        listed.push_back(driver.InputFiles(i));
        std::string out;
        EXPECT_TRUE(driver.ConvertFile(listed.back(), out)) << listed.back();
    }
    EXPECT_THAT(listed, ElementsAreArray(paths));
    ASSERT_EQ(gCalls.size(), paths.size());
    // The converter has to get the very bytes the folder holds; a name that is not valid UTF-8
    // could no longer be opened if it were repaired on the way.
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(gCalls[i].fileName, paths[i]);
    }
}

}  // namespace
