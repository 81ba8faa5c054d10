#include "lwFileConversionMacOSX.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

#include "lwFileConversion.h"
#include "lwProgram.h"
#include "platform/lwPlatform.h"

namespace {

constexpr std::string_view kUtf8Declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// The length of the valid UTF-8 sequence that starts at s[0] (of `left` bytes), or 0 when the
// byte starts none. Overlong forms, surrogates and values past U+10FFFF are not UTF-8; U+FFFE and
// U+FFFF are, but no XML text may hold them, so they count as not valid either.
std::size_t ValidSequenceLength(const unsigned char* s, std::size_t left) {
    const unsigned char c = s[0];
    if (c < 0x80) {
        return 1;
    }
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
        return 0;
    }
    if (left <= extra) {
        return 0;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        if ((s[k] & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (s[k] & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) {
        return 0;
    }
    return extra + 1;
}

// Skips ASCII eight bytes at a time: profiles are nearly all ASCII.
std::size_t SkipAscii(const unsigned char* s, std::size_t i, std::size_t n) {
    while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, s + i, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0) {
            break;
        }
        i += 8;
    }
    while (i < n && s[i] < 0x80) {
        ++i;
    }
    return i;
}

// Where the first byte that belongs to no valid UTF-8 sequence stands; npos when there is none.
std::size_t FirstInvalidUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = SkipAscii(s, 0, n); i < n; i = SkipAscii(s, i, n)) {
        const std::size_t length = ValidSequenceLength(s + i, n - i);
        if (length == 0) {
            return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

// The text with each byte from `from` on that belongs to no valid sequence written as the
// UTF-8 form of the ISO-8859-1 character of the same number; valid sequences are kept.
std::string ReadInvalidBytesAsLatin1(std::string_view text, std::size_t from) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::string out;
    out.reserve(n + (n - from) / 8 + 16);
    out.append(text.substr(0, from));
    std::size_t i = from;
    while (i < n) {
        const std::size_t ascii = SkipAscii(s, i, n);
        out.append(text.substr(i, ascii - i));
        i = ascii;
        if (i >= n) {
            break;
        }
        const std::size_t length = ValidSequenceLength(s + i, n - i);
        if (length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out.push_back(static_cast<char>(0xC0 | (s[i] >> 6)));
            out.push_back(static_cast<char>(0x80 | (s[i] & 0x3F)));
            ++i;
        }
    }
    return out;
}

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
// is looked for once past the previous one, so the whole text is scanned once.
std::string JoinLinesWithCrLf(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 16 + 2);
    const char* p = text.data();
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
        result.append(p, lineEnd).append("\r\n");
        if (lineEnd == end) {
            break;
        }
        p = lineEnd + (*lineEnd == '\r' && lineEnd + 1 < end && lineEnd[1] == '\n' ? 2 : 1);
    }
    return result;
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

// A data type no section reads is dropped as soon as it is parsed: a real profile is mostly
// such data, and holding it all would cost several times the file in memory. Only entries that
// could never be found are dropped; one whose name cannot be read stays, as it ends the search.
bool KeepProfileEntry(const lwxml::XmlNode& element) {
    if (element.Parent().NodeName() != "array") {
        return true;
    }
    const std::optional<std::string> name = DataTypeName(element);
    return name && std::find(std::begin(kReadDataTypes), std::end(kReadDataTypes), *name) !=
                       std::end(kReadDataTypes);
}

}  // namespace

std::unique_ptr<lwxml::XmlDocument> LoadProfileDocument(const std::string& fileName) {
    // The bytes go to the parser as read wherever the reading changes nothing it would see;
    // only a lone CR or an invalid byte under the UTF-8 declaration costs a copy.
    std::string bytes = lwplatform::ReadFileBytes(fileName);
    std::string_view text = UpToNul(bytes);
    if (HasLoneCr(text)) {
        std::string joined = JoinLinesWithCrLf(text);
        bytes.swap(joined);
        text = bytes;
    }
    const auto start = text.find("<?");
    if (start != std::string_view::npos) {
        text.remove_prefix(start);
    }
    std::string repaired;
    if (text.starts_with(kUtf8Declaration)) {
        const std::size_t invalid = FirstInvalidUtf8(text);
        if (invalid != std::string_view::npos) {
            repaired = ReadInvalidBytesAsLatin1(text, invalid);
            text = repaired;
        }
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
