/*
 * Builds system_profiler property lists from string pieces, converts them and checks the inventory
 * documents that come out. DataType and Profile assemble the input, while Header, kEmptyTrees and
 * Document assemble the expected output, so both sides are plain text and are compared as such.
 * The Conversion fixture saves the bytes in a temporary folder, calls ConvertSPXFile and reads
 * back the written document, leaving a failure's message in the shared `error`. Other tests call
 * LoadTextFile, LoadProfileDocument and TSPX directly to pin down line ends, error positions and
 * the filter that empties unread data types. Permission, file size and memory failures are
 * provoked for real, and the running program's name comes from /proc, so the tests need Linux.
 */
#include "lwFileConversionMacOSX.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "lwFileConversion.h"
#include "lwProgram.h"
#include "lwVersionSettings.h"

namespace {

using lwtest::ReadFile;
using lwtest::WriteFile;

// Serves both sides: it opens the input profiles by default, and Document and the ProfileFilter
// test expect the converted output to begin with the same text.
constexpr const char* kDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
constexpr const char* kDoctype =
    R"(<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">)";

// A data type's dictionary as the collector writes it on newer systems: the command line first.
std::string DataType(const std::string& name, const std::string& items,
                     const std::string& extra = "") {
    // The order of the children matters to the tests: key, array, key, string, key, array puts the
    // data type's name at child 3, which UnreadDataTypesAreEmptiedWhileParsing reads by index.
    // `extra` goes after the items, still inside the dictionary.
    return "\t<dict>\n\t\t<key>_SPCommandLineArguments</key>\n\t\t<array>\n"
           "\t\t\t<string>/usr/sbin/system_profiler</string>\n\t\t\t<string>-xml</string>\n"
           "\t\t\t<string>" +
           name +
           "</string>\n\t\t</array>\n"
           "\t\t<key>_dataType</key>\n\t\t<string>" +
           name + "</string>\n\t\t<key>_items</key>\n\t\t<array>\n" + items + "\t\t</array>\n" +
           extra + "\t</dict>\n";
}

// The declaration can be swapped so that the decoding cases can announce another encoding; the
// bytes of `dataTypes` go in unchanged, even when they do not match it.
std::string Profile(const std::string& dataTypes, const std::string& declaration = kDeclaration) {
    return declaration + std::string("\n") + kDoctype + "\n<plist version=\"1.0\">\n<array>\n" +
           dataTypes + "</array>\n</plist>\n";
}

// The numbers are chosen to show conversions: 2.16 GHz becomes 2.16 * 1024 = 2211.84, written as
// 2212, and 2 GB becomes 2048. The time stamp becomes a day count from 30 December 1899, 39580,
// and a fraction of a day: 10:22:45 is 37365 seconds, and 37365 / 86400 = 0.43246527...
const std::string kHardware =
    DataType("SPHardwareDataType",
             "\t\t\t<dict>\n"
             "\t\t\t\t<key>boot_rom_version</key><string>MB21.00A5.B07</string>\n"
             "\t\t\t\t<key>cpu_type</key><string>Intel Core 2 Duo</string>\n"
             "\t\t\t\t<key>current_processor_speed</key><string>2.16 GHz</string>\n"
             "\t\t\t\t<key>machine_model</key><string>Macmini2,1</string>\n"
             "\t\t\t\t<key>machine_name</key><string>Macmini</string>\n"
             "\t\t\t\t<key>number_processors</key><integer>2</integer>\n"
             "\t\t\t\t<key>physical_memory</key><string>2 GB</string>\n"
             "\t\t\t\t<key>serial_number</key><string>W8712345Y51</string>\n"
             "\t\t\t</dict>\n",
             "\t\t<key>_timeStamp</key>\n\t\t<date>2008-05-12T10:22:45Z</date>\n");

// The expected UserName is the short name between the parentheses of user_name, not the full name
// before them. The host name is replaced by other tests, which count on its length of 10
// characters.
const std::string kSoftware =
    DataType("SPSoftwareDataType",
             "\t\t\t<dict>\n"
             "\t\t\t\t<key>local_host_name</key><string>Annas-Mini</string>\n"
             "\t\t\t\t<key>os_version</key><string>Mac OS X 10.5.8 (9L30)</string>\n"
             "\t\t\t\t<key>user_name</key><string>Anna Lindqvist (anna)</string>\n"
             "\t\t\t</dict>\n");

// The second name carries a two-byte UTF-8 character, so a wrong decoding or a double encoding
// shows up in the document.
const std::string kApplications =
    DataType("SPApplicationsDataType",
             "\t\t\t<dict><key>_name</key><string>Safari</string>"
             "<key>version</key><string>5.0.6</string></dict>\n"
             "\t\t\t<dict><key>_name</key><string>Aper\xC3\xA7u</string>"
             "<key>version</key><string>5.0.3</string></dict>\n");

