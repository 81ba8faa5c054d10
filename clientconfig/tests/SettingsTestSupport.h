// What the settings model's tests share: texts from UTF-8 literals and the default command line.
#pragma once

#include <QString>

namespace cfgtest {

inline QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

inline constexpr char kDefaultCommand[] =
    "system_profiler -xml SPHardwareDataType SPSoftwareDataType SPApplicationsDataType "
    "SPNetworkDataType SPMemoryDataType SPParallelSCSIDataType SPParallelATADataType "
    "SPSerialATADataType SPIDEDataType SPDisplaysDataType";

}  // namespace cfgtest
