/*
 * Checks how TSPXDiskList reads buses, the devices on them and the volumes on each device, and how
 * it writes one Drive element per volume under System and Drives. Volume, Disk, Bus and WithBuses
 * build the plist text from the inside out, and Loaded parses it into a list. Drive builds the
 * expected text for one volume. Two lists, for the parallel and the serial bus, can write to the
 * same root, and the second goes on with the numbers where the first stopped, so the order of the
 * writes matters.
 */
#include "lwSPXDisks.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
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
using lwxml::XmlNode;

std::string Volume(std::string_view name, std::string_view size, std::string_view free) {
    return "<dict>" + Str("_name", name) + Str("size", size) + Str("free_space", free) + "</dict>";
}

std::string Disk(std::string_view name, std::string_view volumes) {
    return "<dict>" + Str("_name", name) + "<key>volumes</key><array>" + std::string(volumes) +
           "</array></dict>";
}

// Devices sit in the bus's own _items array, inside the outer _items of the data type, so the same
// key occurs at two levels.
std::string Bus(std::string_view disks) {
    return "<dict>" + Str("_name", "Controller") + "<key>_items</key><array>" + std::string(disks) +
           "</array></dict>";
}

// A bus with nothing attached has no device array at all.
const std::string kEmptyBus = "<dict>" + Str("_name", "Empty controller") + "</dict>";

DataType WithBuses(std::string_view buses) {
    return ParseDataType(Str("_dataType", "SPSerialATADataType") + "<key>_items</key><array>" +
                         std::string(buses) + "</array>");
}

// The parsed DataType is local and gone when this returns, so the tests rely on the list keeping
// its own copy of what it read.
TSPXDiskList Loaded(std::string_view buses) {
    DataType dt = WithBuses(buses);
    TSPXDiskList list;
    list.LoadFromPlist(dt.dict);
    return list;
}

// An empty name is expected as a self-closing element, since the result is compared as text.
// DriveType is Fixed in each expected drive, even for a read-only CD.
std::string Drive(int k, std::string_view name, std::string_view total, std::string_view free) {
    const std::string tag = "Drive" + std::to_string(k);
    const std::string nameElement =
        name.empty() ? "<Name/>" : "<Name>" + std::string(name) + "</Name>";
    return "<" + tag + ">" + nameElement + "<TotalSize>" + std::string(total) +
           "</TotalSize><FreeSize>" + std::string(free) +
           "</FreeSize><DriveType>Fixed</DriveType></" + tag + ">";
}

TEST(SPXDisks, SerialAtaContinuesTheNumberingOfParallelAta) {
    // Parallel: an optical drive without volumes, then a disk with one volume.
    TSPXDiskList parallel =
        Loaded(Bus("<dict>" + Str("_name", "MATSHITA DVD-R") + "</dict>" +
                   Disk("Maxtor", Volume("Backup", "74.53 GB (80,026,361,856 bytes)", "500 MB"))));
    // Serial: empty buses first and last, a disk with two volumes, then one with one.
    TSPXDiskList serial = Loaded(
        kEmptyBus +
        Bus(Disk("HDD", Volume("Macintosh HD", "0.5 GB", "1 TB") + Volume("Data", "100", "50")) +
            Disk("SSD", Volume("Fast", "2 GB", "1 GB"))) +
        kEmptyBus);
    // Items are devices, not buses: the two empty buses add nothing. The optical drive counts as
    // an item but has no volume, so it uses up no Drive number and Backup becomes Drive0.
    ASSERT_EQ(parallel.ItemCount(), 2);
    EXPECT_EQ(parallel.GetItem(0).VolumeCount(), 0);
    ASSERT_EQ(serial.ItemCount(), 2);

    auto doc = XmlDocument::Create();
    XmlNode root = doc->AddRoot("Ledgerwell");
    // Hardware exists before the writes, so the expected text also shows that Drives is added
    // after what System already holds.
    root.ChildByName("System").ChildByName("Hardware");
    parallel.WriteToInventory(root);
    serial.WriteToInventory(root);

    // Sizes come out in whole megabytes: 74.53 GB is 74.53 * 1024 = 76318.72, written as 76319,
    // and 1 TB is 1048576.
    EXPECT_EQ(Body(*doc),
              "<Ledgerwell><System><Hardware/><Drives>" + Drive(0, "Backup", "76319", "500") +
                  Drive(1, "Macintosh HD", "512", "1048576") + Drive(2, "Data", "100", "50") +
                  Drive(3, "Fast", "2048", "1024") + "</Drives></System></Ledgerwell>");
}

TEST(SPXDisks, NeitherBusGivesAnEmptyDrivesLastInSystem) {
    TSPXDiskList parallel;
    TSPXDiskList serial;
    auto doc = XmlDocument::Create();
    XmlNode root = doc->AddRoot("Ledgerwell");
    root.ChildByName("System").ChildByName("Hardware");
    parallel.WriteToInventory(root);
    // The second empty list must find the Drives element of the first; a second one would show up
    // in the text.
    serial.WriteToInventory(root);
    EXPECT_EQ(Body(*doc), "<Ledgerwell><System><Hardware/><Drives/></System></Ledgerwell>");
}