// The domain name here is what the header gives as ComputerGroup; the rest feeds the one adapter
// of the expected document.
const std::string kNetwork = DataType(
    "SPNetworkDataType",
    "\t\t\t<dict>\n"
    "\t\t\t\t<key>DNS</key><dict><key>DomainName</key><string>office.example</string></dict>\n"
    "\t\t\t\t<key>Ethernet</key><dict><key>MAC "
    "Address</key><string>00:17:f2:0a:1b:2c</string></dict>\n"
    "\t\t\t\t<key>IPv4</key><dict>"
    "<key>Addresses</key><array><string>192.168.10.23</string></array>"
    "<key>ConfigMethod</key><string>DHCP</string>"
    "<key>Router</key><string>192.168.10.1</string>"
    "<key>SubnetMasks</key><array><string>255.255.255.0</string></array></dict>\n"
    "\t\t\t\t<key>_name</key><string>Ethernet</string>\n"
    "\t\t\t\t<key>dhcp</key><dict><key>dhcp_server_identifier</key><string>192.168.10.1</string></"
    "dict>\n"
    "\t\t\t</dict>\n");

// A bus whose device has no volumes: the full document lists no drive for it, so Drive0 is the
// first volume of the serial bus.
const std::string kParallelATA =
    DataType("SPParallelATADataType",
             "\t\t\t<dict><key>_name</key><string>ATA Bus</string><key>_items</key><array>"
             "<dict><key>_name</key><string>MATSHITA DVD-R</string></dict></array></dict>\n");

// Sizes come out in whole megabytes, rounded to the nearest: 148.73 GB * 1024 = 152299.52 gives
// 152300 and 31.2 GB gives 31948.8, so 31949. The exact half 120.5 MB goes to the even 120, which
// rounding halves upwards would turn into 121. The ampersand must be escaped again on the way out.
const std::string kSerialATA =
    DataType("SPSerialATADataType",
             "\t\t\t<dict><key>_name</key><string>AHCI</string><key>_items</key><array><dict>"
             "<key>_name</key><string>Hitachi</string><key>volumes</key><array>"
             "<dict><key>_name</key><string>Macintosh HD</string>"
             "<key>free_space</key><string>31.2 GB</string>"
             "<key>size</key><string>148.73 GB (159,697,911,808 bytes)</string></dict>"
             "<dict><key>_name</key><string>Data &amp; More</string>"
             "<key>free_space</key><string>120.5 MB</string>"
             "<key>size</key><string>500 MB</string></dict>"
             "</array></dict></array></dict>\n");

std::string ProgramName() {
    // The document names the program that wrote it, which here is the test executable, so the
    // expected name is looked up at run time rather than written as a literal.
    return std::filesystem::read_symlink("/proc/self/exe").filename().string();
}

std::string Header(const std::string& name, const std::string& group, const std::string& type,
                   const std::string& user, const std::string& date, const std::string& time) {
    // An empty value must appear as a self-closing tag, because the comparison is of text and
    // `<Date></Date>` would not match `<Date/>`.
    auto element = [](const std::string& tag, const std::string& text) {
        return text.empty() ? "<" + tag + "/>" : "<" + tag + ">" + text + "</" + tag + ">";
    };
    // LW_VERSION_FILEVERSION is joined to its neighbours as adjacent literals, so it has to stay a
    // string literal macro.
    return "<__INTERNAL__><DataType>INVENTORY</DataType><Version>2.0</Version>" +
           element("ComputerName", name) + element("ComputerGroup", group) +
           element("ComputerType", type) + element("UserName", user) + element("Date", date) +
           element("Time", time) + "<Modules><Module0><Name>" + ProgramName() +
           "</Name><Version>" LW_VERSION_FILEVERSION
           "</Version></Module0></Modules></__INTERNAL__>";
}

// What the sections write when the profile gives them nothing. Missing numbers are not treated
// alike: Speed and Total become -1, while Count stays empty. The manufacturer is present even
// here, so it does not come from the profile.
const std::string kEmptyTrees =
    "<System><Information><Device><SerialNumber/><Manufacturer>Apple Inc.</Manufacturer>"
    "<Model/><Description/></Device></Information><Processors><Processor0><Name/><Count/>"
    "<Speed>-1</Speed></Processor0></Processors><BIOS><System><Name/></System></BIOS>"
    "<Memory><RAM><Name>Physical</Name><Total>-1</Total></RAM></Memory><OS><Mac><Name/></Mac>"
    "</OS><Drives/></System><Software><Installed/></Software><Network><Adapters/></Network>";

std::string Document(const std::string& body) {
    // Fixes the layout of the saved text: a line break after the declaration, none inside the body
    // and one at the end.
    return std::string(kDeclaration) + "\n<Ledgerwell>" + body + "</Ledgerwell>\n";
}

// A program folder's Files and Data beside the test executable, as the driver uses them.
class Conversion : public ::testing::Test {
  protected:
    // Must be declared before `data`, whose initialiser uses it; members are initialised in order
    // of declaration.
    lwtest::TempDir dir;
    // The slash at the end is needed, since file names are appended to this string directly.
    std::string data = dir / "Data/";

    // The folder has to exist beforehand: the converter does not create it, as
    // MissingOutputFolderFailsAndCreatesNothing checks.
    void SetUp() override { std::filesystem::create_directory(data); }

