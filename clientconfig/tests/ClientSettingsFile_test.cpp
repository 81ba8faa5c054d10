/*
 * Saves and loads real settings files through ClientSettings and checks the bytes, the fields, the
 * error texts, the file modes and what is left in the folder. The tests share one path beside the
 * executable, which the fixture clears before and after each of them, so two runs in the same
 * folder would disturb each other. Reading, refusal and special-item cases are tables, with one
 * loop each. The program also replaces fsync, through which one test makes a folder's flush fail
 * while the rest of the save runs for real.
 */
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ClientSettings.h"
#include "FileSizeLimit.h"
#include "SettingsTestSupport.h"
#include "Watchdog.h"
#include "framework/Errors.h"

namespace fs = std::filesystem;

namespace {

// Set while a test wants every folder's flush to fail.
std::atomic<bool> gFailFolderFlush{false};

}  // namespace

// Stands in for the C library's: this program's own definition is the one the framework's
// calls reach. A folder's flush fails with EIO while a test asks for it; a file's never does.
extern "C" int fsync(int fd) {
    struct stat st {};
    // The flag is looked at first, so outside that one test no call pays for the fstat. A
    // descriptor that fstat cannot describe goes on to the real call, which then reports its own
    // error.
    if (gFailFolderFlush && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    // The system call is made directly, because calling fsync by name here would come straight
    // back into this function.
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

using cfgtest::kDefaultCommand;
using cfgtest::Q;

// Compared byte for byte, so it also pins the form: no Command element, no indentation, an empty
// URL written as a start and an end tag, and a line feed at the end.
const char kDefaultsWritten[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Settings><DestinationType>Directory</DestinationType><DestinationURL></DestinationURL>"
    "<DestinationPath>Files</DestinationPath></Settings>\n";

// What a test expects of a ClientSettings, as plain strings. Rows are filled by position in the
// order type, url, path, command; all four are strings, so the compiler would not notice two that
// are swapped.
struct Fields {
    std::string type, url, path, command;
    // Defaulted, so it compares all four members and would take in a new one by itself.
    bool operator==(const Fields&) const = default;
};

// Lets a failed EXPECT_EQ print both sides field by field; GoogleTest finds it because it stands
// in the same namespace as Fields.
std::ostream& operator<<(std::ostream& os, const Fields& f) {
    return os << "{type \"" << f.type << "\", url \"" << f.url << "\", path \"" << f.path
              << "\", command \"" << f.command << "\"}";
}

Fields Read(const ClientSettings& s) {
    return {s.DestinationType().toStdString(), s.DestinationURL().toStdString(),
            s.DestinationPath().toStdString(), s.Command().toStdString()};
}

// Goes through c_str(), so a value would end at its first NUL. The test that needs a NUL in the
// text calls a setter with a QString instead.
void Assign(ClientSettings& s, const Fields& f) {
    s.SetDestinationType(Q(f.type.c_str()));
    s.SetDestinationURL(Q(f.url.c_str()));
    s.SetDestinationPath(Q(f.path.c_str()));
    s.SetCommand(Q(f.command.c_str()));
}

const Fields kDefaults{"Directory", "", "Files", kDefaultCommand};
// Values that differ from every default, so "left unchanged" cannot pass by chance.
const Fields kOthers{"Webservice", "http://inv.example/lw/Service.asmx", "/Volumes/Inv",
                     "/usr/sbin/system_profiler -xml SPHardwareDataType"};

// The settings file lives beside the test executable, which has a folder of its own.
class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // On Linux this link names the running executable, so the folder is right whatever the
        // current directory is.
        folder_ = fs::read_symlink("/proc/self/exe").parent_path();
        path_ = folder_ / "LWClient.xml";
        // remove_all and not remove, since a test may have left a folder with content at this
        // path.
        fs::remove_all(path_);
        // A run killed in the middle of a save leaves its temporary file, which would fail
        // every later test that looks for leftovers.
        for (const std::string& name : Leftovers()) {
            // Leftovers() has collected the names before the first removal, so the folder is not
            // changed while it is being listed.
            fs::remove(folder_ / name);
        }
    }
    void TearDown() override {
        // Reset here as well as in the test that sets it, so that a test ended early by an
        // exception does not make later saves fail.
        gFailFolderFlush = false;
        // Comes before the removals: entries cannot be taken out of a folder whose owner
        // permissions a test has withdrawn, unless the superuser runs the tests.
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(path_);
        if (!elsewhere_.empty()) {
            fs::remove_all(elsewhere_);
        }
        if (!otherFileSystem_.empty()) {
            fs::remove_all(otherFileSystem_);
        }
    }

    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the caller goes on. An existing file is emptied first and keeps its mode.
    void Write(const std::string& bytes) const { std::ofstream(path_, std::ios::binary) << bytes; }
    // Follows a link at the path. A file that cannot be opened gives the empty string and no
    // error, so callers compare with text that is not empty.
    std::string Contents() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Temporary files a save may have left behind.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(folder_)) {
            const std::string name = e.path().filename().string();
            // The leading dot matters: LWClient.xml itself does not match, while a name such as
            // .LWClient.xml.tmp would.
            if (name.starts_with(".LWClient.xml")) {
                names.push_back(name);
            }
        }
        return names;
    }

    // A folder of the test's own outside the program's folder, for link targets.
    const fs::path& Elsewhere() {
        // Made on first use and remembered, so TearDown removes it only for tests that asked for
        // it. The process id keeps concurrent runs out of each other's folder.
        if (elsewhere_.empty()) {
            elsewhere_ = fs::temp_directory_path() / ("lwcfg-test-" + std::to_string(::getpid()));
            fs::create_directories(elsewhere_);
        }
        return elsewhere_;
    }
    // Like Elsewhere(), but on a file system other than the program folder's: tmpfs under
    // /dev/shm. Empty when there is none.
    const fs::path& OtherFileSystem() {
        struct stat here {};
        struct stat shm {};
        // Two paths are on the same file system when their device numbers agree. If they do, or if
        // either stat fails, the path stays empty and the caller has to skip.
        if (otherFileSystem_.empty() && ::stat("/dev/shm", &shm) == 0 &&
            ::stat(folder_.c_str(), &here) == 0 && here.st_dev != shm.st_dev) {
            otherFileSystem_ = fs::path("/dev/shm") / ("lwcfg-test-" + std::to_string(::getpid()));
            fs::create_directories(otherFileSystem_);
        }
        return otherFileSystem_;
    }
    static std::string ContentsOf(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static mode_t ModeOf(const fs::path& path) {
        struct stat st {};
        // The mask drops the file type and keeps the permission, set-id and sticky bits, so a
        // regular file with st_mode 0100640 gives 0640. A failed stat gives 0, which looks the
        // same as a file of mode 0000.
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    fs::path folder_;
    fs::path path_;
    fs::path elsewhere_;
    fs::path otherFileSystem_;
};

// Checks the saved bytes first and then loads them into an object holding other values, which
// shows exactly the fields that the file sets: type and path change, URL and command do not.
TEST_F(SettingsFile, DefaultsAreWrittenInTheFixedFormAndReadBack) {
    ClientSettings saved;
    EXPECT_FALSE(saved.FileSettingsExists());
    saved.SaveToFile();
    EXPECT_TRUE(saved.FileSettingsExists());
    EXPECT_EQ(Contents(), kDefaultsWritten);
    EXPECT_EQ(Read(saved), kDefaults);

    ClientSettings loaded;
    Assign(loaded, kOthers);
    loaded.LoadFromFile();
    // The empty URL reads back as absent and the file has no Command.
    EXPECT_EQ(Read(loaded), (Fields{"Directory", kOthers.url, "Files", kOthers.command}));
    EXPECT_TRUE(Leftovers().empty());
}

// The first save puts a file of defaults in place, so the second has something to replace. Command
// is not written, so the loaded object still shows its default.
TEST_F(SettingsFile, OtherValuesRoundTripAndSaveReplacesTheFile) {
    ClientSettings s;
    s.SaveToFile();
    Assign(s, kOthers);
    s.SaveToFile();
    ClientSettings loaded;
    loaded.LoadFromFile();
    EXPECT_EQ(Read(loaded), (Fields{kOthers.type, kOthers.url, kOthers.path, kDefaultCommand}));
}

TEST_F(SettingsFile, MarkupCharactersAndNonAsciiRoundTripUnchanged) {
    // In the first path the letter e is spelled \x65 because a hex escape takes in every hex digit
    // that follows: \xa9e would be read as one number too large for a char. Both rows carry the
    // default command, since a command of their own would not survive the save.
    const Fields kTricky[] = {
        {"Web & <service> \"x\" 'y'", "http://h/lw.asmx?a=1&b=<2>&c=\"3\"'4'",
         "/Users/J\xc3\xb6rg/Donn\xc3\xa9\x65s/\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
         kDefaultCommand},
        // The edges of what XML can carry: tab, LF, CR, DEL, U+D7FF, U+E000, U+FFFD, U+10FFFF.
        {"a\tb\nc\rd", "\x7f\xed\x9f\xbf\xee\x80\x80", "\xef\xbf\xbd\xf4\x8f\xbf\xbf",
         kDefaultCommand},
    };
    // The CR in the second row comes back only if it was written as a character reference: an XML
    // parser turns a literal CR into LF.
    for (const Fields& tricky : kTricky) {
        SCOPED_TRACE(tricky.type);
        ClientSettings s;
        Assign(s, tricky);
        s.SaveToFile();
        ClientSettings loaded;
        loaded.LoadFromFile();
        EXPECT_EQ(Read(loaded), tricky);
    }
}

// The text is a QString, as a C string would end at the NUL and UTF-8 has no form for a lone
// surrogate.
struct UnwritableText {
    const char* label;
    QString text;
    const char* named;  // how the message names the offending character
};

TEST_F(SettingsFile, TextXmlCannotCarryIsRefusedBeforeAnythingIsWritten) {
    // In the last row the low surrogate comes first. It starts no pair, so the check stops there
    // and names U+DC00, not the U+D800 behind it. U+DBFF at the end has no following unit to pair
    // with and is refused as well.
    const UnwritableText kCases[] = {
        {"NUL", Q("a") + QChar(0x0000) + Q("b"), "U+0000"},
        {"U+0001", Q("a") + QChar(0x0001) + Q("b"), "U+0001"},
        {"U+001F", Q("a") + QChar(0x001F), "U+001F"},
        {"U+FFFE", QChar(0xFFFE) + Q("b"), "U+FFFE"},
        {"U+FFFF", Q("a") + QChar(0xFFFF), "U+FFFF"},
        {"lone high surrogate", Q("a") + QChar(0xD800) + Q("b"), "U+D800"},
        {"high surrogate at the end", Q("a") + QChar(0xDBFF), "U+DBFF"},
        {"lone low surrogate", Q("a") + QChar(0xDC00) + Q("b"), "U+DC00"},
        {"pair in the wrong order", Q("a") + QChar(0xDC00) + QChar(0xD800), "U+DC00"},
    };
    using Setter = void (ClientSettings::*)(const QString&);
    // The setters of the three fields that are saved. The command is left out because it never
    // reaches the file, so no save would refuse it.
    const Setter kSetters[] = {&ClientSettings::SetDestinationType,
                               &ClientSettings::SetDestinationURL,
                               &ClientSettings::SetDestinationPath};

    // Puts known bytes in place. Each of the 27 refused saves, nine texts through three setters,
    // must leave exactly these behind.
    ClientSettings().SaveToFile();
    for (const UnwritableText& c : kCases) {
        for (const Setter setter : kSetters) {
            SCOPED_TRACE(c.label);
            ClientSettings s;
            // Fills every field with valid values first, so the one text set next is the only
            // possible reason for a refusal.
            Assign(s, kOthers);
            (s.*setter)(c.text);
            try {
                s.SaveToFile();
                // Reached only when nothing was thrown. An exception of another type leaves the
                // test body and is reported as a failure by GoogleTest.
                ADD_FAILURE() << "the save went through";
            } catch (const lwfw::XmlError& e) {
                EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
            }
            EXPECT_EQ(Contents(), kDefaultsWritten);
            EXPECT_TRUE(Leftovers().empty());
        }
    }
}

struct ReadCase {
    const char* label;
    const char* xml;
    Fields expected;
};

// Must stay below kDefaults: two rows copy it, and objects of one source file are initialised from
// top to bottom. Each row is loaded into a new object, so an element that is absent, empty or
// nested too deep shows as the default. Only a truly empty value is skipped: three blanks do
// replace the URL. In the row on first children, /p is ignored because a comment stands before it.
const ReadCase kReadCases[] = {
    {"written form with a directory path",
     "<Settings><DestinationType>Directory</DestinationType><DestinationURL>http://h/s.asmx"
     "</DestinationURL><DestinationPath>/Volumes/Share/Profiles</DestinationPath></Settings>",
     {"Directory", "http://h/s.asmx", "/Volumes/Share/Profiles", kDefaultCommand}},
    {"another root name",
     "<Config><DestinationType>Webservice</DestinationType><DestinationURL>http://h/"
     "</DestinationURL><DestinationPath>/p</DestinationPath></Config>",
     {"Webservice", "http://h/", "/p", kDefaultCommand}},
    {"other order",
     "<Settings><DestinationPath>/p</DestinationPath><DestinationURL>http://h/</DestinationURL>"
     "<DestinationType>Webservice</DestinationType></Settings>",
     {"Webservice", "http://h/", "/p", kDefaultCommand}},
    {"a name twice: the later wins",
     "<Settings><DestinationURL>http://first/</DestinationURL>"
     "<DestinationURL>http://second/</DestinationURL></Settings>",
     {"Directory", "http://second/", "Files", kDefaultCommand}},
    {"a later empty element is skipped",
     "<Settings><DestinationURL>http://first/</DestinationURL><DestinationURL/>"
     "<DestinationURL></DestinationURL></Settings>",
     {"Directory", "http://first/", "Files", kDefaultCommand}},
    {"empty DestinationPath keeps Files",
     "<Settings><DestinationType>Directory</DestinationType><DestinationPath></DestinationPath>"
     "</Settings>",
     kDefaults},
    {"missing DestinationPath keeps Files",
     "<Settings><DestinationType>Webservice</DestinationType></Settings>",
     {"Webservice", "", "Files", kDefaultCommand}},
    {"blanks around a value are kept",
     "<Settings><DestinationPath>  /p q  </DestinationPath></Settings>",
     {"Directory", "", "  /p q  ", kDefaultCommand}},
    {"blanks only replace the field",
     "<Settings><DestinationURL>   </DestinationURL></Settings>",
     {"Directory", "   ", "Files", kDefaultCommand}},
    {"Command is loaded",
     "<Settings><Command>/bin/echo hi</Command></Settings>",
     {"Directory", "", "Files", "/bin/echo hi"}},
    {"unknown type value kept as it is",
     "<Settings><DestinationType>FTP</DestinationType></Settings>",
     {"FTP", "", "Files", kDefaultCommand}},
    {"unknown elements, attributes and root text ignored",
     "<Settings version=\"2\">loose text<Other>x</Other><DestinationType kind=\"a\">Webservice"
     "</DestinationType><Extra><DestinationURL>deep</DestinationURL></Extra></Settings>",
     {"Webservice", "", "Files", kDefaultCommand}},
    {"only DestinationPath",
     "<Settings><DestinationPath>/Users/Shared/Out</DestinationPath></Settings>",
     {"Directory", "", "/Users/Shared/Out", kDefaultCommand}},
    {"indented with comments and a declaration",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- client settings -->\n<Settings>\n"
     "  <!-- delivery -->\n  <DestinationType>Webservice</DestinationType>\n"
     "  <DestinationURL>http://h/</DestinationURL>\n</Settings>\n",
     {"Webservice", "http://h/", "Files", kDefaultCommand}},
    {"element names match without regard to case",
     "<Settings><destinationurl>http://h/</destinationurl><COMMAND>c</COMMAND></Settings>",
     {"Directory", "http://h/", "Files", "c"}},
    {"CDATA and references are text",
     "<Settings><DestinationURL><![CDATA[http://h/?a=1&b=<2>]]></DestinationURL>"
     "<DestinationPath>/a&amp;b&#x20;&#233;</DestinationPath></Settings>",
     {"Directory", "http://h/?a=1&b=<2>", "/a&b \xc3\xa9", kDefaultCommand}},
    {"a first child that is no text leaves the field",
     "<Settings><DestinationURL><b>x</b></DestinationURL>"
     "<DestinationPath><!-- note -->/p</DestinationPath></Settings>",
     kDefaults},
    {"Latin-1 file decoded by its declaration",
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Settings><DestinationPath>/J\xf6rg"
     "</DestinationPath></Settings>",
     {"Directory", "", "/J\xc3\xb6rg", kDefaultCommand}},
};

TEST_F(SettingsFile, ReadingCases) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.label);
        Write(c.xml);
        ClientSettings s;
        // The two ASSERT checks leave the whole test, so the rows after a failing one are not run;
        // the comparison below only records a failure and goes on.
        ASSERT_TRUE(s.FileSettingsExists());
        ASSERT_NO_THROW(s.LoadFromFile());
        EXPECT_EQ(Read(s), c.expected);
    }
}

