/*
 * Runs conversions in processes of their own, because what is checked belongs to a process: the
 * name and version it takes on at its start, and how it meets a signal. The ProgramCopy tests
 * spawn copies of the program at LW_PROGRAM_CHILD and hold them between start-up and conversion by
 * means of two pipes, then judge them by exit status and by Module0 of the document. The file-size
 * test forks instead and calls StartProgram and ConvertSPXFile in the child, so the limit it sets
 * does not touch the test process.
 */
#include "lwProgram.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "lwFileConversionMacOSX.h"
#include "lwVersionSettings.h"
#include "platform/lwXml.h"

extern char** environ;

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

const char* const kProfile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array><dict>"
    "<key>_dataType</key><string>SPSoftwareDataType</string><key>_items</key><array><dict>"
    "<key>local_host_name</key><string>host</string></dict></array></dict></array></plist>\n";

// The program's name and version as a written document's Module0 gives them.
std::pair<std::string, std::string> Module0(const std::string& document) {
    const auto doc = lwxml::XmlDocument::Parse(lwtest::ReadFile(document));
    const lwxml::XmlNode module = doc->DocumentElement()
                                      .ChildByName("__INTERNAL__")
                                      .ChildByName("Modules")
                                      .ChildByName("Module0");
    return {module.ChildByName("Name").Text(), module.ChildByName("Version").Text()};
}

// Runs a copy of the stand-in program at `exe`: `whileWaiting` runs once it has started up,
// then it converts `profile` into `data`. Gives its exit status.
template <class F>
int RunProgramCopy(const std::string& exe, const std::string& profile, const std::string& data,
                   F whileWaiting) {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads its standard input from the first pipe and writes its standard output to the
    // second.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    // The child must not keep the parent's ends: holding the write end of its own input, it would
    // never see that input end.
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    // argv needs writable characters, so the arguments are copied into strings that live past the
    // spawn.
    std::string arg0 = exe;
    std::string arg1 = profile;
    std::string arg2 = data;
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends as well. If it kept the write end of the second pipe,
    // the read below would wait for ever on a child that ended without a word.
    close(toChild[0]);
    close(fromChild[1]);
    if (spawned != 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return -1;
    }
    // The child announces itself with six bytes. Fewer mean that it did not get through its
    // start-up, and whileWaiting is then left out.
    char ready[6] = {};
    const bool started = read(fromChild[0], ready, sizeof ready) == sizeof ready;
    if (started) {
        whileWaiting();
    }
    // The newline lets the child go on to convert. It has to be sent before waitpid, or each
    // process would wait for the other.
    const bool told = write(toChild[1], "\n", 1) == 1;
    close(toChild[1]);
    close(fromChild[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit status lies between 0 and 255, so -1 cannot be mistaken for one; it covers a failed
    // start, a newline that was not sent and an end by signal.
    return started && told && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ProgramCopy : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder is made here because writing a document does not create a missing one.
        fs::create_directory(dir / "Data");
        lwtest::WriteFile(dir / "mac.SPX", kProfile);
    }
    lwtest::TempDir dir;
};

// An upgrade renames a new executable over the running one; the run still writes what it
// started as, not "LWSorvelt (deleted)" without a version.
TEST_F(ProgramCopy, Module0IsTheProgramAsItWasStarted) {
    const std::string exe = dir / "LWSorvelt";
    fs::copy_file(LW_PROGRAM_CHILD, exe);
    // The second copy is complete before the program starts, so that the swap is a single rename.
    // Writing into the file of a running program would be refused.
    fs::copy_file(LW_PROGRAM_CHILD, dir / "LWSorvelt.new");
    const int status = RunProgramCopy(exe, dir / "mac.SPX", dir / "Data/",
                                      [&] { fs::rename(dir / "LWSorvelt.new", exe); });
    ASSERT_EQ(status, 0);
    // Shows that the rename took place while the child was waiting.
    EXPECT_FALSE(lwtest::FileExists(dir / "LWSorvelt.new"));
    EXPECT_EQ(Module0(dir / "Data/mac.lwinv"),
              std::make_pair(std::string("LWSorvelt"), std::string(LW_VERSION_FILEVERSION)));
}

// Whatever the program file is called, every document stays well-formed.
TEST_F(ProgramCopy, NamesThatXmlCannotHoldAreMadeSafe) {
    const struct {
        const char* file;
        const char* name;
    } cases[] = {
        {"LWSorvelt\xE9", "LWSorvelt\xC3\xA9"},      // not UTF-8: read as ISO-8859-1
        {"LW\x01Sorvelt", "LW\xEF\xBF\xBDSorvelt"},  // a control character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string exe = dir / c.file;
        fs::copy_file(LW_PROGRAM_CHILD, exe);
        ASSERT_EQ(RunProgramCopy(exe, dir / "mac.SPX", dir / "Data/", [] {}), 0);
        EXPECT_EQ(Module0(dir / "Data/mac.lwinv").first, c.name);
    }
}

// Without start-up a write past the limit ends the process by its signal.
TEST(StartProgram, WritePastTheFileSizeLimitIsAnError) {
    lwtest::TempDir dir;
    fs::create_directory(dir / "Data");
    const std::string document = dir / "Data/big.lwinv";
    lwtest::WriteFile(document, "earlier");
    std::string profile = kProfile;
    // The brackets keep the search from stopping at "local_host_name". Adding 1 steps over '>', so
    // just the four letters of "host" give way to 100000, which makes the document far larger than
    // the limit of 8192 bytes.
    profile.replace(profile.find(">host<") + 1, 4, std::string(100000, 'h'));
    lwtest::WriteFile(dir / "big.SPX", profile);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An ignored signal is inherited by a child. Setting the default makes sure that it is
        // StartProgram, and not the surroundings of the test, that keeps the process alive.
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{8192, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            // Leaves without the exit handlers and buffered output copied from the parent. The
            // status 3 tells a failed set-up from a failed check, which gives 1.
            _exit(3);
        }
        StartProgram();
        std::string written;
        std::string error;
        const bool converted = ConvertSPXFile(dir / "big.SPX", dir / "Data/", written, error);
        _exit(!converted && error.find("File too large") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(lwtest::ReadFile(document), "earlier");
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir / "Data")) {
        entries.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(entries, ::testing::ElementsAre("big.lwinv"));
}

}  // namespace