    // Converts `bytes` saved as `name`; gives the document written, "" with `error` on failure.
    std::string Convert(const std::string& bytes, const std::string& name = "profile.SPX") {
        WriteFile(dir / name, bytes);
        // A marker value, so that a failed conversion which still changes its output path is
        // caught below.
        std::string out = "untouched";
        // Clears the message of an earlier call in the same test, so the check for a non-empty
        // error proves that this call set it.
        error.clear();
        if (!ConvertSPXFile(dir / name, data, out, error)) {
            EXPECT_EQ(out, "untouched");
            EXPECT_FALSE(error.empty());
            return "";
        }
        // The document's name is the profile's name with its last extension replaced:
        // "profile.SPX" gives "profile.lwinv". Without a dot, rfind returns npos and substr keeps
        // the whole name.
        EXPECT_EQ(out, data + name.substr(0, name.rfind('.')) + ".lwinv");
        return ReadFile(out);
    }
    std::string error;
};

TEST_F(Conversion, FullProfileGivesTheWholeDocument) {
    const std::string document = Convert(
        Profile(kHardware + kSoftware + kApplications + kNetwork + kParallelATA + kSerialATA));
    // Compares the whole text, so the order of sections and elements counts as well as the values.
    // Any new or moved element in the output has to be entered here and, if it is also written for
    // a bare profile, in kEmptyTrees.
    EXPECT_EQ(
        document,
        Document(
            Header("Annas-Mini", "office.example", "1073", "anna", "39580", "0.432465277779556") +
            "<System><Information><Device><SerialNumber>W8712345Y51</SerialNumber>"
            "<Manufacturer>Apple Inc.</Manufacturer><Model>Macmini2,1</Model>"
            "<Description>Macmini</Description></Device></Information><Processors><Processor0>"
            "<Name>Intel Core 2 Duo</Name><Count>2</Count><Speed>2212</Speed></Processor0>"
            "</Processors><BIOS><System><Name>MB21.00A5.B07</Name></System></BIOS><Memory><RAM>"
            "<Name>Physical</Name><Total>2048</Total></RAM></Memory><OS><Mac>"
            "<Name>Mac OS X 10.5.8 (9L30)</Name></Mac></OS><Drives>"
            "<Drive0><Name>Macintosh HD</Name><TotalSize>152300</TotalSize>"
            "<FreeSize>31949</FreeSize><DriveType>Fixed</DriveType></Drive0>"
            "<Drive1><Name>Data &amp; More</Name><TotalSize>500</TotalSize>"
            "<FreeSize>120</FreeSize><DriveType>Fixed</DriveType></Drive1></Drives></System>"
            "<Software><Installed><Program0><Name>Safari</Name><Version>5.0.6</Version></Program0>"
            "<Program1><Name>Aper\xC3\xA7u</Name><Version>5.0.3</Version></Program1></Installed>"
            "</Software><Network><Adapters><Adapter0><Name>Ethernet</Name><IP>192.168.10.23</IP>"
            "<SubnetMasks>255.255.255.0</SubnetMasks><DefaultGateway>192.168.10.1</DefaultGateway>"
            "<MACAddress>00:17:f2:0a:1b:2c</MACAddress><DHCPEnabled>1</DHCPEnabled>"
            "<DHCPServer>192.168.10.1</DHCPServer></Adapter0></Adapters></Network>"));
}

TEST_F(Conversion, RootWithoutArrayGivesHeaderAndEmptyTrees) {
    // A well-formed root with no array is not an error. The computer type is then 1071, against
    // 1073 for the full profile.
    EXPECT_EQ(Convert("<plist version=\"1.0\"><dict/></plist>"),
              Document(Header("", "", "1071", "", "", "") + kEmptyTrees));
}

TEST_F(Conversion, OnlySomeDataTypes) {
    const std::string document = Convert(Profile(kSoftware + kApplications));
    EXPECT_NE(document.find("<ComputerName>Annas-Mini</ComputerName>"), std::string::npos);
    EXPECT_NE(document.find("<Program1><Name>Aper\xC3\xA7u</Name>"), std::string::npos);
    // No hardware data type was given, so its numbers take the values for missing ones while the
    // sections around it are filled as usual.
    EXPECT_NE(document.find("<Speed>-1</Speed>"), std::string::npos);
    EXPECT_NE(document.find("<Drives/></System>"), std::string::npos);
    EXPECT_NE(document.find("<Network><Adapters/></Network></Ledgerwell>"), std::string::npos);
}

