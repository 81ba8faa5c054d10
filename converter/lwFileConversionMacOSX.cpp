#include "lwFileConversionMacOSX.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "lwFileConversion.h"
#include "lwProgram.h"
#include "platform/lwPlatform.h"

namespace {

constexpr std::string_view kUtf8Declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
constexpr std::string_view kLatin1Declaration = R"(<?xml version="1.0" encoding="ISO-8859-1"?>)";

bool IsUtf8XmlText(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time: profiles are nearly all ASCII.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, sizeof word);
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
            i += 8;
        }
        if (i >= n) {
            break;
        }
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Multi-byte sequence: lead byte decides the length.
        std::size_t extra = 0;
        unsigned int cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i <= extra) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8; U+FFFE and U+FFFF
        // are, but no XML text may hold them, so such a file is read byte by byte instead.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// The file name of a path: what follows its last "/" (":" is an ordinary character here).
std::string_view BaseName(std::string_view path) {
    const auto cut = path.rfind('/');
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string OutputPathFor(const std::string& fileName, const std::string& outputFolder) {
    std::string name(BaseName(fileName));
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) {
        name.erase(dot);
    }
    return outputFolder + name + ".lwinv";
}

}  // namespace

std::string LoadTextFile(const std::string& fileName) {
    const std::string bytes = lwplatform::ReadFileBytes(fileName);
    const std::string_view text(bytes.data(), std::min(bytes.size(), bytes.find('\0')));
    // Profiles end their lines with LF alone nearly always; CR is only looked for when present.
    const bool hasCR = text.find('\r') != std::string_view::npos;
    std::string result;
    result.reserve(text.size() + text.size() / 16 + 2);
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd =
            hasCR ? text.find_first_of("\r\n", lineStart) : text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) {
            lineEnd = text.size();
        }
        result.append(text.substr(lineStart, lineEnd - lineStart)).append("\r\n");
        const bool crlf =
            lineEnd + 1 < text.size() && text[lineEnd] == '\r' && text[lineEnd + 1] == '\n';
        lineStart = lineEnd + (crlf ? 2 : 1);
    }
    return result;
}

std::unique_ptr<lwxml::XmlDocument> LoadProfileDocument(const std::string& fileName) {
    std::string text = LoadTextFile(fileName);
    const auto start = text.find("<?");
    if (start != std::string::npos && start > 0) {
        text.erase(0, start);
    }
    if (!IsUtf8XmlText(text)) {
        const auto at = text.find(kUtf8Declaration);
        if (at != std::string::npos) {
            text.replace(at, kUtf8Declaration.size(), kLatin1Declaration);
        }
    }
    return lwxml::XmlDocument::Parse(text);
}

lwxml::XmlNode TSPX::FindDataType(const std::string& dataType) const {
    try {
        const lwxml::XmlNode array = FSource->DocumentElement().ChildByName("array");
        for (lwxml::XmlNode child = array.FirstChild(); child; child = child.NextSibling()) {
            if (!child.IsElement()) {
                continue;
            }
            lwxml::XmlNode name;
            for (lwxml::XmlNode c = child.FirstChild(); c; c = c.NextSibling()) {
                if (c.IsElement() && c.NodeName() == "string") {
                    name = c;
                    break;
                }
            }
            if (name && name.Text() == dataType) {
                return child;
            }
        }
    } catch (const std::exception&) {
        // A profile without the expected shape simply lacks the data type.
    }
    return {};
}

void TSPX::LoadProfile() {
    const struct {
        const char* dataType;
        ISPXSection* section;
    } sections[] = {
        {"SPHardwareDataType", &FHardware},         {"SPSoftwareDataType", &FSoftware},
        {"SPApplicationsDataType", &FApplications}, {"SPNetworkDataType", &FNetworks},
        {"SPParallelATADataType", &FParallelATA},   {"SPSerialATADataType", &FSerialATA},
    };
    for (const auto& s : sections) {
        if (const lwxml::XmlNode dict = FindDataType(s.dataType)) {
            s.section->LoadFromPlist(dict);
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
