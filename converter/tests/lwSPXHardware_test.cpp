/*
 * Checks TSPXHardware and TSPXSoftware, which each read the item dictionary of a data type and
 * write their part of the System element. WithItem and SoftwareWithItem wrap an item body in plist
 * text, LoadFromPlist reads the parsed dict, and WriteToInventory fills the root held by an
 * Inventory. Values that are read but not written, and derived ones such as the computer type,
 * date, time and short user name, are checked through getters. The classes differ on a structured
 * value: the hardware section fails with an XmlError, the software section leaves the field empty
 * and reads on.
 */
#include "lwSPXHardware.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "PlistFixtures.h"
#include "platform/lwXml.h"

namespace {

using lwtest::Body;
using lwtest::DataType;
using lwtest::ParseDataType;
using lwtest::Str;
using lwtest::Written;
using lwxml::XmlDocument;
using lwxml::XmlError;
using lwxml::XmlNode;

// A data type with one item made of `item` and the given time stamp.
DataType WithItem(std::string_view item, std::string_view stamp = "2008-05-12T10:22:45Z") {
    // The time stamp is placed beside _items and not inside the item, because that is where
    // TSPXHardware looks for it.
    return ParseDataType(Str("_dataType", "SPHardwareDataType") + "<key>_items</key><array><dict>" +
                         std::string(item) + "</dict></array><key>_timeStamp</key><date>" +
                         std::string(stamp) + "</date>");
}

struct Inventory {
    // Must stay declared before root: members are initialised in order of declaration, and root is
    // created through doc.
    std::unique_ptr<XmlDocument> doc = XmlDocument::Create();
    XmlNode root = doc->AddRoot("Ledgerwell");