// Data types no section reads are emptied in the tree; they change nothing of the document.
TEST_F(Conversion, UnreadDataTypesAreEmptiedWhileParsing) {
    const std::string usb =
        DataType("SPUSBDataType", "\t\t\t<dict><key>_name</key><string>Hub</string></dict>\n");
    const std::string unnamed = "\t<dict><key>_items</key><array/></dict>\n";
    // Its name cannot be read, and it ends the search for those after it, so it stays.
    const std::string unreadable = "\t<dict><string><b/></string></dict>\n";
    // Entries to be emptied stand first, in the middle and last, around one that is read and one
    // whose name cannot be read.
    lwtest::WriteFile(dir / "p.SPX", Profile(usb + kHardware + unnamed + unreadable + usb));
    const auto doc = LoadProfileDocument(dir / "p.SPX");
    const lwxml::XmlNode array = doc->DocumentElement().ChildByName("array");
    // Emptied entries stay in the array as childless elements, so the count is still five and the
    // indexes below match the order of the input.
    ASSERT_EQ(array.ChildCount(), 5);
    EXPECT_EQ(array.Child(0).ChildCount(), 0);
    // Child 3 is the name only because blanks between elements do not count as nodes; with them
    // kept, the index would fall on something else.
    EXPECT_EQ(array.Child(1).Child(3).Text(), "SPHardwareDataType");
    EXPECT_EQ(array.Child(2).ChildCount(), 0);
    EXPECT_EQ(array.Child(3).FirstChild().NodeName(), "string");
    EXPECT_EQ(array.Child(4).ChildCount(), 0);

    // Both calls use the same file names, which works because Convert returns the text and not a
    // path.
    EXPECT_EQ(Convert(Profile(usb + kHardware + usb)), Convert(Profile(kHardware)));

    // Blank runs of every length between the entries, which the parser hands over in pieces.
    std::string spaced;
    for (int run = 0; run < 40; ++run) {
        // 601 is prime, so `run * 97 % 601` gives 40 different lengths: 0, 97, 194 and so on up to
        // 582, then 78 for run 7. Scattered lengths move the entries to many different offsets in
        // the input.
        spaced += std::string(static_cast<std::size_t>(run * 97 % 601), ' ') + usb;
    }
    const std::string document = Convert(Profile(spaced + kHardware + spaced));
    EXPECT_NE(document.find("<SerialNumber>W8712345Y51</SerialNumber>"), std::string::npos)
        << error;
}

TEST_F(Conversion, FirstOfTwoDictionariesOfADataTypeWins) {
    std::string second = kHardware;
    // 11 is the length of the serial number being replaced; the replacement may be longer, as the
    // string grows.
    second.replace(second.find("W8712345Y51"), 11, "SECONDSERIAL");
    const std::string document = Convert(Profile(kHardware + second));
    EXPECT_NE(document.find("<SerialNumber>W8712345Y51</SerialNumber>"), std::string::npos);
    EXPECT_EQ(document.find("SECONDSERIAL"), std::string::npos);
}

// One input for the Decoding tests. `name` becomes part of the test's name, so it may hold only
// letters, digits and underscores. `bytes` is a std::string because one case contains a NUL, and
// `expectedNames` is always UTF-8, whatever the input's encoding.
struct DecodingCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> expectedNames;  // Program0, Program1, ...
};

class Decoding : public Conversion, public ::testing::WithParamInterface<DecodingCase> {};

TEST_P(Decoding, ApplicationNamesArrive) {
    const std::string document = Convert(GetParam().bytes);
    ASSERT_FALSE(document.empty()) << error;
    for (std::size_t i = 0; i < GetParam().expectedNames.size(); ++i) {
        // Including the index and both tags ties a name to its position and rules out characters
        // left over before or after it.
        EXPECT_NE(document.find("<Program" + std::to_string(i) + "><Name>" +
                                GetParam().expectedNames[i] + "</Name>"),
                  std::string::npos)
            << document;
    }
}

std::string Applications(const std::vector<std::string>& names) {
    std::string items;
    for (const std::string& name : names) {
        items += "<dict><key>_name</key><string>" + name + "</string></dict>\n";
    }
    return DataType("SPApplicationsDataType", items);
}

// Replaces line feeds only, so the text passed in should not hold carriage returns already: "\r\n"
// turned into "\r\n" ends would become "\r\r\n".
std::string WithLineEnds(std::string text, const std::string& lineEnd) {
    std::string out;
    for (char c : text) {
        out += c == '\n' ? lineEnd : std::string(1, c);
    }
    return out;
}

