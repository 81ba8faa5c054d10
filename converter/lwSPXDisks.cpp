#include "lwSPXDisks.h"

#include <utility>

#include "lwSPXHelpers.h"
#include "platform/lwPlatform.h"

using lwxml::XmlNode;

namespace {

int ElementCount(const XmlNode& node) {
    int count = 0;
    for (XmlNode c = node.FirstChild(); c; c = c.NextSibling())
        if (c.IsElement())
            ++count;
    return count;
}

}  // namespace

void TSPXVolumeItem::LoadFromPlist(const XmlNode& node) {
    FName = GetPlistValueTrimmed(node, "_name");
    FBSDName = GetPlistValueTrimmed(node, "bsd_name");
    FFileSystem = GetPlistValueTrimmed(node, "file_system");
    FFreeSpace = GetPlistValueTrimmed(node, "free_space");
    FMountPoint = GetPlistValueTrimmed(node, "mount_point");
    FSize = GetPlistValueTrimmed(node, "size");
    FWritable = GetPlistValueTrimmed(node, "writable");
}

void TSPXVolumeItem::WriteToInventory(const XmlNode& node) {
    node.ChildByName("Name").SetText(FName);
    node.ChildByName("TotalSize").SetText(GetTotalSize());
    node.ChildByName("FreeSize").SetText(GetFreeSize());
    // Only fixed disks sit on these buses as far as the inventory is concerned.
    node.ChildByName("DriveType").SetText("Fixed");
}

std::string TSPXVolumeItem::GetTotalSize() const {
    return std::to_string(DiskSizeToMB(FSize));
}

std::string TSPXVolumeItem::GetFreeSize() const {
    return std::to_string(DiskSizeToMB(FFreeSpace));
}

void TSPXDiskItem::LoadFromPlist(const XmlNode& node) {
    FName = GetPlistValueTrimmed(node, "_name");
    FDeviceModel = GetPlistValueTrimmed(node, "device_model");
    FDeviceSerial = GetPlistValueTrimmed(node, "device_serial");
    FVolumes.clear();
    XmlNode volumes = PlistValueNode(node, "volumes");
    if (!volumes)
        return;  // an optical drive, say: a disk without volumes
    for (XmlNode c = volumes.FirstChild(); c; c = c.NextSibling()) {
        TSPXVolumeItem volume;
        volume.LoadFromPlist(c);
        FVolumes.push_back(std::move(volume));
    }
}

void TSPXDiskItem::WriteToInventory(const XmlNode&) {}

const TSPXVolumeItem& TSPXDiskItem::GetVolume(int index) const {
    return FVolumes[lwplatform::CheckedIndex(index, FVolumes.size())];
}

void TSPXDiskList::LoadFromPlist(const XmlNode& node) {
    FItems.clear();
    XmlNode buses = PlistItemsArray(node);
    for (XmlNode bus = buses.FirstChild(); bus; bus = bus.NextSibling()) {
        XmlNode devices = FindNodeByName(bus, "array");
        if (!devices)
            continue;  // a bus with nothing attached
        for (XmlNode c = devices.FirstChild(); c; c = c.NextSibling()) {
            TSPXDiskItem disk;
            disk.LoadFromPlist(c);
            FItems.push_back(std::move(disk));
        }
    }
}

void TSPXDiskList::WriteToInventory(const XmlNode& node) {
    XmlNode drives = node.ChildByName("System").ChildByName("Drives");
    // Counting what Drives holds lets the second bus list continue the first's numbers;
    // counted once, since every volume adds exactly one element.
    int next = ElementCount(drives);
    for (TSPXDiskItem& disk : FItems) {
        for (TSPXVolumeItem& volume : disk.FVolumes) {
            volume.WriteToInventory(drives.AddChild("Drive" + std::to_string(next++)));
        }
    }
}

const TSPXDiskItem& TSPXDiskList::GetItem(int index) const {
    return FItems[lwplatform::CheckedIndex(index, FItems.size())];
}
