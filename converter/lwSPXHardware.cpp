#include "lwSPXHardware.h"

#include <cmath>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "lwSPXHelpers.h"

namespace {

// The first item of a data type: the first `dict` of its item array. The profile document
// throws for a missing one.
lwxml::XmlNode FirstItem(const lwxml::XmlNode& dataType) {
    return PlistItemsArray(dataType).ChildByName("dict");
}

// Walks the path from `root` one name at a time; the inventory document appends what is
// missing, so elements that an earlier section wrote are reused.
void SetPathText(const lwxml::XmlNode& root, std::initializer_list<std::string_view> path,
                 std::string_view text) {
    lwxml::XmlNode node = root;
    for (std::string_view name : path) {
        node = node.ChildByName(name);
    }
    node.SetText(text);
}

}  // namespace

void TSPXHardware::LoadFromPlist(const lwxml::XmlNode& node) {
    const lwxml::XmlNode item = FirstItem(node);
    FBootROMVersion = GetPlistValue(item, "boot_rom_version");
    FBusSpeed = GetPlistValue(item, "bus_speed");
    FCPUType = GetPlistValue(item, "cpu_type");
    FCurrentProcessorSpeed = GetPlistValue(item, "current_processor_speed");
    FL2CacheSize = GetPlistValue(item, "l2_cache_size");
    FMachineModel = GetPlistValue(item, "machine_model");
    FMachineName = GetPlistValue(item, "machine_name");
    FNumberProcessors = GetPlistValue(item, "number_processors");
    FPhysicalMemory = GetPlistValue(item, "physical_memory");
    FSerialNumber = GetPlistValue(item, "serial_number");
    // The time stamp belongs to the data type, not to its item.
    FTimeStamp = GetPlistValue(node, "_timeStamp");
}

void TSPXHardware::WriteToInventory(const lwxml::XmlNode& node) {
    SetPathText(node, {"System", "Information", "Device", "SerialNumber"}, FSerialNumber);
    SetPathText(node, {"System", "Information", "Device", "Manufacturer"}, "Apple Inc.");
    SetPathText(node, {"System", "Information", "Device", "Model"}, FMachineModel);
    SetPathText(node, {"System", "Information", "Device", "Description"}, FMachineName);
    SetPathText(node, {"System", "Processors", "Processor0", "Name"}, FCPUType);
    SetPathText(node, {"System", "Processors", "Processor0", "Count"}, FNumberProcessors);
    SetPathText(node, {"System", "Processors", "Processor0", "Speed"}, GetProcessorSpeed());
    SetPathText(node, {"System", "BIOS", "System", "Name"}, FBootROMVersion);
    SetPathText(node, {"System", "Memory", "RAM", "Name"}, "Physical");
    SetPathText(node, {"System", "Memory", "RAM", "Total"}, GetMemorySize());
}

std::string TSPXHardware::GetComputerType() const {
    struct Kind {
        std::vector<std::string_view> names;
        const char* code;
    };
    // The product's own classification; names are matched exactly, case and blanks included.
    static const Kind kKinds[] = {
        {{"PowerMacG5", "PowerMac7,2", "PowerMac7,3"}, "1077"},
        {{"PowerMacG4", "PowerMac3,1", "PowerMac3,2", "PowerMac3,3", "PowerMac3,4", "PowerMac3,5",
          "PowerMac3,6", "PowerMac5,1", "PowerMac5,2"},
         "1075"},
        {{"Macmini"}, "1073"},
    };
    for (const Kind& kind : kKinds) {
        for (std::string_view name : kind.names) {
            if (FMachineName == name) {
                return kind.code;
            }
        }
    }
    return "1071";
}

std::string TSPXHardware::GetProfileDate() const {
    const double stamp = PlistDateToDateTime(FTimeStamp);
    if (!(stamp > 0)) {
        return {};
    }
    return FloatToStrDot(std::trunc(stamp));
}

std::string TSPXHardware::GetProfileTime() const {
    const double stamp = PlistDateToDateTime(FTimeStamp);
    if (!(stamp > 0)) {
        return {};
    }
    return FloatToStrDot(stamp - std::trunc(stamp));
}

std::string TSPXHardware::GetProcessorSpeed() const {
    return std::to_string(SpeedToMHz(FCurrentProcessorSpeed));
}

std::string TSPXHardware::GetMemorySize() const {
    return std::to_string(MemorySizeToMB(FPhysicalMemory));
}

void TSPXSoftware::LoadFromPlist(const lwxml::XmlNode& node) {
    std::vector<std::string> lines;
    // A value that holds elements makes no line, so its key reads as empty; the result (-1
    // then) is not needed.
    PlistDictToStrings(FirstItem(node), lines);
    FBootVolume = LinesValue(lines, "boot_volume");
    FKernelVersion = LinesValue(lines, "kernel_version");
    FLocalHostName = LinesValue(lines, "local_host_name");
    FOSVersion = LinesValue(lines, "os_version");
    FUserName = LinesValue(lines, "user_name");
}

void TSPXSoftware::WriteToInventory(const lwxml::XmlNode& node) {
    SetPathText(node, {"System", "OS", "Mac", "Name"}, FOSVersion);
}

std::string TSPXSoftware::GetShortUserName() const {
    // Typically "Full Name (short)". A ")" without "(" gives the text before it.
    const std::size_t open = FUserName.find('(');
    const std::size_t close = FUserName.find(')');
    const std::size_t start = open == std::string::npos ? 0 : open + 1;
    if (close == std::string::npos || close <= start) {
        return {};
    }
    return FUserName.substr(start, close - start);
}