// A byte that is not part of valid UTF-8 becomes the character of the same number, encoded in two
// bytes: E9 gives C3 A9, and BF gives C2 BF. Overlong forms, surrogates, values past U+10FFFF and
// the two noncharacters count as invalid, so EF BF BE comes out as three characters. The valid
// name beside some of them shows that one bad byte does not switch the whole text to ISO-8859-1.
// The NUL case passes its length explicitly, as a plain literal would end at once.
INSTANTIATE_TEST_SUITE_P(
    Profiles, Decoding,
    ::testing::Values(
        // Valid UTF-8 under the exact UTF-8 declaration keeps its characters.
        DecodingCase{"Utf8", Profile(Applications({"Aper\xC3\xA7u"})), {"Aper\xC3\xA7u"}},
        // Only the bytes that are not UTF-8 are read as ISO-8859-1 characters.
        DecodingCase{"InvalidByteReadAsLatin1",
                     Profile(Applications({"Caf\xE9", "Aper\xC3\xA7u"})),
                     {"Caf\xC3\xA9", "Aper\xC3\xA7u"}},
        // A valid sequence wins over reading its bytes as two ISO-8859-1 characters.
        DecodingCase{"ValidSequenceAfterInvalidByte",
                     Profile(Applications({"\xE9\xC3\xA9"})),
                     {"\xC3\xA9\xC3\xA9"}},
        DecodingCase{"OverlongLeadC0", Profile(Applications({"a\xC0\xAF"})), {"a\xC3\x80\xC2\xAF"}},
        DecodingCase{"OverlongLeadC1", Profile(Applications({"a\xC1\xBF"})), {"a\xC3\x81\xC2\xBF"}},
        DecodingCase{"NoncharacterFFFE",
                     Profile(Applications({"a\xEF\xBF\xBE", "Aper\xC3\xA7u"})),
                     {"a\xC3\xAF\xC2\xBF\xC2\xBE", "Aper\xC3\xA7u"}},
        DecodingCase{"NoncharacterFFFF",
                     Profile(Applications({"a\xEF\xBF\xBF"})),
                     {"a\xC3\xAF\xC2\xBF\xC2\xBF"}},
        DecodingCase{
            "Surrogate", Profile(Applications({"a\xED\xA0\x80"})), {"a\xC3\xAD\xC2\xA0\xC2\x80"}},
        DecodingCase{"PastU10FFFF",
                     Profile(Applications({"a\xF4\x90\x80\x80", "Aper\xC3\xA7u"})),
                     {"a\xC3\xB4\xC2\x90\xC2\x80\xC2\x80", "Aper\xC3\xA7u"}},
        DecodingCase{
            "SequenceCutByTheEnd", Profile(Applications({"a\xE2\x82"})), {"a\xC3\xA2\xC2\x82"}},
        DecodingCase{
            "LowerCaseDeclaration",
            Profile(Applications({"Aper\xC3\xA7u"}), R"(<?xml version="1.0" encoding="utf-8"?>)"),
            {"Aper\xC3\xA7u"}},
        DecodingCase{
            "Latin1Declaration",
            Profile(Applications({"Caf\xE9"}), R"(<?xml version="1.0" encoding="ISO-8859-1"?>)"),
            {"Caf\xC3\xA9"}},
        DecodingCase{"ByteOrderMark",
                     "\xEF\xBB\xBF" + Profile(Applications({"Safari", "Caf\xE9"})),
                     {"Safari", "Caf\xC3\xA9"}},
        DecodingCase{"JunkBeforeDeclaration",
                     "Last login: today\r\n" + Profile(Applications({"Safari"})),
                     {"Safari"}},
        DecodingCase{"NoDeclaration",
                     "<plist><array>" + Applications({"Aper\xC3\xA7u"}) + "</array></plist>",
                     {"Aper\xC3\xA7u"}},
        DecodingCase{"NulEndsTheText",
                     Profile(Applications({"Safari"})) + std::string("\0<junk", 6),
                     {"Safari"}},
        DecodingCase{"CrLfLineEnds",
                     WithLineEnds(Profile(Applications({"Safari", "Caf\xE9"})), "\r\n"),
                     {"Safari", "Caf\xC3\xA9"}},
        DecodingCase{"LoneCrLineEnds",
                     WithLineEnds(Profile(Applications({"Safari", "Caf\xE9"})), "\r"),
                     {"Safari", "Caf\xC3\xA9"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins down LoadTextFile: a CR LF pair, a lone CR and a lone LF each end one line, and the lines
// are joined again with CR LF, the last one included. Thus "\n\r\r\n\r" is four empty lines, read
// as LF, CR, CR LF, CR. Reading stops at the first NUL, and text that is empty up to there yields
// no line at all.
TEST(ProfileText, LinesReJoinedWithCrLfUpToNul) {
    lwtest::TempDir dir;
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"a", "a\r\n"},
        {"a\r\nb\rc\nd", "a\r\nb\r\nc\r\nd\r\n"},
        {"a\r\nb\r\n\rc\r\nd\r\n", "a\r\nb\r\n\r\nc\r\nd\r\n"},
        {"\n\r\r\n\r", "\r\n\r\n\r\n\r\n"},
        {std::string("x\ry\0z\r\n", 7), "x\r\ny\r\n"},
        {std::string("\0x", 2), ""},
    };
    for (const auto& c : cases) {
        WriteFile(dir / "p.SPX", c.bytes);
        EXPECT_EQ(LoadTextFile(dir / "p.SPX"), c.text) << c.bytes;
    }
    // A file that cannot be opened throws, unlike an empty one, which gives empty text.
    EXPECT_THROW(LoadTextFile(dir / "missing.SPX"), std::runtime_error);
}

TEST(ProfileText, ErrorLinesCountEveryKindOfLineEnd) {
    lwtest::TempDir dir;
    for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
        const std::string bytes = WithLineEnds(
            std::string(kDeclaration) + "\n<plist>\n<array>\n</dict>\n</plist>\n", lineEnd);
        WriteFile(dir / "p.SPX", bytes);
        try {
            LoadProfileDocument(dir / "p.SPX");
            // Reached only if no exception came; without it a parser that accepted the text would
            // pass the test.
            ADD_FAILURE() << "parsed";
        } catch (const lwxml::XmlError& e) {
            EXPECT_NE(std::string(e.what()).find("(line 4,"), std::string::npos) << e.what();
        }
    }
}

// Blanks inside a value reach the document as written; only blanks between elements go.
TEST_F(Conversion, ValuesKeepTheirBlanks) {
    std::string hardware = kHardware;
    hardware.replace(hardware.find("W8712345Y51"), 11, "  \nW8123");
    const std::string applications = DataType("SPApplicationsDataType",
                                              "<dict><key>_name</key><string>Safari</string>"
                                              "<key>version</key><string> \n5.5</string></dict>\n");
    // The value's line break goes in as CR LF, yet a bare LF is expected below, because an XML
    // parser turns CR LF into LF.
    const std::string crLf = WithLineEnds(Profile(hardware + applications), "\r\n");
    const std::string document = Convert(crLf);
    EXPECT_NE(document.find("<SerialNumber>  \nW8123</SerialNumber>"), std::string::npos)
        << error << document;
    EXPECT_NE(document.find("<Version> \n5.5</Version>"), std::string::npos) << document;

    // A doctype that declares element content for `string` changes nothing of its text.
    std::string declared = kHardware;
    // `&#87;` is the letter W. The reference splits the value, so the two leading blanks reach the
    // parser's text handling as a piece of their own, which could be mistaken for blanks between
    // elements. 19 is the length of the tag plus the serial number.
    declared.replace(declared.find("<string>W8712345Y51"), 19, "<string>  &#87;8123");
    std::string profile = Profile(declared);
    profile.replace(profile.find(kDoctype), std::string(kDoctype).size(),
                    "<!DOCTYPE plist [<!ELEMENT string (x)*>]>");
    EXPECT_NE(Convert(profile).find("<SerialNumber>  W8123</SerialNumber>"), std::string::npos)
        << error;
}

TEST_F(Conversion, UnreadableProfilesFailWithTheParsersMessage) {
    // No markup, no bytes at all, and a profile cut off after 300 characters, before its closing
    // tags.
    for (const std::string& bytes :
         {std::string("this is not XML"), std::string(""), Profile(kHardware).substr(0, 300)}) {
        EXPECT_EQ(Convert(bytes), "") << bytes;
        // A failed parse must leave nothing in the output folder, not even an empty document.
        EXPECT_TRUE(std::filesystem::is_empty(data)) << bytes;
    }
    std::string out;
    EXPECT_FALSE(ConvertSPXFile(dir / "missing.SPX", data, out, error));
    EXPECT_NE(error.find("missing.SPX"), std::string::npos) << error;
}

TEST_F(Conversion, SectionFailureFailsTheFile) {
    std::string broken = kHardware;
    // The 28 characters are the complete string element. An array in its place is well-formed XML,
    // so parsing succeeds and the failure arises only when the section reads the value.
    broken.replace(broken.find("<string>W8712345Y51</string>"), 28,
                   "<array><string>x</string></array>");
    EXPECT_EQ(Convert(Profile(broken)), "");
    // The section's message arrives unchanged, and the value is not skipped as a missing one would
    // be.
    EXPECT_EQ(error, "Element does not contain a single text node");
}

TEST_F(Conversion, MissingOutputFolderFailsAndCreatesNothing) {
    WriteFile(dir / "a.SPX", Profile(kSoftware));
    std::string out;
    EXPECT_FALSE(ConvertSPXFile(dir / "a.SPX", dir / "NoData/", out, error));
    EXPECT_NE(error.find("NoData"), std::string::npos) << error;
    EXPECT_FALSE(lwtest::FileExists(dir / "NoData"));
}

TEST_F(Conversion, OutputNameAndOverwrite) {
    // The lower-case extension is cut off just like the upper-case one used elsewhere.
    EXPECT_NE(Convert(Profile(kSoftware), "20090915144750minimac-10-5.spx"), "");
    EXPECT_TRUE(lwtest::FileExists(data + "20090915144750minimac-10-5.lwinv"));

    std::string software = kSoftware;
    software.replace(software.find("Annas-Mini"), 10, "Other-Host");
    // Same profile name, so the second document must replace the first rather than fail or get a
    // different name.
    const std::string second = Convert(Profile(software), "20090915144750minimac-10-5.spx");
    EXPECT_NE(second.find("Other-Host"), std::string::npos);
    EXPECT_EQ(ReadFile(data + "20090915144750minimac-10-5.lwinv"), second);

    std::string out;
    // With no extension to cut, the new one is simply appended.
    WriteFile(dir / "noext", Profile(kSoftware));
    ASSERT_TRUE(ConvertSPXFile(dir / "noext", data, out, error)) << error;
    EXPECT_EQ(out, data + "noext.lwinv");
}

TEST_F(Conversion, ReadOnlyDocumentIsRefusedAndKept) {
    const std::string earlier = Convert(Profile(kSoftware));
    ASSERT_FALSE(earlier.empty());
    // Takes the write bits from the document but not from its folder, so replacing it by a rename
    // would still be possible; the converter has to look at the file itself.
    chmod((data + "profile.lwinv").c_str(), 0444);
    std::string out;
    EXPECT_FALSE(ConvertSPXFile(dir / "profile.SPX", data, out, error));
    EXPECT_NE(error.find("profile.lwinv"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(data + "profile.lwinv"), earlier);
}

TEST_F(Conversion, OutputNamesKeepEveryCharacterOfTheFileName) {
    // ":" is an ordinary character here, and the longest name a folder allows still converts.
    const std::string longest(249, 'x');
    // 249 characters plus ".lwinv" make 255 bytes, the usual limit for a file name on Linux, so a
    // temporary file named by lengthening the final name would fail here. The two names with a
    // colon differ only before it; cutting there would send both to one document.
    for (const std::string& name :
         {std::string("alpha:2009.SPX"), std::string("beta:2009.SPX"), longest + ".spx"}) {
        EXPECT_NE(Convert(Profile(kSoftware), name), "") << name << ": " << error;
    }
    EXPECT_TRUE(lwtest::FileExists(data + "alpha:2009.lwinv"));
    EXPECT_TRUE(lwtest::FileExists(data + "beta:2009.lwinv"));
}

TEST_F(Conversion, FailedSaveKeepsTheEarlierDocument) {
    const std::string earlier = Convert(Profile(kSoftware));
    ASSERT_FALSE(earlier.empty());

    std::string out;
    bool converted = false;
    {
        // The braces end the limit before the checks, so it affects the conversion alone and not
        // the test's own files.
        const lwtest::FileSizeLimit limit(64);
        converted = ConvertSPXFile(dir / "profile.SPX", data, out, error);
    }

    EXPECT_FALSE(converted);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(data + "profile.lwinv"), earlier);
    // The one entry allowed is the earlier document; a partly written file under another name
    // would raise the count.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(data)) {
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "a temporary file was left behind";
}

// A rename over another user's document needs only the folder's permission; it is refused as
// writing into that file would be.
TEST_F(Conversion, AnotherUsersDocumentIsRefusedAndKept) {
    const std::string earlier = Convert(Profile(kSoftware));
    ASSERT_FALSE(earlier.empty());
    const std::string document = data + "profile.lwinv";
    // The other user must be able to pass through the outer folder and to create and rename files
    // in Data. Only the document's own permissions are then left to stop the conversion.
    chmod(dir.path().c_str(), 0755);
    chmod(data.c_str(), 0777);
    RunningProgram();  // read while the executable can still be read
    // The result comes back as a number, so the different failures can be told apart below.
    const int status = lwtest::RunAsNobody([&] {
        std::string out;
        std::string message;
        if (ConvertSPXFile(dir / "profile.SPX", data, out, message)) {
            return 1;
        }
        return message == "Cannot write file \"" + document + "\": you may not write this file" ? 0
                                                                                                : 2;
    });
    // Changing user needs privileges, so an ordinary account skips the rest instead of failing.
    if (status == -1) {
        GTEST_SKIP() << "this process cannot change user";
    }
    EXPECT_EQ(status, 0) << "1: replaced, 2: another message, 125: could not change user";
    EXPECT_EQ(ReadFile(document), earlier);
    struct stat info {};
    ASSERT_EQ(stat(document.c_str(), &info), 0);
    // The file still belongs to root, who created it above, and its mode is unchanged; a
    // replacement by the other user would have a different owner. The mask drops the file type
    // bits from st_mode.
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data),
                            std::filesystem::directory_iterator()),
              1);
}