TEST(SPXDisks, EveryVolumeIsWrittenWithItsSizes) {
    struct Case {
        const char* label;
        std::string volume;
        std::string drive;
    };
    // A size that is missing or has no number is written as -1. The figure before the unit
    // decides, not the byte count in parentheses: 999.35 * 1024 = 1023334.4 gives 1023334. A half
    // goes to the even neighbour, so 12.5 MB gives 12.
    const Case cases[] = {
        {"no size", "<dict>" + Str("_name", "A") + Str("free_space", "1 GB") + "</dict>",
         Drive(0, "A", "-1", "1024")},
        {"no free space", "<dict>" + Str("_name", "A") + Str("size", "1 GB") + "</dict>",
         Drive(0, "A", "1024", "-1")},
        {"nothing at all", "<dict/>", Drive(0, "", "-1", "-1")},
        {"sizes that are no numbers", Volume("A", "unknown", "<![CDATA[ ]]>"),
         Drive(0, "A", "-1", "-1")},
        {"megabytes", Volume("A", "500 MB", "12.5 MB"), Drive(0, "A", "500", "12")},
        {"real-format size texts",
         Volume("Macintosh HD", "999.35 GB (999,345,127,424 bytes)",
                "712.8 GB (712,812,345,344 bytes)"),
         Drive(0, "Macintosh HD", "1023334", "729907")},
        {"read-only and foreign file system still Fixed",
         "<dict>" + Str("_name", "CD") + Str("writable", "no") + Str("file_system", "cd9660") +
             Str("size", "650 MB") + "</dict>",
         Drive(0, "CD", "650", "-1")},
        {"names trimmed, structured values empty",
         "<dict><key>_name</key><string>  Spaced \t</string><key>size</key>"
         "<array><string>1 GB</string></array></dict>",
         Drive(0, "Spaced", "-1", "-1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TSPXDiskList list = Loaded(Bus(Disk("Disk", c.volume)));
        auto doc = XmlDocument::Create();
        list.WriteToInventory(doc->AddRoot("Ledgerwell"));
        EXPECT_EQ(Body(*doc),
                  "<Ledgerwell><System><Drives>" + c.drive + "</Drives></System></Ledgerwell>");
    }
}

TEST(SPXDisks, ReadsDeviceFieldsWithoutWritingThem) {
    TSPXDiskList list =
        Loaded(Bus("<dict>" + Str("_name", "APPLE HDD") + Str("device_model", " ST1000DM003 ") +
                   Str("device_serial", "    Z1D4ABCD") + "<key>volumes</key>" + "</dict>"));
    ASSERT_EQ(list.ItemCount(), 1);
    const TSPXDiskItem& disk = list.GetItem(0);
    EXPECT_EQ(disk.Name(), "APPLE HDD");
    EXPECT_EQ(disk.DeviceModel(), "ST1000DM003");
    EXPECT_EQ(disk.DeviceSerial(), "Z1D4ABCD");
    // "volumes" is the last key, so there is no value to read volumes from.
    EXPECT_EQ(disk.VolumeCount(), 0);
    // Index 0 is already out of range when a device has no volumes.
    EXPECT_THROW(disk.GetVolume(0), std::out_of_range);

    auto doc = XmlDocument::Create();
    list.WriteToInventory(doc->AddRoot("Ledgerwell"));
    EXPECT_EQ(Body(*doc), "<Ledgerwell><System><Drives/></System></Ledgerwell>");
}

TEST(SPXDisks, ReadsTheItemsAndNotTheCommandLine) {
    DataType dt = ParseDataType(
        "<key>_SPCommandLineArguments</key><array><string>/usr/sbin/system_profiler</string>"
        "<string>-xml</string><string>SPSerialATADataType</string></array>" +
        Str("_dataType", "SPSerialATADataType") + "<key>_items</key><array>" +
        Bus(Disk("HDD", Volume("Macintosh HD", "1 GB", "0.5 GB"))) + "</array>");
    TSPXDiskList list;
    list.LoadFromPlist(dt.dict);
    auto doc = XmlDocument::Create();
    list.WriteToInventory(doc->AddRoot("Ledgerwell"));
    EXPECT_EQ(Body(*doc), "<Ledgerwell><System><Drives>" + Drive(0, "Macintosh HD", "1024", "512") +
                              "</Drives></System></Ledgerwell>");
}

TEST(SPXDisks, LoadingReplacesTheDisks) {
    DataType two = WithBuses(Bus(Disk("A", "") + Disk("B", "")));
    DataType one = WithBuses(Bus(Disk("C", Volume("V", "1", "1"))));
    TSPXDiskList list;
    list.LoadFromPlist(two.dict);
    // Loading again must drop A and B. Appending would give three items, and index 1, valid after
    // the first load, must now throw.
    list.LoadFromPlist(one.dict);
    ASSERT_EQ(list.ItemCount(), 1);
    EXPECT_EQ(list.GetItem(0).Name(), "C");
    EXPECT_EQ(list.GetItem(0).GetVolume(0).Name(), "V");
    EXPECT_THROW(list.GetItem(1), std::out_of_range);
}

TEST(SPXDisks, DataTypeWithoutAnArrayFails) {
    EXPECT_EQ(lwtest::LoadError<TSPXDiskList>(Str("_dataType", "SPParallelATADataType")),
              "Node \"array\" not found");
}

}  // namespace