    // The root element as written, without the declaration.
    std::string Text() const { return Body(*doc); }
};

// The number_processors value is an integer element among strings and must still come out as the
// text 2. The platform_UUID entry is a key that turns up in no expected text.
const std::string kHardwareItem =
    Str("boot_rom_version", "5.1.8f7") + Str("bus_speed", "1.1 GHz") +
    Str("cpu_type", "PowerPC G5 (3.0)") + Str("current_processor_speed", "2 GHz") +
    Str("l2_cache_size", "512 KB") + Str("machine_model", "PowerMac7,2") +
    Str("machine_name", "Power Mac G5") + "<key>number_processors</key><integer>2</integer>" +
    Str("physical_memory", "1 GB") + Str("serial_number", "G8431QX2") +
    Str("platform_UUID", "ignored");

const std::string kSoftwareItem =
    Str("_name", "system_summary") + Str("boot_volume", "Macintosh HD") +
    Str("kernel_version", "Darwin 8.11.0") + Str("local_host_name", "studio-g5") +
    Str("os_version", "Mac OS X 10.4.11 (8S165)") + Str("user_name", "Ada Lovell (alovell)");

DataType SoftwareWithItem(std::string_view item) {
    return ParseDataType(Str("_dataType", "SPSoftwareDataType") + "<key>_items</key><array><dict>" +
                         std::string(item) + "</dict></array>");
}

TEST(SPXHardwareSoftware, WritesTheWholeTreeInOrderOnAFreshRoot) {
    DataType hw = WithItem(kHardwareItem);
    DataType sw = SoftwareWithItem(kSoftwareItem);
    TSPXHardware hardware;
    TSPXSoftware software;
    hardware.LoadFromPlist(hw.dict);
    software.LoadFromPlist(sw.dict);

    Inventory inv;
    // Software goes second, which puts OS last in System. Speed and memory are the item's values
    // times 1024: 2 GHz gives 2048 and 1 GB gives 1024. Manufacturer is a fixed text that no key
    // supplies.
    hardware.WriteToInventory(inv.root);
    software.WriteToInventory(inv.root);

    EXPECT_EQ(inv.Text(),
              "<Ledgerwell><System>"
              "<Information><Device><SerialNumber>G8431QX2</SerialNumber>"
              "<Manufacturer>Apple Inc.</Manufacturer><Model>PowerMac7,2</Model>"
              "<Description>Power Mac G5</Description></Device></Information>"
              "<Processors><Processor0><Name>PowerPC G5 (3.0)</Name><Count>2</Count>"
              "<Speed>2048</Speed></Processor0></Processors>"
              "<BIOS><System><Name>5.1.8f7</Name></System></BIOS>"
              "<Memory><RAM><Name>Physical</Name><Total>1024</Total></RAM></Memory>"
              "<OS><Mac><Name>Mac OS X 10.4.11 (8S165)</Name></Mac></OS>"
              "</System></Ledgerwell>");
    // Read but never written.
    EXPECT_EQ(hardware.BusSpeed(), "1.1 GHz");
    EXPECT_EQ(hardware.L2CacheSize(), "512 KB");
    EXPECT_EQ(software.LocalHostName(), "studio-g5");
    EXPECT_EQ(software.KernelVersion(), "Darwin 8.11.0");
    EXPECT_EQ(software.BootVolume(), "Macintosh HD");
    EXPECT_EQ(software.GetShortUserName(), "alovell");
    // Days are counted from 1899-12-30, which makes 2008-05-12 day 39580.
    EXPECT_EQ(hardware.GetProfileDate(), "39580");
    // 10:22:45 is 37365 of 86400 seconds, or 0.4324652777777 of a day. The later digits differ
    // because the fraction is what remains of a double near 39580, where neighbouring values lie
    // about 7e-12 apart. Do not tidy them up.
    EXPECT_EQ(hardware.GetProfileTime(), "0.432465277779556");
}

TEST(SPXHardwareSoftware, UnloadedSectionsWriteEmptyTextsAndMinusOne) {
    TSPXHardware hardware;
    TSPXSoftware software;
    Inventory inv;
    // Nothing is loaded, so memory and speed are -1, while the processor count, which is passed on
    // as text, is empty. The fixed texts Apple Inc. and Physical are written all the same.
    hardware.WriteToInventory(inv.root);
    software.WriteToInventory(inv.root);

    EXPECT_EQ(inv.Text(),
              "<Ledgerwell><System>"
              "<Information><Device><SerialNumber/><Manufacturer>Apple Inc.</Manufacturer>"
              "<Model/><Description/></Device></Information>"
              "<Processors><Processor0><Name/><Count/><Speed>-1</Speed></Processor0></Processors>"
              "<BIOS><System><Name/></System></BIOS>"
              "<Memory><RAM><Name>Physical</Name><Total>-1</Total></RAM></Memory>"
              "<OS><Mac><Name/></Mac></OS>"
              "</System></Ledgerwell>");
    EXPECT_EQ(hardware.GetComputerType(), "1071");
    EXPECT_EQ(hardware.GetProfileDate(), "");
    EXPECT_EQ(hardware.GetProfileTime(), "");
    EXPECT_EQ(software.LocalHostName(), "");
    EXPECT_EQ(software.GetShortUserName(), "");
}

TEST(SPXHardwareSoftware, WritingTwiceReusesTheElements) {
    DataType hw = WithItem(kHardwareItem);
    DataType sw = SoftwareWithItem(kSoftwareItem);
    TSPXHardware unloaded;
    TSPXSoftware unloadedSoftware;
    TSPXHardware hardware;
    TSPXSoftware software;
    hardware.LoadFromPlist(hw.dict);
    software.LoadFromPlist(sw.dict);

    Inventory once;
    hardware.WriteToInventory(once.root);
    software.WriteToInventory(once.root);

    // Texts are replaced in place, whatever was written before.
    Inventory twice;
    // The unloaded objects create the whole tree with empty texts first. The loaded ones must then
    // find each element by name and overwrite it; a second Processors or OS, or a leftover -1,
    // would make the texts differ.
    unloaded.WriteToInventory(twice.root);
    unloadedSoftware.WriteToInventory(twice.root);
    hardware.WriteToInventory(twice.root);
    software.WriteToInventory(twice.root);
    software.WriteToInventory(twice.root);

    EXPECT_EQ(twice.Text(), once.Text());
}

TEST(SPXHardware, ComputerTypeMatchesMachineNamesExactly) {
    // The comparison is exact: macmini in lower case, a trailing blank, or Power Mac G5 with its
    // spaces all get the fallback 1071, as does an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"PowerMacG5", "1077"},
        {"PowerMac7,2", "1077"},
        {"PowerMac7,3", "1077"},
        {"PowerMacG4", "1075"},
        {"PowerMac3,1", "1075"},
        {"PowerMac3,2", "1075"},
        {"PowerMac3,3", "1075"},
        {"PowerMac3,4", "1075"},
        {"PowerMac3,5", "1075"},
        {"PowerMac3,6", "1075"},
        {"PowerMac5,1", "1075"},
        {"PowerMac5,2", "1075"},
        {"Macmini", "1073"},
        {"macmini", "1071"},
        {"POWERMAC7,2", "1071"},
        {"Power Mac G5", "1071"},
        {"PowerMac7,2 ", "1071"},
        {"MacBookPro5,1", "1071"},
        {"", "1071"},
    };
    for (const auto& [name, code] : cases) {
        SCOPED_TRACE(name);
        DataType hw = WithItem(Str("machine_name", name));
        TSPXHardware hardware;
        hardware.LoadFromPlist(hw.dict);
        EXPECT_EQ(hardware.GetComputerType(), code);
    }
}