// Wherever libxml2 runs out of memory, parsing or building or saving, the file fails with the
// one message and nothing else happens: no stray output, no half document.
TEST_F(Conversion, ExhaustedMemoryAnywhereFailsTheFile) {
    const std::string profile =
        Profile(kHardware + kSoftware + kApplications + kNetwork + kParallelATA + kSerialATA);
    // The reference comes from a run without failures; any run that succeeds later must match it
    // exactly.
    const std::string expected = Convert(profile);
    ASSERT_FALSE(expected.empty()) << error;
    const std::string document = data + "profile.lwinv";
    ::testing::internal::CaptureStderr();
    long from = 0;
    // Moves the point of failure forward by one allocation per round, so that each step of
    // parsing, building and saving gets its turn.
    for (;; ++from) {
        // Removes the document of an earlier round; otherwise the checks could see a stale file.
        std::filesystem::remove(document);
        std::string out;
        std::string message;
        bool converted = false;
        {
            // Lives only for the conversion, so that reading and comparing afterwards are not
            // affected.
            const lwtest::XmlAllocationFailure failure(from);
            converted = ConvertSPXFile(dir / "profile.SPX", data, out, message);
        }
        if (converted) {
            EXPECT_EQ(ReadFile(document), expected) << "failing from allocation " << from;
            // Success alone does not end the loop, because a conversion can get by without some
            // failed allocation. The end is reached when `from` is not below the number of
            // allocations made, meaning that none was refused.
            if (from >= lwtest::XmlAllocationFailure::Allocations()) {
                break;
            }
            continue;
        }
        EXPECT_EQ(message, "Out of memory.") << "failing from allocation " << from;
        EXPECT_TRUE(std::filesystem::is_empty(data)) << "failing from allocation " << from;
        // Stops the loop if conversions never start to succeed.
        ASSERT_LT(from, 100000);
    }
    // libxml2 prints errors to stderr by default, so this shows that such messages are kept from
    // the console.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Proves that the failures really took hold: if no allocations were counted, the loop would
    // end at once with 0.
    EXPECT_GT(from, 100);
}

