// Conversion of one system profile (.SPX) into one inventory document (.lwinv).
#pragma once

#include <memory>
#include <string>

#include "lwSPXApplications.h"
#include "lwSPXDisks.h"
#include "lwSPXHardware.h"
#include "lwSPXNetwork.h"
#include "platform/lwXml.h"

// The whole file as 8-bit text, every line ended by CR LF; a NUL byte ends the text.
// Throws std::runtime_error when the file cannot be read.
std::string LoadTextFile(const std::string& fileName);

// Reads a profile as LoadTextFile does, drops whatever stands before its first "<?", and parses
// it. Under the exact declaration <?xml version="1.0" encoding="UTF-8"?>, each byte that belongs
// to no valid UTF-8 sequence is read as the ISO-8859-1 character of the same number; the rest
// stays UTF-8. The entries of data types that the conversion does not read are emptied while
// parsing unless `emptyUnreadDataTypes` is false; that changes nothing but the time and memory
// taken. Throws on any failure.
std::unique_ptr<lwxml::XmlDocument> LoadProfileDocument(const std::string& fileName,
                                                        bool emptyUnreadDataTypes = true);

// The converter registered for ".SPX": every failure becomes false and a message.
bool ConvertSPXFile(const std::string& FileName, const std::string& OutputFolder,
                    std::string& OutputFileName, std::string& ErrorMessage);

// One conversion: the six sections of a profile and the inventory document built from them.
class TSPX {
  public:
    TSPX() = default;
    virtual ~TSPX() = default;

    // Set by the caller before Convert.
    lwxml::XmlDocument* FSource = nullptr;
    lwxml::XmlDocument* FTarget = nullptr;

    void Convert();
    // The `dict` of a data type, by the exact text of its first `string` child; none otherwise.
    lwxml::XmlNode FindDataType(const std::string& dataType) const;
    void LoadProfile();
    void BuildInventory();

    TSPXHardware FHardware;
    TSPXSoftware FSoftware;
    TSPXApplicationList FApplications;
    TSPXNetworkList FNetworks;
    TSPXDiskList FParallelATA;
    TSPXDiskList FSerialATA;
};
