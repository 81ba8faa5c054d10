#include "lwFileConversionMacOSX.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

#include "lwFileConversion.h"
#include "lwProgram.h"
#include "platform/lwPlatform.h"

namespace {

constexpr std::string_view kUtf8Declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// The text up to its first NUL byte.
std::string_view UpToNul(std::string_view bytes) {
    const void* nul = std::memchr(bytes.data(), '\0', bytes.size());
    return nul ? bytes.substr(0, static_cast<const char*>(nul) - bytes.data()) : bytes;
}

// The first place at or after `from` where `c` stands; the end when there is none.
const char* FindOrEnd(const char* from, const char* end, char c) {
    const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return found ? static_cast<const char*>(found) : end;
}

// Every line (ended by CR LF, a lone CR or a lone LF) followed by CR LF. Each kind of line end
// is looked for once past the previous one, so the whole text is scanned once; lines that end
// in CR LF already are copied together.
std::string JoinLinesWithCrLf(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 16 + 2);
    const char* copied = text.data();  // the text before this is in `result`
    const char* p = copied;
    const char* const end = p + text.size();
    const char* cr = FindOrEnd(p, end, '\r');
    const char* lf = FindOrEnd(p, end, '\n');
    while (p < end) {
        if (cr < p) {
            cr = FindOrEnd(p, end, '\r');
        }
        if (lf < p) {
            lf = FindOrEnd(p, end, '\n');
        }
        const char* const lineEnd = std::min(cr, lf);
        if (lineEnd == end) {
            return result.append(copied, end).append("\r\n");
        }
        if (lineEnd == cr && lineEnd + 1 < end && lineEnd[1] == '\n') {
            p = lineEnd + 2;
            continue;
        }
        result.append(copied, lineEnd).append("\r\n");
        copied = p = lineEnd + 1;
    }
    return result.append(copied, end);
}

// XML reads CR LF and LF alike, but counts no line at a CR alone.
bool HasLoneCr(std::string_view text) {
    const char* const end = text.data() + text.size();
    for (const char* cr = FindOrEnd(text.data(), end, '\r'); cr != end;
         cr = FindOrEnd(cr + 1, end, '\r')) {
        if (cr + 1 == end || cr[1] != '\n') {
            return true;
        }
    }
    return false;
}

std::string OutputPathFor(const std::string& fileName, const std::string& outputFolder) {
    std::string name(lwplatform::BaseName(fileName));
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) {
        name.erase(dot);
    }
    return outputFolder + name + ".lwinv";
}

}  // namespace

std::string LoadTextFile(const std::string& fileName) {
    const std::string bytes = lwplatform::ReadFileBytes(fileName);
    return JoinLinesWithCrLf(UpToNul(bytes));
}

namespace {

// The data types the conversion reads, in the order of its sections.
constexpr std::string_view kReadDataTypes[] = {
    "SPHardwareDataType", "SPSoftwareDataType",    "SPApplicationsDataType",
    "SPNetworkDataType",  "SPParallelATADataType", "SPSerialATADataType",
};

// What a data type is known by: the text of its first `string` child, none without one. Throws
// when that text cannot be read.
std::optional<std::string> DataTypeName(const lwxml::XmlNode& element) {
    for (lwxml::XmlNode c = element.FirstChild(); c; c = c.NextSibling()) {
        if (c.IsElement() && c.NodeName() == "string") {
            return c.Text();
        }
    }
    return std::nullopt;
}

// A data type no section reads is emptied as soon as it is parsed: a real profile is mostly
// such data, and holding it all would cost several times the file in memory. Only entries that
// could never be found are emptied; one whose name cannot be read stays, as it ends the search.
bool KeepProfileEntry(const lwxml::XmlNode& element) {
    if (element.Parent().NodeName() != "array") {
        return true;
    }
    const std::optional<std::string> name = DataTypeName(element);
    return name && std::find(std::begin(kReadDataTypes), std::end(kReadDataTypes), *name) !=
                       std::end(kReadDataTypes);
}

}  // namespace