// Emptying unread data types while parsing must give what the whole tree gives: the same
// document, or the same failure with the same message.
TEST(ProfileFilter, ChangesNothingButSpeed) {
    lwtest::TempDir dir;
    // Runs load, conversion and save with the filter on or off and turns an exception into text,
    // so successes and failures compare in the same way. `source` and `target` keep ownership
    // here, and TSPX gets raw pointers that stay valid until the text is saved.
    const auto outcome = [](const std::string& file, bool filtered) {
        try {
            const auto source = LoadProfileDocument(file, filtered);
            source->SetNodeAutoCreate(false);
            const auto target = lwxml::XmlDocument::Create();
            TSPX spx;
            spx.FSource = source.get();
            spx.FTarget = target.get();
            spx.Convert();
            return target->SaveToString();
        } catch (const std::exception& e) {
            return "failed: " + ExceptionMessage(e);
        }
    };
    const std::string usb =
        DataType("SPUSBDataType", "\t\t\t<dict><key>_name</key><string>Hub</string></dict>\n");
    struct Case {
        std::string name;
        std::string bytes;
        std::string outcome;  // what both give, where it matters; "" to compare only
    };
    // The two long texts add up to 10,000,001 bytes, just over libxml2's default limit of ten
    // million for one text node. Removing the element between them, rather than emptying it, would
    // join them and fail. The ID cases need the filter to keep the effect of IDs inside entries it
    // empties, since a duplicate there fails the whole tree too.
    std::vector<Case> cases = {
        {"whole profile",
         Profile(usb + kHardware + kSoftware + usb + kApplications + kNetwork + kParallelATA +
                 kSerialATA + usb),
         ""},
        {"text on both sides of an entry",
         Profile(usb + "before" + usb + "after" + kHardware + "tail"), ""},
        {"unreadable name", Profile(usb + "\t<dict><string><b/></string></dict>\n" + kHardware),
         ""},
        {"pieces of text under the limit, more in all",
         "<p><array>" + std::string(5000001, 'a') + "<d/>" + std::string(5000000, 'b') +
             "</array></p>",
         "converts"},
        {"text around an entry with content",
         "<p><array>" + std::string(5000001, 'a') + "<d><x/></d>" + std::string(5000000, 'b') +
             "</array></p>",
         "converts"},
        {"duplicate ID on entries", R"(<p><array><d xml:id="x"/><d xml:id="x"/></array></p>)",
         "fails"},
        {"duplicate ID inside entries",
         R"(<p><array><d><e xml:id="x"/></d><d><e xml:id="x"/></d></array></p>)", "fails"},
        {"unnormalised ID inside an entry",
         R"(<p><array><d><e xml:id=" x "/></d><d><e xml:id="x"/></d></array></p>)", ""},
        {"ID declared in the doctype",
         R"(<!DOCTYPE p [<!ATTLIST e n ID #IMPLIED>]><p><array><d><e n="x"/></d><d><e n="x"/></d></array></p>)",
         ""},
    };
    // The second folder is optional. getenv may return null, from which a std::string must not be
    // built, hence the test before use.
    for (const auto& folder :
         {lwtest::SourcePath("converter/samples"),
          std::string(std::getenv("LW_SHARED_SAMPLES") ? std::getenv("LW_SHARED_SAMPLES") : "")}) {
        std::error_code ec;
        // With the error_code overload, a folder that cannot be opened gives an end iterator, so
        // the loop runs zero times instead of throwing.
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            if (entry.path().extension() != ".tsv") {
                cases.push_back({entry.path().filename().string(), ReadFile(entry.path()), ""});
            }
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both runs read the same path, so a message that mentions the file cannot differ between
        // them.
        const std::string file = dir / "profile.SPX";
        WriteFile(file, c.bytes);
        const std::string filtered = outcome(file, true);
        const std::string whole = outcome(file, false);
        EXPECT_EQ(filtered, whole);
        // Equality alone would also hold if both runs failed, so cases with a known result state
        // it.
        if (c.outcome == "converts") {
            EXPECT_THAT(whole, ::testing::StartsWith(kDeclaration));
        } else if (c.outcome == "fails") {
            EXPECT_THAT(whole, ::testing::StartsWith("failed: "));
        }
    }
}