TEST_F(SettingsFile, AfterARicherFileSaveWritesOnlyTheThreeElements) {
    // Has a command, an unknown element, another root name and no URL. Saving must drop the first
    // two, restore the usual root and write the missing URL as an empty element.
    Write(
        "<Config a=\"1\"><Command>/bin/true</Command><Other>o</Other>"
        "<DestinationPath>/p</DestinationPath><DestinationType>Webservice</DestinationType>"
        "</Config>");
    ClientSettings s;
    s.LoadFromFile();
    EXPECT_EQ(s.Command(), Q("/bin/true"));
    s.SaveToFile();
    EXPECT_EQ(Contents(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Settings><DestinationType>Webservice</DestinationType><DestinationURL>"
              "</DestinationURL><DestinationPath>/p</DestinationPath></Settings>\n");
    // Saving leaves the object alone: the loaded command stays in memory although the file no
    // longer holds it.
    EXPECT_EQ(s.Command(), Q("/bin/true"));
}

struct BadFile {
    const char* label;
    const char* bytes;
};

// Each row must fail as a whole. The empty file is turned away before a parser is made. A declared
// entity is refused at its declaration, before any use: in the nested row b would stand for 8
// times 10 letters and its four uses for 320, but parsing stops at the declaration of a. The row
// with good values before the damage lacks only the root's end tag, so it shows that no field is
// set before the whole document has been parsed.
const BadFile kBadFiles[] = {
    {"empty file", ""},
    {"not XML", "DestinationType=Webservice\n"},
    {"unclosed element",
     "<Settings><DestinationURL>http://h/</DestinationURL><DestinationPath>/p</Settings>"},
    {"good values before the damage",
     "<Settings><DestinationURL>http://h/</DestinationURL><DestinationPath>/p</DestinationPath>"},
    {"undeclared prefix", "<Settings><x:DestinationURL>http://h/</x:DestinationURL></Settings>"},
    {"internal entity",
     "<!DOCTYPE Settings [<!ENTITY e \"http://h/\">]>"
     "<Settings><DestinationURL>&e;</DestinationURL></Settings>"},
    {"nested entities",
     "<!DOCTYPE Settings [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
     "<Settings><DestinationURL>&b;&b;&b;&b;</DestinationURL></Settings>"},
    {"external entity",
     "<!DOCTYPE Settings [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>"
     "<Settings><DestinationURL>&e;</DestinationURL></Settings>"},
    {"undeclared entity", "<Settings><DestinationURL>&e;</DestinationURL></Settings>"},
    {"parameter-entity reference after an external identifier",
     "<!DOCTYPE Settings SYSTEM \"a.dtd\" [ %x; ]>"
     "<Settings><DestinationURL>http://h/</DestinationURL></Settings>"},
    {"parameter-entity reference without an external identifier",
     "<!DOCTYPE Settings [ %x; ]><Settings><DestinationURL>http://h/</DestinationURL></Settings>"},
    // libxml2 gives this one over two lines: the complaint, then the bytes.
    {"bytes that are not UTF-8",
     "<Settings><DestinationPath>/J\xf6rg</DestinationPath></Settings>"},
    {"entity reference under an unread external DTD",
     "<!DOCTYPE Settings SYSTEM \"http://inv.example/settings.dtd\">"
     "<Settings><DestinationURL>&e;</DestinationURL></Settings>"},
};

TEST_F(SettingsFile, MalformedOrRefusedFileFailsAndChangesNoField) {
    for (const BadFile& bad : kBadFiles) {
        SCOPED_TRACE(bad.label);
        Write(bad.bytes);
        ClientSettings s;
        // Other values than the defaults, so a field that was reset shows up just like one that
        // was overwritten.
        Assign(s, kOthers);
        ::testing::internal::CaptureStderr();
        try {
            s.LoadFromFile();
            ADD_FAILURE() << "the load went through";
        } catch (const lwfw::XmlError& e) {
            // The message has to name the file and, for the error box, stay on one line, even
            // where libxml2 spreads its complaint over two.
            EXPECT_NE(std::string(e.what()).find(path_.string()), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find_first_of("\r\n"), std::string::npos) << e.what();
        }
        // libxml2 prints errors to stderr unless they are routed elsewhere, so any captured text
        // means one slipped past. The capture must also end in each round, before the next one
        // starts.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(Read(s), kOthers);
    }
}

TEST_F(SettingsFile, ADoctypeWithoutEntitiesIsAccepted) {
    // Counterpart to the refused rows: an external identifier alone is no reason to refuse. The
    // DTD is named but not loaded, so the test needs no network.
    Write(
        "<!DOCTYPE Settings SYSTEM \"http://inv.example/settings.dtd\">"
        "<Settings><DestinationURL>http://h/</DestinationURL></Settings>");
    ClientSettings s;
    s.LoadFromFile();
    EXPECT_EQ(s.DestinationURL(), Q("http://h/"));
}

TEST_F(SettingsFile, NoFile) {
    ClientSettings s;
    EXPECT_FALSE(s.FileSettingsExists());
    EXPECT_THROW(s.LoadFromFile(), lwfw::FileError);
    // A load that fails at opening the file leaves a new object at its defaults.
    EXPECT_EQ(Read(s), kDefaults);
}

TEST_F(SettingsFile, ADirectoryInPlaceOfTheFileFailsClearly) {
    fs::create_directory(path_);
    // Gives the folder some content, so the checks at the end can tell an untouched folder from
    // one that was emptied or made anew.
    std::ofstream(path_ / "inside") << "x";
    ClientSettings s;
    EXPECT_TRUE(s.FileSettingsExists());  // an item of that name is there
    try {
        s.LoadFromFile();
        ADD_FAILURE() << "the load went through";
    } catch (const lwfw::FileError& e) {
        EXPECT_NE(std::string(e.what()).find("LWClient.xml"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Read(s), kDefaults);
    // The save has to fail too, and without leaving its temporary file beside the folder.
    EXPECT_THROW(s.SaveToFile(), lwfw::FileError);
    EXPECT_TRUE(fs::is_directory(path_));
    EXPECT_TRUE(fs::exists(path_ / "inside"));
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(SettingsFile, AnUnreadableFolderAnswersFalseAndFailsClearly) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    ClientSettings s;
    // Saved while the folder is still open, so there is a file to miss: the existence check below
    // answers false although the file is there.
    s.SaveToFile();
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::remove);
    EXPECT_FALSE(s.FileSettingsExists());
    EXPECT_THROW(s.LoadFromFile(), lwfw::FileError);
    EXPECT_THROW(s.SaveToFile(), lwfw::FileError);
    // Has to come before the comparison, because Contents() would get an empty string from a
    // folder it cannot enter.
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(Contents(), kDefaultsWritten);
}

// Unlike permissions, a link loop binds the superuser too.
TEST_F(SettingsFile, ALinkLoopAnswersFalseAndFailsClearly) {
    // The target is the bare file name, which is resolved in the link's own folder, so the link
    // leads to itself and opening it fails with ELOOP.
    fs::create_symlink(path_.filename(), path_);
    ClientSettings s;
    EXPECT_FALSE(s.FileSettingsExists());
    // Taken from strerror and not spelled out, so the comparison holds whatever wording the C
    // library uses.
    const std::string loop = std::strerror(ELOOP);
    try {
        s.LoadFromFile();
        ADD_FAILURE() << "the load went through";
    } catch (const lwfw::FileError& e) {
        EXPECT_NE(std::string(e.what()).find(path_.string()), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(loop), std::string::npos) << e.what();
    }
    EXPECT_EQ(Read(s), kDefaults);
    try {
        s.SaveToFile();
        ADD_FAILURE() << "the save went through";
    } catch (const lwfw::FileError& e) {
        EXPECT_NE(std::string(e.what()).find(loop), std::string::npos) << e.what();
    }
    // Looks at the link itself without following it, so it proves that the failed save did not put
    // a regular file in its place.
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(SettingsFile, AFailedSaveLeavesTheEarlierFile) {
    ClientSettings s;
    Assign(s, kOthers);
    s.SaveToFile();
    const std::string earlier = Contents();

    // The URL alone has 19 + 200 = 219 characters, so the new document cannot fit into the limit
    // of 64 set below.
    s.SetDestinationURL(Q("http://new.example/") + QString(200, u'x'));
    try {
        // Local to the try block, so it is destroyed before the handler and the checks after it
        // run.
        cfgtest::FileSizeLimit limit(64);
        s.SaveToFile();
        ADD_FAILURE() << "the save went through";
    } catch (const lwfw::FileError& e) {
        EXPECT_NE(std::string(e.what()).find(path_.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(Contents(), earlier);
    EXPECT_TRUE(Leftovers().empty());
}

// The rename has gone through when only the folder's flush fails: the message must not say
// that nothing was saved, and the new file stays.
TEST_F(SettingsFile, AFailedFolderFlushSaysTheFileWasWritten) {
    // Runs with the flag still off, so that the save under test replaces an existing file.
    ClientSettings().SaveToFile();
    ClientSettings s;
    Assign(s, kOthers);
    gFailFolderFlush = true;
    try {
        s.SaveToFile();
        ADD_FAILURE() << "the save went through";
    } catch (const lwfw::FileError& e) {
        // The whole text is compared, down to the system's wording for EIO, because it must say
        // both that the file was written and what failed afterwards.
        EXPECT_EQ(std::string(e.what()),
                  "File \"" + path_.string() +
                      "\" was written, but its folder could not be flushed to disk: "
                      "Input/output error");
    }
    gFailFolderFlush = false;
    ClientSettings loaded;
    loaded.LoadFromFile();
    // The new values are read back, not the defaults saved first, so the replacement did take
    // place.
    EXPECT_EQ(Read(loaded), (Fields{kOthers.type, kOthers.url, kOthers.path, kDefaultCommand}));
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(SettingsFile, SaveKeepsTheEarlierFilesPermissions) {
    Write("<Settings/>");
    // Mode 0640. A save puts a new file in the old one's place, so this mode survives only if it
    // is carried over to the new file.
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ClientSettings().SaveToFile();
    EXPECT_EQ(fs::status(path_).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Contents(), kDefaultsWritten);
}

// Mode bits, not access(): the superuser may write anything, and the tests run as root too.
TEST_F(SettingsFile, AReadOnlyFileIsRefusedAndStaysAsItWas) {
    // None of the three has a write bit: 0444 can be read, 0000 cannot even be read, and 0555 adds
    // execute bits that must not count as permission to write.
    for (const mode_t mode : {mode_t(0444), mode_t(0000), mode_t(0555)}) {
        // Printed in decimal, so a failure shows 292, 0 or 365 for the three modes.
        SCOPED_TRACE(mode);
        Write(kDefaultsWritten);
        fs::permissions(path_, static_cast<fs::perms>(mode));
        ClientSettings s;
        Assign(s, kOthers);
        try {
            s.SaveToFile();
            ADD_FAILURE() << "the save went through";
        } catch (const lwfw::FileError& e) {
            EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(path_.string()), std::string::npos) << e.what();
        }
        // Checked before the mode is changed for reading. A file that had vanished would also give
        // 0, but then the next line would throw.
        EXPECT_EQ(ModeOf(path_), mode);
        // Lets an ordinary user read the contents back; under mode 0000 Contents() would return an
        // empty string.
        fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(Contents(), kDefaultsWritten);
        EXPECT_TRUE(Leftovers().empty());
        fs::remove(path_);
    }
}

// The superuser passes access(), so a child takes another user's identity. The file is root's,
// in a folder that user owns, where the rename alone would go through and hand the file over.
TEST_F(SettingsFile, AFileTheUserMayNotWriteIsRefusedAndStaysAsItWas) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser can make a file another user may not write";
    }
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
    // The other user must be able to pass through this folder to reach the one below it.
    fs::permissions(Elsewhere(), static_cast<fs::perms>(0755));
    const fs::path theirs = Elsewhere() / "theirs";
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), uid, gid), 0) << std::strerror(errno);
    fs::permissions(theirs, static_cast<fs::perms>(0755));
    const fs::path file = theirs / "LWClient.xml";
    std::ofstream(file, std::ios::binary) << kDefaultsWritten;
    fs::permissions(file, static_cast<fs::perms>(0644));
    // ClientSettings works on the path beside the executable, so a link there leads it to the
    // prepared file.
    fs::create_symlink(file, path_);

    // The child's result codes run from 10 to 14, clear of the 0 and 1 that programs commonly end
    // with. They reach the parent as the exit status.
    enum : int { kRefused = 10, kSaved, kOtherError, kNoUserChange, kNotReached };
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0) << std::strerror(errno);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    // The child leaves only through _exit, so it never returns into GoogleTest to run the
    // remaining tests a second time or to remove the parent's files.
    if (child == 0) {
        ::close(channel[0]);
        ::alarm(20);  // a child that hangs must not hold up the run
        // The order counts: once setuid has given up the superuser's identity, the process may no
        // longer change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            ::_exit(kNoUserChange);
        }
        struct stat st {};
        // Tells a closed folder on the way, which says nothing about saving, from a refusal by the
        // save itself.
        if (::stat(path_.c_str(), &st) != 0) {
            ::_exit(kNotReached);
        }
        int code = kOtherError;
        std::string message;
        try {
            ClientSettings s;
            Assign(s, kOthers);
            s.SaveToFile();
            code = kSaved;
        } catch (const lwfw::FileError& e) {
            code = kRefused;
            message = e.what();
        } catch (const std::exception& e) {
            message = e.what();
        }
        // The exit status carries the outcome and the pipe the text. A message that was not sent
        // in full turns the outcome into kOtherError; after a successful save the message is empty
        // and zero bytes count as complete.
        const ssize_t sent = ::write(channel[1], message.data(), message.size());
        ::_exit(sent == ssize_t(message.size()) ? code : kOtherError);
    }
    ::close(channel[1]);
    // The parent has just closed its own writing end; while it was open, the loop below would
    // never see the end of the data. The loop ends at 0 bytes, tries again after EINTR and gives
    // up on any other error.
    std::string message;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) {
            message.append(buffer, std::size_t(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(channel[0]);
    int status = 0;
    // Waits only after the pipe has been read to its end, so the child cannot be stuck on a full
    // pipe while the parent waits for it.
    ASSERT_EQ(::waitpid(child, &status, 0), child) << std::strerror(errno);
    // A child stopped by its alarm ends by SIGALRM and is reported here, since it has no exit
    // status to look at.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    switch (WEXITSTATUS(status)) {
        case kRefused:
            // The message names the path the program uses, which is the link, and not the file it
            // leads to.
            EXPECT_EQ(message,
                      "Cannot save \"" + path_.string() + "\": you may not write this file");
            break;
        case kSaved:
            ADD_FAILURE() << "the save went through";
            break;
        case kNoUserChange:
            // GTEST_SKIP returns from the test, so no break is needed and the checks on the file
            // below are not run.
            GTEST_SKIP() << "cannot change user to nobody";
        case kNotReached:
            GTEST_SKIP() << "nobody cannot reach " << path_ << ": a folder on the way is closed";
        default:
            ADD_FAILURE() << "the child ended with " << WEXITSTATUS(status) << ": " << message;
    }
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0) << std::strerror(errno);
    // A save by rename would have left a file owned by the child's user, so the owner is checked
    // along with mode and contents.
    EXPECT_EQ(st.st_uid, uid_t(0));
    EXPECT_EQ(st.st_mode & 07777, mode_t(0644));
    EXPECT_EQ(ContentsOf(file), kDefaultsWritten);
    EXPECT_TRUE(fs::is_symlink(path_));
    // Searches the linked file's folder, because Leftovers() looks only beside the executable.
    for (const fs::directory_entry& e : fs::directory_iterator(theirs)) {
        EXPECT_EQ(e.path(), file) << "left behind: " << e.path();
    }
}