std::unique_ptr<lwxml::XmlDocument> LoadProfileDocument(const std::string& fileName,
                                                        bool emptyUnreadDataTypes) {
    // The bytes go to the parser as read wherever the reading changes nothing it would see;
    // only a lone CR or an invalid byte under the UTF-8 declaration costs a copy.
    std::string bytes = lwplatform::ReadFileBytes(fileName);
    std::string_view text = UpToNul(bytes);
    if (HasLoneCr(text)) {
        bytes = JoinLinesWithCrLf(text);
        text = bytes;
    }
    const auto start = text.find("<?");
    if (start != std::string_view::npos) {
        text.remove_prefix(start);
    }
    std::string repaired;
    if (text.starts_with(kUtf8Declaration)) {
        const std::size_t invalid = lwplatform::FirstInvalidUtf8(text);
        if (invalid != std::string_view::npos) {
            repaired = lwplatform::Utf8OrLatin1(text, invalid);
            text = repaired;
        }
    }
    if (!emptyUnreadDataTypes) {
        return lwxml::XmlDocument::Parse(text);
    }
    // plist, its array, the data types' entries.
    return lwxml::XmlDocument::Parse(text, {3, KeepProfileEntry});
}

lwxml::XmlNode TSPX::FindDataType(const std::string& dataType) const {
    try {
        const lwxml::XmlNode array = FSource->DocumentElement().ChildByName("array");
        for (lwxml::XmlNode child = array.FirstChild(); child; child = child.NextSibling()) {
            if (child.IsElement() && DataTypeName(child) == dataType) {
                return child;
            }
        }
    } catch (const std::exception&) {
        // A profile without the expected shape simply lacks the data type.
    }
    return {};
}

void TSPX::LoadProfile() {
    ISPXSection* const sections[] = {&FHardware, &FSoftware,    &FApplications,
                                     &FNetworks, &FParallelATA, &FSerialATA};
    static_assert(std::size(sections) == std::size(kReadDataTypes));
    for (std::size_t i = 0; i < std::size(sections); ++i) {
        if (const lwxml::XmlNode dict = FindDataType(std::string(kReadDataTypes[i]))) {
            sections[i]->LoadFromPlist(dict);
        }
    }
}

void TSPX::BuildInventory() {
    const lwxml::XmlNode root = FTarget->AddRoot("Ledgerwell");
    const lwxml::XmlNode header = root.AddChild("__INTERNAL__");
    header.AddChild("DataType").SetText("INVENTORY");
    header.AddChild("Version").SetText("2.0");
    header.AddChild("ComputerName").SetText(FSoftware.LocalHostName());
    header.AddChild("ComputerGroup").SetText(FNetworks.GetComputerGroup());
    header.AddChild("ComputerType").SetText(FHardware.GetComputerType());
    header.AddChild("UserName").SetText(FSoftware.GetShortUserName());
    header.AddChild("Date").SetText(FHardware.GetProfileDate());
    header.AddChild("Time").SetText(FHardware.GetProfileTime());

    {
        const TlwRunningProgram& program = RunningProgram();
        const lwxml::XmlNode module = header.AddChild("Modules").AddChild("Module0");
        module.AddChild("Name").SetText(program.Name);
        module.AddChild("Version").SetText(program.VersionInfo.FileVersion());
    }

    ISPXSection* const order[] = {&FHardware, &FSoftware,    &FApplications,
                                  &FNetworks, &FParallelATA, &FSerialATA};
    for (ISPXSection* section : order) {
        section->WriteToInventory(root);
    }
}

void TSPX::Convert() {
    LoadProfile();
    BuildInventory();
}

bool ConvertSPXFile(const std::string& FileName, const std::string& OutputFolder,
                    std::string& OutputFileName, std::string& ErrorMessage) {
    try {
        const std::unique_ptr<lwxml::XmlDocument> source = LoadProfileDocument(FileName);
        source->SetNodeAutoCreate(false);
        const std::unique_ptr<lwxml::XmlDocument> target = lwxml::XmlDocument::Create();
        {
            TSPX spx;
            spx.FSource = source.get();
            spx.FTarget = target.get();
            spx.Convert();
        }
        const std::string outputPath = OutputPathFor(FileName, OutputFolder);
        lwplatform::ReplaceFile(outputPath, target->SaveToString());
        OutputFileName = outputPath;
        return true;
    } catch (const std::exception& e) {
        ErrorMessage = ExceptionMessage(e);
    } catch (...) {
        ErrorMessage = "Unknown error.";
    }
    return false;
}

void TlwSorvelt::RegisterConverters() {
    TlwFileConversionRuleItem& rule = FRules.Add();
    rule.Extension = ".SPX";
    rule.Converter = ConvertSPXFile;
    rule.DocumentName = OutputPathFor;
}
