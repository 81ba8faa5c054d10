// The hardware and software sections of a profile: what the machine is, and which system and
// user it ran; both also give values for the inventory header.
#pragma once

#include <string>

#include "lwSPXSection.h"
#include "platform/lwXml.h"

class TSPXHardware : public ISPXSection {
  public:
    void LoadFromPlist(const lwxml::XmlNode& node) override;
    void WriteToInventory(const lwxml::XmlNode& node) override;

    // Equipment-type code from the machine name, compared exactly: "1077", "1075", "1073",
    // otherwise "1071".
    std::string GetComputerType() const;
    // Whole days and day fraction of the time stamp; both empty unless it lies after day 0.
    std::string GetProfileDate() const;
    std::string GetProfileTime() const;
    // Megahertz and megabytes as decimal text, "-1" when unreadable.
    std::string GetProcessorSpeed() const;
    std::string GetMemorySize() const;

    const std::string& BootROMVersion() const { return FBootROMVersion; }
    const std::string& BusSpeed() const { return FBusSpeed; }
    const std::string& CPUType() const { return FCPUType; }
    const std::string& CurrentProcessorSpeed() const { return FCurrentProcessorSpeed; }
    const std::string& L2CacheSize() const { return FL2CacheSize; }
    const std::string& MachineModel() const { return FMachineModel; }
    const std::string& MachineName() const { return FMachineName; }
    const std::string& NumberProcessors() const { return FNumberProcessors; }
    const std::string& PhysicalMemory() const { return FPhysicalMemory; }
    const std::string& SerialNumber() const { return FSerialNumber; }
    const std::string& TimeStamp() const { return FTimeStamp; }

  private:
    std::string FBootROMVersion;
    std::string FBusSpeed;
    std::string FCPUType;
    std::string FCurrentProcessorSpeed;
    std::string FL2CacheSize;
    std::string FMachineModel;
    std::string FMachineName;
    std::string FNumberProcessors;
    std::string FPhysicalMemory;
    std::string FSerialNumber;
    std::string FTimeStamp;
};

class TSPXSoftware : public ISPXSection {
  public:
    void LoadFromPlist(const lwxml::XmlNode& node) override;
    void WriteToInventory(const lwxml::XmlNode& node) override;

    // The text between the first "(" and the first ")" of the user name; "" when there is none.
    std::string GetShortUserName() const;

    const std::string& BootVolume() const { return FBootVolume; }
    const std::string& KernelVersion() const { return FKernelVersion; }
    const std::string& LocalHostName() const { return FLocalHostName; }
    const std::string& OSVersion() const { return FOSVersion; }
    const std::string& UserName() const { return FUserName; }

  private:
    std::string FBootVolume;
    std::string FKernelVersion;
    std::string FLocalHostName;
    std::string FOSVersion;
    std::string FUserName;
};