TEST_F(SettingsFile, ANewFileIsReadableAndWritableByItsOwner) {
    // With this mask a file asked for as 0666 would come out as 0400, which its owner could not
    // write and the next save would refuse as read-only. The expected 0600 therefore has to be set
    // regardless of the mask. The mask applies to the whole process, so it is put back right after
    // the save.
    const mode_t saved = ::umask(0277);
    ClientSettings().SaveToFile();
    ::umask(saved);
    EXPECT_EQ(ModeOf(path_), mode_t(0600));
    ClientSettings again;
    Assign(again, kOthers);
    again.SaveToFile();  // and the next save may replace it
    // Constructing an object reads no file: it shows the defaults although other values have just
    // been saved.
    EXPECT_EQ(Read(ClientSettings()), kDefaults);
}

// Across file systems a rename from beside the link would fail: the temporary file must be
// made beside the file itself.
TEST_F(SettingsFile, ALinkToAFileIsReplacedThroughTheLink) {
    for (const bool acrossFileSystems : {false, true}) {
        SCOPED_TRACE(acrossFileSystems ? "another file system" : "another folder");
        const fs::path& folder = acrossFileSystems ? OtherFileSystem() : Elsewhere();
        // Only the second round can come here, so the round with the link into another folder has
        // already been checked when the test is reported as skipped.
        if (folder.empty()) {
            GTEST_SKIP() << "/dev/shm is missing or on the program folder's file system";
        }
        const fs::path target = folder / "shared-settings.xml";
        std::ofstream(target, std::ios::binary) << kDefaultsWritten;
        fs::permissions(target,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        fs::create_symlink(target, path_);

        ClientSettings s;
        Assign(s, kOthers);
        s.SaveToFile();
        // An ASSERT, because read_symlink on the next line would throw if the link had been
        // replaced by a regular file.
        ASSERT_TRUE(fs::is_symlink(path_));
        EXPECT_EQ(fs::read_symlink(path_), target);
        EXPECT_EQ(ModeOf(target), mode_t(0640));
        ClientSettings loaded;
        loaded.LoadFromFile();
        EXPECT_EQ(Read(loaded), (Fields{kOthers.type, kOthers.url, kOthers.path, kDefaultCommand}));
        EXPECT_TRUE(Leftovers().empty());
        // The target must be the folder's only entry, so a temporary file made beside it has to be
        // gone again.
        for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
            EXPECT_EQ(e.path(), target) << "left behind: " << e.path();
        }
        // Removes the link and not its target, which frees the path for the link of the next
        // round.
        fs::remove(path_);
    }
}