TEST(ConverterRule, RegisteredForSpxInAnyCase) {
    TlwSorvelt driver;
    // Has to come before the lookup, which returns null for a name that no rule matches.
    driver.RegisterConverters();
    for (const char* name : {"a.spx", "b.SPX", "c.Spx"}) {
        const TlwFileConversionRuleItem* rule = driver.Rules().FindRule(name);
        ASSERT_NE(rule, nullptr) << name;
        EXPECT_EQ(rule->Converter, &ConvertSPXFile);
    }
}

// Every sample profile of the project, and the real profiles beside the project when present.
TEST(SampleProfiles, AllConvert) {
    std::vector<std::filesystem::path> profiles;
    for (const auto& folder :
         {lwtest::SourcePath("converter/samples"),
          std::string(std::getenv("LW_SHARED_SAMPLES") ? std::getenv("LW_SHARED_SAMPLES") : "")}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            profiles.push_back(entry.path());
        }
    }
    // Guards against a samples folder that is missing or empty, with which the loop below would
    // pass without converting anything. Table files are still counted here and skipped later.
    ASSERT_GE(profiles.size(), 3u);
    lwtest::TempDir out;
    for (const auto& profile : profiles) {
        if (profile.extension() == ".tsv") {
            continue;
        }
        std::string written;
        std::string error;
        // EXPECT lets the loop go on, so one run lists all the profiles that fail, along with
        // their messages.
        EXPECT_TRUE(ConvertSPXFile(profile.string(), out.path(), written, error))
            << profile << ": " << error;
    }
}

}  // namespace