TEST(SPXHardware, MemoryAndSpeedInWholeUnits) {
    struct Case {
        const char* memory;
        const char* speed;
        const char* total;
        const char* mhz;
    };
    // The expected values are texts in MB and MHz. 1.25 GHz is 1.25 * 1024 = 1280, a comma counts
    // as a decimal point so 1,5 GB is 1536, and 867 MHz stays as it is. Without a number the
    // result is -1.
    const Case cases[] = {
        {"1 GB", "2 GHz", "1024", "2048"},
        {"512 MB", "1.25 GHz", "512", "1280"},
        {"1,5 GB", "867 MHz", "1536", "867"},
        {"unknown", "", "-1", "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memory);
        DataType hw =
            WithItem(Str("physical_memory", c.memory) + Str("current_processor_speed", c.speed));
        TSPXHardware hardware;
        hardware.LoadFromPlist(hw.dict);
        EXPECT_EQ(hardware.GetMemorySize(), c.total);
        EXPECT_EQ(hardware.GetProcessorSpeed(), c.mhz);
    }
}

TEST(SPXHardware, DateAndTimeFromTheTimeStamp) {
    struct Case {
        const char* stamp;
        const char* date;
        const char* time;
    };
    // Midnight gives the time 0, while an unusable stamp gives two empty texts, so the two can be
    // told apart. February 30 is refused instead of being carried over into March.
    const Case cases[] = {
        {"2008-05-12T10:22:45Z", "39580", "0.432465277779556"},
        {"2008-05-12T00:00:00Z", "39580", "0"},
        {"2008-05-12T12:00:00Z", "39580", "0.5"},
        // One second past midnight is still written in plain notation.
        {"2008-05-12T00:00:01Z", "39580", "0.0000115740767796524"},
        // Day 0 and anything before it count as no time stamp.
        {"1899-12-30T00:00:00Z", "", ""},
        {"1899-12-29T12:00:00Z", "", ""},
        {"2008-02-30T10:00:00Z", "", ""},
        {"yesterday", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        DataType hw = WithItem(Str("machine_name", "Macmini"), c.stamp);
        TSPXHardware hardware;
        hardware.LoadFromPlist(hw.dict);
        EXPECT_EQ(hardware.GetProfileDate(), c.date);
        EXPECT_EQ(hardware.GetProfileTime(), c.time);
    }
}

TEST(SPXHardware, TimeStampIsReadFromTheDataTypeNotTheItem) {
    // The only stamp is inside the item, where it must be ignored. Reading it there would give
    // 39580.
    DataType hw = ParseDataType("<key>_items</key><array><dict>" +
                                Str("_timeStamp", "2008-05-12T00:00:00Z") + "</dict></array>");
    TSPXHardware hardware;
    hardware.LoadFromPlist(hw.dict);
    EXPECT_EQ(hardware.TimeStamp(), "");
    EXPECT_EQ(hardware.GetProfileDate(), "");
}

TEST(SPXHardware, EmptyValueReadsAsEmptyButStructuredValueFails) {
    DataType empty = WithItem("<key>serial_number</key><string/>" + Str("machine_name", "Macmini"));
    TSPXHardware hardware;
    ASSERT_NO_THROW(hardware.LoadFromPlist(empty.dict));
    EXPECT_EQ(hardware.SerialNumber(), "");
    EXPECT_EQ(hardware.MachineName(), "Macmini");

    DataType structured =
        WithItem("<key>serial_number</key><array><string>G8431QX2</string></array>");
    TSPXHardware failing;
    // A try block is used so that the message is checked as well as the type. Should nothing be
    // thrown, FAIL ends the test with an error.
    try {
        failing.LoadFromPlist(structured.dict);
        FAIL() << "a structured value must fail the section";
    } catch (const XmlError& e) {
        EXPECT_STREQ(e.what(), "Element does not contain a single text node");
    }
}

TEST(SPXSoftware, ShortUserNameIsTheTextInParentheses) {
    // The result is what lies between the first opening and the first closing parenthesis. A
    // missing opening one counts as the start of the text, so alovell) gives alovell, but a
    // missing closing one gives nothing. In x) (y) the first closing one comes before the first
    // opening one, so the result is empty and the later pair is not tried.
    const std::pair<const char*, const char*> cases[] = {
        {"Ada Lovell (alovell)", "alovell"},
        {"alovell", ""},
        {"alovell)", "alovell"},
        {"Ada (alovell", ""},
        {"a) (b", ""},
        {"x) (y)", ""},
        {"()", ""},
        {"Ada (al) (b)", "al"},
        {"", ""},
    };
    for (const auto& [user, shortName] : cases) {
        SCOPED_TRACE(user);
        DataType sw = SoftwareWithItem(Str("user_name", user));
        TSPXSoftware software;
        software.LoadFromPlist(sw.dict);
        EXPECT_EQ(software.GetShortUserName(), shortName);
    }
}

TEST(SPXSoftware, UnreadableValuesGiveEmptyFieldsWithoutFailing) {
    // An empty os_version is an empty name.
    DataType empty =
        SoftwareWithItem("<key>os_version</key><string/>" + Str("local_host_name", "studio-g5"));
    TSPXSoftware software;
    ASSERT_NO_THROW(software.LoadFromPlist(empty.dict));
    EXPECT_EQ(software.OSVersion(), "");
    EXPECT_EQ(software.LocalHostName(), "studio-g5");

    // A value with entries reads as empty; the keys before and after it are read.
    DataType structured =
        SoftwareWithItem(Str("kernel_version", "Darwin 8.11.0") +
                         "<key>boot_volume</key><array><string>Macintosh HD</string></array>" +
                         Str("os_version", "Mac OS X 10.4.11 (8S165)"));
    TSPXSoftware skipped;
    // The same kind of value makes TSPXHardware throw; here loading must go on, so os_version,
    // which follows it, still arrives.
    ASSERT_NO_THROW(skipped.LoadFromPlist(structured.dict));
    EXPECT_EQ(skipped.KernelVersion(), "Darwin 8.11.0");
    EXPECT_EQ(skipped.BootVolume(), "");
    EXPECT_EQ(skipped.OSVersion(), "Mac OS X 10.4.11 (8S165)");
}

TEST(SPXHardwareSoftware, MissingArrayOrItemFailsWithTheNodeName) {
    // Each body lacks one thing that is needed: there is no array, the array has no entries, or
    // its entry is a string. An empty array is therefore an error here, unlike for the application
    // list.
    const std::pair<const char*, const char*> cases[] = {
        {"<key>_dataType</key><string>SPHardwareDataType</string>", "Node \"array\" not found"},
        {"<key>_items</key><array/>", "Node \"dict\" not found"},
        {"<key>_items</key><array><string>x</string></array>", "Node \"dict\" not found"},
    };
    for (const auto& [body, message] : cases) {
        SCOPED_TRACE(body);
        EXPECT_EQ(lwtest::LoadError<TSPXHardware>(body), message);
        EXPECT_EQ(lwtest::LoadError<TSPXSoftware>(body), message);
    }
}

TEST(SPXHardwareSoftware, ReadTheItemsAndNotTheCommandLine) {
    // This array holds three strings and no dictionary, and it comes first. Reading it in place of
    // the items would leave no dict to load.
    const std::string commandLine =
        "<key>_SPCommandLineArguments</key><array><string>/usr/sbin/system_profiler</string>"
        "<string>-xml</string><string>SPHardwareDataType</string></array>";
    DataType hw = ParseDataType(commandLine + "<key>_items</key><array><dict>" + kHardwareItem +
                                "</dict></array>");
    DataType sw = ParseDataType(commandLine + "<key>_items</key><array><dict>" + kSoftwareItem +
                                "</dict></array>");
    TSPXHardware hardware;
    TSPXSoftware software;
    hardware.LoadFromPlist(hw.dict);
    software.LoadFromPlist(sw.dict);
    EXPECT_EQ(hardware.MachineName(), "Power Mac G5");
    EXPECT_EQ(hardware.SerialNumber(), "G8431QX2");
    EXPECT_EQ(software.OSVersion(), "Mac OS X 10.4.11 (8S165)");
    EXPECT_EQ(software.GetShortUserName(), "alovell");
}

}  // namespace