struct SpecialItem {
    const char* label;
    const char* named;  // what the message says it is
    // Makes the item at the first path and may place what it links to in the second. A plain
    // function pointer is enough, since the lambdas capture nothing.
    void (*make)(const fs::path& item, const fs::path& elsewhere);
};

// Returns void because ASSERT_EQ needs that. A failure leaves only this function; the caller goes
// on.
void MakeFifo(const fs::path& at) {
    ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0) << std::strerror(errno);
}

// Never a real device: the tests may run as root.
const SpecialItem kSpecialItems[] = {
    {"a FIFO", "FIFO", [](const fs::path& item, const fs::path&) { MakeFifo(item); }},
    {"a link to a FIFO", "FIFO",
     [](const fs::path& item, const fs::path& elsewhere) {
         MakeFifo(elsewhere / "pipe");
         fs::create_symlink(elsewhere / "pipe", item);
     }},
    {"a link to a folder", "folder",
     [](const fs::path& item, const fs::path& elsewhere) {
         fs::create_directory(elsewhere / "folder");
         fs::create_symlink(elsewhere / "folder", item);
     }},
    {"a dangling link", "does not exist",
     [](const fs::path& item, const fs::path& elsewhere) {
         // The target is never created, so the link itself exists while following it finds
         // nothing.
         fs::create_symlink(elsewhere / "gone.xml", item);
     }},
};

