// The disks-and-volumes section of one bus data type: one item per device with its volumes,
// every volume written as System/Drives/Drive<k>. Two lists (parallel, then serial ATA) write
// into the same Drives, the second continuing the numbering of the first.
#pragma once

#include <string>
#include <vector>

#include "lwSPXSection.h"
#include "platform/lwXml.h"

class TSPXVolumeItem : public ISPXSection {
  public:
    // `node` is one volume's dictionary. Never throws: unreadable values are empty texts.
    void LoadFromPlist(const lwxml::XmlNode& node) override;
    // `node` is the volume's own Drive<k> element.
    void WriteToInventory(const lwxml::XmlNode& node) override;

    // Whole megabytes of the size texts as decimal text, "-1" when unreadable.
    std::string GetTotalSize() const;
    std::string GetFreeSize() const;

    const std::string& Name() const { return FName; }
    const std::string& BSDName() const { return FBSDName; }
    const std::string& FileSystem() const { return FFileSystem; }
    const std::string& FreeSpace() const { return FFreeSpace; }
    const std::string& MountPoint() const { return FMountPoint; }
    const std::string& Size() const { return FSize; }
    const std::string& Writable() const { return FWritable; }

  private:
    std::string FName;
    std::string FBSDName;
    std::string FFileSystem;
    std::string FFreeSpace;
    std::string FMountPoint;
    std::string FSize;
    std::string FWritable;
};

class TSPXDiskItem : public ISPXSection {
  public:
    // `node` is one device's dictionary. Never throws.
    void LoadFromPlist(const lwxml::XmlNode& node) override;
    // Writes nothing: the disk list numbers and writes the volumes itself.
    void WriteToInventory(const lwxml::XmlNode& node) override;

    int VolumeCount() const { return static_cast<int>(FVolumes.size()); }
    // Throws std::out_of_range outside 0..VolumeCount()-1.
    const TSPXVolumeItem& GetVolume(int index) const;

    const std::string& Name() const { return FName; }
    const std::string& DeviceModel() const { return FDeviceModel; }
    const std::string& DeviceSerial() const { return FDeviceSerial; }

  private:
    friend class TSPXDiskList;  // writes the volumes itself

    std::string FName;
    std::string FDeviceModel;
    std::string FDeviceSerial;
    std::vector<TSPXVolumeItem> FVolumes;
};

class TSPXDiskList : public ISPXSection {
  public:
    // Replaces the disks by those of every bus of the data type's item array; throws when the
    // data type has no array. A bus without a device array gives no disks.
    void LoadFromPlist(const lwxml::XmlNode& node) override;
    // Appends a Drive<k> to System/Drives for every volume, k being the number of elements
    // Drives already holds; System/Drives is written also when there are no disks.
    void WriteToInventory(const lwxml::XmlNode& node) override;

    int ItemCount() const { return static_cast<int>(FItems.size()); }
    // Throws std::out_of_range outside 0..ItemCount()-1.
    const TSPXDiskItem& GetItem(int index) const;

  private:
    std::vector<TSPXDiskItem> FItems;
};