TEST_F(SettingsFile, NoRegularFileIsNeverSavedOverNorRead) {
    for (const SpecialItem& special : kSpecialItems) {
        SCOPED_TRACE(special.label);
        // Emptied for each row, since two of them make an item called pipe or folder here and the
        // dangling link needs its target to be missing.
        fs::remove_all(Elsewhere());
        fs::create_directories(Elsewhere());
        special.make(path_, Elsewhere());
        // Records both the item itself and what it leads to. For a link to a FIFO these are a link
        // and a FIFO, and both must be the same after the attempts.
        const fs::file_status before = fs::symlink_status(path_);
        const fs::file_status through = fs::status(path_);
        {
            // Opening a FIFO for reading would wait for a writer that never comes.
            const cfgtest::Watchdog watchdog(std::chrono::seconds(20), special.label);
            ClientSettings s;
            // Loading is tried only where the item counts as present; saving is tried for every
            // row.
            if (s.FileSettingsExists()) {
                try {
                    s.LoadFromFile();
                    ADD_FAILURE() << "the load went through";
                } catch (const lwfw::FileError& e) {
                    EXPECT_NE(std::string(e.what()).find(special.named), std::string::npos)
                        << e.what();
                }
                EXPECT_EQ(Read(s), kDefaults);
            }
            Assign(s, kOthers);
            try {
                s.SaveToFile();
                ADD_FAILURE() << "the save went through";
            } catch (const lwfw::FileError& e) {
                EXPECT_NE(std::string(e.what()).find(special.named), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find(path_.string()), std::string::npos)
                    << e.what();
            }
        }
        // Had a save replaced the link, this type would change to a regular file; had it written
        // through a dangling link, the next line would find a file where nothing was.
        EXPECT_EQ(fs::symlink_status(path_).type(), before.type());
        EXPECT_EQ(fs::status(path_).type(), through.type());
        EXPECT_TRUE(Leftovers().empty());
        fs::remove_all(path_);
    }
}

}  // namespace
